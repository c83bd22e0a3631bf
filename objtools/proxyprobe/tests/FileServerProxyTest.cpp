/*
 * Runs the reader adapter against two fixture files and checks that callers see one interface
 * whichever object generation the reader library hands out. The generation is chosen by an
 * environment variable, so a test that picks one builds its setting object before its server. The
 * server is the one object the tests release; the file, section and loader pointers it leads to
 * are never freed here. Other tests cover failed reads, foreign objects given to the destroy call,
 * and the lines logged while a server is created.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Cfile_server_proxy.h"
#include "Logging/Logger.h"
#include "kvx/kvx.h"

namespace {

const std::string kLittle = std::string(PROXYPROBE_TEST_DIR) + "/fixtures/little.json";
const std::string kBig = std::string(PROXYPROBE_TEST_DIR) + "/fixtures/big.json";

// Sets the reader library's API version for one test.
class ApiVersionSetting {
 public:
  // A null value removes the variable, so the library's own default applies; otherwise the last
  // argument of setenv, 1, replaces a value inherited from the environment.
  explicit ApiVersionSetting(const char* value) {
    if (value)
      setenv("OBJSCOPE_API_VERSION", value, 1);
    else
      unsetenv("OBJSCOPE_API_VERSION");
  }
  // Leaves the variable unset instead of restoring it, so the next test starts from the default.
  // Declared before the server, a setting is destroyed after it.
  ~ApiVersionSetting() { unsetenv("OBJSCOPE_API_VERSION"); }
};

struct ServerDeleter {
  // The adapter must go back through the function that pairs with its creation. A unique_ptr
  // holding null never calls its deleter.
  void operator()(kvx_proxy::Ckorvex* server) const { destroy_file_server_proxy(server); }
};
using Server = std::unique_ptr<kvx_proxy::Ckorvex, ServerDeleter>;

Server make_server(const Logging::ILoggerContext* context = nullptr) {
  return Server(create_file_server_proxy(context));
}

struct GenerationCase {
  const char* setting;
  std::uint32_t version;
  std::uint64_t high_load;      // 0x100000010 in the file
  std::uint64_t high_offset;    // 0x100000004 in the file
  std::uint64_t counter_value;  // 0x100002000 in the file
};

// The legacy row expects the low 32 bits of the file's values: 0x100002000 loses its top bit and
// becomes 0x2000. The first row pins the default, version 3.
const GenerationCase kGenerations[] = {
    {nullptr, 3, 0x100000010u, 0x100000004u, 0x100002000u},
    {"7", 7, 0x100000010u, 0x100000004u, 0x100002000u},
    // Version 0: the export is there, yet files are legacy objects whose
    // 32-bit values are widened with zeros.
    {"0", 0, 0x10, 0x4, 0x2000},
};

TEST(FileServerProxy, GenerationFollowsTheApiVersion) {
  for (const GenerationCase& c : kGenerations) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    ApiVersionSetting setting(c.setting);
    Server server = make_server();
    EXPECT_TRUE(server->has_api_version());
    EXPECT_EQ(server->get_api_version(), c.version);
    kvx_proxy::Ckvx_file_info* file = server->read_object_file(kLittle.c_str());
    ASSERT_NE(file, nullptr);
    // Stops the test here on a wrong count, since the sections at index 3 and 1 are used below
    // without a null check.
    ASSERT_EQ(file->get_num_sections(), 4u);
    EXPECT_EQ(file->get_num_segments(), 0u);
    kvx_proxy::Ckvx_section_info* high = file->get_section(3);
    // 0xffffffff still fits in 32 bits, so both generations must give it unchanged; a
    // sign-extending conversion would turn it into a much larger number.
    EXPECT_EQ(high->get_run_address(), 4294967295u);
    EXPECT_EQ(high->get_load_address(), c.high_load);
    EXPECT_EQ(high->get_file_offset(), c.high_offset);
    kvx_proxy::Ckvx_section_info* data = file->get_section(1);
    EXPECT_EQ(data->get_length(), 100u);
    EXPECT_EQ(data->get_load_address(), 0x8000u);
    EXPECT_FALSE(file->is_big_endian());

    // The starting values 99 and, further down, 0 differ from the expected results, so a lookup
    // that leaves the index untouched is noticed.
    unsigned index = 99;
    kvx_sym counter = file->get_symbol_lookup()->lookup("counter", &index, false);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(file->get_symbol_value(counter), c.counter_value);
    index = 0;
    EXPECT_EQ(file->get_symbol_lookup()->lookup("hidden", &index, false), 0u);
    // A failed lookup returns symbol 0 and stores -1 as unsigned, which is 4294967295.
    EXPECT_EQ(index, static_cast<unsigned>(-1));

    // The result is an index in address order, not a symbol, so it has to pass through
    // get_symbol_by_address_index before a name can be asked for.
    int f1 = file->find_closest_function(0x1008);
    EXPECT_STREQ(file->get_symbol_name(file->get_symbol_by_address_index(f1)), "f1");
    EXPECT_STREQ(file->get_symbol_name(file->get_symbol_by_address_index(file->find_closest_function(0x1030))),
                 "ns::f2");
    // An address beyond 32 bits is nearest to the highest function in both
    // generations, never to the one its low bits would name.
    int beyond = file->find_closest_function(0x100001008u);
    // Cut to 32 bits, 0x100001008 would become 0x1008 and wrongly give f1.
    EXPECT_EQ(beyond, file->find_closest_function(0xffffffffu));
    EXPECT_NE(beyond, f1);

    // Texts the reader gives as null arrive as "".
    EXPECT_STREQ(file->get_symbol_name(file->get_symbol_by_address_index(beyond)), "");
    EXPECT_STREQ(file->get_symbol_name(0), "");
    EXPECT_STREQ(file->get_numbered_text(7), "seven");
    EXPECT_STREQ(file->get_numbered_text(8), "");
    EXPECT_STREQ(file->get_flagged_text(1, true, 2), "one-two");
    EXPECT_STREQ(file->get_flagged_text(1, false, 2), "");
  }
}

TEST(FileServerProxy, SectionsAndTheirLoaders) {
  for (const char* setting : {"3", "0"}) {
    SCOPED_TRACE(setting);
    ApiVersionSetting version(setting);
    Server server = make_server();
    kvx_proxy::Ckvx_file_info* file = server->read_object_file(kLittle.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->get_section(4), nullptr);
    EXPECT_EQ(file->get_segment(0), nullptr);
    EXPECT_EQ(file->get_section(2)->get_data_loader(), nullptr);  // .bss has no bytes

    // mkstemp writes the final name over the X characters, so this must be a writable array. It
    // also opens the file; only the name is needed, so the descriptor is closed at once.
    char trace[] = "/tmp/kvx-proxy-trace-XXXXXX";
    ::close(mkstemp(trace));
    // Tracing starts after the .bss query above, so only the calls made for section 0 are counted.
    objscope_set_trace_file(trace);
    kvx_proxy::Ckvx_section_info* text = file->get_section(0);
    kvx_proxy::Ckvx_section_info::DataLoader* loader = text->get_data_loader();
    EXPECT_EQ(text->get_data_loader(), loader);
    objscope_set_trace_file(nullptr);
    std::stringstream calls;
    calls << std::ifstream(trace).rdbuf();
    std::remove(trace);
    std::string log = calls.str();
    std::size_t asked = 0;
    for (std::size_t at = log.find("get_data_loader"); at != std::string::npos;
         at = log.find("get_data_loader", at + 1))
      ++asked;
    // Two requests for the loader with a single call into the library show that the adapter keeps
    // the first result.
    EXPECT_EQ(asked, 1u) << log;

    ASSERT_NE(loader, nullptr);
    unsigned char buffer[8] = {};
    const unsigned char* bytes = loader->load(0, buffer, 3);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[1], 0x7f);
    // Three bytes from offset 1 run past the end of the section, and the request fails as a whole
    // instead of giving the bytes that exist.
    EXPECT_EQ(loader->load(1, buffer, 3), nullptr);
    // Offsets and sizes beyond 32 bits name no bytes of a file of either
    // generation; a legacy reader must not see them cut to their low bits.
    EXPECT_EQ(loader->load(0x100000000u, buffer, 1), nullptr);
    // Cut to 32 bits, this size would be 1, a request that the section could satisfy.
    EXPECT_EQ(loader->load(0, buffer, 0x100000001u), nullptr);
  }
}

TEST(FileServerProxy, ReadingAgainReplacesTheFileAndAFailedReadIsNull) {
  Server server = make_server();
  EXPECT_EQ(server->read_object_file("/nonexistent/file.json"), nullptr);
  const char* text = nullptr;
  EXPECT_NE(server->get_kvx_error_msg(text), 0);
  EXPECT_STREQ(text, "/nonexistent/file.json: No such file or directory");

  kvx_proxy::Ckvx_file_info* little = server->read_object_file(kLittle.c_str());
  ASSERT_NE(little, nullptr);
  // Creates a loader on the first file, so that the next read has to replace a file with a loader
  // in use. After that read, little must not be used.
  little->get_section(0)->get_data_loader();
  kvx_proxy::Ckvx_file_info* big = server->read_object_file(kBig.c_str());
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(big->is_big_endian());
  EXPECT_EQ(big->get_num_sections(), 1u);
  ASSERT_EQ(big->get_num_segments(), 1u);
  EXPECT_EQ(big->get_segment(0)->get_file_offset(), 4096u);

  // A failed read reports failure, and the file read before stays usable.
  EXPECT_EQ(server->read_object_file("/nonexistent/file.json"), nullptr);
  EXPECT_EQ(big->get_num_sections(), 1u);
  EXPECT_TRUE(big->is_big_endian());
}

TEST(FileServerProxy, DestroyLeavesForeignObjectsAlone) {
  class Foreign : public kvx_proxy::Ckorvex {
   public:
    explicit Foreign(bool& destroyed) : m_destroyed(destroyed) {}
    ~Foreign() override { m_destroyed = true; }
    kvx_proxy::Ckvx_file_info* read_object_file(const char*) override { return nullptr; }
    int get_kvx_error_msg(const char*&) override { return 0; }
    bool has_api_version() override { return false; }
    std::uint32_t get_api_version() override { return 0; }

   private:
    bool& m_destroyed;
  };
  bool destroyed = false;
  Foreign foreign(destroyed);
  // The object lives on the stack, so deleting it would be an error. The flag is checked while
  // foreign is still in scope, before its own destructor sets it.
  destroy_file_server_proxy(&foreign);
  destroy_file_server_proxy(nullptr);
  EXPECT_FALSE(destroyed);
}

// Collects the logging library's lines while it is switched on.
class LogCapture {
 public:
  LogCapture() {
    // The observer is installed before logging is enabled, and removed after it is disabled, so no
    // line is produced without a receiver. It holds this object's address, so the capture must
    // stay in place.
    yv_logger_set_observer(&LogCapture::observe, this);
    yv_logger_set_enabled(1);
  }
  ~LogCapture() {
    yv_logger_set_enabled(0);
    yv_logger_set_observer(nullptr, nullptr);
  }
  std::vector<std::string> lines;

 private:
  static void observe(void* self, const char* line) { static_cast<LogCapture*>(self)->lines.push_back(line); }
};

class ProbeContext : public Logging::ILoggerContext {
 public:
  const char* GetName() const override { return "probe"; }
};

TEST(FileServerProxy, LogsTheVersionOnlyUnderAContext) {
  std::vector<std::string> without;
  {
    LogCapture capture;
    Server server = make_server();
    // Copied while the server is still alive, so every line, the dlclose included, comes from its
    // creation.
    without = capture.lines;
  }
  ASSERT_EQ(without.size(), 6u);
  EXPECT_EQ(without[0], "ctx=- tag=28 a=3 b=2 | dlopen( \"libobjscope.so\", 0 )");
  EXPECT_EQ(without[2].rfind("ctx=- tag=28 a=3 b=2 | dlsym( ", 0), 0u);
  EXPECT_NE(without[3].find("\"GetKVXAPIVersionNumber\" ) = 0x"), std::string::npos);
  EXPECT_EQ(without[5].rfind("ctx=- tag=28 a=3 b=3 | dlclose( ", 0), 0u);

  ProbeContext context;
  ApiVersionSetting version("5");
  LogCapture capture;
  Server server = make_server(&context);
  // The context adds one line, the version at index 4, which moves the dlclose line from index 5
  // to 6.
  ASSERT_EQ(capture.lines.size(), 7u);
  EXPECT_EQ(capture.lines[4],
            "ctx=probe tag=24 a=4 b=1 | KVX Proxy finds KVX DLL API Version 5 with 64-bit Target Addressing support");
  EXPECT_EQ(capture.lines[6].rfind("ctx=- tag=28 a=3 b=3 | dlclose( ", 0), 0u);
}

}  // namespace
