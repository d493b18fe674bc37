// The trace log's message engine and line parts on outside input.
//
// The first byte chooses the mode:
//   0  format only: the rest is a format whose argument-taking conversions are turned into text, so the
//      engine runs with no arguments at all;
//   1  structured: up to four conversions of the engine's dialect, with flags and widths from the input
//      and arguments of the matching types, between literal pieces from the input;
//   2  line parts: the prefix with the input's flags, name and level text, and the dump rows of the input.
// Every mode checks that nothing is stored past the capacity and that the text is NUL-terminated.
#include "common/tessolink/runtime/trace_format.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/runtime/trace_line.h"

namespace {

using namespace tessolink::trace;

constexpr size_t kGuard = 16;
constexpr char kGuardByte = '\x5A';

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Text(size_t limit) {
        std::string text;
        while (!Empty() && text.size() < limit) {
            const char c = static_cast<char>(Byte());
            if (c == '\0') break;
            text += c;
        }
        return text;
    }
    std::string Rest() { return Text(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

size_t CapacityFrom(uint8_t byte) {
    static const size_t kCapacities[] = {1, 2, 3, 4, 5, 8, 16, 17, 31, 64, 100, 256, 1024, 16384};
    return kCapacities[byte % (sizeof kCapacities / sizeof kCapacities[0])];
}

// A buffer with guard bytes after the capacity.
struct Output {
    explicit Output(size_t capacity) : capacity(capacity), bytes(capacity + kGuard, kGuardByte) {}
    size_t capacity;
    std::vector<char> bytes;

    void Check(size_t result) const {
        for (size_t i = capacity; i < bytes.size(); ++i) {
            if (bytes[i] != kGuardByte) std::abort();  // written past the capacity
        }
        // The text ends in a NUL where the result says ("%c" of 0 may put another one before it).
        if (result >= capacity || bytes[result] != '\0') std::abort();
    }
};

// Turns every conversion that would take an argument into "_" characters, parsing as the engine does.
std::string WithoutArguments(std::string format) {
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t p = i + 1;
        bool takes = false;
        if (p < format.size() && (format[p] == '0' || format[p] == ' ')) ++p;
        if (p < format.size() && format[p] == '*') {
            takes = true;
            ++p;
        } else if (p < format.size() && format[p] == '-') {
            ++p;
            if (p < format.size() && format[p] == '*') {
                takes = true;
                ++p;
            }
            while (p < format.size() && format[p] >= '0' && format[p] <= '9') ++p;
        } else {
            while (p < format.size() && format[p] >= '0' && format[p] <= '9') ++p;
        }
        if (p < format.size() && format[p] == 'l') ++p;
        if (p < format.size() && format[p] == 'l') ++p;
        if (p < format.size()) {
            const char c = format[p];
            if (std::strchr("diuxXpcsSw", c) != nullptr) takes = true;
        }
        // The whole conversion becomes text, so that nothing in it starts a conversion of its own.
        if (takes)
            format.replace(i, (p < format.size() ? p + 1 : p) - i, (p < format.size() ? p + 1 : p) - i, '_');
        i = p;  // the conversion character, "%" included, is consumed
    }
    return format;
}

void FormatOnly(Input& input) {
    const size_t capacity = CapacityFrom(input.Byte());
    const std::string format = WithoutArguments(input.Rest());
    Output out(capacity);
    out.Check(TraceFormatMessageArgs(out.bytes.data(), capacity, format.c_str()));
}

// --- structured formats ---

enum class Kind { Int, Int64, Unsigned, Unsigned64, Pointer, Char, Narrow, Wide, None };

struct Piece {
    std::string text;  // the conversion with its flags
    Kind kind;
};

const char* const kNarrowTexts[] = {"", "a", "tessolink",
                                    "0123456789012345678901234567890123456789012345678901234567890123"};
const char16_t* const kWideTexts[] = {u"", u"\u00e9", u"caf\u00e9 \U0001F600", u"\xD800 lone", nullptr};

Piece ConversionFrom(Input& input) {
    static const struct {
        const char* conversion;
        Kind kind;
    } kConversions[] = {
        {"d", Kind::Int},      {"i", Kind::Int},     {"u", Kind::Unsigned},     {"x", Kind::Unsigned},
        {"X", Kind::Unsigned}, {"lld", Kind::Int64}, {"llu", Kind::Unsigned64}, {"llx", Kind::Unsigned64},
        {"ld", Kind::Int},     {"p", Kind::Pointer}, {"c", Kind::Char},         {"s", Kind::Narrow},
        {"S", Kind::Wide},     {"ws", Kind::Wide},   {"%", Kind::None},
    };
    const auto& chosen = kConversions[input.Byte() % (sizeof kConversions / sizeof kConversions[0])];
    std::string text = "%";
    const uint8_t flags = input.Byte();
    // One pad character at most: a second one would end the conversion and shift the arguments.
    if ((flags & 3) == 1) text += '0';
    if ((flags & 3) == 2) text += ' ';
    if ((flags & 4) != 0) text += '-';
    if ((flags & 8) != 0) text += std::to_string(input.Byte() % 70);
    return Piece{text + chosen.conversion, chosen.kind};
}

struct Argument {
    Kind kind;
    int64_t number;
    const void* pointer;
};

Argument ArgumentFor(Kind kind, Input& input) {
    int64_t number = 0;
    for (int i = 0; i < 8; ++i) number = (number << 8) | input.Byte();
    switch (kind) {
        case Kind::Narrow:
            return {kind, 0, (number & 7) == 7 ? nullptr : kNarrowTexts[static_cast<uint64_t>(number) % 4]};
        case Kind::Wide:
            return {kind, 0, kWideTexts[(number & 0x7F) % 5]};
        default:
            return {kind, number, reinterpret_cast<const void*>(static_cast<uintptr_t>(number))};
    }
}

// Calls the engine with the arguments as their own types, one conversion at a time added.
template <typename... Args>
size_t Call(char* out, size_t capacity, const char* format, const Argument* next, const Argument* end,
            Args... args) {
    if constexpr (sizeof...(Args) < 4) {
        if (next != end) {
            const Argument& a = *next;
            switch (a.kind) {
                case Kind::Int:
                case Kind::Char:
                    return Call(out, capacity, format, next + 1, end, args..., static_cast<int>(a.number));
                case Kind::Int64:
                    return Call(out, capacity, format, next + 1, end, args...,
                                static_cast<long long>(a.number));
                case Kind::Unsigned:
                    return Call(out, capacity, format, next + 1, end, args...,
                                static_cast<unsigned>(a.number));
                case Kind::Unsigned64:
                    return Call(out, capacity, format, next + 1, end, args...,
                                static_cast<unsigned long long>(a.number));
                case Kind::Pointer:
                    return Call(out, capacity, format, next + 1, end, args..., a.pointer);
                case Kind::Narrow:
                    return Call(out, capacity, format, next + 1, end, args...,
                                static_cast<const char*>(a.pointer));
                case Kind::Wide:
                    return Call(out, capacity, format, next + 1, end, args...,
                                static_cast<const char16_t*>(a.pointer));
                case Kind::None:
                    return Call(out, capacity, format, next + 1, end, args...);
            }
        }
    }
    return TraceFormatMessageArgs(out, capacity, format, args...);
}

void Structured(Input& input) {
    const size_t capacity = CapacityFrom(input.Byte());
    std::string format;
    std::vector<Argument> arguments;
    size_t taking = 0;
    while (!input.Empty() && taking < 4) {
        std::string literal = input.Text(input.Byte() % 24);
        for (char& c : literal) {
            if (c == '%') c = '#';
        }
        format += literal;
        const Piece piece = ConversionFrom(input);
        format += piece.text;
        if (piece.kind != Kind::None) {
            arguments.push_back(ArgumentFor(piece.kind, input));
            ++taking;
        }
    }
    Output out(capacity);
    out.Check(Call(out.bytes.data(), capacity, format.c_str(), arguments.data(),
                   arguments.data() + arguments.size()));
}

// --- line parts ---

void LineParts(Input& input) {
    uint64_t flags = 0;
    for (int i = 0; i < 4; ++i) flags = (flags << 8) | input.Byte();
    const TraceTime time{2024, 1, 2, 3,
                         4,    5, 6, static_cast<int32_t>(static_cast<int8_t>(input.Byte())) * 900};
    const std::string ident = input.Text(31);
    const std::string name = input.Text(1 + input.Byte() % 80);
    const std::string level = input.Text(input.Byte() % 24);
    LinePrefix prefix;
    prefix.flags = flags << 8;
    prefix.time = &time;
    prefix.processId = 0xFFFFFFFFu;
    prefix.threadId = 0xFFFFFFFFu;
    prefix.ident = ident.c_str();
    prefix.identLength = ident.size();
    prefix.name = (flags & 1) != 0 ? nullptr : name.c_str();
    prefix.line = static_cast<int>(flags);
    prefix.levelText = (flags & 2) != 0 ? nullptr : level.c_str();
    std::vector<char> text(kPrefixCapacity + kGuard, kGuardByte);
    if (ComposeLinePrefix(prefix, text.data()) > kPrefixCapacity) std::abort();
    for (size_t i = kPrefixCapacity; i < text.size(); ++i) {
        if (text[i] != kGuardByte) std::abort();
    }

    const std::string dump = input.Rest();
    const auto* bytes = reinterpret_cast<const uint8_t*>(dump.data());
    char row[kDumpRowSize + kGuard];
    std::memset(row, kGuardByte, sizeof row);
    for (size_t offset = 0; offset < dump.size(); offset += 16) {
        const size_t n = ComposeDumpRow(bytes, dump.size(), offset, row);
        if (n > kDumpRowSize || row[kDumpRowSize] != kGuardByte || std::memcmp(row + n - 2, "\r\n", 2) != 0)
            std::abort();
    }
    if (ComposeDumpHeader(dump.size(), row) > kDumpRowSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    switch (input.Byte() % 3) {
        case 0:
            FormatOnly(input);
            break;
        case 1:
            Structured(input);
            break;
        default:
            LineParts(input);
            break;
    }
    return 0;
}
