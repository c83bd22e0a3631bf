/*
 * Checks the type printer and the symbol descriptions against a JSON fixture and against type
 * descriptions generated on the fly. The fixture tests look names up through a loaded File and
 * compare whole texts, so spacing and line ends count too. The generated ones build chains of
 * structures large enough to reach the nesting and body limits. A sink of limited size shows that
 * printing stops at the first refused write.
 */
#include "TypeDeclaration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "GdbFile.h"
#include "SymbolDescription.h"
#include "TypeLookup.h"

namespace {

const std::string kFixture = std::string(SYMQUERY_TEST_DIR) + "/fixtures/program.json";

class TypePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    // An ASSERT, because no test of this class makes sense without the loaded file.
    ASSERT_TRUE(file.load_symbol_file(kFixture, message)) << message;
  }
  // Lookup failures come back as "error: " plus the message, so one table can hold both good and
  // failing names.
  std::string ptype(const std::string& name) {
    std::string message;
    TypeRef type = lookup_type(file, name, message);
    return type.is_valid() ? type_declaration(type, "") : "error: " + message;
  }
  kvx::gdb::File file;
};

struct PtypeCase {
  const char* name;
  const char* declaration;
};

// Shared by two rows below. It shows that access headers keep two blanks at any depth, while
// members and closing braces move in by four.
const char kOuter[] =
    "struct Outer {\n  public:\n    int x;\n    struct Inner {\n  public:\n        int u;\n  protected:\n"
    "        int v;\n\n    } in;\n\n}";

// The first row has all the parts: data members grouped by access, the blank line, then functions
// starting again at public. Types without functions still end with that blank line.
const PtypeCase kPtypeCases[] = {
    {"C",
     "class C {\n  public:\n    int a;\n    float a2;\n  protected:\n    int c;\n  private:\n    int b;\n\n"
     "  public:\n    int (void) get();\n  private:\n    void (int) set();\n}"},
    {"P", "struct P {\n  protected:\n    int x;\n    int y;\n\n}"},
    {"<unnamed>", "struct {\n  public:\n    int q;\n\n}"},
    {"E", "struct E {\n\n}"},
    {"Outer", kOuter},
    // A variable prints its type.
    {"outer_v", kOuter},
    {"U", "union U {\n  public:\n    int i;\n    float f;\n\n}"},
    {"Dup", "struct Dup {\n  public:\n    int d;\n\n}"},
    {"myint", "myint"},
    {"g_var", "int"},
    {"ptr_v", "int *"},
    {"main", "int (void)"},
    // A type that holds itself, directly or through another, is not spelled
    // out again inside itself.
    {"Self", "struct Self {\n  public:\n    int n;\n    struct Self self;\n\n}"},
    {"A", "struct A {\n  public:\n    union B {\n  public:\n        struct A a;\n\n    } b;\n\n}"},
    // An unknown name never matches a type without a name.
    {"zzz", "error: No symbol \"zzz\" in current context"},
    {"under", "error: found symbol \"under\""},
};

TEST_F(TypePrinterTest, Declarations) {
  for (const PtypeCase& c : kPtypeCases) {
    // Names the row in a failure, which the shared expectation would not show.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ptype(c.name), c.declaration);
  }
}

TEST_F(TypePrinterTest, IndentPrecedesTheDeclarationAndItsClosingBrace) {
  std::string message;
  TypeRef type = lookup_type(file, "E", message);
  // The blank line between the two gets no indent.
  EXPECT_EQ(type_declaration(type, "  "), "  struct E {\n\n  }");
}

struct StorageCase {
  unsigned position;  // 1-based place in the fixture's symbol list
  const char* storage;
  const char* address;
};

const StorageCase kStorageCases[] = {
    {1, "a function", "address 0x1000"},
    {2, "global storage", "address 0x2000"},
    {3, "static storage", "address 0x2004"},
    {4, "local storage", "address 0x2008"},
    {5, "storage", "address 0x200c"},
    {6, "global storage", "???"},
    {7, "global storage", "???"},
    {8, "label", "address 0x1010"},
    {9, "label", "address 0x10"},
    {14, "global storage", "address 0xffffffff00001234"},
    {16, "function parameter", "???"},
    {17, "unknown", "???"},
    {18, "???", "???"},
};

TEST_F(TypePrinterTest, StorageAndAddressOfEachSymbolKind) {
  for (const StorageCase& c : kStorageCases) {
    SCOPED_TRACE(c.position);
    // Builds the symbol directly from its position, so symbols can be tested without a name
    // lookup: position 14 becomes 0x1000000e.
    SymbolRef symbol{file.file_info(), 0x10000000u + c.position};
    EXPECT_EQ(storage_description(symbol), c.storage);
    EXPECT_EQ(address_description(symbol), c.address);
  }
}

// Loads a description whose types are struct S0 ... S<count-1>, each with
// the members that `members(i)` lists (JSON text), and prints S0.
template <class Members>
std::string print_generated(int count, Members members) {
  // The base type goes first, which also lets each structure be added with a leading comma.
  std::string types = "{\"id\": \"int\", \"kind\": \"base\", \"encoding\": \"int\"}";
  for (int i = 0; i < count; ++i) {
    types += ", {\"id\": \"S" + std::to_string(i) + "\", \"kind\": \"struct\", \"name\": \"S" +
             std::to_string(i) + "\", \"members\": [" + members(i) + "]}";
  }
  // mkstemp replaces the X's in this array, so it has to be writable. The descriptor it opens is
  // closed at once, as the file is written by name.
  char path[] = "/tmp/symquery-types-XXXXXX";
  ::close(mkstemp(path));
  // The temporary stream is destroyed at the end of this statement, so the text is flushed before
  // the file is loaded.
  std::ofstream(path) << "{\"objscope\": 1, \"types\": [" << types << "]}";
  kvx::gdb::File file;
  std::string message;
  bool loaded = file.load_symbol_file(path, message);
  // Removed before the result is checked, so a failed load leaves no file behind either.
  std::remove(path);
  if (!loaded) return "error: " + message;
  TypeRef type = lookup_type(file, "S0", message);
  return type.is_valid() ? type_declaration(type, "") : "error: " + message;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Moving on by one character would count overlapping matches too; the part searched for here
  // cannot overlap itself.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A chain of structures each holding the next, deeper than the printer goes.
TEST(TypePrinterLimits, DeepChainsStopAtTheNestingLimit) {
  // Forty structures, S0 to S39, the last holding an int.
  const int depth = kMaxTypeNesting + 8;
  std::string text = print_generated(depth, [depth](int i) {
    std::string next = i + 1 < depth ? "S" + std::to_string(i + 1) : "int";
    return "{\"name\": \"m\", \"type\": \"" + next + "\"}";
  });
  std::string limit = "S" + std::to_string(kMaxTypeNesting);
  // S0 has no indent and each level adds four blanks, so S32 stands after 128 blanks, as a name
  // without a body.
  EXPECT_NE(text.find(std::string(4 * kMaxTypeNesting, ' ') + "struct " + limit + " m;\n"), std::string::npos);
  EXPECT_EQ(text.find(limit + " {"), std::string::npos);
  // S31 is the last type still spelled out, which pins the limit from the other side.
  EXPECT_NE(text.find("S" + std::to_string(kMaxTypeNesting - 1) + " {"), std::string::npos);
}

// Each structure holds the next twice: 2^24 bodies without a limit.
TEST(TypePrinterLimits, SharedMembersStopAtTheBodyLimit) {
  // Below the nesting limit of 32, so only the body limit can stop the printing.
  const int depth = 24;
  std::string text = print_generated(depth, [depth](int i) {
    std::string next = i + 1 < depth ? "S" + std::to_string(i + 1) : "int";
    return "{\"name\": \"a\", \"type\": \"" + next + "\"}, {\"name\": \"b\", \"type\": \"" + next + "\"}";
  });
  // Each body of a named structure writes " {" and a line end exactly once, so counting that text
  // counts bodies.
  EXPECT_EQ(count_of(text, " {\n"), static_cast<std::size_t>(kMaxTypeBodies));
}

}  // namespace

// A sink that takes a fixed number of bytes and notes any write it is asked
// for after it has refused one.
class FullAfter : public DeclarationSink {
 public:
  explicit FullAfter(std::size_t room) : m_room(room) {}
  bool write(std::string_view text) override {
    if (m_refused) m_asked_after_refusal = true;
    // The stored text never outgrows the room, so the subtraction cannot wrap.
    const std::size_t taken = std::min(text.size(), m_room - m_text.size());
    m_text.append(text.substr(0, taken));
    // An empty piece is accepted even when the sink is full, since nothing of it is lost.
    m_refused = taken < text.size();
    return !m_refused;
  }
  std::size_t m_room;
  std::string m_text;
  bool m_refused = false;
  bool m_asked_after_refusal = false;
};

TEST_F(TypePrinterTest, PrintingStopsWhenTheSinkIsFull) {
  std::string message;
  TypeRef type = lookup_type(file, "C", message);
  const std::string whole = type_declaration(type, "");
  // The sizes end the text at different writes: 0 and 1 in the keyword "class ", 17 inside the
  // first "public", and one less than the whole at the closing brace.
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{17}, whole.size() - 1}) {
    SCOPED_TRACE(room);
    FullAfter sink(room);
    EXPECT_FALSE(write_type_declaration(type, "", sink));
    EXPECT_EQ(sink.m_text, whole.substr(0, room));
    // Catches a printer that ignores a false result and goes on writing.
    EXPECT_FALSE(sink.m_asked_after_refusal);
  }
  // Exactly enough room must count as success, not as a full sink.
  FullAfter roomy(whole.size());
  EXPECT_TRUE(write_type_declaration(type, "", roomy));
  EXPECT_EQ(roomy.m_text, whole);
}
