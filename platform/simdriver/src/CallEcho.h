// The text by which the simulated driver shows the arguments of a call, in the
// order in which it received them: NAME(arg, arg, ...).
#pragma once

#include <cstdint>
#include <string>

#include "EpxDriver.h"

namespace simdriver {

// Argument wrappers for what a plain value cannot say.
struct Out {  // a pointer the driver writes through: "out" or "null"
    const void* pointer;
};
struct Words {  // an input array of n words: [w0,w1,...] or "null"
    const int32_t* words;
    int32_t count;
};
struct InWord {  // an optional single input word: [w] or "null"
    const void* word;
    bool isSigned;
};
struct TextList {  // an input array of n texts: ["a","b",...] or "null"
    const char* const* texts;
    int32_t count;
};
struct Shown {  // a piece already rendered
    std::string text;
};

class CallEcho {
public:
    explicit CallEcho(const char* name);

    void Add(int32_t value);
    void Add(uint32_t value);
    void Add(uint64_t value);  // handles and 64-bit values, in hexadecimal
    void Add(EPX_CODE value);
    void Add(const char* text);
    void Add(const Out& out);
    void Add(const Words& words);
    void Add(const InWord& word);
    void Add(const TextList& list);
    void Add(const Shown& shown);

    // The finished text, with the closing parenthesis.
    std::string Text() const { return text_ + ")"; }

private:
    void Separate();
    std::string text_;
    bool first_ = true;
};

// Renderings of the records, for Shown.
std::string ShowConfigList(ConfigParamList* const* list);
std::string ShowInitExOptions(const InitExOptions* options);
std::string ShowRunExOptions(const RunExOptions* options);
std::string ShowDspEvent2Info(const DspEvent2Info* info);
std::string ShowExecPacketInfo(const ExecPacketInfo* info);
std::string ShowSymbolInfo(const SymbolInfo* info);
std::string QuotedText(const char* text);
std::string HexBytes(const void* bytes, size_t count);

}  // namespace simdriver
