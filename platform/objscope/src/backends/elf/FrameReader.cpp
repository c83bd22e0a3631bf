/*
 * Turns the call-frame table that libdw reads into model records, one function at a time. The
 * constructor picks the table, and describe brackets describe_rows, so that whatever the latter
 * appends becomes the function's run in the file's shared tables. In each row the CFA is worked
 * out first, because rule needs it to turn "saved at the CFA plus an offset" into a register and
 * an offset. Nothing else may append to those two tables while describe runs, or the run would
 * take in foreign entries.
 */
#include "backends/elf/FrameReader.h"

#include <dwarf.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

namespace objscope {
namespace elf {

namespace {

// Rows per function looked at, at most: bounds the walk on odd tables.
constexpr int kMaxRows = 4096;

// The canonical frame address of one row, when it is a plain register plus offset. While `known`
// is false, rule gives places in the frame relative to the CFA itself.
struct Cfa {
  bool known = false;
  unsigned int reg = 0;
  std::uint64_t offset = 0;  // as the file gives it: added with wrap-around
};

model::Location make(model::Location::Kind kind, unsigned int reg, std::uint64_t offset) {
  model::Location l;
  l.kind = kind;
  l.reg = reg;
  l.offset = static_cast<long long>(offset);
  return l;
}

// Where the caller's value of `reg` is in this frame; none when CFI calls it
// undefined.
std::optional<model::Location> rule(Dwarf_Frame* frame, int reg, const Cfa& cfa) {
  Dwarf_Op storage[3];
  Dwarf_Op* ops = nullptr;
  std::size_t count = 0;
  if (dwarf_frame_register(frame, reg, storage, &ops, &count) != 0) return std::nullopt;
  // Without operations, libdw tells its two cases apart by the pointer: null for a value left
  // unchanged, the passed storage for an undefined one.
  if (count == 0) {
    if (ops == nullptr) return make(model::Location::kRegister, static_cast<unsigned int>(reg), 0);  // same value
    return std::nullopt;                                                                            // undefined
  }
  if (ops[0].atom == DW_OP_call_frame_cfa) {
    // Negative offsets arrive wrapped: with the CFA at register 7 plus 16 and a save at CFA - 8,
    // the sum 16 + (2^64 - 8) wraps to 8, which gives register 7 plus 8.
    std::uint64_t offset = 0;
    std::size_t next = 1;
    if (count > 1 && ops[1].atom == DW_OP_plus_uconst) {
      offset = ops[1].number;
      next = 2;
    }
    if (count == next)  // kept in memory at CFA + offset
      return cfa.known ? make(model::Location::kRegisterIndirect, cfa.reg, cfa.offset + offset)
                       : make(model::Location::kCfaBased, 0, offset);
  }
  // DW_OP_stack_value says that the value is what the register holds, not the memory it points at.
  if (count == 2 && ops[0].atom == DW_OP_bregx && ops[0].number2 == 0 && ops[1].atom == DW_OP_stack_value)
    return make(model::Location::kRegister, static_cast<unsigned int>(ops[0].number), 0);  // in another register
  return model::Location{};  // an expression
}

// Number 0 stands for "no location", so an undefined register needs no entry.
std::uint32_t place(model::ObjectFile& file, const std::optional<model::Location>& where) {
  return where ? file.place(*where) : 0;
}

}  // namespace

FrameReader::FrameReader(Dwarf* dwarf, Elf* elf, int frame_pointer, int thumb_frame_pointer, int registers)
    : m_frame_pointer(frame_pointer), m_thumb_frame_pointer(thumb_frame_pointer), m_registers(registers) {
  if (dwarf) m_cfi = dwarf_getcfi(dwarf);
  // A table from dwarf_getcfi belongs to the Dwarf handle, while one from dwarf_getcfi_elf must be
  // ended by its user; hence the second pointer. If neither is found, describe leaves both runs
  // empty.
  if (!m_cfi && elf) m_cfi = m_owned = dwarf_getcfi_elf(elf);
}

FrameReader::~FrameReader() {
  if (m_owned) dwarf_cfi_end(m_owned);
}

void FrameReader::describe(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, bool thumb,
                           model::ObjectFile& file, model::Function& function) const {
  function.frame_ranges.first = static_cast<std::uint32_t>(file.frame_ranges.size());
  function.register_saves.first = static_cast<std::uint32_t>(file.register_saves.size());
  describe_rows(ranges, thumb, file, function);
  function.frame_ranges.count = static_cast<std::uint32_t>(file.frame_ranges.size() - function.frame_ranges.first);
  function.register_saves.count =
      static_cast<std::uint32_t>(file.register_saves.size() - function.register_saves.first);
}

void FrameReader::describe_rows(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, bool thumb,
                                model::ObjectFile& file, model::Function& function) const {
  if (!m_cfi) return;
  int frame_pointer = thumb ? m_thumb_frame_pointer : m_frame_pointer;
  std::map<int, std::size_t> last_save;  // register -> its latest entry in the file's register_saves
  int rows = 0;
  std::uint64_t longest = 0;  // the body's row gives the frame-pointer register
  for (const auto& range : ranges) {
    std::uint64_t pc = range.first;
    while (pc < range.second && rows++ < kMaxRows) {
      Dwarf_Frame* raw = nullptr;
      if (dwarf_cfi_addrframe(m_cfi, pc, &raw) != 0) break;  // no CFI here
      std::unique_ptr<Dwarf_Frame, void (*)(void*)> frame(raw, std::free);
      Dwarf_Addr start = 0, end = 0;
      int return_register = dwarf_frame_info(frame.get(), &start, &end, nullptr);
      // A row that ends at or before pc would keep the loop in place.
      if (end <= pc) break;
      std::uint64_t row_end = std::min<std::uint64_t>(end, range.second);
      Cfa cfa;
      Dwarf_Op* ops = nullptr;
      std::size_t count = 0;
      if (dwarf_frame_cfa(frame.get(), &ops, &count) == 0 && count == 1 && ops[0].atom == DW_OP_bregx) {
        cfa.known = true;
        cfa.reg = static_cast<unsigned int>(ops[0].number);
        cfa.offset = ops[0].number2;
        // The frame size: the largest CFA offset, clamped to its 32 bits.
        std::int64_t size = static_cast<std::int64_t>(cfa.offset);
        if (size > 0)
          function.frame_size = std::max(function.frame_size, static_cast<unsigned int>(std::min<std::int64_t>(size, 0xFFFFFFFF)));
        // The strict comparison lets the first of several equally long rows decide. Rows whose CFA
        // is a longer expression take no part.
        if (row_end - pc > longest) {
          longest = row_end - pc;
          function.frame_ptr_reg = static_cast<int>(cfa.reg);
        }
      }
      model::FrameRange out;
      out.start = pc;
      out.end = row_end;
      if (return_register >= 0) out.return_address = place(file, rule(frame.get(), return_register, cfa));
      if (frame_pointer >= 0) out.prev_frame_ptr = place(file, rule(frame.get(), frame_pointer, cfa));
      file.frame_ranges.push_back(out);
      // Every register the CFI keeps in the frame, the return address's
      // column too (lr on ARM, saved beside r7 by a Thumb prologue).
      for (int reg = 0; reg < m_registers; ++reg) {
        std::optional<model::Location> where = rule(frame.get(), reg, cfa);
        if (!where || (where->kind != model::Location::kRegisterIndirect && where->kind != model::Location::kCfaBased))
          continue;
        std::uint32_t kept = file.place(*where);
        auto previous = last_save.find(reg);
        if (previous != last_save.end()) {
          model::RegisterSave& save = file.register_saves[previous->second];
          // Adjoining rows that keep the register in the same place share one save: rows 0x10-0x14
          // and 0x14-0x30 give a single 0x10-0x30. A gap or a changed location starts a new entry,
          // which then becomes the latest one.
          if (save.end == pc && save.location == kept) {
            save.end = row_end;
            continue;
          }
        }
        last_save[reg] = file.register_saves.size();
        file.register_saves.push_back({pc, row_end, kept, reg});
        // The mask has 32 bits, and a shift by 32 or more would be undefined.
        if (reg < 32) function.register_mask |= 1u << reg;
      }
      pc = row_end;
    }
  }
}

}  // namespace elf
}  // namespace objscope
