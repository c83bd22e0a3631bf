// Types shared by both generations of the object-file reader interface.
//
// Handles (symbols, types, loops) are opaque 64-bit numbers; 0 always means
// "none" and no real object ever gets handle 0.  Handles are deterministic:
// the same file read twice gives the same handles, in any process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Logging {
class ILoggerContext;
}

namespace Debugger {
// The reader's target address: always 64-bit in the current generation.
typedef std::uint64_t Address;
}  // namespace Debugger

// Opaque handles.  Symbol handles carry the tag 0x1 in bits 28-31, type
// handles 0x2 and loop handles 0x3, so a handle of the wrong kind is
// recognised as unknown and answered with "none".
typedef std::uint64_t kvx_sym;
typedef std::uint64_t kvx_type;
typedef std::uint64_t kvx_loop;

// get_symbol_type
enum kvx_symbol_type_enum {
  kvx_sym_error = 0,
  kvx_variable = 1,
  kvx_user_label = 2,
  kvx_func_param = 3,
  kvx_function = 4,
  kvx_abs_symbol = 5,
  kvx_other = 6
};

// get_scope_type
enum kvx_scope_type_enum {
  kvx_scope_none = 0,
  kvx_scope_global = 1,
  kvx_scope_static = 2,
  kvx_scope_local = 3
};

// get_type_kind: the tpk kinds.
enum kvx_type_kind_enum {
  tpk_none = 0,        // null or unknown handle
  tpk_void = 1,
  tpk_base = 2,        // integers, characters, bool, floating point
  tpk_reference = 3,   // C++ reference (lvalue or rvalue)
  tpk_pointer = 4,
  tpk_ptm = 5,         // pointer to member
  tpk_qualified = 6,   // const / volatile / restrict / ioport / onchip / far / near
  tpk_typedef = 7,
  tpk_array = 8,
  tpk_unknown = 9,     // a type the reader could not decode
  tpk_function = 10,
  tpk_enum = 11,
  tpk_union = 12,
  tpk_struct = 13,
  tpk_class = 14
};

// Member access as reported by get_mdata, get_mfunc and get_bclass.
enum kvx_access_enum { kvx_public = 0, kvx_protected = 1, kvx_private = 2 };

// Base-type codes: the encodings of tpk_base types and the codes that
// Ckvx_type_package::get_type_by_code accepts (1 gives void).
enum kvx_type_code_enum {
  kvx_code_void = 1,
  kvx_code_bool = 2,
  kvx_code_char = 3,
  kvx_code_schar = 4,
  kvx_code_uchar = 5,
  kvx_code_short = 6,
  kvx_code_ushort = 7,
  kvx_code_int = 8,
  kvx_code_uint = 9,
  kvx_code_long = 10,
  kvx_code_ulong = 11,
  kvx_code_long_long = 12,
  kvx_code_ulong_long = 13,
  kvx_code_float = 14,
  kvx_code_double = 15,
  kvx_code_long_double = 16,
  kvx_code_wchar = 17,
  kvx_code_char16 = 18,
  kvx_code_char32 = 19
};

// Error numbers of Ckorvex::get_kvx_error_msg and the archive reader.
enum kvx_error_enum {
  kvx_ok = 0,
  kvx_err_no_file_name = 1,     // null or empty path
  kvx_err_cannot_open = 2,      // the file cannot be opened or read
  kvx_err_unknown_format = 3,   // no back end recognises the content
  kvx_err_syntax = 4,           // the description is not well-formed JSON
  kvx_err_bad_field = 5,        // a field has the wrong type, range or name
  kvx_err_bad_reference = 6,    // a reference names no object of that kind
  kvx_err_cycle = 7,            // a reference cycle (locals, loops, types)
  kvx_err_injected = 8,         // a failure the description asks for
  kvx_err_too_large = 9,        // the file or a count exceeds the reader's limits
  kvx_err_testing_request = 10, // the testing request does not fit the file
  kvx_err_not_archive = 11,     // not an ar archive, or a malformed one
  kvx_err_no_member = 12,       // no archive member of that name or offset
  kvx_err_no_symbol = 13,       // the archive symbol table lacks the symbol
  kvx_err_no_library = 14,      // archive operation before open_library_file
  kvx_err_bad_object = 15       // a malformed object file (ELF back end)
};

namespace objscope {
// The reader's internals; callers never see their definitions.
class ReaderCore;
class ArchiveReader;
namespace model {
struct ObjectFile;
struct Section;
struct Relocation;
struct Location;
struct FrameRange;
}  // namespace model
namespace attributes {
struct VendorData;
}  // namespace attributes
}  // namespace objscope
