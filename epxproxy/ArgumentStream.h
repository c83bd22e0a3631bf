// Builds one trace text: a call text "NAME( arg, arg, ... )" or a result
// text " = value". Every number is upper-case hexadecimal.
//
// Forms (what the printers write):
//   H64   PrintHex64          "0x" and 16 digits
//   X32   PrintHex32/HexInt   "0x" and 8 digits (a negative value as its bit pattern)
//   N     PrintNumber         the digits alone, no leading zeros
//   S     PrintString         "\"text\"", or "\"(nullptr)\"" for a null text;
//         PrintBoundedString  the same, but never past `size` bytes
//   *F    Print...Pointer     "*0x", 16 address digits, " = ", then the first
//                             element in form F, or "(nullptr)" for a null pointer
//   *???  PrintRecordPointer  a record that is not shown
// The array printers take the element count and show the first element only;
// an array that holds no element shows "(empty)" and is never read.
// Texts are appended as they are: nothing is escaped, no printf is involved.
#pragma once

#include <cstdint>
#include <string>

#include "EpxDriver.h"

namespace EPXRemoteProxy {

class ArgumentStream {
public:
    // Starts a text with `opening`: " = " for a result text.
    explicit ArgumentStream(const char* opening);
    // Starts a call text: the entry point's name and "( ".
    static ArgumentStream ForCall(const char* name);

    // Before each argument but the first: ", ".
    void NextArgument();
    // Ends a call text with " )" and hands the text over.
    std::string FinishCall();
    // Hands a result text over as it is.
    std::string Finish() { return std::move(text_); }

    void Write(const char* text) { text_ += text; }

    void PrintHex64(uint64_t value);
    void PrintHex32(uint32_t value);
    void PrintHexInt(int32_t value) { PrintHex32(static_cast<uint32_t>(value)); }
    void PrintNumber(uint32_t value);
    void PrintNumber(int32_t value) { PrintNumber(static_cast<uint32_t>(value)); }
    void PrintString(const char* text);
    void PrintBoundedString(const char* text, int64_t size);

    void PrintUIntPointer(const uint32_t* value);
    void PrintIntPointer(const int32_t* value);
    void PrintHex64Pointer(const uint64_t* value);
    void PrintStringPointer(const char* const* text);
    void PrintRecordPointer(const void* record);

    void PrintIntArray(const int32_t* values, int64_t count);
    void PrintStringArray(const char* const* texts, int64_t count);
    void PrintMemoryStatusArray(const MemoryStatus* statuses, int64_t count);

    void PrintRunExOptions(const RunExOptions* options);
    void PrintInitExOptions(const InitExOptions* options);
    // The argument of EPX_CONFIG: the pointer to the list pointer.
    void PrintConfigList(ConfigParamList* const* list);
    void PrintConfigParam(const EPX_CONFIG_PARAM& param);

private:
    // "*0x<address> = ", or "*0x0000000000000000 = (nullptr)" and false.
    bool PrintPointerPrefix(const void* pointer);
    // Like PrintPointerPrefix, and "(empty)" and false when count <= 0.
    bool PrintArrayPrefix(const void* pointer, int64_t count);
    void PrintHexDigits(uint64_t value, int width);
    void PrintConfigValuePart(const EPX_CONFIG_PARAM& param);

    std::string text_;
    bool firstArgument_ = true;
};

}  // namespace EPXRemoteProxy
