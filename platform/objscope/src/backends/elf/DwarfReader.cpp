#include "backends/elf/DwarfReader.h"

#include <dwarf.h>

#include <algorithm>
#include <cstring>

#include "backends/elf/CompressedSections.h"
#include "backends/elf/DebugRelocator.h"
#include "backends/elf/DwarfDie.h"
#include "backends/elf/RawLocationList.h"
#include "kvx/kvx_common.h"

namespace objscope {
namespace elf {

namespace {

// Location-list entries per variable, at most.
constexpr int kMaxLocations = 100000;

// Line rows the line handle holds before it ends (libdw keeps some 50
// bytes a row).
constexpr std::size_t kMaxHeldLineRows = 1u << 14;

// Bytes of .debug_info read between two releases of the file's pages.
constexpr Dwarf_Off kReleaseEvery = 128u << 10;

// A register number from an operand (DW_OP_regx, DW_OP_bregx): numbers
// that do not fit are no register the reader knows.
unsigned int register_number(Dwarf_Word number) {
  return static_cast<unsigned int>(std::min<Dwarf_Word>(number, 0xFFFFFFFFu));
}

// The operation of an expression of one simple operation (see
// read_simple_operation), read from the attribute's bytes.
bool simple_expression(Dwarf_Attribute* attribute, Dwarf_Op& op) {
  Dwarf_Block block;
  return dwarf_whatform(attribute) == DW_FORM_exprloc && dwarf_formblock(attribute, &block) == 0 &&
         read_simple_operation(block.data, block.length, op);
}

std::string dwarf_error() {
  const char* text = dwarf_errmsg(-1);
  return text ? text : "unknown libdw error";
}

}  // namespace

DwarfReader::DwarfReader(const ElfImage& image, const ImageView& view, const ElfTables& tables,
                         model::ObjectFile& file)
    : m_image(image), m_tables(tables), m_file(file), m_view(view) {}

DwarfReader::~DwarfReader() { end_libdw(); }

void DwarfReader::end_libdw() {
  m_frames.reset();
  if (m_line_dwarf) dwarf_end(m_line_dwarf);
  if (m_dwarf) dwarf_end(m_dwarf);
  m_line_dwarf = m_dwarf = nullptr;
}

void DwarfReader::read() {
  Elf* elf = m_image.elf();
  if (needs_debug_image(m_image)) {
    m_debug = std::make_unique<DebugImage>(m_image, m_view);
    elf = m_debug->elf();
  }
  m_elf = elf;
  if (find_debug_section(m_image, ".debug_info") != 0) {
    m_dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr);
    if (!m_dwarf) malformed("DWARF: " + dwarf_error());
  }
  if (!m_dwarf) return;
  m_frames = std::make_unique<FrameReader>(m_dwarf, elf, m_tables.frame_pointer_register(false),
                                           m_tables.frame_pointer_register(true), m_tables.register_count());
  m_types = std::make_unique<DwarfTypes>(m_file, m_image.is_64() ? 8 : 4, m_image.big_endian());
  check_units();
  m_file.files.clear();  // the compilation units take the place of the STT_FILE symbols
  Dwarf_CU* unit = nullptr;
  for (;;) {
    Dwarf_CU* next = nullptr;
    Dwarf_Half version = 0;
    std::uint8_t unit_type = 0;
    Dwarf_Die unit_die;
    int status = dwarf_get_units(m_dwarf, unit, &next, &version, &unit_type, &unit_die, nullptr);
    if (status < 0) malformed("DWARF: a compilation unit does not read: " + dwarf_error());
    if (status > 0) break;
    unit = next;
    int tag = dwarf_tag(&unit_die);
    if (tag == DW_TAG_invalid) dwarf::bad(&unit_die, "the unit's abbreviation does not read");
    if (tag == DW_TAG_compile_unit || tag == DW_TAG_partial_unit) read_unit(&unit_die);
    if (tag == DW_TAG_type_unit) m_types->read_unit_types(&unit_die);
  }
  describe_aliases();
  // Every entry is read: libdw's caches (line tables, abbreviations,
  // location expressions, call-frame information) go before the types are
  // finished.
  end_libdw();
  m_types->finish();
}

void DwarfReader::check_units() const {
  // libdw reads a unit that claims more than its section holds up to the
  // section's end; such a file is damaged.  The size is the one libdw reads
  // (inflated, for a compressed section).
  GElf_Shdr header;
  if (!gelf_getshdr(elf_getscn(m_elf, find_debug_section(m_image, ".debug_info")), &header))
    malformed("DWARF: .debug_info has no header");
  std::uint64_t size = header.sh_size;
  Dwarf_Off offset = 0, next = 0;
  std::size_t header_size = 0;
  int status = 0;
  while ((status = dwarf_next_unit(m_dwarf, offset, &next, &header_size, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr)) == 0) {
    if (next > size || next <= offset)
      malformed("DWARF: the unit at offset " + std::to_string(offset) + " runs past the end of .debug_info");
    offset = next;
  }
  if (status < 0) malformed("DWARF: a unit header does not read: " + dwarf_error());
}

void DwarfReader::read_unit(Dwarf_Die* unit) {
  const char* name = dwarf::name(unit);
  m_file.files.push_back({name ? name : "", {}});
  m_types->note_language(unit);
  read_rows(unit);
  std::size_t file = m_file.files.size() - 1;
  dwarf::for_each_child(unit, [&](Dwarf_Die& child) {
    visit(&child, m_file.files[file]);
    release_now_and_then(&child);
  });
}

void DwarfReader::release_now_and_then(Dwarf_Die* read) {
  // The file's pages read so far (debug information, strings, line
  // tables) go back to the system now and then, so that a large file is
  // not all in memory at the end of its load; what is read again comes
  // back from the file.
  Dwarf_Off at = dwarf_dieoffset(read);
  if (at - m_released_at < kReleaseEvery) return;
  m_view.owner->release_pages(m_view.data, m_view.size);
  m_released_at = at;
}

void DwarfReader::read_rows(Dwarf_Die* unit) {
  // The unit's rows go to the file's table once, by address; its functions
  // take runs of them.
  std::vector<model::LineRow>& rows = m_file.line_rows;
  m_rows = model::Run{static_cast<std::uint32_t>(rows.size()), 0};
  m_unit_files.clear();
  if (!dwarf_hasattr(unit, DW_AT_stmt_list)) return;
  if (!m_line_dwarf && !(m_line_dwarf = dwarf_begin_elf(m_elf, DWARF_C_READ, nullptr)))
    malformed("DWARF: " + dwarf_error());
  Dwarf_Die there;  // the unit as the line handle reads it
  if (!dwarf_offdie(m_line_dwarf, dwarf_dieoffset(unit), &there)) dwarf::bad(unit, "the unit does not read");
  Dwarf_Lines* table = nullptr;
  std::size_t count = 0;
  if (dwarf_getsrclines(&there, &table, &count) != 0) dwarf::bad(unit, "its line table does not read");
  m_line_rows_held += count;
  for (std::size_t i = 0; i < count; ++i) {
    Dwarf_Line* line = dwarf_onesrcline(table, i);
    bool end = false, statement = false;
    Dwarf_Addr address = 0;
    int number = 0, column = 0;
    if (!line || dwarf_lineendsequence(line, &end) != 0 || end) continue;
    dwarf_lineaddr(line, &address);
    dwarf_lineno(line, &number);
    dwarf_linecol(line, &column);
    dwarf_linebeginstatement(line, &statement);
    model::LineRow row;
    row.address = address;
    row.line = number;
    row.column = column;
    row.file = line_file(dwarf_linesrc(line, nullptr, nullptr));
    row.further = statement ? 1 : 0;
    rows.push_back(row);
  }
  std::stable_sort(rows.begin() + m_rows.first, rows.end(),
                   [](const model::LineRow& a, const model::LineRow& b) { return a.address < b.address; });
  m_rows.count = static_cast<std::uint32_t>(rows.size() - m_rows.first);
  if (m_line_rows_held > kMaxHeldLineRows) {  // the rows are copied: libdw's may go
    dwarf_end(m_line_dwarf);
    m_line_dwarf = nullptr;
    m_line_rows_held = 0;
  }
}

std::uint32_t DwarfReader::line_file(const char* path) {
  if (!path) return 0;
  auto known = m_unit_files.find(path);
  if (known != m_unit_files.end()) return known->second;
  // The file's base name: the directories depend on the machine that built it.
  const char* base = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
  model::TextRef kept = m_file.texts.keep(base);
  auto pooled = m_line_files.find(kept.c_str());
  std::uint32_t index = 0;
  if (pooled != m_line_files.end()) {
    index = pooled->second;
  } else {
    index = static_cast<std::uint32_t>(m_file.line_files.size());
    m_file.line_files.push_back(kept);
    m_line_files.emplace(kept.c_str(), index);
  }
  m_unit_files.emplace(path, index);
  return index;
}

void DwarfReader::visit(Dwarf_Die* die, model::SourceFile& file) {
  dwarf::DepthGuard guard(m_depth, die);
  switch (dwarf_tag(die)) {
    case DW_TAG_subprogram: {
      dwarf::ChildList children(m_children, die);
      read_function(die, file, children);
      visit_local(die, file, &children);
      break;
    }
    case DW_TAG_variable:
      read_variable(die);
      break;
    case DW_TAG_namespace:
      dwarf::for_each_child(die, [&](Dwarf_Die& child) { visit(&child, file); });
      break;
    default:
      if (DwarfTypes::declares_type(dwarf_tag(die))) m_types->type(die);
      break;
  }
}

void DwarfReader::visit_local(Dwarf_Die* scope, model::SourceFile& file, dwarf::ChildList* children) {
  // The types declared in a function, and the member functions of its
  // local classes, which GCC defines inside the class.
  dwarf::DepthGuard guard(m_depth, scope);
  auto visit_child = [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    if (tag == DW_TAG_subprogram) visit(&child, file);
    if (DwarfTypes::declares_type(tag)) m_types->type(&child);
    if (tag == DW_TAG_lexical_block || tag == DW_TAG_structure_type || tag == DW_TAG_class_type ||
        tag == DW_TAG_union_type)
      visit_local(&child, file);
  };
  if (children) children->for_each(visit_child);
  else dwarf::for_each_child(scope, visit_child);
}

DwarfReader::Ranges DwarfReader::ranges(Dwarf_Die* die) const {
  Ranges out;
  Dwarf_Addr base = 0, start = 0, end = 0;
  ptrdiff_t offset = 0;
  while ((offset = dwarf_ranges(die, offset, &base, &start, &end)) > 0 && out.size() < 4096)
    if (end > start) out.emplace_back(start, end);
  if (offset < 0) dwarf::bad(die, "its address ranges do not read");
  return out;
}

void DwarfReader::read_function(Dwarf_Die* die, model::SourceFile& file, dwarf::ChildList& children) {
  dwarf::Attributes entry(*die);
  if (entry.flag(DW_AT_declaration)) return;
  // The low address as dwarf_lowpc reads it (an entry of a function is
  // never a unit's).
  Dwarf_Attribute low_storage;
  Dwarf_Addr low = 0;
  if (dwarf_formaddr(entry.integrated(DW_AT_low_pc, low_storage), &low) != 0 && !entry.has(DW_AT_ranges))
    return;  // no code
  const char* name = entry.linkage_name();
  if (!name) return;
  Ranges code = ranges(die);
  if (code.empty()) return;
  std::size_t symbol = function_symbol(entry, name, code);
  if (symbol == model::kNone) return;  // a function the symbol table does not have
  std::size_t type = m_types->function_type(entry, &children);
  model::Function function;
  FrameBase base = frame_base(entry);
  std::size_t first_local = m_file.local_lists.size();
  read_locals(die, base, nullptr, true, &children);
  read_locals(die, base, nullptr, false, &children);
  function.locals = model::Run{static_cast<std::uint32_t>(first_local),
                               static_cast<std::uint32_t>(m_file.local_lists.size() - first_local)};
  lines(code, function);
  m_frames->describe(code, m_file.symbols[symbol].thumb, m_file, function);
  model::Symbol& s = m_file.symbols[symbol];
  s.type = type;
  std::optional<std::string_view> source_name = m_types->scoped_name(entry);
  if (source_name && s.name.view() != *source_name) s.second_name = m_file.texts.keep(*source_name);
  s.function = m_file.functions.size();
  m_file.functions.push_back(function);
  file.functions.push_back(symbol);
  m_described.push_back({symbol, s.function, static_cast<std::size_t>(&file - m_file.files.data()),
                         source_name.has_value()});
}

void DwarfReader::describe_aliases() {
  // GCC describes a constructor or destructor once, under its base-object
  // name (C2, D2), while the complete-object one (C1, D1) names the same
  // code; so do f.localalias and the names of identical code folded into
  // one.  An alias has the details of the function there, as a debugger
  // answers for it, and is named after that function's source.  The first
  // function described at an address gives them.
  for (const Described& d : m_described) {
    const model::Symbol& described = m_file.symbols[d.symbol];
    if (described.function != d.function) continue;  // a later entry took the symbol
    model::TextRef source = described.second_name ? described.second_name : d.named ? described.name : model::TextRef();
    for (std::size_t alias : m_tables.aliases_of(d.symbol)) {
      model::Symbol& s = m_file.symbols[alias];
      if (s.function != model::kNone) continue;
      s.function = d.function;
      s.type = described.type;
      if (source && source != s.name) s.second_name = source;
      m_file.files[d.unit].functions.push_back(alias);
    }
  }
}

std::size_t DwarfReader::function_symbol(dwarf::Attributes& entry, const char* name, const Ranges& code) const {
  // The entry: DW_AT_entry_pc, else the start of one of the ranges (a
  // function split into hot and cold parts has its symbol at the start of
  // the hot one, which need not be the lowest).
  std::vector<std::uint64_t> entries;
  Dwarf_Addr at_entry = 0;
  if (entry.has(DW_AT_entry_pc) && dwarf_entrypc(entry.die(), &at_entry) == 0) {
    entries.push_back(at_entry);
  } else {
    for (const auto& range : code) entries.push_back(range.first);
  }
  for (bool exact : {true, false})
    for (std::uint64_t at : entries) {
      std::size_t symbol = m_tables.match_symbol(ElfTables::Storage::kCode, name, at, exact);
      if (symbol != model::kNone) return symbol;
    }
  return model::kNone;
}

void DwarfReader::read_variable(Dwarf_Die* die) {
  dwarf::Attributes entry(*die);
  Dwarf_Attribute* where = entry.own(DW_AT_location);
  if (!where) return;
  Dwarf_Op* ops = nullptr;
  std::size_t count = 0;
  if (dwarf_getlocation(where, &ops, &count) != 0 || count == 0) return;
  // An address (DW_OP_addr, or DW_OP_addrx into .debug_addr), or the offset
  // of a thread-local variable in its block.
  ElfTables::Storage kind = ElfTables::Storage::kData;
  if (count == 2 && (ops[1].atom == DW_OP_GNU_push_tls_address || ops[1].atom == DW_OP_form_tls_address))
    kind = ElfTables::Storage::kThreadLocal;
  else if (count != 1 || (ops[0].atom != DW_OP_addr && ops[0].atom != DW_OP_addrx && ops[0].atom != DW_OP_GNU_addr_index))
    return;
  std::uint64_t address = 0;
  if (!operand_value(where, ops[0], address)) return;
  const char* name = entry.linkage_name();
  if (!name) return;
  std::size_t symbol = m_tables.match_symbol(kind, name, address, true);
  if (symbol == model::kNone) symbol = m_tables.match_symbol(kind, name, address, false);
  if (symbol == model::kNone) return;
  std::size_t type = m_types->type_of(entry);
  model::Symbol& s = m_file.symbols[symbol];
  s.type = type;
  std::optional<std::string_view> source_name = m_types->scoped_name(entry);
  if (source_name && s.name.view() != *source_name) s.second_name = m_file.texts.keep(*source_name);
}

bool DwarfReader::operand_value(Dwarf_Attribute* attribute, const Dwarf_Op& op, std::uint64_t& value) const {
  switch (op.atom) {
    case DW_OP_addr:
    case DW_OP_const1u:
    case DW_OP_const2u:
    case DW_OP_const4u:
    case DW_OP_const8u:
    case DW_OP_constu:
      value = op.number;
      return true;
    case DW_OP_addrx:
    case DW_OP_constx:
    case DW_OP_GNU_addr_index:
    case DW_OP_GNU_const_index: {
      // An index into .debug_addr: libdw gives the entry as an attribute.
      Dwarf_Attribute entry;
      Dwarf_Addr address = 0;
      if (dwarf_getlocation_attr(attribute, &op, &entry) != 0 || dwarf_formaddr(&entry, &address) != 0) return false;
      value = address;
      return true;
    }
    default:
      return false;
  }
}

void DwarfReader::read_locals(Dwarf_Die* scope, const FrameBase& base, const Ranges* block, bool parameters,
                              dwarf::ChildList* children) {
  dwarf::DepthGuard guard(m_depth, scope);
  auto visit = [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    if (parameters) {
      if (tag == DW_TAG_formal_parameter) {
        dwarf::Attributes entry(child);
        std::size_t local = add_local(entry, base, block);
        m_file.local_lists.push_back(local);
      }
      return;
    }
    if (tag == DW_TAG_variable) {
      dwarf::Attributes entry(child);
      if (entry.flag(DW_AT_declaration)) return;
      std::size_t local = add_local(entry, base, block);
      m_file.local_lists.push_back(local);
    } else if (tag == DW_TAG_lexical_block) {
      Ranges inner = ranges(&child);
      read_locals(&child, base, inner.empty() ? block : &inner, false);
    }
  };
  if (children) children->for_each(visit);
  else dwarf::for_each_child(scope, visit);
}

std::size_t DwarfReader::add_local(dwarf::Attributes& entry, const FrameBase& base, const Ranges* block) {
  model::Symbol s;
  s.name = m_file.texts.keep(entry.name());
  s.symbol_type = entry.tag() == DW_TAG_formal_parameter ? kvx_func_param : kvx_variable;
  s.scope = kvx_scope_local;
  s.type = m_types->type_of(entry);
  std::vector<model::Location>& where = m_where;
  locations(entry, base, block, where);
  if (!where.empty() && where[0].kind == model::Location::kAddress) s.value = where[0].address;
  s.locations = model::append_run(m_file.locations, [&](std::vector<model::Location>& out) {
    out.insert(out.end(), where.begin(), where.end());
  });
  m_file.symbols.push_back(s);
  return m_file.symbols.size() - 1;
}

void DwarfReader::locations(dwarf::Attributes& entry, const FrameBase& base, const Ranges* block,
                            std::vector<model::Location>& out) {
  out.clear();
  Dwarf_Die* die = entry.die();
  Dwarf_Attribute storage;
  Dwarf_Attribute* attribute = entry.integrated(DW_AT_location, storage);
  if (!attribute) return;
  Dwarf_Addr list_base = 0, start = 0, end = 0;
  Dwarf_Op* ops = nullptr;
  std::size_t count = 0;
  ptrdiff_t offset = 0;
  auto add = [&](model::Location l, bool bounded, std::uint64_t low, std::uint64_t high) {
    if (static_cast<int>(out.size()) >= kMaxLocations) dwarf::bad(die, "too many locations");
    if (bounded) {
      l.has_range = true;
      l.low = low;
      l.high = high;
    } else if (block && !block->empty()) {
      // A single location holds where the variable's block is.
      l.has_range = true;
      l.low = block->front().first;
      l.high = block->back().second;
    }
    out.push_back(l);
  };
  Dwarf_Op simple;
  if (simple_expression(attribute, simple)) {
    add(location(&simple, 1, base), false, 0, 0);  // one expression, for the variable's whole scope
    return;
  }
  while ((offset = dwarf_getlocations(attribute, offset, &list_base, &start, &end, &ops, &count)) > 0)
    add(location(ops, count, base), !(start == 0 && end == static_cast<Dwarf_Addr>(-1)), start, end);
  if (offset < 0) {
    // libdw stops at an expression with an operation it does not know (GCC's
    // DW_OP_GNU_uninit): read the list from its bytes.  A list that lies
    // outside its section is damage.
    if (!list_inside(attribute)) dwarf::bad(die, "its location list lies outside its section");
    std::vector<RawLocationEntry> entries;
    if (raw_location_list(die, attribute, entries)) {
      out.clear();
      for (const RawLocationEntry& e : entries)
        add(location(e.operations.data(), e.operations.size(), base), e.bounded, e.low, e.high);
    }
  }
}

bool DwarfReader::raw_location_list(Dwarf_Die* die, Dwarf_Attribute* attribute,
                                    std::vector<RawLocationEntry>& entries) const {
  unsigned int form = dwarf_whatform(attribute);
  Dwarf_Word offset = 0;
  if ((form != DW_FORM_sec_offset && form != DW_FORM_data4 && form != DW_FORM_data8) ||
      dwarf_formudata(attribute, &offset) != 0)
    return false;
  Dwarf_Die unit;
  Dwarf_Half version = 0;
  std::uint8_t address_size = 0;
  if (!die->cu || dwarf_cu_info(die->cu, &version, nullptr, &unit, nullptr, nullptr, &address_size, nullptr) != 0)
    return false;
  Dwarf_Addr base = 0;
  if (dwarf_lowpc(&unit, &base) != 0) base = 0;
  std::size_t index = find_debug_section(m_image, version < 5 ? ".debug_loc" : ".debug_loclists");
  Elf_Data* data = index ? elf_getdata(elf_getscn(m_elf, index), nullptr) : nullptr;
  if (!data || !data->d_buf) return false;
  RawListFormat format{version, address_size, m_image.big_endian(), base};
  return read_raw_location_list(static_cast<const unsigned char*>(data->d_buf), data->d_size, offset, format,
                                kMaxLocations, entries);
}

bool DwarfReader::list_inside(Dwarf_Attribute* attribute) const {
  unsigned int form = dwarf_whatform(attribute);
  if (form != DW_FORM_sec_offset && form != DW_FORM_data4 && form != DW_FORM_data8) return true;
  Dwarf_Word offset = 0;
  if (dwarf_formudata(attribute, &offset) != 0) return false;
  std::uint64_t size = 0;
  for (const char* name : {".debug_loc", ".debug_loclists"}) {
    GElf_Shdr header;
    if (std::size_t index = find_debug_section(m_image, name))
      if (gelf_getshdr(elf_getscn(m_elf, index), &header)) size = std::max(size, header.sh_size);
  }
  return offset < size;
}

model::Location DwarfReader::location(const Dwarf_Op* ops, std::size_t count, const FrameBase& base) const {
  model::Location l;
  if (count != 1) return l;  // a computed place, or a value (DW_OP_stack_value)
  unsigned int atom = ops[0].atom;
  if (atom == DW_OP_addr) {
    l.kind = model::Location::kAddress;
    l.address = ops[0].number;
  } else if ((atom >= DW_OP_reg0 && atom <= DW_OP_reg31) || atom == DW_OP_regx) {
    l.kind = model::Location::kRegister;
    l.reg = atom == DW_OP_regx ? register_number(ops[0].number) : atom - DW_OP_reg0;
  } else if ((atom >= DW_OP_breg0 && atom <= DW_OP_breg31) || atom == DW_OP_bregx) {
    l.kind = model::Location::kRegisterIndirect;
    l.reg = atom == DW_OP_bregx ? register_number(ops[0].number) : atom - DW_OP_breg0;
    l.offset = static_cast<std::int64_t>(atom == DW_OP_bregx ? ops[0].number2 : ops[0].number);
  } else if (atom == DW_OP_fbreg) {
    std::int64_t offset = static_cast<std::int64_t>(ops[0].number);
    if (base.kind == FrameBase::kCfa) {
      l.kind = model::Location::kCfaBased;
      l.offset = offset;
    } else if (base.kind != FrameBase::kUnknown) {
      // Register indirect from the frame base's register, the two offsets
      // added (as unsigned numbers: they wrap, never overflow).
      l.kind = model::Location::kRegisterIndirect;
      l.reg = base.reg;
      l.offset = static_cast<std::int64_t>(static_cast<std::uint64_t>(base.offset) + static_cast<std::uint64_t>(offset));
    }
  } else if (atom == DW_OP_call_frame_cfa) {
    l.kind = model::Location::kCfaBased;
  }
  return l;
}

DwarfReader::FrameBase DwarfReader::frame_base(dwarf::Attributes& function) const {
  FrameBase base;
  Dwarf_Attribute* attribute = function.own(DW_AT_frame_base);
  Dwarf_Op simple;
  Dwarf_Op* ops = &simple;
  std::size_t count = 1;
  if (!attribute) return base;
  if (!simple_expression(attribute, simple) && (dwarf_getlocation(attribute, &ops, &count) != 0 || count != 1))
    return base;
  unsigned int atom = ops[0].atom;
  if (atom == DW_OP_call_frame_cfa) {
    base.kind = FrameBase::kCfa;
  } else if ((atom >= DW_OP_breg0 && atom <= DW_OP_breg31) || atom == DW_OP_bregx) {
    // The frame base is the register's value plus the offset.
    base.kind = FrameBase::kRegisterIndirect;
    base.reg = atom == DW_OP_bregx ? register_number(ops[0].number) : atom - DW_OP_breg0;
    base.offset = static_cast<std::int64_t>(atom == DW_OP_bregx ? ops[0].number2 : ops[0].number);
  } else if ((atom >= DW_OP_reg0 && atom <= DW_OP_reg31) || atom == DW_OP_regx) {
    base.kind = FrameBase::kRegister;  // the register holds the frame base
    base.reg = atom == DW_OP_regx ? register_number(ops[0].number) : atom - DW_OP_reg0;
  }
  return base;
}

void DwarfReader::lines(const Ranges& code, model::Function& function) {
  // The rows inside each of the function's ranges: runs of the unit's rows.
  auto below = [](const model::LineRow& row, std::uint64_t address) { return row.address < address; };
  const model::LineRow* rows = m_file.line_rows.data();
  const model::LineRow* unit_begin = rows + m_rows.first;
  const model::LineRow* unit_end = unit_begin + m_rows.count;
  function.line_spans = model::append_run(m_file.line_spans, [&](std::vector<model::Run>& spans) {
    for (const auto& range : code) {
      const model::LineRow* first = std::lower_bound(unit_begin, unit_end, range.first, below);
      const model::LineRow* last = std::lower_bound(first, unit_end, range.second, below);
      if (first != last)
        spans.push_back(model::Run{static_cast<std::uint32_t>(first - rows), static_cast<std::uint32_t>(last - first)});
    }
  });
}

}  // namespace elf
}  // namespace objscope
