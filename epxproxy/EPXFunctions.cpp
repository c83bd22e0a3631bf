#include "EPXFunctions.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "CallTrace.h"
#include "CurrentDirectory.h"
#include "FunctionId.h"
#include "InstallPaths.h"
#include "ParameterNames.h"
#include "SharedDriverConfigDb.h"
#include "SharedLibrary.h"
#include "TracedDl.h"

namespace EPXRemoteProxy {

namespace {

// The directory that holds the library: the path up to its last slash or
// backslash; the whole path when it has neither.
std::string DirectoryOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(0, separator);
}

bool HoldsPathBuffer(const EPX_CONFIG_PARAM& param) {
    return (param.type == 3 || param.type == 5 || param.type == 8) && param.value.buffer != nullptr;
}

SharedLibrary OpenDriverLibrary(const std::string& path) {
    SharedLibrary library(path);
    if (!library.IsOpen()) {
        const char* reason = TracedDlerror();
        throw std::runtime_error("Unable to load " + path + (reason != nullptr ? reason : ""));
    }
    return library;
}

}  // namespace

class EPXFunctions::Impl {
public:
    explicit Impl(const std::string& rewrittenPath);
    // The library is closed before this session's part in the shared
    // database ends.
    ~Impl() { library.Close(); }

    // The traced call of the entry point with function id Id, after the
    // work that CallSetup<Id> does around it.
    template <FunctionId Id, typename Fn, typename... P>
    decltype(auto) Invoke(P... args);

    void* GetDrvConfigDB() { return database.Acquire(); }
    void RewriteConfigPaths(ConfigParamList* list);

    SharedLibrary library;
    std::string path;
    std::array<TracedFunction, kFunctionCount> table;  // the function table, by id
    DriverConfigDbHold database;
    // Buffers given to configuration records whose rewritten path would not
    // fit their own; kept until the next EPX_CONFIG (the reply is sent by then).
    std::vector<std::unique_ptr<char[]>> configBuffers;
};

EPXFunctions::Impl::Impl(const std::string& rewrittenPath)
    : library(OpenDriverLibrary(rewrittenPath)), path(rewrittenPath), database(library.NativeHandle()) {
    for (int id = 0; id < kFunctionCount; ++id)
        table[id] = TracedFunction{library.GetSymbol(kFunctionNames[id]), kFunctionNames[id], nullptr, 0};
}

void EPXFunctions::Impl::RewriteConfigPaths(ConfigParamList* list) {
    configBuffers.clear();
    if (list == nullptr || list->params == nullptr) return;
    // A rewritten path that does not fit its record's buffer is not cut: the
    // record gets a buffer of its own, kept until the reply has gone.
    const PathBufferGrower grow = [this](int32_t size) {
        configBuffers.push_back(std::make_unique<char[]>(static_cast<size_t>(size)));
        return configBuffers.back().get();
    };
    for (int32_t i = 0; i < list->count; ++i) {
        EPX_CONFIG_PARAM& param = list->params[i];
        if (HoldsPathBuffer(param)) ExpandPathInPlace(param.value.buffer, param.size, grow);
    }
}

namespace {

// What a wrapper does around its traced call, by function id: constructed
// (with the call's arguments, which it may replace) after the entry point is
// known to exist and before the first log line; destroyed after the second
// one, also when the call throws. Most entry points need nothing.
template <FunctionId Id>
struct CallSetup {
    template <typename... P>
    explicit CallSetup(EPXFunctions::Impl&, P&...) {}
};

// The database shared between sessions, in place of the value passed.
template <>
struct CallSetup<EPX_SET_DB_ACCESS_ID> {
    CallSetup(EPXFunctions::Impl& impl, uint64_t& database) {
        database = reinterpret_cast<uintptr_t>(impl.GetDrvConfigDB());
    }
};

// The path buffers of the records of types 3, 5 and 8, rewritten in place.
template <>
struct CallSetup<EPX_CONFIG_ID> {
    CallSetup(EPXFunctions::Impl& impl, EPX_HANDLE&, ConfigParamList**& listPointer, const char*&, EPX_CODE&) {
        if (listPointer != nullptr) impl.RewriteConfigPaths(*listPointer);
    }
};

// The values rewritten onto this installation for the call; the request's
// own texts are put back afterwards. The names are not rewritten.
template <>
class CallSetup<EPX_SETUP_PROPERTIES_ID> {
public:
    CallSetup(EPXFunctions::Impl&, const char*&, const char**&, const char**& values, int32_t& count)
        : values_(values) {
        if (count < 0) throw std::length_error("EPX_SETUP_PROPERTIES: negative item count");
        if (values_ == nullptr) return;
        // Every value is rewritten before any pointer is replaced, so a
        // failing rewrite leaves the request as it was.
        rewritten_.reserve(count);
        for (int32_t i = 0; i < count; ++i)
            rewritten_.push_back(values_[i] != nullptr ? ExpandInstallPath(values_[i]) : std::string());
        originals_.assign(values_, values_ + count);
        for (int32_t i = 0; i < count; ++i)
            if (values_[i] != nullptr) values_[i] = rewritten_[i].c_str();
    }
    ~CallSetup() {
        for (size_t i = 0; i < originals_.size(); ++i) values_[i] = originals_[i];
    }
    CallSetup(const CallSetup&) = delete;
    CallSetup& operator=(const CallSetup&) = delete;

private:
    const char** values_;
    std::vector<std::string> rewritten_;
    std::vector<const char*> originals_;
};

// The initialisation calls run in the directory of the driver library.
struct InDriverDirectory {
    template <typename... P>
    explicit InDriverDirectory(EPXFunctions::Impl& impl, P&...) : directory(DirectoryOf(impl.path)) {}
    ScopedCurrentDirectory directory;
};

template <>
struct CallSetup<EPX_INIT_ID> : InDriverDirectory {
    using InDriverDirectory::InDriverDirectory;
};
template <>
struct CallSetup<EPX_INIT3_ID> : InDriverDirectory {
    using InDriverDirectory::InDriverDirectory;
};
template <>
struct CallSetup<EPX_INIT_EX_ID> : InDriverDirectory {
    using InDriverDirectory::InDriverDirectory;
};

}  // namespace

template <FunctionId Id, typename Fn, typename... P>
decltype(auto) EPXFunctions::Impl::Invoke(P... args) {
    const TracedFunction& row = table[Id];
    row.RequireResolved();
    CallSetup<Id> setup(*this, args...);
    return row.Call<Fn>(args...);
}

EPXFunctions::EPXFunctions(const char* path) : impl_(std::make_unique<Impl>(ExpandInstallPath(path))) {}

EPXFunctions::~EPXFunctions() = default;

const std::string& EPXFunctions::LibraryPath() const {
    return impl_->path;
}

std::vector<std::string> EPXFunctions::GetValidFunctions() const {
    std::vector<std::string> names;
    for (int id = VerifyMissingId; id < kFunctionCount; ++id)
        if (impl_->table[id].IsResolved()) names.emplace_back(kFunctionNames[id]);
    return names;
}

bool EPXFunctions::VerifyMissing(const char* name) const {
    return impl_->library.GetSymbol(name) == nullptr;
}

// The 69 wrappers, one per row of the entry-point table.
#define EPX_DEFINE_WRAPPER(id, name, result, params)                                \
    result EPXFunctions::name(EPX_NAMED_PARAMETERS params) {                       \
        return impl_->Invoke<name##_ID, name##_FN>(EPX_PARAMETER_NAMES params);     \
    }
EPX_ENTRY_POINTS(EPX_DEFINE_WRAPPER)
#undef EPX_DEFINE_WRAPPER

}  // namespace EPXRemoteProxy
