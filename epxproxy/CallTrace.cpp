/*
 * Builds the texts that are logged before and after a driver call. Each FormatCall overload first
 * asks AreParametersTraced and falls back to the bare name; otherwise it fills an ArgumentStream
 * argument by argument, in the order of the entry point's parameters. The result functions then
 * extend a finished call text through AppendIfTraced, which asks the configurator again. The
 * overloads here take the parameter lists with pointers that cannot be printed by type alone,
 * mostly because a neighbouring argument bounds what may be read.
 */
#include "CallTrace.h"

namespace EPXRemoteProxy {

bool AreParametersTraced() { return Logging::LoggerFactory::LoggerConfigurator()->AreParametersTraced(); }

void TracedFunction::RequireResolved() const {
    // A default-constructed row has a null name, and appending a null pointer to a std::string is
    // undefined, hence the substitute.
    if (address == nullptr)
        throw std::runtime_error(std::string("Entry point ") + (name != nullptr ? name : "(unnamed)") +
                                 " is not exported by the driver library");
}

namespace {

// The comma fold runs left to right, so each argument gets its separator and then its text. An
// int32_t* or char* passed here does not compile, because its PrintArgument is deleted.
template <typename... Args>
void PrintScalars(ArgumentStream& stream, Args... args) {
    ((stream.NextArgument(), PrintArgument(stream, args)), ...);
}

}  // namespace

std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t reg, int32_t* value) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    // Numbers keep their full width: a reg of 16 prints as 0x00000010.
    PrintScalars(stream, handle, reg);
    stream.NextArgument();
    stream.PrintIntPointer(value);
    return stream.FinishCall();
}

std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t page, int32_t address, int32_t count,
                       int32_t* data) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    PrintScalars(stream, handle, page, address, count);
    stream.NextArgument();
    // With a count of 3 only data[0] is shown; with 0 or a negative count data is not read.
    stream.PrintIntArray(data, count);
    return stream.FinishCall();
}

std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t page, int32_t address, int32_t count,
                       uint32_t a, const char* text, uint32_t b, int32_t* data) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    PrintScalars(stream, handle, page, address, count, a, text, b);
    stream.NextArgument();
    stream.PrintIntArray(data, count);
    return stream.FinishCall();
}

std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t page, int32_t address, int32_t count,
                       uint32_t a, const char* text, uint32_t b, int32_t c, int32_t* data, int32_t d,
                       MemoryStatus* status) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    PrintScalars(stream, handle, page, address, count, a, text, b, c);
    stream.NextArgument();
    stream.PrintIntArray(data, count);
    // This argument stands between the two arrays in the parameter list, so it is printed apart
    // from the other scalars.
    PrintScalars(stream, d);
    stream.NextArgument();
    // The word count bounds the statuses too, one for each word.
    stream.PrintMemoryStatusArray(status, count);
    return stream.FinishCall();
}

std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t* a, uint32_t* b, uint32_t* c,
                       const char** text) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    PrintScalars(stream, handle, a, b, c);
    stream.NextArgument();
    stream.PrintStringPointer(text);
    return stream.FinishCall();
}

std::string FormatCall(const char* name, EPX_HANDLE handle, int32_t* o1, uint32_t* o2, uint32_t* o3,
                       uint32_t* o4, uint32_t* o5, uint32_t* o6, uint32_t* o7, char* text1, uint32_t size1,
                       char* text2, uint32_t size2) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    PrintScalars(stream, handle);
    stream.NextArgument();
    stream.PrintIntPointer(o1);
    PrintScalars(stream, o2, o3, o4, o5, o6, o7);
    stream.NextArgument();
    // The first text is built before the driver has filled the buffer, which may then hold no
    // terminator; size1 keeps the read inside it.
    stream.PrintBoundedString(text1, size1);
    PrintScalars(stream, size1);
    stream.NextArgument();
    stream.PrintBoundedString(text2, size2);
    PrintScalars(stream, size2);
    return stream.FinishCall();
}

std::string FormatCall(const char* name, const char* text, const char** names, const char** values,
                       int32_t count) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    PrintScalars(stream, text);
    stream.NextArgument();
    stream.PrintStringArray(names, count);
    stream.NextArgument();
    stream.PrintStringArray(values, count);
    PrintScalars(stream, count);
    return stream.FinishCall();
}

namespace {

template <typename Print>
void AppendIfTraced(std::string& callText, Print print) {
    // The setting is read anew, not remembered from FormatCall; when it is off, callText stays
    // untouched.
    if (!AreParametersTraced()) return;
    ArgumentStream stream(" = ");
    print(stream);
    callText += stream.Finish();
}

}  // namespace

void AppendResult(std::string& callText, int32_t result) {
    // A result of -1 appends " = 0xFFFFFFFF".
    AppendIfTraced(callText, [result](ArgumentStream& s) { s.PrintHexInt(result); });
}

void AppendResult(std::string& callText, uint32_t result) {
    AppendIfTraced(callText, [result](ArgumentStream& s) { s.PrintHex32(result); });
}

void AppendResult(std::string& callText, const char* result) {
    AppendIfTraced(callText, [result](ArgumentStream& s) { s.PrintString(result); });
}

void AppendStatusResult(std::string& callText, EPX_CODE result) {
    // Without prefix or padding: a code of 26 appends " = 1A".
    AppendIfTraced(callText, [result](ArgumentStream& s) { s.PrintNumber(static_cast<uint32_t>(result)); });
}

}  // namespace EPXRemoteProxy
