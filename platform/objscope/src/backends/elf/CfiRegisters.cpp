#include "backends/elf/CfiRegisters.h"

#include <dwarf.h>
#include <gelf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "backends/elf/ElfImage.h"

namespace objscope {
namespace elf {

namespace {

// One operand of a CFA instruction.
enum class Operand : std::uint8_t {
  kNone,
  kRegister,  // a ULEB128 register number
  kUleb,
  kSleb,
  kByte,
  kHalf,
  kWord,
  kDouble,
  kAddress,  // DW_CFA_set_loc's: as the entry encodes addresses
  kBlock,    // a ULEB128 length and that many bytes (an expression)
};

struct Instruction {
  std::uint8_t opcode;
  Operand first = Operand::kNone;
  Operand second = Operand::kNone;
};

using O = Operand;

// The instructions whose opcode is the whole byte (its high two bits clear),
// with the operands they take.
constexpr Instruction kInstructions[] = {
    {DW_CFA_nop},
    {DW_CFA_set_loc, O::kAddress},
    {DW_CFA_advance_loc1, O::kByte},
    {DW_CFA_advance_loc2, O::kHalf},
    {DW_CFA_advance_loc4, O::kWord},
    {DW_CFA_offset_extended, O::kRegister, O::kUleb},
    {DW_CFA_restore_extended, O::kRegister},
    {DW_CFA_undefined, O::kRegister},
    {DW_CFA_same_value, O::kRegister},
    {DW_CFA_register, O::kRegister, O::kRegister},
    {DW_CFA_remember_state},
    {DW_CFA_restore_state},
    {DW_CFA_def_cfa, O::kRegister, O::kUleb},
    {DW_CFA_def_cfa_register, O::kRegister},
    {DW_CFA_def_cfa_offset, O::kUleb},
    {DW_CFA_def_cfa_expression, O::kBlock},
    {DW_CFA_expression, O::kRegister, O::kBlock},
    {DW_CFA_offset_extended_sf, O::kRegister, O::kSleb},
    {DW_CFA_def_cfa_sf, O::kRegister, O::kSleb},
    {DW_CFA_def_cfa_offset_sf, O::kSleb},
    {DW_CFA_val_offset, O::kRegister, O::kUleb},
    {DW_CFA_val_offset_sf, O::kRegister, O::kSleb},
    {DW_CFA_val_expression, O::kRegister, O::kBlock},
    {DW_CFA_MIPS_advance_loc8, O::kDouble},
    {DW_CFA_GNU_window_save},
    {DW_CFA_GNU_args_size, O::kUleb},
    {DW_CFA_GNU_negative_offset_extended, O::kRegister, O::kUleb},
};

// The high two bits of an opcode byte; with them set, the low six bits are
// an operand.
constexpr std::uint8_t kPrimaryMask = 0xC0;

struct Shape {
  bool known = false;
  Operand first = Operand::kNone;
  Operand second = Operand::kNone;
};

using ShapeTable = std::array<Shape, kPrimaryMask>;

constexpr ShapeTable make_shapes() {
  ShapeTable table{};
  for (const Instruction& i : kInstructions)
    if (i.opcode < kPrimaryMask) table[i.opcode] = {true, i.first, i.second};
  return table;
}

constexpr ShapeTable kShapes = make_shapes();

// Every opcode below the primary ones and listed once (a second row would
// overwrite the first, leaving fewer known shapes than rows).
constexpr bool opcodes_fit_and_differ() {
  std::size_t known = 0;
  for (const Instruction& i : kInstructions)
    if (i.opcode >= kPrimaryMask) return false;
  for (const Shape& s : kShapes) known += s.known ? 1 : 0;
  return known == sizeof kInstructions / sizeof kInstructions[0];
}
static_assert(opcodes_fit_and_differ(), "each instruction once, below the primary opcodes");
static_assert(kShapes[DW_CFA_val_offset].first == Operand::kRegister && kShapes[DW_CFA_register].second == Operand::kRegister,
              "register operands where DWARF puts them");
static_assert(DW_CFA_advance_loc == 0x40 && DW_CFA_offset == 0x80 && DW_CFA_restore == 0xC0,
              "the primary opcodes are the high two bits");

// Reads the bytes of one instruction stream; `ok` turns false when an
// operand runs past its end.
class Cursor {
 public:
  Cursor(const std::uint8_t* at, const std::uint8_t* end) : m_at(at), m_end(end) {}
  bool more() const { return m_ok && m_at < m_end; }
  bool ok() const { return m_ok; }
  const std::uint8_t* at() const { return m_at; }

  std::uint8_t byte() {
    if (!more()) return fail();
    return *m_at++;
  }
  void skip(std::uint64_t count) {
    if (static_cast<std::uint64_t>(m_end - m_at) < count) {
      fail();
      return;
    }
    m_at += count;
  }
  // A LEB128 number; one too wide for 64 bits reads as the largest value.
  std::uint64_t leb() {
    std::uint64_t value = 0;
    bool wide = false;
    for (unsigned int shift = 0;; shift += 7) {
      if (!more()) return fail();
      std::uint8_t b = *m_at++;
      std::uint64_t bits = b & 0x7F;
      if (shift < 64) {
        if (shift > 57 && (bits >> (64 - shift)) != 0) wide = true;
        value |= bits << shift;
      } else if (bits != 0) {
        wide = true;
      }
      if (!(b & 0x80)) break;
    }
    return wide ? std::numeric_limits<std::uint64_t>::max() : value;
  }

 private:
  std::uint8_t fail() {
    m_ok = false;
    m_at = m_end;
    return 0;
  }

  const std::uint8_t* m_at;
  const std::uint8_t* m_end;
  bool m_ok = true;
};

// Steps over one operand; the register number when it is one.
std::optional<std::uint64_t> operand(Cursor& in, Operand kind, CfiAddress address) {
  switch (kind) {
    case Operand::kNone: break;
    case Operand::kRegister: return in.leb();
    case Operand::kUleb:
    case Operand::kSleb: in.leb(); break;
    case Operand::kByte: in.skip(1); break;
    case Operand::kHalf: in.skip(2); break;
    case Operand::kWord: in.skip(4); break;
    case Operand::kDouble: in.skip(8); break;
    case Operand::kAddress: address.width ? in.skip(address.width) : static_cast<void>(in.leb()); break;
    case Operand::kBlock: in.skip(in.leb()); break;
  }
  return std::nullopt;
}

// The width of a pointer in an .eh_frame encoding (DW_EH_PE_*), 0 for a
// LEB128 one; none for an encoding whose width the reader does not know
// (aligned, omitted, unassigned).
std::optional<unsigned int> pointer_width(std::uint8_t encoding, unsigned int address_size) {
  if ((encoding & 0x70) == DW_EH_PE_aligned || encoding == DW_EH_PE_omit) return std::nullopt;
  switch (encoding & 0x0F) {
    case DW_EH_PE_absptr: return address_size;
    case DW_EH_PE_uleb128:
    case DW_EH_PE_sleb128: return 0u;
    case DW_EH_PE_udata2:
    case DW_EH_PE_sdata2: return 2u;
    case DW_EH_PE_udata4:
    case DW_EH_PE_sdata4: return 4u;
    case DW_EH_PE_udata8:
    case DW_EH_PE_sdata8: return 8u;
    default: return std::nullopt;
  }
}

// The encoding of an .eh_frame CIE's FDE addresses, from its augmentation:
// the letters each take their data in order, and 'R' gives the encoding.
// None when the encoding is one the reader does not know.
std::optional<CfiAddress> eh_frame_address(const Dwarf_CIE& cie, unsigned int address_size) {
  CfiAddress address{address_size};
  const char* augmentation = cie.augmentation ? cie.augmentation : "";
  if (augmentation[0] != 'z') return address;
  Cursor in(cie.augmentation_data, cie.augmentation_data + (cie.augmentation_data ? cie.augmentation_data_size : 0));
  for (const char* letter = augmentation + 1; *letter; ++letter) {
    if (*letter == 'R') {
      std::optional<unsigned int> width = pointer_width(in.byte(), address_size);
      if (!in.ok() || !width) return std::nullopt;
      address.width = *width;
      break;
    }
    if (*letter == 'L') {
      in.byte();
    } else if (*letter == 'P') {
      std::optional<unsigned int> width = pointer_width(in.byte(), address_size);
      if (!width) return std::nullopt;
      operand(in, Operand::kAddress, CfiAddress{*width});
    } else if (*letter != 'S' && *letter != 'B' && *letter != 'G') {
      break;  // unknown: the data of the letters after it cannot be found
    }
    if (!in.ok()) return std::nullopt;
  }
  return address;
}

// What one CIE gives its FDEs.
struct CieLayout {
  CfiDemand demand;          // of its initial instructions and return-address register
  bool fdes_found = false;   // whether its FDEs' instructions can be found:
  CfiAddress address;        // the encoding of their addresses (and of DW_CFA_set_loc)
  bool sized = false;        // 'z': their augmentation data is a ULEB128 length and bytes
  std::size_t data = 0;      // otherwise: the bytes of augmentation data
};

CieLayout layout_of(const Dwarf_CIE& cie, bool eh_frame, unsigned int address_size) {
  CieLayout layout;
  std::optional<CfiAddress> address = eh_frame ? eh_frame_address(cie, address_size) : CfiAddress{address_size};
  layout.fdes_found = address.has_value();
  layout.address = address.value_or(CfiAddress{address_size});
  layout.sized = cie.augmentation && cie.augmentation[0] == 'z';
  layout.data = cie.fde_augmentation_data_size;
  layout.demand = scan_cfi_instructions(cie.initial_instructions, cie.initial_instructions_end, layout.address);
  layout.demand.highest = std::max(layout.demand.highest, cie.return_address_register);
  return layout;
}

// The demand of an FDE's own instructions.
CfiDemand fde_demand(const Dwarf_FDE& fde, const CieLayout& layout) {
  Cursor in(fde.start, fde.end);
  operand(in, Operand::kAddress, layout.address);  // initial location
  operand(in, Operand::kAddress, layout.address);  // address range
  if (layout.sized)
    in.skip(in.leb());
  else
    in.skip(layout.data);
  if (!in.ok()) return {};
  return scan_cfi_instructions(in.at(), fde.end, layout.address);
}

}  // namespace

CfiDemand scan_cfi_instructions(const std::uint8_t* begin, const std::uint8_t* end, CfiAddress address) {
  CfiDemand demand;
  std::uint64_t depth = 0;
  Cursor in(begin, end);
  while (in.more()) {
    std::uint8_t opcode = in.byte();
    std::uint8_t primary = opcode & kPrimaryMask;
    if (primary == DW_CFA_offset || primary == DW_CFA_restore) {
      demand.highest = std::max<std::uint64_t>(demand.highest, opcode & ~kPrimaryMask);
      if (primary == DW_CFA_offset) in.leb();
      continue;
    }
    if (primary == DW_CFA_advance_loc) continue;
    if (opcode == DW_CFA_remember_state) demand.depth = std::max(demand.depth, ++depth);
    if (opcode == DW_CFA_restore_state && depth > 0) --depth;
    const Shape& shape = kShapes[opcode];
    if (!shape.known) break;
    for (Operand kind : {shape.first, shape.second}) {
      std::optional<std::uint64_t> reg = operand(in, kind, address);
      if (reg && in.ok()) demand.highest = std::max(demand.highest, *reg);
    }
  }
  return demand;
}

namespace {

// Refuses the file when an entry of the CFI section `data` asks libdw for
// more than it can hold; `section` names the section in the text.
void check_cfi_registers(Elf* elf, Elf_Data* data, bool eh_frame, const std::string& section) {
  const unsigned char* ident = reinterpret_cast<const unsigned char*>(elf_getident(elf, nullptr));
  if (!ident || !data || !data->d_buf) return;
  unsigned int address_size = ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
  std::unordered_map<Dwarf_Off, std::optional<CieLayout>> layouts;  // by the CIE's offset
  auto layout = [&](Dwarf_Off at) -> const std::optional<CieLayout>& {
    auto known = layouts.find(at);
    if (known != layouts.end()) return known->second;
    Dwarf_CFI_Entry cie;
    Dwarf_Off next = 0;
    std::optional<CieLayout> found;
    if (dwarf_next_cfi(ident, data, eh_frame, at, &next, &cie) == 0 && dwarf_cfi_cie_p(&cie))
      found = layout_of(cie.cie, eh_frame, address_size);
    return layouts.emplace(at, found).first->second;
  };
  constexpr Dwarf_Off kNoNext = ~Dwarf_Off{0};
  Dwarf_Off offset = 0;
  while (offset < data->d_size) {
    Dwarf_CFI_Entry entry;
    Dwarf_Off next = kNoNext;
    int status = dwarf_next_cfi(ident, data, eh_frame, offset, &next, &entry);
    if (status > 0) break;
    if (status == 0) {
      CfiDemand demand;
      if (dwarf_cfi_cie_p(&entry)) {
        if (const std::optional<CieLayout>& own = layout(offset)) demand = own->demand;
      } else if (const std::optional<CieLayout>& cie = layout(entry.fde.CIE_pointer); cie && cie->fdes_found) {
        // The CIE's instructions run first: its registers and remembered
        // states add to the FDE's.
        demand = fde_demand(entry.fde, *cie);
        demand.highest = std::max(demand.highest, cie->demand.highest);
        demand.depth += cie->demand.depth;
      }
      std::string entry_name = "DWARF: the CFI entry at offset " + std::to_string(offset) + " in " + section;
      if (demand.highest > kMaxCfiRegister)
        malformed(entry_name + " names register " + std::to_string(demand.highest));
      if ((demand.highest + 1) * (demand.depth + 1) > kMaxCfiRules)
        malformed(entry_name + " remembers " + std::to_string(demand.depth) + " states of registers 0 to " +
                  std::to_string(demand.highest));
    }
    if (next == kNoNext || next <= offset) break;  // an entry that cannot be stepped over
    offset = next;
  }
}

// A pointer of .eh_frame_hdr (which starts at address `header`) in
// `encoding` at `at`, itself at address `place`: none for an encoding the
// reader does not know.
std::optional<GElf_Addr> header_pointer(const std::uint8_t* at, const std::uint8_t* end, std::uint8_t encoding,
                                        GElf_Addr header, GElf_Addr place, unsigned int address_size,
                                        bool big_endian) {
  std::optional<unsigned int> width = pointer_width(encoding, address_size);
  if (!width || *width == 0 || static_cast<std::size_t>(end - at) < *width || (encoding & DW_EH_PE_indirect))
    return std::nullopt;
  std::uint64_t value = 0;
  for (unsigned int i = 0; i < *width; ++i)
    value |= static_cast<std::uint64_t>(at[big_endian ? *width - 1 - i : i]) << (8 * i);
  if ((encoding & DW_EH_PE_signed) && *width < 8 && ((value >> (8 * *width - 1)) & 1))
    value |= ~std::uint64_t{0} << (8 * *width);  // sign-extended
  switch (encoding & 0x70) {
    case DW_EH_PE_absptr: return value;
    case DW_EH_PE_pcrel: return place + value;
    case DW_EH_PE_datarel: return header + value;
    default: return std::nullopt;
  }
}

// The address of the exception-handling frames that PT_GNU_EH_FRAME's
// header names, when there is one the reader can decode.
std::optional<GElf_Addr> eh_frame_from_header(Elf* elf, unsigned int address_size, bool big_endian) {
  std::size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr segment;
    if (!gelf_getphdr(elf, static_cast<int>(i), &segment) || segment.p_type != PT_GNU_EH_FRAME) continue;
    Elf_Data* header = elf_getdata_rawchunk(elf, static_cast<std::int64_t>(segment.p_offset), segment.p_filesz, ELF_T_BYTE);
    if (!header || !header->d_buf || header->d_size < 4) return std::nullopt;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(header->d_buf);
    if (bytes[0] != 1) return std::nullopt;  // the only version there is
    // The version, the encodings of the frames' pointer, of the count and
    // of the table; then the frames' pointer.
    return header_pointer(bytes + 4, bytes + header->d_size, bytes[1], segment.p_vaddr, segment.p_vaddr + 4,
                          address_size, big_endian);
  }
  return std::nullopt;
}

}  // namespace

void check_cfi_sections(Elf* elf, bool eh_frame) {
  const unsigned char* ident = reinterpret_cast<const unsigned char*>(elf_getident(elf, nullptr));
  std::size_t names = 0;
  if (!ident || elf_getshdrstrndx(elf, &names) != 0) return;
  unsigned int address_size = ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
  const char* wanted = eh_frame ? ".eh_frame" : ".debug_frame";
  std::optional<GElf_Addr> from_header;
  if (eh_frame) from_header = eh_frame_from_header(elf, address_size, ident[EI_DATA] == ELFDATA2MSB);
  bool header_checked = false;
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr header;
    if (!gelf_getshdr(scn, &header) || header.sh_type == SHT_NOBITS) continue;
    const char* name = elf_strptr(elf, names, header.sh_name);
    bool named = name && std::strcmp(name, wanted) == 0;
    bool led_to = from_header && (header.sh_flags & SHF_ALLOC) && header.sh_addr == *from_header && header.sh_size > 0;
    if (!named && !led_to) continue;
    check_cfi_registers(elf, elf_getdata(scn, nullptr), eh_frame, name ? name : wanted);
    header_checked = header_checked || led_to;
  }
  if (!from_header || header_checked) return;
  // No section holds the frames there: the bytes from there to the end of
  // the loaded segment that holds them.
  std::size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr segment;
    if (!gelf_getphdr(elf, static_cast<int>(i), &segment) || segment.p_type != PT_LOAD) continue;
    if (*from_header < segment.p_vaddr || *from_header - segment.p_vaddr >= segment.p_filesz) continue;
    GElf_Addr skip = *from_header - segment.p_vaddr;
    Elf_Data* frames = elf_getdata_rawchunk(elf, static_cast<std::int64_t>(segment.p_offset + skip),
                                            segment.p_filesz - skip, ELF_T_BYTE);
    if (frames) check_cfi_registers(elf, frames, true, wanted);
  }
}

}  // namespace elf
}  // namespace objscope
