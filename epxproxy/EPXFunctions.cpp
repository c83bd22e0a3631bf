#include "EPXFunctions.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "CallTrace.h"
#include "CurrentDirectory.h"
#include "FunctionId.h"
#include "InstallPaths.h"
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

}  // namespace

class EPXFunctions::Impl {
public:
    explicit Impl(const std::string& rewrittenPath);

    template <typename Fn, typename... Args>
    decltype(auto) Call(FunctionId id, Args... args) {
        return table[id].Call<Fn>(args...);
    }
    const TracedFunction& Row(FunctionId id) const {
        table[id].RequireResolved();
        return table[id];
    }
    void* GetDrvConfigDB();
    void RewriteConfigPaths(ConfigParamList* list);

    SharedLibrary library;
    std::string path;
    std::array<TracedFunction, kFunctionCount> table;  // the function table, by id
    DriverConfigDbShare database;
    // Buffers given to configuration records whose rewritten path would not
    // fit their own; kept until the next EPX_CONFIG (the reply is sent by then).
    std::vector<std::unique_ptr<char[]>> configBuffers;
};

EPXFunctions::Impl::Impl(const std::string& rewrittenPath) : library(rewrittenPath), path(rewrittenPath) {
    if (!library.IsOpen()) {
        const char* reason = TracedDlerror();
        throw std::runtime_error("Unable to load " + path + (reason != nullptr ? reason : ""));
    }
    for (int id = 0; id < kFunctionCount; ++id)
        table[id] = TracedFunction{library.GetSymbol(kFunctionNames[id]), kFunctionNames[id], nullptr, 0};
}

void* EPXFunctions::Impl::GetDrvConfigDB() {
    if (!database.Holds()) database = DriverConfigDbShare::Acquire();
    return database.Get();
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

void EPXFunctions::EPX_SET_DB_ACCESS() {
    impl_->Row(EPX_SET_DB_ACCESS_ID);
    const uint64_t database = reinterpret_cast<uintptr_t>(impl_->GetDrvConfigDB());
    impl_->Call<EPX_SET_DB_ACCESS_FN>(EPX_SET_DB_ACCESS_ID, database);
}

int32_t EPXFunctions::EPX_ADD_MEMMAP(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3, int32_t w4) {
    return impl_->Call<EPX_ADD_MEMMAP_FN>(EPX_ADD_MEMMAP_ID, handle, w1, w2, w3, w4);
}

int32_t EPXFunctions::EPX_CLEARBP(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3) {
    return impl_->Call<EPX_CLEARBP_FN>(EPX_CLEARBP_ID, handle, w1, w2, w3);
}

int32_t EPXFunctions::EPX_CLEAR_MEMMAP(EPX_HANDLE handle, uint32_t w1, int32_t w2) {
    return impl_->Call<EPX_CLEAR_MEMMAP_FN>(EPX_CLEAR_MEMMAP_ID, handle, w1, w2);
}

int32_t EPXFunctions::EPX_DSPEVENT(EPX_HANDLE handle, EPX_CODE code) {
    return impl_->Call<EPX_DSPEVENT_FN>(EPX_DSPEVENT_ID, handle, code);
}

int32_t EPXFunctions::EPX_DSPEVENT2(EPX_HANDLE handle, EPX_CODE code, DspEvent2Info* info) {
    return impl_->Call<EPX_DSPEVENT2_FN>(EPX_DSPEVENT2_ID, handle, code, info);
}

int32_t EPXFunctions::EPX_ENABLE_GLOBAL_BKPTS(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_ENABLE_GLOBAL_BKPTS_FN>(EPX_ENABLE_GLOBAL_BKPTS_ID, handle, w1);
}

int32_t EPXFunctions::EPX_GETCAPABILITIES(EPX_HANDLE handle) {
    return impl_->Call<EPX_GETCAPABILITIES_FN>(EPX_GETCAPABILITIES_ID, handle);
}

const char* EPXFunctions::EPX_GETERRSTR(EPX_HANDLE handle) {
    return impl_->Call<EPX_GETERRSTR_FN>(EPX_GETERRSTR_ID, handle);
}

const char* EPXFunctions::EPX_GETERRSTR_EX(EPX_HANDLE handle, uint32_t* o1, uint32_t* o2, uint32_t* o3) {
    return impl_->Call<EPX_GETERRSTR_EX_FN>(EPX_GETERRSTR_EX_ID, handle, o1, o2, o3);
}

const char* EPXFunctions::EPX_GETERRSTR_EX2(EPX_HANDLE handle, uint32_t* o1, uint32_t* o2, uint32_t* o3,
    const char** os) {
    return impl_->Call<EPX_GETERRSTR_EX2_FN>(EPX_GETERRSTR_EX2_ID, handle, o1, o2, o3, os);
}

int32_t EPXFunctions::EPX_GETERRSTR_EX3(EPX_HANDLE handle, int32_t* o1, uint32_t* o2, uint32_t* o3,
    uint32_t* o4, uint32_t* o5, uint32_t* o6, uint32_t* o7, char* buffer1, uint32_t size1, char* buffer2,
    uint32_t size2) {
    return impl_->Call<EPX_GETERRSTR_EX3_FN>(EPX_GETERRSTR_EX3_ID, handle, o1, o2, o3, o4, o5, o6, o7, buffer1, size1, buffer2, size2);
}

int32_t EPXFunctions::EPX_GETPROCTYPE(EPX_HANDLE handle) {
    return impl_->Call<EPX_GETPROCTYPE_FN>(EPX_GETPROCTYPE_ID, handle);
}

int32_t EPXFunctions::EPX_GETREV(EPX_HANDLE handle) {
    return impl_->Call<EPX_GETREV_FN>(EPX_GETREV_ID, handle);
}

int32_t EPXFunctions::EPX_GET_CONTEXT_CONST(EPX_HANDLE handle, const char* s1, uint32_t* o1) {
    return impl_->Call<EPX_GET_CONTEXT_CONST_FN>(EPX_GET_CONTEXT_CONST_ID, handle, s1, o1);
}

int32_t EPXFunctions::EPX_GET_EXEC_PACKET_INFO(EPX_HANDLE handle, ExecPacketInfo* info) {
    return impl_->Call<EPX_GET_EXEC_PACKET_INFO_FN>(EPX_GET_EXEC_PACKET_INFO_ID, handle, info);
}

uint32_t EPXFunctions::EPX_GET_EXT_CAPABILITIES(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_EXT_CAPABILITIES_FN>(EPX_GET_EXT_CAPABILITIES_ID, handle, w1);
}

const char* EPXFunctions::EPX_GET_HBP_TYPE_NAME(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_HBP_TYPE_NAME_FN>(EPX_GET_HBP_TYPE_NAME_ID, handle, w1);
}

uint32_t EPXFunctions::EPX_GET_NUM_PHASE(EPX_HANDLE handle) {
    return impl_->Call<EPX_GET_NUM_PHASE_FN>(EPX_GET_NUM_PHASE_ID, handle);
}

uint32_t EPXFunctions::EPX_GET_NUM_PIN(EPX_HANDLE handle) {
    return impl_->Call<EPX_GET_NUM_PIN_FN>(EPX_GET_NUM_PIN_ID, handle);
}

uint32_t EPXFunctions::EPX_GET_NUM_SYMBOL_INFO(EPX_HANDLE handle) {
    return impl_->Call<EPX_GET_NUM_SYMBOL_INFO_FN>(EPX_GET_NUM_SYMBOL_INFO_ID, handle);
}

const char* EPXFunctions::EPX_GET_PHASE_NAME(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_PHASE_NAME_FN>(EPX_GET_PHASE_NAME_ID, handle, w1);
}

uint32_t EPXFunctions::EPX_GET_PIN_FILE(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_PIN_FILE_FN>(EPX_GET_PIN_FILE_ID, handle, w1);
}

const char* EPXFunctions::EPX_GET_PIN_NAME(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_PIN_NAME_FN>(EPX_GET_PIN_NAME_ID, handle, w1);
}

uint32_t EPXFunctions::EPX_GET_PIPELINE_INFO(EPX_HANDLE handle, PipelineInfo* info) {
    return impl_->Call<EPX_GET_PIPELINE_INFO_FN>(EPX_GET_PIPELINE_INFO_ID, handle, info);
}

const char* EPXFunctions::EPX_GET_PORT_FILE(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_PORT_FILE_FN>(EPX_GET_PORT_FILE_ID, handle, w1);
}

uint32_t EPXFunctions::EPX_GET_PROC_ID(EPX_HANDLE handle) {
    return impl_->Call<EPX_GET_PROC_ID_FN>(EPX_GET_PROC_ID_ID, handle);
}

uint32_t EPXFunctions::EPX_GET_PROC_MINOR_ID(EPX_HANDLE handle) {
    return impl_->Call<EPX_GET_PROC_MINOR_ID_FN>(EPX_GET_PROC_MINOR_ID_ID, handle);
}

const char* EPXFunctions::EPX_GET_PROFILE_TYPE_NAME(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_PROFILE_TYPE_NAME_FN>(EPX_GET_PROFILE_TYPE_NAME_ID, handle, w1);
}

int32_t EPXFunctions::EPX_GET_PROF_COLLECTOR_HANDLE(EPX_HANDLE handle, uint64_t* collector) {
    return impl_->Call<EPX_GET_PROF_COLLECTOR_HANDLE_FN>(EPX_GET_PROF_COLLECTOR_HANDLE_ID, handle, collector);
}

uint32_t EPXFunctions::EPX_GET_SIM_MODE(EPX_HANDLE handle) {
    return impl_->Call<EPX_GET_SIM_MODE_FN>(EPX_GET_SIM_MODE_ID, handle);
}

const char* EPXFunctions::EPX_GET_SYMBOL_INFO(EPX_HANDLE handle, uint32_t w1) {
    return impl_->Call<EPX_GET_SYMBOL_INFO_FN>(EPX_GET_SYMBOL_INFO_ID, handle, w1);
}

uint32_t EPXFunctions::EPX_GET_TARGET_PROPERTIES(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_GET_TARGET_PROPERTIES_FN>(EPX_GET_TARGET_PROPERTIES_ID, handle, w1);
}

int32_t EPXFunctions::EPX_GLOBALSTART(EPX_HANDLE handle) {
    return impl_->Call<EPX_GLOBALSTART_FN>(EPX_GLOBALSTART_ID, handle);
}

int32_t EPXFunctions::EPX_HALT(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_HALT_FN>(EPX_HALT_ID, handle, w1);
}

int32_t EPXFunctions::EPX_NUM_HBP_TYPES(EPX_HANDLE handle) {
    return impl_->Call<EPX_NUM_HBP_TYPES_FN>(EPX_NUM_HBP_TYPES_ID, handle);
}

int32_t EPXFunctions::EPX_NUM_PROFILE_TYPES(EPX_HANDLE handle) {
    return impl_->Call<EPX_NUM_PROFILE_TYPES_FN>(EPX_NUM_PROFILE_TYPES_ID, handle);
}

uint32_t EPXFunctions::EPX_PIN_CONNECT(EPX_HANDLE handle, int32_t w1, const char* s1) {
    return impl_->Call<EPX_PIN_CONNECT_FN>(EPX_PIN_CONNECT_ID, handle, w1, s1);
}

uint32_t EPXFunctions::EPX_PORT_CONNECT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3,
    const char* s1, int32_t w4) {
    return impl_->Call<EPX_PORT_CONNECT_FN>(EPX_PORT_CONNECT_ID, handle, w1, w2, w3, s1, w4);
}

int32_t EPXFunctions::EPX_PROCESS_MCL_COMMAND(const char* s1) {
    return impl_->Call<EPX_PROCESS_MCL_COMMAND_FN>(EPX_PROCESS_MCL_COMMAND_ID, s1);
}

int32_t EPXFunctions::EPX_PROCESS_MCL_COMMAND_EX(EPX_HANDLE handle, const char* s1) {
    return impl_->Call<EPX_PROCESS_MCL_COMMAND_EX_FN>(EPX_PROCESS_MCL_COMMAND_EX_ID, handle, s1);
}

int32_t EPXFunctions::EPX_QUIT(EPX_HANDLE handle) {
    return impl_->Call<EPX_QUIT_FN>(EPX_QUIT_ID, handle);
}

int32_t EPXFunctions::EPX_READMEM(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, int32_t* data) {
    return impl_->Call<EPX_READMEM_FN>(EPX_READMEM_ID, handle, w1, w2, count, data);
}

int32_t EPXFunctions::EPX_READMEM_EX(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, uint32_t w3,
    const char* s1, uint32_t w4, int32_t* data) {
    return impl_->Call<EPX_READMEM_EX_FN>(EPX_READMEM_EX_ID, handle, w1, w2, count, w3, s1, w4, data);
}

int32_t EPXFunctions::EPX_READMEM_WITH_STAT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count,
    uint32_t w3, const char* s1, uint32_t w4, int32_t w5, int32_t* data, int32_t w6, MemoryStatus* status) {
    return impl_->Call<EPX_READMEM_WITH_STAT_FN>(EPX_READMEM_WITH_STAT_ID, handle, w1, w2, count, w3, s1, w4, w5, data, w6, status);
}

int32_t EPXFunctions::EPX_READREG(EPX_HANDLE handle, uint32_t w1, int32_t* value) {
    return impl_->Call<EPX_READREG_FN>(EPX_READREG_ID, handle, w1, value);
}

int32_t EPXFunctions::EPX_REALTIME_SWITCH(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_REALTIME_SWITCH_FN>(EPX_REALTIME_SWITCH_ID, handle, w1);
}

int32_t EPXFunctions::EPX_RESET(EPX_HANDLE handle) {
    return impl_->Call<EPX_RESET_FN>(EPX_RESET_ID, handle);
}

int32_t EPXFunctions::EPX_RESET_MEMMAP(EPX_HANDLE handle) {
    return impl_->Call<EPX_RESET_MEMMAP_FN>(EPX_RESET_MEMMAP_ID, handle);
}

int32_t EPXFunctions::EPX_RUN(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_RUN_FN>(EPX_RUN_ID, handle, w1);
}

int32_t EPXFunctions::EPX_RUN_EX(EPX_HANDLE handle, int32_t w1, RunExOptions* options) {
    return impl_->Call<EPX_RUN_EX_FN>(EPX_RUN_EX_ID, handle, w1, options);
}

int32_t EPXFunctions::EPX_SETBP(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3) {
    return impl_->Call<EPX_SETBP_FN>(EPX_SETBP_ID, handle, w1, w2, w3);
}

int32_t EPXFunctions::EPX_SET_PROFILE_TYPE(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_SET_PROFILE_TYPE_FN>(EPX_SET_PROFILE_TYPE_ID, handle, w1);
}

uint32_t EPXFunctions::EPX_SET_SIM_MODE(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_SET_SIM_MODE_FN>(EPX_SET_SIM_MODE_ID, handle, w1);
}

void EPXFunctions::EPX_SET_SYMBOL_INFO(EPX_HANDLE handle, SymbolInfo* info) {
    impl_->Call<EPX_SET_SYMBOL_INFO_FN>(EPX_SET_SYMBOL_INFO_ID, handle, info);
}

EPX_CODE EPXFunctions::EPX_STAT(EPX_HANDLE handle) {
    return impl_->Call<EPX_STAT_FN>(EPX_STAT_ID, handle);
}

EPX_CODE EPXFunctions::EPX_STAT_EX(EPX_HANDLE handle, uint32_t* value) {
    return impl_->Call<EPX_STAT_EX_FN>(EPX_STAT_EX_ID, handle, value);
}

int32_t EPXFunctions::EPX_STEP(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_STEP_FN>(EPX_STEP_ID, handle, w1);
}

int32_t EPXFunctions::EPX_VALIDATE(EPX_HANDLE handle, int32_t w1) {
    return impl_->Call<EPX_VALIDATE_FN>(EPX_VALIDATE_ID, handle, w1);
}

int32_t EPXFunctions::EPX_WAS_HBP_HIT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3) {
    return impl_->Call<EPX_WAS_HBP_HIT_FN>(EPX_WAS_HBP_HIT_ID, handle, w1, w2, w3);
}

int32_t EPXFunctions::EPX_WRITEMEM(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, int32_t* data) {
    return impl_->Call<EPX_WRITEMEM_FN>(EPX_WRITEMEM_ID, handle, w1, w2, count, data);
}

int32_t EPXFunctions::EPX_WRITEMEM_EX(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, uint32_t w3,
    const char* s1, uint32_t w4, int32_t* data) {
    return impl_->Call<EPX_WRITEMEM_EX_FN>(EPX_WRITEMEM_EX_ID, handle, w1, w2, count, w3, s1, w4, data);
}

int32_t EPXFunctions::EPX_WRITEMEM_WITH_STAT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count,
    uint32_t w3, const char* s1, uint32_t w4, int32_t w5, int32_t* data, int32_t w6, MemoryStatus* status) {
    return impl_->Call<EPX_WRITEMEM_WITH_STAT_FN>(EPX_WRITEMEM_WITH_STAT_ID, handle, w1, w2, count, w3, s1, w4, w5, data, w6, status);
}

int32_t EPXFunctions::EPX_WRITEREG(EPX_HANDLE handle, uint32_t w1, int32_t* value) {
    return impl_->Call<EPX_WRITEREG_FN>(EPX_WRITEREG_ID, handle, w1, value);
}

int32_t EPXFunctions::EPX_CONFIG(EPX_HANDLE handle, ConfigParamList** listPointer, const char* s1, EPX_CODE code) {
    impl_->Row(EPX_CONFIG_ID);
    if (listPointer != nullptr) impl_->RewriteConfigPaths(*listPointer);
    return impl_->Call<EPX_CONFIG_FN>(EPX_CONFIG_ID, handle, listPointer, s1, code);
}

int32_t EPXFunctions::EPX_SETUP_PROPERTIES(const char* s1, const char** names, const char** values, int32_t count) {
    impl_->Row(EPX_SETUP_PROPERTIES_ID);
    if (count < 0) throw std::length_error("EPX_SETUP_PROPERTIES: negative item count");
    // The values, rewritten onto this installation; the request's own texts
    // are put back after the call.
    std::vector<std::string> rewritten;
    std::vector<const char*> originals;
    if (values != nullptr) {
        rewritten.reserve(count);
        originals.assign(values, values + count);
        for (int32_t i = 0; i < count; ++i) {
            rewritten.push_back(values[i] != nullptr ? ExpandInstallPath(values[i]) : std::string());
            if (values[i] != nullptr) values[i] = rewritten.back().c_str();
        }
    }
    struct Restore {
        const char** values;
        const std::vector<const char*>& originals;
        ~Restore() {
            if (values != nullptr) std::copy(originals.begin(), originals.end(), values);
        }
    } restore{values, originals};
    return impl_->Call<EPX_SETUP_PROPERTIES_FN>(EPX_SETUP_PROPERTIES_ID, s1, names, values, count);
}

// The initialisation calls run in the directory of the driver library, from
// before the first log line until after the second.
int32_t EPXFunctions::EPX_INIT(int32_t w1, const char* s1, uint32_t w2, const char* s2, uint32_t w3, int32_t w4,
                               int32_t w5, EPX_HANDLE* newHandle) {
    impl_->Row(EPX_INIT_ID);
    ScopedCurrentDirectory directory(DirectoryOf(impl_->path));
    return impl_->Call<EPX_INIT_FN>(EPX_INIT_ID, w1, s1, w2, s2, w3, w4, w5, newHandle);
}

int32_t EPXFunctions::EPX_INIT3(int32_t w1, const char* s1, uint32_t w2, const char* s2, uint32_t w3, int32_t w4,
                                int32_t w5, EPX_HANDLE* newHandle, uint64_t q) {
    impl_->Row(EPX_INIT3_ID);
    ScopedCurrentDirectory directory(DirectoryOf(impl_->path));
    return impl_->Call<EPX_INIT3_FN>(EPX_INIT3_ID, w1, s1, w2, s2, w3, w4, w5, newHandle, q);
}

int32_t EPXFunctions::EPX_INIT_EX(int32_t w1, const char* s1, uint32_t w2, const char* s2, uint32_t w3, int32_t w4,
                                  int32_t w5, InitExOptions* options, EPX_HANDLE* newHandle) {
    impl_->Row(EPX_INIT_EX_ID);
    ScopedCurrentDirectory directory(DirectoryOf(impl_->path));
    return impl_->Call<EPX_INIT_EX_FN>(EPX_INIT_EX_ID, w1, s1, w2, s2, w3, w4, w5, options, newHandle);
}

}  // namespace EPXRemoteProxy
