/*
 * Formats printf-style text for narrow and wide output with one templated engine. Run copies
 * literal text and hands each '%' to Conversion, which reads flags, width, precision and size into
 * a Spec, takes the argument and passes it to a writer for its kind. Numbers and text then go
 * through PutField, which pads them into a Sink that counts units even when the buffer is full.
 * Arguments must be read in format order: width, precision, then value. Text of the other width is
 * converted through UTF-8, with the precision counted in output units.
 */
#include "platform/crt/format_engine.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/mfc/zeroing_allocator.h"
#include "platform/win32/codepage.h"

namespace standin::crt {
namespace {

// Digits beyond this precision of a double's exact expansion are zeros; they are added, not computed.
constexpr int kComputedPrecision = 1100;
// Thirteen hex digits hold the 52 fraction bits of a double, so the default prints its value
// exactly.
constexpr int kDefaultHexPrecision = 13;

// Own means no size prefix chose a width, so the conversion letter and the engine's own width
// decide.
enum class TextWidth { Own, Narrow, Wide };

template <class Char>
using SecureText = std::basic_string<Char, std::char_traits<Char>, ZeroingAllocator<Char>>;

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    size_t width = 0;
    int precision = -1;  // -1: none given
    int integerBits = 32;
    TextWidth textWidth = TextWidth::Own;
};

// Neither overload reads at or past the limit, so text printed with a precision needs no
// terminator within that length.
size_t BoundedLength(const char* text, size_t limit) { return strnlen(text, limit); }

size_t BoundedLength(const char16_t* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

// A negative char turns into a very large char32_t here and so fails the test.
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Length of the text without a trailing UTF-8 sequence that more bytes could still complete.
size_t WithoutOpenSequence(const char* text, size_t length) {
    // Steps back over at most three continuation bytes to reach the lead byte. For 'a', E2, 82 it
    // finds E2, which needs two continuations but has one, so the result is 1 and only 'a' is
    // kept.
    size_t lead = length;
    int continuations = 0;
    while (lead > 0 && continuations < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuations;
    }
    // Nothing but continuation bytes: no lead byte is waiting for more, so the whole text stays.
    if (lead == 0) return length;
    unsigned char byte = static_cast<unsigned char>(text[lead - 1]);
    int needed = byte >= 0xC2 && byte <= 0xDF ? 1 : byte >= 0xE0 && byte <= 0xEF ? 2 : byte >= 0xF0 && byte <= 0xF4 ? 3 : 0;
    return continuations < needed ? lead - 1 : length;
}

// A bounded output that stores what fits and counts everything, so the length tells the full size
// needed. It writes no terminator.
template <class Char>
class Sink {
public:
    // A null buffer gets capacity 0, which turns the run into a pure measurement.
    Sink(Char* buffer, size_t capacity) : buffer_(buffer), capacity_(buffer != nullptr ? capacity : 0) {}

    void Put(Char c) {
        if (length_ < capacity_) buffer_[length_] = c;
        ++length_;
    }

    template <class From>
    void Put(const From* text, size_t n) {
        // Once the count has passed the capacity the subtraction below would wrap around, so this
        // test must come first.
        if (length_ < capacity_) {
            size_t room = std::min(n, capacity_ - length_);
            if constexpr (std::is_same_v<From, Char>) {
                std::memcpy(buffer_ + length_, text, room * sizeof(Char));
            } else {
                // Units are cast one by one without decoding, so text of another width must be
                // plain ASCII here.
                for (size_t i = 0; i < room; ++i) buffer_[length_ + i] = static_cast<Char>(text[i]);
            }
        }
        length_ += n;
    }

    void Fill(Char c, size_t n) {
        if (length_ < capacity_) std::fill_n(buffer_ + length_, std::min(n, capacity_ - length_), c);
        length_ += n;
    }

    size_t Length() const { return length_; }

private:
    Char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

// The text of one conversion: `zeros` zeros inserted at `zerosAt` (a precision beyond what is computed).
template <class BodyChar>
struct Body {
    const BodyChar* text;
    size_t length;
    size_t zerosAt = 0;
    size_t zeros = 0;
};

// A field: optional sign or prefix, leading zeros, the body, padded to the width.
template <class Char, class BodyChar>
void PutField(Sink<Char>& sink, const Spec& spec, std::string_view prefix, size_t leadingZeros,
              const Body<BodyChar>& body, bool zeroPadAllowed) {
    size_t total = prefix.size() + leadingZeros + body.length + body.zeros;
    // Compared before subtracting, since a field longer than its width would wrap the unsigned
    // difference.
    size_t pad = spec.width > total ? spec.width - total : 0;
    // The '-' flag beats '0', and zero padding also needs the caller's consent.
    bool padLeft = !spec.left && !(spec.zero && zeroPadAllowed);
    if (padLeft) sink.Fill(' ', pad);
    sink.Put(prefix.data(), prefix.size());
    // Zero padding goes after the prefix: "%05d" of -42 has a total of 3 and a pad of 2, giving
    // "-0042" and not "00-42".
    sink.Fill('0', leadingZeros + (!spec.left && !padLeft ? pad : 0));
    // The body is split so that extra zeros land between its digits and an exponent; with zerosAt
    // at 0 the first part is empty.
    sink.Put(body.text, body.zerosAt);
    sink.Fill('0', body.zeros);
    sink.Put(body.text + body.zerosAt, body.length - body.zerosAt);
    if (spec.left) sink.Fill(' ', pad);
}

template <class Char, class BodyChar>
void PutField(Sink<Char>& sink, const Spec& spec, const BodyChar* text, size_t length) {
    // Text allows zero padding too, so "%05s" of "ab" gives "000ab".
    PutField(sink, spec, "", 0, Body<BodyChar>{text, length, 0, 0}, true);
}

std::string_view SignPrefix(bool negative, const Spec& spec) {
    if (negative) return "-";
    // When both flags are given, '+' wins over the space.
    if (spec.plus) return "+";
    if (spec.space) return " ";
    return "";
}

template <class Char>
void PutInteger(Sink<Char>& sink, const Spec& spec, uint64_t magnitude, bool negative, bool isSigned,
                char conversion) {
    const char* digitSet = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // The longest case is a 64-bit value in octal, 22 digits. Digits are filled in from the end,
    // as the loops produce the lowest one first.
    char digits[24];
    size_t count = 0;
    // A constant divisor in each loop: decimal is by far the most common and must stay cheap.
    if (conversion == 'o') {
        for (uint64_t v = magnitude; v != 0; v >>= 3) digits[sizeof digits - 1 - count++] = digitSet[v & 7];
    } else if (conversion == 'x' || conversion == 'X' || conversion == 'p') {
        for (uint64_t v = magnitude; v != 0; v >>= 4) digits[sizeof digits - 1 - count++] = digitSet[v & 15];
    } else {
        for (uint64_t v = magnitude; v != 0; v /= 10) digits[sizeof digits - 1 - count++] = digitSet[v % 10];
    }
    const char* body = digits + sizeof digits - count;

    // Zero produces no digits in the loops, so the default minimum of 1 supplies its "0"; an
    // explicit precision of 0 prints nothing for it.
    size_t minimum = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : 1;
    std::string_view prefix = isSigned ? SignPrefix(negative, spec) : "";
    if (spec.alternate && magnitude != 0 && conversion == 'x') prefix = "0x";
    if (spec.alternate && magnitude != 0 && conversion == 'X') prefix = "0X";
    // Asks for one digit more than there are, which becomes a leading zero: 8 has the digits "10"
    // and prints as "010". Zero with precision 0 still prints "0" this way.
    if (spec.alternate && conversion == 'o') minimum = std::max(minimum, count + 1);
    size_t zeros = minimum > count ? minimum - count : 0;
    // A given precision already sets the number of digits, so the '0' flag is then ignored.
    PutField(sink, spec, prefix, zeros, Body<char>{body, count}, spec.precision < 0);
}

// printf prints the exact decimal (or hex) expansion rounded to the precision, which is what
// std::to_chars gives with an explicit precision.
struct FloatText {
    // The longest fixed form has 309 digits before the point, the point and 1100 digits after it:
    // 1410 characters, which leaves room for an inserted point. Raising kComputedPrecision grows
    // the array with it.
    char text[kComputedPrecision + 400];
    size_t length = 0;

    void Print(double magnitude, std::chars_format form, int precision) {
        // Precision is capped here, and the caller makes up the difference with zeros. The
        // magnitude is never negative, so no sign enters the text.
        auto result = std::to_chars(text, text + sizeof text, magnitude, form, std::min(precision, kComputedPrecision));
        length = static_cast<size_t>(result.ptr - text);
    }
    size_t Find(char c) const { return static_cast<size_t>(std::find(text, text + length, c) - text); }
    // Removes the characters from `from` up to but not including `to`, and closes the gap.
    void Erase(size_t from, size_t to) {
        std::memmove(text + from, text + to, length - to);
        length -= to - from;
    }
    void InsertPoint(size_t at) {
        std::memmove(text + at + 1, text + at, length - at);
        text[at] = '.';
        ++length;
    }
    // Reads the exponent back from scientific text, where a sign always follows the 'e': "1.5e-05"
    // gives -5.
    int Exponent() const {
        size_t at = Find('e') + 1;
        bool negative = at < length && text[at] == '-';
        int value = 0;
        for (size_t i = at + 1; i < length; ++i) value = value * 10 + (text[i] - '0');
        return negative ? -value : value;
    }
};

template <class Char>
void PutFloat(Sink<Char>& sink, const Spec& spec, double value, char conversion) {
    bool upper = conversion >= 'A' && conversion <= 'Z';
    char form = static_cast<char>(upper ? conversion - 'A' + 'a' : conversion);
    double magnitude = std::fabs(value);
    // signbit also sees the sign of negative zero, which a comparison with 0 would miss; -0.0
    // prints as "-0.000000".
    std::string prefix(SignPrefix(std::signbit(value), spec));
    FloatText out;
    size_t extraZeros = 0;
    size_t mantissaEnd = 0;
    bool finite = std::isfinite(magnitude);
    if (!finite) {
        std::memcpy(out.text, std::isnan(magnitude) ? "nan" : "inf", 3);
        out.length = 3;
    } else {
        int precision = spec.precision >= 0 ? spec.precision : (form == 'a' ? kDefaultHexPrecision : 6);
        // This value later decides both the extra zeros and the bare point of '#', so each form
        // must leave it right.
        int shown = precision;  // digits after the point in the final form; -1 once trailing zeros are cut
        char exponentMark = 0;
        if (form == 'f') {
            out.Print(magnitude, std::chars_format::fixed, precision);
        } else if (form == 'e') {
            out.Print(magnitude, std::chars_format::scientific, precision);
            exponentMark = 'e';
        } else if (form == 'a') {
            out.Print(magnitude, std::chars_format::hex, precision);
            // Hex digits can contain 'e', so the exponent of this form is found by its 'p'.
            exponentMark = 'p';
            // std::to_chars writes no "0x". Kept in the prefix, it stays ahead of any zero
            // padding.
            prefix += "0x";
        } else {  // 'g': the style of 'e' with precision P-1 decides, through its exponent X
            int significant = precision == 0 ? 1 : precision;
            out.Print(magnitude, std::chars_format::scientific, significant - 1);
            // The exponent is taken after rounding: 999999.9 with six digits becomes 1.00000e+06,
            // so X is 6 and the exponent form is used.
            int exponent = out.Exponent();
            if (significant > exponent && exponent >= -4) {
                // For 1234.5 with six significant digits X is 3, which leaves 2 digits after the
                // point: "1234.50", trimmed below to "1234.5".
                shown = significant - 1 - exponent;
                out.Print(magnitude, std::chars_format::fixed, shown);
            } else {
                shown = significant - 1;
                exponentMark = 'e';
            }
            if (!spec.alternate) {
                size_t end = exponentMark != 0 ? out.Find(exponentMark) : out.length;
                size_t cut = end;
                // Zeros are cut only after a point; otherwise 100000 would shrink to "1". The
                // point also stops the loop, and is dropped when nothing follows it.
                if (out.Find('.') < end) {
                    while (out.text[cut - 1] == '0') --cut;
                    if (out.text[cut - 1] == '.') --cut;
                }
                out.Erase(cut, end);
                // The zeros were just removed, so neither extra zeros nor a bare point may be
                // added afterwards.
                shown = -1;
            }
        }
        // Extra zeros belong before the exponent, or at the end when there is none.
        mantissaEnd = exponentMark != 0 ? out.Find(exponentMark) : out.length;
        if (shown > kComputedPrecision) extraZeros = static_cast<size_t>(shown - kComputedPrecision);
        // '#' keeps the point even without digits: 3 with "%#.0f" gives "3.", and in exponent form
        // "3.e+00". The end of the mantissa moves past the new point.
        if (shown == 0 && spec.alternate) out.InsertPoint(mantissaEnd++);
    }
    // Capitals come last because the searches above look for a lower-case 'e' or 'p'.
    if (upper) {
        for (char& c : prefix) c = c == 'x' ? 'X' : c;
        for (size_t i = 0; i < out.length; ++i) {
            if (out.text[i] >= 'a' && out.text[i] <= 'z') out.text[i] = static_cast<char>(out.text[i] - 'a' + 'A');
        }
    }
    // Infinity and NaN refuse zero padding, so "%05f" of infinity is padded with spaces.
    PutField(sink, spec, prefix, 0, Body<char>{out.text, out.length, mantissaEnd, extraZeros}, finite);
}

// Both overloads return the terminator's address when no '%' is left, which is how Run sees the
// end.
const char* NextPercentOrEnd(const char* at) { return strchrnul(at, '%'); }
const char16_t* NextPercentOrEnd(const char16_t* at) {
    while (*at != 0 && *at != '%') ++at;
    return at;
}

template <class Char>
class Engine {
public:
    // Works on its own copy of the list, ended in the destructor; copying an engine is forbidden
    // so that each copy of the list is ended once.
    Engine(Char* buffer, size_t capacity, va_list args) : sink_(buffer, capacity) { va_copy(args_, args); }
    ~Engine() { va_end(args_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    FormatResult Run(const Char* format) {
        const Char* at = format;
        while (*at != 0) {
            const Char* run = at;
            at = NextPercentOrEnd(at);
            if (at != run) sink_.Put(run, static_cast<size_t>(at - run));
            if (*at == 0) break;
            ++at;  // the '%'
            // A bad conversion stops the run. Text before it has already reached the buffer, and
            // the length counts it.
            if (!Conversion(at)) return {sink_.Length(), false};
        }
        return {sink_.Length(), true};
    }

private:
    static constexpr bool kWide = std::is_same_v<Char, char16_t>;

    bool ReadNumber(const Char*& at, size_t& value) {
        // No digits at all counts as 0 and succeeds, so "%.f" means precision 0.
        value = 0;
        while (IsDigit(*at)) {
            value = value * 10 + static_cast<size_t>(*at - '0');
            // Keeping the value within INT_MAX makes the later cast of the precision to int exact.
            if (value > INT_MAX) return false;
            ++at;
        }
        return true;
    }

    // The conversion letter is not known yet, so 'h' and 'l' set both the integer size and the
    // text width, and the conversion uses the one it needs.
    static void ParseSizePrefix(const Char*& at, Spec& spec) {
        constexpr int kSizeBits = sizeof(size_t) * 8;
        switch (*at) {
            case 'h':
                ++at;
                if (*at == 'h') {
                    ++at;
                    spec.integerBits = 8;
                } else {
                    spec.integerBits = 16;
                }
                spec.textWidth = TextWidth::Narrow;
                return;
            case 'l':
                ++at;
                if (*at == 'l') {
                    ++at;
                    spec.integerBits = 64;
                } else {
                    spec.integerBits = 32;  // long is 32 bits on Windows
                    spec.textWidth = TextWidth::Wide;
                }
                return;
            case 'w':
                ++at;
                spec.textWidth = TextWidth::Wide;
                return;
            case 'L':
            case 'j':
                ++at;
                spec.integerBits = 64;
                return;
            case 'z':
            case 't':
                ++at;
                spec.integerBits = kSizeBits;
                return;
            case 'I':
                ++at;
                // The second character is looked at only if the first matched, so a format that
                // ends after 'I' is not read past its terminator.
                if (at[0] == '6' && at[1] == '4') {
                    at += 2;
                    spec.integerBits = 64;
                } else if (at[0] == '3' && at[1] == '2') {
                    at += 2;
                    spec.integerBits = 32;
                } else {
                    spec.integerBits = kSizeBits;
                }
                return;
            default:
                return;
        }
    }

    bool Conversion(const Char*& at) {
        Spec spec;
        // Flags may come in any order and repeat. A '0' here is a flag, so the width starts at the
        // first other digit.
        for (;; ++at) {
            if (*at == '-') spec.left = true;
            else if (*at == '+') spec.plus = true;
            else if (*at == ' ') spec.space = true;
            else if (*at == '#') spec.alternate = true;
            else if (*at == '0') spec.zero = true;
            else break;
        }
        if (*at == '*') {
            ++at;
            int width = va_arg(args_, int);
            // A negative width means left alignment with its absolute value. INT_MIN has no
            // positive counterpart in int, so INT_MAX stands in for it.
            if (width < 0) {
                spec.left = true;
                width = width == INT_MIN ? INT_MAX : -width;
            }
            spec.width = static_cast<size_t>(width);
        } else if (!ReadNumber(at, spec.width)) {
            return false;
        }
        if (*at == '.') {
            ++at;
            if (*at == '*') {
                ++at;
                int precision = va_arg(args_, int);
                // A negative precision passed as an argument counts as none given.
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                size_t precision = 0;
                if (!ReadNumber(at, precision)) return false;
                spec.precision = static_cast<int>(precision);
            }
        }
        ParseSizePrefix(at, spec);
        Char conversion = *at;
        // The format ended inside a conversion; returning before the step keeps the position on
        // the terminator.
        if (conversion == 0) return false;
        ++at;
        switch (conversion) {
            case '%':
                sink_.Put(static_cast<Char>('%'));
                return true;
            case 'd':
            case 'i':
                SignedArgument(spec);
                return true;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                UnsignedArgument(spec, static_cast<char>(conversion));
                return true;
            case 'p': {
                // Takes over only '-' and the width. The precision shows every digit of a pointer,
                // in capitals and without "0x": with 8-byte pointers 0x1A2B prints as
                // 0000000000001A2B.
                Spec pointer;
                pointer.left = spec.left;
                pointer.width = spec.width;
                pointer.precision = sizeof(void*) * 2;
                auto value = reinterpret_cast<uintptr_t>(va_arg(args_, void*));
                PutInteger(sink_, pointer, value, false, false, 'p');
                return true;
            }
            case 'c':
            case 'C':
                CharacterArgument(spec, ArgumentIsWide(spec, conversion == 'C'));
                return true;
            case 's':
            case 'S':
                if (ArgumentIsWide(spec, conversion == 'S')) {
                    TextArgument(spec, va_arg(args_, const char16_t*));
                } else {
                    TextArgument(spec, va_arg(args_, const char*));
                }
                return true;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                // Floating-point arguments are read as double whatever the size prefix says, which
                // matches what FormatArg passes.
                PutFloat(sink_, spec, va_arg(args_, double), static_cast<char>(conversion));
                return true;
            default:  // %n, %Z and unknown conversions
                return false;
        }
    }

    // The capital conversion names the other width; a size prefix overrides both.
    static bool ArgumentIsWide(const Spec& spec, bool capital) {
        if (spec.textWidth == TextWidth::Wide) return true;
        if (spec.textWidth == TextWidth::Narrow) return false;
        // With no prefix, %s takes text of the engine's own width and %S the other: wide in a
        // narrow format, narrow in a wide one.
        return capital ? !kWide : kWide;
    }

    void SignedArgument(const Spec& spec) {
        int64_t value;
        if (spec.integerBits == 64) {
            value = va_arg(args_, long long);
        } else {
            // Smaller integers arrive promoted to int and are cut back to their size here, so
            // "%hhd" of 300 prints 44.
            int raw = va_arg(args_, int);
            value = spec.integerBits == 8 ? static_cast<signed char>(raw) : spec.integerBits == 16 ? static_cast<short>(raw) : raw;
        }
        // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude
        // does not fit in int64_t.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        PutInteger(sink_, spec, magnitude, value < 0, true, 'd');
    }

    void UnsignedArgument(const Spec& spec, char conversion) {
        uint64_t value;
        if (spec.integerBits == 64) {
            value = va_arg(args_, unsigned long long);
        } else {
            unsigned raw = va_arg(args_, unsigned);
            // Cutting to the size removes the sign extension of a promoted argument: "%hx" of -1
            // prints ffff.
            value = spec.integerBits == 8 ? static_cast<unsigned char>(raw) : spec.integerBits == 16 ? static_cast<unsigned short>(raw) : raw;
        }
        PutInteger(sink_, spec, value, false, false, conversion);
    }

    void CharacterArgument(const Spec& spec, bool wideArgument) {
        // The character is passed on with length 1, so a zero character is written as well and a
        // precision has no effect.
        int raw = va_arg(args_, int);
        if (wideArgument) {
            char16_t unit = static_cast<char16_t>(raw);
            PutText(spec, &unit, 1);
        } else {
            char byte = static_cast<char>(raw);
            PutText(spec, &byte, 1);
        }
    }

    template <class From>
    void TextArgument(const Spec& spec, const From* text) {
        if (text == nullptr) {
            static constexpr Char kNull[] = {'(', 'n', 'u', 'l', 'l', ')'};
            // A precision shortens the placeholder like any other text: "%.3s" gives "(nu".
            size_t n = spec.precision >= 0 ? std::min<size_t>(6, static_cast<size_t>(spec.precision)) : 6;
            PutField(sink_, spec, kNull, n);
            return;
        }
        // SIZE_MAX stands for no limit, and the narrow-to-wide path tests for exactly this value.
        size_t limit = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
        if constexpr (std::is_same_v<From, Char>) {
            PutField(sink_, spec, text, BoundedLength(text, limit));
        } else {
            PutCrossing(spec, text, limit);
        }
    }

    // A one-character argument of the other width; the same conversion as a string of length one.
    template <class From>
    void PutText(const Spec& spec, const From* text, size_t n) {
        if constexpr (std::is_same_v<From, Char>) {
            PutField(sink_, spec, text, n);
        } else {
            if (PutIfAscii(spec, text, n)) return;
            PutConverted(spec, Convert(text, n), SIZE_MAX);
        }
    }

    // Through the code-page converter into zeroing buffers: the argument may be a secret.
    static SecureText<char> Convert(const char16_t* text, size_t n) {
        SecureText<char> out;
        int length = static_cast<int>(std::min<size_t>(n, INT_MAX));
        // Empty text returns early, because the Windows converters treat a length of 0 as an
        // error.
        if (length == 0) return out;
        // The first call measures and the second fills. The length is passed explicitly, so no
        // terminator is counted or written.
        out.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr)));
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
        return out;
    }
    static SecureText<char16_t> Convert(const char* text, size_t n) {
        SecureText<char16_t> out;
        int length = static_cast<int>(std::min<size_t>(n, INT_MAX));
        if (length == 0) return out;
        out.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0)));
        MultiByteToWideChar(CP_UTF8, 0, text, length, out.data(), static_cast<int>(out.size()));
        return out;
    }

    // Text of the other width that is plain ASCII is the same characters in either width.
    template <class From>
    bool PutIfAscii(const Spec& spec, const From* text, size_t n) {
        // The whole text is checked before anything is written, because the sink cannot take units
        // back if a later one needs conversion.
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<std::make_unsigned_t<From>>(text[i]) >= 0x80) return false;
        }
        PutField(sink_, spec, text, n);
        return true;
    }

    template <class Text>
    void PutConverted(const Spec& spec, const Text& converted, size_t limit) {
        // The limit applies to the converted text, in units of the output.
        size_t n;
        if constexpr (kWide) {
            n = standin::Utf16PrefixThatFits(converted, limit);
        } else {
            n = standin::Utf8PrefixThatFits(converted, limit);
        }
        PutField(sink_, spec, converted.data(), n);
    }

    // Wide text into a narrow format: every UTF-16 unit gives at least one byte, so `limit` units are
    // all that a `limit`-byte result can need; a high surrogate in the last of them cannot fit with its
    // pair, and is left out.
    void PutCrossing(const Spec& spec, const char16_t* text, size_t limit) {
        size_t units = BoundedLength(text, limit);
        if (PutIfAscii(spec, text, units)) return;
        // Applies only when the limit ended the scan. If the text itself ended there, the
        // surrogate has no partner to wait for and goes to the converter.
        if (units == limit && units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
        PutConverted(spec, Convert(text, units), limit);
    }

    // Narrow text into a wide format: several bytes may give one unit, so read on until the limit is
    // reached or the text ends, never past what the conversion needs.
    void PutCrossing(const Spec& spec, const char* text, size_t limit) {
        if (limit == SIZE_MAX) {
            size_t length = std::strlen(text);
            if (!PutIfAscii(spec, text, length)) PutConverted(spec, Convert(text, length), limit);
            return;
        }
        // Starts with one byte for each wanted unit, the fewest that could be enough. With limit 3
        // and three two-byte letters, the rounds look at 3, 5 and 6 bytes and convert 1, 2 and 3
        // letters.
        size_t bytes = limit;
        for (;;) {
            size_t available = BoundedLength(text, bytes);
            bool ended = available < bytes;
            // An unfinished sequence is held back only while more bytes may follow; once the text
            // has ended it is converted as it stands.
            SecureText<char16_t> converted = Convert(text, ended ? available : WithoutOpenSequence(text, available));
            if (ended || converted.size() >= limit) {
                PutConverted(spec, converted, limit);
                return;
            }
            // Each missing unit needs at least one more byte, so this cannot read too far, and it
            // grows every round, so the loop ends.
            bytes += limit - converted.size();
        }
    }

    Sink<Char> sink_;
    va_list args_;
};

}  // namespace

// A null format fails with length 0. Otherwise the length may exceed the capacity, which means the
// text was cut; adding a terminator is left to the caller.
FormatResult FormatNarrow(char* buffer, size_t capacity, const char* format, va_list args) {
    if (format == nullptr) return {0, false};
    return Engine<char>(buffer, capacity, args).Run(format);
}

// Same contract as FormatNarrow, with capacity and length counted in UTF-16 units.
FormatResult FormatWide(char16_t* buffer, size_t capacity, const char16_t* format, va_list args) {
    if (format == nullptr) return {0, false};
    return Engine<char16_t>(buffer, capacity, args).Run(format);
}

}  // namespace standin::crt
