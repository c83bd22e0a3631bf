/*
 * Builds the readable text of a call and its arguments in one string. ForCall opens the bracket,
 * NextArgument separates the arguments, the print methods append values, and FinishCall closes the
 * bracket and moves the text out, so it comes last. The pointer printers first write the address
 * through a shared prefix method, whose result tells them whether the value may be read.
 * Configuration lists go down from list to record to value, where the record's type decides which
 * members are read.
 */
#include "ArgumentStream.h"

#include <cstring>
#include <initializer_list>

#include "ConfigParamKind.h"

namespace EPXRemoteProxy {

// A std::string must not be built from a null pointer, so null becomes an empty text.
ArgumentStream::ArgumentStream(const char* opening) : text_(opening != nullptr ? opening : "") {}

ArgumentStream ArgumentStream::ForCall(const char* name) {
    ArgumentStream stream(name);
    stream.text_ += "( ";
    return stream;
}

void ArgumentStream::NextArgument() {
    // To be called before each argument: the comma is left out while the flag is set, and the call
    // then clears it.
    if (!firstArgument_) text_ += ", ";
    firstArgument_ = false;
}

std::string ArgumentStream::FinishCall() {
    text_ += " )";
    return std::move(text_);
}

// Digits come out lowest first, so they are collected and appended in reverse. The width is a
// minimum: 0x2F at width 8 gives F, then 2, then six zeros in front, "0000002F". The do loop gives
// zero one digit, and 16 cells hold any 64-bit value.
void ArgumentStream::PrintHexDigits(uint64_t value, int width) {
    static const char digits[] = "0123456789ABCDEF";
    char cell[16];
    int used = 0;
    do {
        cell[used++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = used; i < width; ++i) text_ += '0';
    while (used > 0) text_ += cell[--used];
}

void ArgumentStream::PrintHex64(uint64_t value) {
    text_ += "0x";
    PrintHexDigits(value, 16);
}

void ArgumentStream::PrintHex32(uint32_t value) {
    text_ += "0x";
    PrintHexDigits(value, 8);
}

// Also hexadecimal, but without prefix or padding: 10 is shown as A.
void ArgumentStream::PrintNumber(uint32_t value) { PrintHexDigits(value, 1); }

void ArgumentStream::PrintString(const char* text) {
    text_ += '"';
    text_ += text != nullptr ? text : "(nullptr)";
    text_ += '"';
}

void ArgumentStream::PrintBoundedString(const char* text, int64_t size) {
    if (text == nullptr) {
        PrintString(nullptr);
        return;
    }
    // Never looks past size bytes, so the buffer needs no terminator: size 4 over "abcdef" shows
    // "abcd". A zero or negative size shows an empty text.
    const size_t length = size > 0 ? strnlen(text, static_cast<size_t>(size)) : 0;
    text_ += '"';
    text_.append(text, length);
    text_ += '"';
}

// Writes the address in every case. Callers may read through the pointer only when this returns
// true; for null the text is already complete.
bool ArgumentStream::PrintPointerPrefix(const void* pointer) {
    text_ += "*0x";
    PrintHexDigits(reinterpret_cast<uintptr_t>(pointer), 16);
    text_ += " = ";
    if (pointer != nullptr) return true;
    text_ += "(nullptr)";
    return false;
}

// Null is tested before the count, so a null array shows "(nullptr)" even when its count is 0.
// True means there is a first element to read.
bool ArgumentStream::PrintArrayPrefix(const void* pointer, int64_t count) {
    if (!PrintPointerPrefix(pointer)) return false;
    if (count > 0) return true;
    text_ += "(empty)";
    return false;
}

void ArgumentStream::PrintUIntPointer(const uint32_t* value) {
    if (PrintPointerPrefix(value)) PrintHex32(*value);
}

void ArgumentStream::PrintIntPointer(const int32_t* value) {
    if (PrintPointerPrefix(value)) PrintHexInt(*value);
}

void ArgumentStream::PrintHex64Pointer(const uint64_t* value) {
    if (PrintPointerPrefix(value)) PrintHex64(*value);
}

void ArgumentStream::PrintStringPointer(const char* const* text) {
    if (PrintPointerPrefix(text)) PrintString(*text);
}

void ArgumentStream::PrintRecordPointer(const void* record) {
    // The record is passed without a type, so only its address can be shown.
    if (PrintPointerPrefix(record)) text_ += "???";
}

void ArgumentStream::PrintIntArray(const int32_t* values, int64_t count) {
    // Only the first element is shown, as in the other array printers.
    if (PrintArrayPrefix(values, count)) PrintHexInt(values[0]);
}

void ArgumentStream::PrintStringArray(const char* const* texts, int64_t count) {
    if (PrintArrayPrefix(texts, count)) PrintString(texts[0]);
}

void ArgumentStream::PrintMemoryStatusArray(const MemoryStatus* statuses, int64_t count) {
    if (!PrintArrayPrefix(statuses, count)) return;
    text_ += "{ ";
    PrintNumber(statuses[0].status);
    text_ += ", ";
    PrintHexInt(statuses[0].detail);
    text_ += " }";
}

void ArgumentStream::PrintRunExOptions(const RunExOptions* options) {
    if (!PrintPointerPrefix(options)) return;
    text_ += "{ ";
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text_ += ", ";
        PrintHex32(options->values[i]);
    }
    text_ += " }";
}

void ArgumentStream::PrintInitExOptions(const InitExOptions* options) {
    if (!PrintPointerPrefix(options)) return;
    // Puts a comma before each field, so it can only follow a field already written.
    auto hex64 = [this](std::initializer_list<uint64_t> fields) {
        for (uint64_t field : fields) {
            text_ += ", ";
            PrintHex64(field);
        }
    };
    const uint64_t* tail = options->reserved56;
    text_ += "{ ";
    PrintHex32(options->version);
    text_ += ", ";
    PrintHex32(options->size);
    hex64({options->reserved8, options->reserved16});
    text_ += ", ";
    PrintString(options->text);
    hex64({options->reserved32, options->reserved40});
    text_ += ", ";
    PrintString(options->text2);
    hex64({tail[0], tail[1], tail[2], tail[3], tail[4]});
    text_ += " }";
}

void ArgumentStream::PrintConfigList(ConfigParamList* const* list) {
    if (!PrintPointerPrefix(list)) return;
    // The second level is printed like the first, giving two addresses in a row before the braces.
    // Either one being null ends the text there.
    if (!PrintPointerPrefix(*list)) return;
    const ConfigParamList& header = **list;
    text_ += "{ ";
    PrintHex32(static_cast<uint32_t>(header.count));
    text_ += ", ";
    // A driver may hand back a list that counts records it does not point to.
    if (header.count > 0 && header.params == nullptr) {
        // Shows a null address and "(nullptr)", then closes only the outer brace, as the inner one
        // has not been opened.
        PrintPointerPrefix(nullptr);
        text_ += " }";
        return;
    }
    text_ += '*';
    PrintHex64(reinterpret_cast<uintptr_t>(header.params));
    text_ += " = { ";
    // A count of zero or less reads no record and leaves the inner braces empty.
    for (int32_t i = 0; i < header.count; ++i) {
        if (i > 0) text_ += ", ";
        PrintConfigParam(header.params[i]);
    }
    text_ += " } }";
}

void ArgumentStream::PrintConfigParam(const EPX_CONFIG_PARAM& param) {
    text_ += "{ ";
    PrintNumber(param.type);
    text_ += ", ";
    PrintString(param.name);
    text_ += ", ";
    PrintHexInt(param.id);
    text_ += ", ";
    PrintConfigValuePart(param);
    text_ += " }";
}

void ArgumentStream::PrintConfigValuePart(const EPX_CONFIG_PARAM& param) {
    // Types 6 and 9 are carried but not shown; type 10 is shown like type 1,
    // whose layout it shares.
    const int32_t type = param.type;
    // Returns before any value member is read, because the layout is not known for unsupported
    // types.
    if (type == 6 || type == 9 || KindOfConfigType(type) == ConfigValueKind::Unsupported) {
        text_ += "???";
        return;
    }
    text_ += "{ ";
    // Type 0 is a table of texts with its own order: count, texts, then a number. It returns early
    // because the other types also show a size.
    if (type == 0) {
        PrintHexInt(param.count);
        text_ += ", ";
        // A missing table is shown only where texts are counted: an empty
        // list arrives without one.
        if (param.value.texts == nullptr && param.count > 0) {
            text_ += "(nullptr)";
        } else {
            text_ += "{ ";
            for (int32_t i = 0; i < param.count; ++i) {
                if (i > 0) text_ += ", ";
                PrintString(param.value.texts[i]);
            }
            text_ += " }";
        }
        text_ += ", ";
        PrintHexInt(param.extra.number);
        text_ += " }";
        return;
    }
    PrintNumber(param.count);
    text_ += ", ";
    PrintHexInt(param.size);
    text_ += ", ";
    // Type 2 shows two numbers whatever its count says.
    if (type == 2) {
        PrintHexInt(param.value.numbers[0]);
        text_ += ", ";
        PrintHexInt(param.value.numbers[1]);
    } else if (param.count == 1 && KindOfConfigType(type) == ConfigValueKind::TextOrBuffer) {
        // A single text is printed up to its terminator. Everything else goes through the bounded
        // form, since a buffer may have no terminator within its size.
        PrintString(param.value.text);
    } else {
        PrintBoundedString(param.value.buffer, param.size);
    }
    if (KindOfConfigType(type) == ConfigValueKind::BufferAndText) {
        text_ += ", ";
        PrintString(param.extra.text);
    }
    text_ += " }";
}

}  // namespace EPXRemoteProxy
