// The state of one objlister run that every printer reads: the options, the
// current reader with the file information and type package of its last
// load, the function whose locals are being listed, and the output gate.
#pragma once

#include <cstdarg>
#include <memory>

#include "DumpOptions.h"
#include "PlainFormat.h"
#include "TypeAccess.h"
#include "kvx/kvx.h"

namespace objlister {

struct DumpContext {
  explicit DumpContext(dump_options& o) : options(o) {}
  ~DumpContext() { write_out(); }
  DumpContext(const DumpContext&) = delete;
  DumpContext& operator=(const DumpContext&) = delete;

  dump_options& options;
  std::unique_ptr<kvx::Ckorvex> reader;          // null before the first load
  kvx::Ckvx_file_info* file_info = nullptr;       // of the last load; owned by the reader
  TypeAccess types;                               // the type package, fetched by the dump
  kvx_sym current_scope = 0;                      // function whose locals are listed

  // The dump's output gate: writes to standard output unless quiet; 0.
  int dump_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Lines that quiet never silences.
  void direct_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // While a block is open the text of the calls above is gathered and goes
  // to standard output in large pieces, the rest of it when the outermost
  // block closes; outside any block each call goes out at once.  Nothing
  // else writes to standard output while a block is open.
  class Block {
   public:
    explicit Block(DumpContext& context) : m_context(context) { ++m_context.m_open_blocks; }
    ~Block() {
      if (--m_context.m_open_blocks == 0) m_context.write_out();
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

   private:
    DumpContext& m_context;
  };

 private:
  void write_formatted(const char* format, va_list args);
  void write_out();

  TextBuffer m_text;  // formatted, not yet written
  int m_open_blocks = 0;
};

// Texts of the reader may be null; the dump writes them as "".
inline const char* text_or_empty(const char* text) { return text ? text : ""; }

// Values printed with %x or %d show their low 32 bits.
inline unsigned low32(std::uint64_t value) { return static_cast<unsigned>(value); }

inline const char* true_false(bool value) { return value ? "true" : "false"; }

}  // namespace objlister
