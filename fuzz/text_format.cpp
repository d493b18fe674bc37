// The printf engine, narrow and wide, on conversions built from the input: flags, widths and precisions
// (given or taken with "*"), size prefixes, every conversion and a few invalid ones, with arguments of
// the matching type and texts from the input (terminated, or unterminated with a precision that keeps
// the read inside them). Checks: the counting mode agrees with the written length, a buffer one short
// reports -1 and holds a prefix of the text, and an invalid conversion is refused in every mode.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/text_fuzz_check.h"
#include "platform/crt/printf.h"

namespace {

// Turns the input bytes into printf calls and compares the engine's modes with one another.
// OneConversion draws a format and one value from an Input, and Check passes them, with the star
// arguments in front, to CheckNarrow or CheckWide. The order in which bytes are drawn fixes what
// an input means, so moving a read changes what saved inputs test. Past its end an Input yields
// zeros, so a conversion begun near the end still completes. The value's type must match the
// conversion, since variadic arguments are read by the format alone.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint64_t Bytes(int n) {
        uint64_t value = 0;
        for (int i = 0; i < n; ++i) value = (value << 8) | Byte();
        return value;
    }
    std::string Text(size_t limit) {
        size_t n = Byte() % (limit + 1);
        std::string text;
        for (size_t i = 0; i < n && !Empty(); ++i) text += static_cast<char>(Byte());
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Each byte becomes one unit without decoding; the characters with a meaning in a format are ASCII
// and keep their values.
std::u16string Widen(const std::string& format) { return std::u16string(format.begin(), format.end()); }

template <class... Args>
void CheckNarrow(const std::string& format, bool valid, const Args&... args) {
    int length = _scprintf(format.c_str(), args...);
    if (!valid) {
        TEXT_FUZZ_CHECK(length == -1);
        // The text placed here beforehand makes a zero first byte proof that the refused call
        // emptied the buffer.
        char buffer[4] = "abc";
        TEXT_FUZZ_CHECK(_snprintf(buffer, sizeof buffer, format.c_str(), args...) == -1 && buffer[0] == 0);
        return;
    }
    TEXT_FUZZ_CHECK(length >= 0);
    std::vector<char> full(static_cast<size_t>(length) + 1, '#');
    TEXT_FUZZ_CHECK(_snprintf(full.data(), full.size(), format.c_str(), args...) == length);
    TEXT_FUZZ_CHECK(full[static_cast<size_t>(length)] == 0);
    // By the rules of _snprintf a count equal to length still takes all characters, without a
    // terminator, and reports no failure. So length - 1 is the largest count that cuts the text,
    // and the test for more than 1 keeps it from being 0.
    if (length > 1) {
        std::vector<char> shorter(static_cast<size_t>(length) - 1, '#');
        TEXT_FUZZ_CHECK(_snprintf(shorter.data(), shorter.size(), format.c_str(), args...) == -1);
        TEXT_FUZZ_CHECK(std::memcmp(shorter.data(), full.data(), shorter.size()) == 0);
    }
}

// Follows the steps of CheckNarrow on 16-bit units, but tries a refused format only in the
// counting mode. Capacities are given in units, while the memcmp at the end needs bytes.
template <class... Args>
void CheckWide(const std::string& narrowFormat, bool valid, const Args&... args) {
    std::u16string format = Widen(narrowFormat);
    int length = _scwprintf(format.c_str(), args...);
    if (!valid) {
        TEXT_FUZZ_CHECK(length == -1);
        return;
    }
    TEXT_FUZZ_CHECK(length >= 0);
    std::vector<char16_t> full(static_cast<size_t>(length) + 1, u'#');
    TEXT_FUZZ_CHECK(_snwprintf(full.data(), full.size(), format.c_str(), args...) == length);
    if (length > 1) {
        std::vector<char16_t> shorter(static_cast<size_t>(length) - 1, u'#');
        TEXT_FUZZ_CHECK(_snwprintf(shorter.data(), shorter.size(), format.c_str(), args...) == -1);
        TEXT_FUZZ_CHECK(std::memcmp(shorter.data(), full.data(), shorter.size() * sizeof(char16_t)) == 0);
    }
}

// Runs one conversion with the "*" arguments in front of the value.
template <class Value>
void Check(const std::string& format, bool valid, bool wideFormat, bool starWidth, bool starPrecision, int width,
           int precision, const Value& value) {
    auto run = [&](const auto&... args) {
        if (wideFormat) {
            CheckWide(format, valid, args...);
        } else {
            CheckNarrow(format, valid, args...);
        }
    };
    if (starWidth && starPrecision) {
        run(width, precision, value);
    } else if (starWidth) {
        run(width, value);
    } else if (starPrecision) {
        run(precision, value);
    } else {
        run(value);
    }
}

void OneConversion(Input& in) {
    uint8_t control = in.Byte();
    bool wideFormat = (control & 1) != 0;
    std::string format = in.Text(6);
    // A % here would start a conversion of its own with no argument meant for it, and a NUL would
    // end the format early.
    for (char& c : format) c = c == '%' ? '_' : (c == 0 ? '.' : c);
    format += '%';
    uint8_t flags = in.Byte();
    for (int bit = 0; bit < 5; ++bit) {
        if ((flags >> bit) & 1) format += "-+ #0"[bit];
    }
    bool starWidth = (control & 2) != 0;
    bool starPrecision = (control & 4) != 0;
    // Signed, so that a star argument can be negative: byte F6 is -10, which printf takes as left
    // alignment in a width of 10. A negative precision argument counts as none given.
    int width = static_cast<int8_t>(in.Byte());
    int precision = static_cast<int8_t>(in.Byte());
    if (starWidth) {
        format += '*';
    } else if (width > 0) {
        format += std::to_string(width % 64);
    }
    if (starPrecision) {
        format += ".*";
    } else if (precision >= 0 && (control & 8) != 0) {
        format += '.' + std::to_string(precision % 48);
    }

    static const char kConversions[] = "diouxXcCsSpeEfFgGaA%nZyk";
    char conversion = kConversions[in.Byte() % (sizeof kConversions - 1)];
    bool valid = std::strchr("nZyk", conversion) == nullptr;
    uint8_t size = in.Byte();
    if (std::strchr("diouxX", conversion) != nullptr) {
        static const char* const kSizes[] = {"", "h", "hh", "l", "ll", "I", "I32", "I64", "z", "t", "j"};
        const char* prefix = kSizes[size % 11];
        format += prefix;
        format += conversion;
        // These prefixes call for a 64-bit argument; the others, l included, are given an int, as
        // long has 32 bits on Windows.
        bool wide64 = size % 11 == 4 || (size % 11 >= 5 && size % 11 != 6);  // ll, I, I64, z, t, j
        if (wide64) {
            Check(format, valid, wideFormat, starWidth, starPrecision, width, precision, in.Bytes(8));
        } else {
            Check(format, valid, wideFormat, starWidth, starPrecision, width, precision, static_cast<int>(in.Bytes(4)));
        }
    } else if (std::strchr("eEfFgGaA", conversion) != nullptr) {
        format += (size & 1) != 0 ? "L" : "";
        format += conversion;
        uint64_t bits = in.Bytes(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        Check(format, valid, wideFormat, starWidth, starPrecision, width, precision, value);
    } else if (conversion == 'c' || conversion == 'C') {
        static const char* const kTextSizes[] = {"", "h", "l", "w"};
        format += kTextSizes[size % 4];
        format += conversion;
        Check(format, valid, wideFormat, starWidth, starPrecision, width, precision, static_cast<int>(in.Bytes(2)));
    } else if (conversion == 's' || conversion == 'S') {
        static const char* const kTextSizes[] = {"", "h", "l", "w"};
        const char* prefix = kTextSizes[size % 4];
        format += prefix;
        format += conversion;
        bool own = *prefix == 0;
        // Without a prefix, s takes text of the format's own width and S text of the other one; h
        // forces narrow, l and w force wide.
        bool argumentWide = *prefix == 'l' || *prefix == 'w' || (own && ((conversion == 'S') != wideFormat));
        std::string text = in.Text(24);
        // An unterminated text is safe with a precision no larger than its length.
        // (Narrow text into a wide format is read character by character until the precision is met, so
        // several bytes may stand behind each unit: that one is always terminated.)
        bool unterminated = (size & 4) != 0 && !starPrecision && (control & 8) != 0 && precision >= 0 &&
                            !(wideFormat && !argumentWide);
        // The limit is the same precision % 48 that was written into the format. Shorter text is
        // padded up to it: precision 50 gives a limit of 2, so at least 2 characters exist.
        if (unterminated) {
            size_t limit = static_cast<size_t>(precision % 48);
            if (text.size() < limit) text.resize(limit, 'p');
        }
        if (argumentWide) {
            std::u16string units;
            for (size_t i = 0; i + 1 < text.size(); i += 2) {
                units += static_cast<char16_t>(static_cast<uint8_t>(text[i]) | (static_cast<uint8_t>(text[i + 1]) << 8));
            }
            std::vector<char16_t> buffer(units.begin(), units.end());
            // Pairing bytes halves the count: 10 bytes for a limit of 10 give only 5 units, so the
            // buffer is filled again up to 10.
            if (unterminated) buffer.resize(static_cast<size_t>(precision % 48), u'p');
            else buffer.push_back(0);
            // Bit 3 of size swaps in a null pointer; bits 0 and 1 chose the prefix and bit 2 asked
            // for the missing terminator.
            const char16_t* argument = (size & 8) != 0 ? nullptr : buffer.data();
            Check(format, valid, wideFormat, starWidth, starPrecision, width, precision, argument);
        } else {
            std::vector<char> buffer(text.begin(), text.end());
            if (!unterminated) buffer.push_back(0);
            const char* argument = (size & 8) != 0 ? nullptr : buffer.data();
            Check(format, valid, wideFormat, starWidth, starPrecision, width, precision, argument);
        }
    } else {  // p, %, and the invalid ones
        format += conversion;
        // A plain %% uses no argument, and the surplus value passed with it is ignored.
        Check(format, valid, wideFormat, starWidth, starPrecision, width, precision,
              reinterpret_cast<const void*>(static_cast<uintptr_t>(in.Bytes(8))));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // One input may hold up to 16 conversions, each starting where the one before stopped reading.
    for (int i = 0; i < 16 && !in.Empty(); ++i) OneConversion(in);
    return 0;
}
