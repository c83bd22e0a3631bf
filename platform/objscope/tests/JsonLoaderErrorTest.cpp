// Malformed descriptions: each fails the read with its error number and a
// text that names the place, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "TempFiles.h"
#include "kvx/kvx.h"

namespace {

// One row of the table: a label for the failure message, the file's content, and the error
// expected for it. A null description is not an empty file; it asks the test to build a deeply
// nested text instead.
struct Malformed {
  const char* what;
  const char* description;
  int code;
  // Looked up anywhere in the message, so a row may give just the place, just the reason, or both.
  const char* text;  // a part of the error text
};

// The numbers follow the kind of fault: text that does not parse, a field with a wrong key, type
// or range, a reference that finds nothing or more than one target, and a cycle. The range rows
// sit just past the limit: 4294967296 is 2^32, and 0x10000000000000000 is 2^64. Locals and
// sub-loops must form a tree, so an entry listed twice gets kvx_err_cycle even where nothing loops
// back. An injected failure brings its own number, as with 42, and falls back to kvx_err_injected
// without one.
const Malformed kMalformed[] = {
    {"not JSON", "{\"objscope\": 1,", kvx_err_syntax, "line 1"},
    {"trailing text", "{\"objscope\": 1} x", kvx_err_syntax, "line 1"},
    {"duplicate key", "{\"objscope\": 1, \"objscope\": 1}", kvx_err_syntax, "Duplicate key"},
    {"no marker", "{\"sections\": []}", kvx_err_bad_field, "objscope: required"},
    {"other version", "{\"objscope\": 2}", kvx_err_bad_field, "only format version 1"},
    {"unknown key", "{\"objscope\": 1, \"sectons\": []}", kvx_err_bad_field, "sectons: unknown key"},
    {"list expected", "{\"objscope\": 1, \"sections\": {}}", kvx_err_bad_field, "sections: expected a list"},
    {"object expected", "{\"objscope\": 1, \"sections\": [3]}", kvx_err_bad_field, "sections[0]: expected an object"},
    {"negative address", "{\"objscope\": 1, \"sections\": [{\"run_address\": -1}]}", kvx_err_bad_field,
     "sections[0].run_address: expected an unsigned number"},
    {"fractional number", "{\"objscope\": 1, \"sections\": [{\"load_page\": 1.5}]}", kvx_err_bad_field,
     "sections[0].load_page: expected an integer"},
    {"bad number text", "{\"objscope\": 1, \"sections\": [{\"flags\": \"0xfg\"}]}", kvx_err_bad_field,
     "sections[0].flags"},
    {"64-bit overflow", "{\"objscope\": 1, \"sections\": [{\"flags\": \"0x10000000000000000\"}]}",
     kvx_err_bad_field, "sections[0].flags"},
    {"int out of range", "{\"objscope\": 1, \"sections\": [{\"run_page\": 4294967296}]}", kvx_err_bad_field,
     "outside"},
    {"text expected", "{\"objscope\": 1, \"sections\": [{\"name\": 5}]}", kvx_err_bad_field,
     "sections[0].name: expected a text"},
    {"bool expected", "{\"objscope\": 1, \"sections\": [{\"code\": 1}]}", kvx_err_bad_field,
     "sections[0].code: expected true or false"},
    {"odd hex digits", "{\"objscope\": 1, \"sections\": [{\"data\": \"123\"}]}", kvx_err_bad_field,
     "sections[0].data: expected hexadecimal digit pairs"},
    {"length differs from data", "{\"objscope\": 1, \"sections\": [{\"data\": \"12\", \"length\": 4}]}",
     kvx_err_bad_field, "sections[0].length: differs from the 1 bytes"},
    {"unknown kind name", "{\"objscope\": 1, \"symbols\": [{\"name\": \"a\", \"kind\": \"func\"}]}",
     kvx_err_bad_field, "symbols[0].kind: unknown name \"func\""},
    {"type without id", "{\"objscope\": 1, \"types\": [{\"kind\": \"void\"}]}", kvx_err_bad_field,
     "types[0].id: required"},
    {"type without kind", "{\"objscope\": 1, \"types\": [{\"id\": \"t\"}]}", kvx_err_bad_field,
     "types[0].kind: required"},
    {"base without encoding", "{\"objscope\": 1, \"types\": [{\"id\": \"t\", \"kind\": \"base\"}]}",
     kvx_err_bad_field, "encoding: required"},
    {"duplicate type id",
     "{\"objscope\": 1, \"types\": [{\"id\": \"t\", \"kind\": \"void\"}, {\"id\": \"t\", \"kind\": \"void\"}]}",
     kvx_err_bad_field, "types[1].id: the id \"t\" is given twice"},
    {"unknown qualifier",
     "{\"objscope\": 1, \"types\": [{\"id\": \"t\", \"kind\": \"qualified\", \"qualifiers\": [\"cnst\"]}]}",
     kvx_err_bad_field, "unknown qualifier \"cnst\""},
    {"two location kinds",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"a\", \"locations\": [{\"address\": 1, \"register\": 2}]}]}",
     kvx_err_bad_field, "symbols[0].locations[0]: a location is one of"},
    {"bad event", "{\"objscope\": 1, \"load\": {\"events\": [{\"step\": \"a\", \"percent\": 3}]}}",
     kvx_err_bad_field, "load.events[0]: an event is one of"},
    {"bad attributes", "{\"objscope\": 1, \"build_attributes\": \"42\"}", kvx_err_bad_field,
     "must begin with the format version 'A'"},
    {"attributes length past the end", "{\"objscope\": 1, \"build_attributes\": \"41 ff000000 00\"}",
     kvx_err_bad_field, "has a bad length"},
    {"dangling type", "{\"objscope\": 1, \"symbols\": [{\"name\": \"a\", \"type\": \"nope\"}]}",
     kvx_err_bad_reference, "symbols[0].type: no type has the id \"nope\""},
    {"dangling local",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"f\", \"function\": {\"locals\": [\"x\"]}}]}",
     kvx_err_bad_reference, "symbols[0].function.locals[0]: no symbol has the id \"x\""},
    {"reference of the wrong kind",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"f\", \"function\": {\"locals\": [3]}}]}", kvx_err_bad_field,
     "expected the id of a symbol"},
    {"ambiguous name",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"a\"}, {\"name\": \"a\"}], \"globals\": [\"a\"]}",
     kvx_err_bad_reference, "the name \"a\" names 2 symbols"},
    {"dangling loop", "{\"objscope\": 1, \"loops\": [{\"id\": \"l\", \"sub_loops\": [\"m\"]}]}",
     kvx_err_bad_reference, "loops[0].sub_loops[0]: no loop has the id \"m\""},
    {"function among its own locals",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"f\", \"function\": {\"locals\": [\"f\"]}}]}", kvx_err_cycle,
     "symbol f is among its own locals"},
    {"function among its locals' locals",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"f\", \"function\": {\"locals\": [\"g\"]}},"
     " {\"name\": \"g\", \"function\": {\"locals\": [\"f\"]}}]}",
     kvx_err_cycle, "is among its own locals"},
    {"loop among its own sub-loops",
     "{\"objscope\": 1, \"loops\": [{\"id\": \"a\", \"sub_loops\": [\"b\"]}, {\"id\": \"b\", \"name\": \"inner\","
     " \"sub_loops\": [\"a\"]}]}",
     kvx_err_cycle, "is among its own sub-loops"},
    {"local of two functions",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"f\", \"function\": {\"locals\": [\"x\"]}},"
     " {\"name\": \"g\", \"function\": {\"locals\": [\"x\"]}}, {\"name\": \"x\"}]}",
     kvx_err_cycle, "symbol x is listed more than once as a local"},
    {"local listed twice",
     "{\"objscope\": 1, \"symbols\": [{\"name\": \"f\", \"function\": {\"locals\": [\"x\", \"x\"]}},"
     " {\"name\": \"x\"}]}",
     kvx_err_cycle, "symbol x is listed more than once as a local"},
    {"sub-loop of two loops",
     "{\"objscope\": 1, \"loops\": [{\"id\": \"a\", \"sub_loops\": [\"c\"]}, {\"id\": \"b\", \"sub_loops\": [\"c\"]},"
     " {\"id\": \"c\", \"name\": \"inner\"}]}",
     kvx_err_cycle, "loop inner is listed more than once as a sub-loop"},
    {"pointer to itself", "{\"objscope\": 1, \"types\": [{\"id\": \"p\", \"kind\": \"pointer\", \"target\": \"p\"}]}",
     kvx_err_cycle, "type types[0] is built of itself"},
    {"typedef cycle",
     "{\"objscope\": 1, \"types\": [{\"id\": \"a\", \"kind\": \"typedef\", \"name\": \"A\", \"target\": \"b\"},"
     " {\"id\": \"b\", \"kind\": \"typedef\", \"name\": \"B\", \"target\": \"a\"}]}",
     kvx_err_cycle, "is built of itself"},
    {"injected failure", "{\"objscope\": 1, \"load\": {\"fail\": {\"code\": 42, \"text\": \"disk on fire\"}}}", 42,
     "disk on fire"},
    {"injected failure without a number", "{\"objscope\": 1, \"load\": {\"fail\": {}}}", kvx_err_injected,
     "injected load failure"},
    {"not a description", "MZ\x90", kvx_err_unknown_format, "not an object file of a known format"},
    {"empty file", "", kvx_err_unknown_format, "not an object file of a known format"},
    {"deep nesting", nullptr, kvx_err_syntax, "line 1"},
};

// Writes each row to a file, reads it with a new reader and checks the number, the text and that
// no file is left in the reader. A new row in the table needs no code here.
TEST(JsonLoaderErrorTest, EveryMalformedDescriptionFailsWithItsNumberAndText) {
  TempDir dir;
  for (const Malformed& m : kMalformed) {
    // Names the row in a failure message; without it a failed check in the loop would not tell
    // which description it was.
    SCOPED_TRACE(m.what);
    std::string text = m.description ? m.description
                                     : "{\"objscope\": 1, \"file\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    std::string path = dir.write("bad.json", text);
    // A new reader for each row, so an error left from the row before cannot satisfy the checks.
    kvx::Ckorvex reader(nullptr);
    EXPECT_EQ(reader.read_object_file(path.c_str()), nullptr);
    const char* error = nullptr;
    EXPECT_EQ(reader.get_kvx_error_msg(error), m.code);
    // Stops the test here, because building a std::string from a null pointer below is undefined.
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find(m.text), std::string::npos) << error;
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. A path that appears later in the text does not count.
    EXPECT_EQ(std::string(error).rfind(path, 0), 0u) << error;  // the text begins with the file
    // A failed read must not leave a partly built file behind for the caller to find.
    EXPECT_EQ(reader.get_file_info(), nullptr);
  }
}

TEST(JsonLoaderErrorTest, MissingAndNamelessFiles) {
  // One reader serves the whole test, so the checks after "/" also show that a later failure
  // replaces the number and text of the one before.
  kvx::Ckorvex reader(nullptr);
  const char* error = nullptr;
  EXPECT_EQ(reader.read_object_file(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(reader.get_kvx_error_msg(error), kvx_err_no_file_name);
  // An empty name gets the same number as a null one: both count as no name, not as a file that
  // cannot be opened.
  char empty[] = "";
  EXPECT_EQ(reader.read_object_file(empty), nullptr);
  EXPECT_EQ(reader.get_kvx_error_msg(error), kvx_err_no_file_name);
  // The root directory exists, so the refusal is about the kind of file and not about a missing
  // path. The message begins with the path as given, here a single slash.
  EXPECT_EQ(reader.read_object_file("/"), nullptr);
  EXPECT_EQ(reader.get_kvx_error_msg(error), kvx_err_cannot_open);
  EXPECT_STREQ(error, "/: not a regular file");

  // A FIFO is refused at once: the reader does not wait for a writer.
  TempDir dir;
  std::string fifo = dir.path() + "/pipe";
  // Nothing ever opens this pipe for writing. A plain blocking open for reading would wait for a
  // writer, so if the check for a regular file came too late, the test would hang here instead of
  // failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(reader.read_object_file(fifo.c_str()), nullptr);
  EXPECT_EQ(reader.get_kvx_error_msg(error), kvx_err_cannot_open);
  EXPECT_EQ(std::string(error), fifo + ": not a regular file");
  kvx::Ckvx_library_reader library;
  // The archive reader has to refuse the pipe in the same way, with the same number and wording.
  // It keeps the text itself, since no Ckorvex takes part in opening an archive.
  EXPECT_EQ(library.open_library_file(fifo.c_str()), kvx_err_cannot_open);
  EXPECT_EQ(std::string(library.get_error_text()), fifo + ": not a regular file");
}

}  // namespace
