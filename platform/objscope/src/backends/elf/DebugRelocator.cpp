#include "backends/elf/DebugRelocator.h"

#include <cstdint>
#include <cstring>

#include "backends/elf/CompressedSections.h"
#include "backends/elf/RelocationRules.h"

namespace objscope {
namespace elf {

namespace {

bool is_debug_target(const std::string& name) {
  return name.compare(0, 6, ".debug") == 0 || name.compare(0, 7, ".zdebug") == 0 || name == ".eh_frame";
}

std::uint64_t read_value(const unsigned char* at, unsigned int bytes, bool big_endian) {
  std::uint64_t value = 0;
  for (unsigned int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint64_t>(at[big_endian ? bytes - 1 - i : i]) << (8 * i);
  return value;
}

void write_value(unsigned char* at, unsigned int bytes, bool big_endian, std::uint64_t value) {
  for (unsigned int i = 0; i < bytes; ++i)
    at[big_endian ? bytes - 1 - i : i] = static_cast<unsigned char>(value >> (8 * i));
}

// Where a field of a section header lies in the copy, by class.
enum Field { kFlags, kAddress, kOffset, kSize, kAlign };

struct FieldPlace {
  unsigned int offset32, offset64;
};

constexpr FieldPlace kFieldPlaces[] = {
    {offsetof(Elf32_Shdr, sh_flags), offsetof(Elf64_Shdr, sh_flags)},
    {offsetof(Elf32_Shdr, sh_addr), offsetof(Elf64_Shdr, sh_addr)},
    {offsetof(Elf32_Shdr, sh_offset), offsetof(Elf64_Shdr, sh_offset)},
    {offsetof(Elf32_Shdr, sh_size), offsetof(Elf64_Shdr, sh_size)},
    {offsetof(Elf32_Shdr, sh_addralign), offsetof(Elf64_Shdr, sh_addralign)},
};

class Copy {
 public:
  explicit Copy(const ElfImage& image) : m_image(image), m_bytes(image.data(), image.data() + image.size()) {}

  std::vector<unsigned char>& bytes() { return m_bytes; }

  void set(std::size_t section, Field field, std::uint64_t value) {
    bool wide = m_image.is_64();
    std::size_t at = m_image.header().e_shoff + section * m_image.header().e_shentsize +
                     (wide ? kFieldPlaces[field].offset64 : kFieldPlaces[field].offset32);
    unsigned int bytes = wide ? 8 : 4;
    if (!wide && value > 0xFFFFFFFFu) malformed("section " + m_image.sections()[section].name + " is too large");
    write_value(m_bytes.data() + at, bytes, m_image.big_endian(), value);
  }

  // Appends bytes at a multiple of 8, returns where they start.
  std::size_t append(const unsigned char* data, std::size_t size) {
    std::size_t start = (m_bytes.size() + 7) & ~std::size_t{7};
    m_bytes.resize(start);
    m_bytes.insert(m_bytes.end(), data, data + size);
    return start;
  }

 private:
  const ElfImage& m_image;
  std::vector<unsigned char> m_bytes;
};

// The bytes of a debug section in the copy.
struct View {
  std::uint64_t offset = 0, size = 0;
};

// Inflates the compressed debug sections into the copy.
void inflate(const ElfImage& image, Copy& copy, std::vector<View>& views) {
  const std::vector<SectionHeader>& sections = image.sections();
  struct Inflated {
    std::size_t section;
    std::vector<unsigned char> bytes;
    std::uint64_t align;
  };
  std::vector<Inflated> inflated;
  {
    // libelf may write the new headers where it read them: into the copy,
    // whose headers are set here afterwards anyway.  The handle ends before
    // the copy grows.
    ElfHandle handle(copy.bytes().data(), copy.bytes().size());
    for (std::size_t i = 1; i < sections.size(); ++i) {
      if (!is_debug_target(sections[i].name) || !is_compressed(sections[i])) continue;
      Elf_Scn* scn = elf_getscn(handle.get(), i);
      int status = (sections[i].header.sh_flags & SHF_COMPRESSED) ? elf_compress(scn, 0, 0) : elf_compress_gnu(scn, 0, 0);
      Elf_Data* data = status < 0 ? nullptr : elf_getdata(scn, nullptr);
      GElf_Shdr header;
      if (!data || !gelf_getshdr(scn, &header)) {
        const char* reason = elf_errmsg(-1);
        malformed("compressed section " + sections[i].name + " does not inflate" + (reason ? std::string(": ") + reason : ""));
      }
      const unsigned char* begin = static_cast<const unsigned char*>(data->d_buf);
      inflated.push_back({i, std::vector<unsigned char>(begin, begin + data->d_size), header.sh_addralign});
    }
  }
  for (Inflated& in : inflated) {
    std::size_t at = copy.append(in.bytes.data(), in.bytes.size());
    copy.set(in.section, kOffset, at);
    copy.set(in.section, kSize, in.bytes.size());
    copy.set(in.section, kFlags, sections[in.section].header.sh_flags & ~static_cast<std::uint64_t>(SHF_COMPRESSED));
    copy.set(in.section, kAlign, in.align);
    views[in.section] = {at, in.bytes.size()};
    const std::string& name = sections[in.section].name;
    std::string plain = uncompressed_name(name);
    if (plain != name) {
      // ".zdebug_info" becomes ".debug_info" in place, one byte shorter.
      std::size_t names = 0;
      if (elf_getshdrstrndx(image.elf(), &names) != 0 || names >= sections.size()) malformed("no section name table");
      unsigned char* text = copy.bytes().data() + sections[names].header.sh_offset + sections[in.section].header.sh_name;
      std::memcpy(text, plain.c_str(), plain.size() + 1);
    }
  }
}

void apply_relocations(const ElfImage& image, Copy& copy, const std::vector<View>& views) {
  const std::vector<SectionHeader>& sections = image.sections();
  std::size_t symbol_size = gelf_fsize(image.elf(), ELF_T_SYM, 1, EV_CURRENT);
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const GElf_Shdr& h = sections[i].header;
    if ((h.sh_type != SHT_REL && h.sh_type != SHT_RELA) || h.sh_info == 0 || h.sh_info >= sections.size()) continue;
    const SectionHeader& target = sections[h.sh_info];
    const View& view = views[h.sh_info];
    if (!is_debug_target(target.name) || view.size == 0) continue;
    if (h.sh_link == 0 || h.sh_link >= sections.size() || sections[h.sh_link].header.sh_type != SHT_SYMTAB)
      malformed("relocation section " + sections[i].name + " has no symbol table");
    bool rela = h.sh_type == SHT_RELA;
    std::size_t entry = gelf_fsize(image.elf(), rela ? ELF_T_RELA : ELF_T_REL, 1, EV_CURRENT);
    Elf_Data* data = image.entries(i, entry);
    Elf_Data* symbols = image.entries(h.sh_link, symbol_size);
    if (!data || !symbols) continue;
    Elf_Data* extended = nullptr;
    for (std::size_t x = 1; x < sections.size(); ++x)
      if (sections[x].header.sh_type == SHT_SYMTAB_SHNDX && sections[x].header.sh_link == h.sh_link)
        extended = image.entries(x, sizeof(Elf32_Word));
    std::uint64_t target_address = image.section_address(h.sh_info);
    std::size_t count = h.sh_size / entry;
    for (std::size_t r = 0; r < count; ++r) {
      Relocation rel = image.relocation(data, rela, r, sections[i].name);
      const RelocationRule* rule = relocation_rule(image.machine(), rel.type);
      if (!rule)
        malformed("unknown relocation type " + std::to_string(rel.type) + " for " + machine_name(image.machine()) +
                  " in " + sections[i].name);
      if (rule->operation == RelocationRule::kNone) continue;
      if (rel.offset > view.size || view.size - rel.offset < rule->bytes)
        malformed("a relocation in " + sections[i].name + " lies outside " + target.name);
      GElf_Sym sym;
      Elf32_Word shndx = 0;
      if (rel.symbol > INT32_MAX || !gelf_getsymshndx(symbols, extended, static_cast<int>(rel.symbol), &sym, &shndx))
        malformed("a relocation in " + sections[i].name + " names no symbol");
      unsigned char* place = copy.bytes().data() + view.offset + rel.offset;
      bool big = image.big_endian();
      std::uint64_t in_place = read_value(place, rule->bytes, big);
      std::uint64_t addend = rela ? static_cast<std::uint64_t>(rel.addend) : in_place;
      std::uint64_t symbol = rule->operation == RelocationRule::kTlsOffset ? sym.st_value : image.symbol_address(sym, shndx);
      std::uint64_t value = symbol + addend;  // unsigned: wraps as the linker's arithmetic does
      switch (rule->operation) {
        case RelocationRule::kPcRelative:
          value -= target_address + rel.offset;
          break;
        case RelocationRule::kAdd:
          value = in_place + symbol + static_cast<std::uint64_t>(rel.addend);
          break;
        case RelocationRule::kSubtract:
          value = in_place - (symbol + static_cast<std::uint64_t>(rel.addend));
          break;
        case RelocationRule::kSet6:
          value = (in_place & 0xC0) | (value & 0x3F);
          break;
        case RelocationRule::kSubtract6:
          value = (in_place & 0xC0) | ((in_place - (symbol + static_cast<std::uint64_t>(rel.addend))) & 0x3F);
          break;
        default:
          break;
      }
      write_value(place, rule->bytes, big, value);
    }
  }
}

}  // namespace

bool needs_debug_image(const ElfImage& image) {
  if (image.relocatable() && image.sections().size() > 1) return true;
  for (const SectionHeader& s : image.sections())
    if (is_debug_target(s.name) && is_compressed(s)) return true;
  return false;
}

std::vector<unsigned char> prepare_debug_image(const ElfImage& image) {
  check_compressed_sizes(image);
  Copy copy(image);
  const std::vector<SectionHeader>& sections = image.sections();
  std::vector<View> views(sections.size());
  for (std::size_t i = 1; i < sections.size(); ++i) {
    if (sections[i].has_bytes) views[i] = {sections[i].header.sh_offset, sections[i].header.sh_size};
    if ((sections[i].header.sh_flags & SHF_ALLOC) && image.section_address(i) != sections[i].header.sh_addr)
      copy.set(i, kAddress, image.section_address(i));
  }
  inflate(image, copy, views);
  if (image.relocatable()) apply_relocations(image, copy, views);
  return std::move(copy.bytes());
}

}  // namespace elf
}  // namespace objscope
