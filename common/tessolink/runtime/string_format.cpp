/*
 * Formats printf-style text of unknown length into string objects, for char and char16_t through
 * the same templates. FormatDoubling backs the FormatString family and grows its buffer by
 * doubling; AppendFormatted backs the StringPrintf family and goes straight to the measured size.
 * The variadic functions at the end only open and close the argument list around these. Both
 * templates format from copies of the list, because a va_list cannot be read again once it has
 * been used.
 */
#include "common/tessolink/runtime/string_format.h"

#include <vector>

#include "platform/crt/printf.h"

namespace {

// The overloads of Print and Measure let the templates choose the narrow or wide CRT function by
// character type.
int Print(char* buffer, size_t count, const char* format, va_list args) { return _vsnprintf(buffer, count, format, args); }
int Print(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
    return _vsnwprintf(buffer, count, format, args);
}
int Measure(const char* format, va_list args) { return _vscprintf(format, args); }
int Measure(const char16_t* format, va_list args) { return _vscwprintf(format, args); }

// n = 256, doubled while the formatter reports -1 (the text did not fit in n - 1 characters); the
// result is the buffer's text up to its first NUL. After a -1 the counting mode tells a format the
// engine refuses (which fits at no size) from a long text, and how many doublings that text needs.
template <class Char>
std::basic_string<Char> FormatDoubling(const Char* format, va_list args) {
    if (format == nullptr) return {};
    size_t n = 256;
    for (;;) {
        std::vector<Char> buffer(n, Char(0));
        va_list attempt;
        va_copy(attempt, args);
        // Offering n - 1 keeps the last zero untouched as a terminator, since _vsnprintf adds none
        // when the text fills the count exactly. A text of 255 characters thus still fits the
        // first buffer.
        int result = Print(buffer.data(), n - 1, format, attempt);
        va_end(attempt);
        if (result != -1) return std::basic_string<Char>(buffer.data());
        va_list check;
        va_copy(check, args);
        int length = Measure(format, check);
        va_end(check);
        if (length < 0) return {};
        // Doubles at least once, so the outer loop moves on. For a length of 1000, n goes 256,
        // 512, 1024 and stops, as 1023 is enough; no attempt is made at 512.
        do {
            n *= 2;
        } while (n - 1 < static_cast<size_t>(length) && n <= kMaxFormattedLength);
        // n is a power of two and may equal the limit, so the longest text returned has 33554431
        // characters.
        if (n > kMaxFormattedLength) return {};
    }
}

// Appending as the StringPrintf family does: a first try of `first` characters, then exactly the size
// the counting mode reports.
template <class Char>
void AppendFormatted(std::basic_string<Char>& out, const Char* format, va_list args, size_t first) {
    if (format == nullptr) return;
    size_t size = first;
    for (;;) {
        std::vector<Char> buffer(size, Char(0));
        va_list attempt;
        va_copy(attempt, args);
        // The whole size is offered, unlike in FormatDoubling: a text that fills the buffer has no
        // NUL, but the append below goes by the count.
        int result = Print(buffer.data(), size, format, attempt);
        va_end(attempt);
        if (result >= 0) {
            // `out` changes only here, after formatting is done, so an argument may point into its
            // old text. Characters after an embedded NUL are kept.
            out.append(buffer.data(), static_cast<size_t>(result));
            return;
        }
        va_list check;
        va_copy(check, args);
        int length = Measure(format, check);
        va_end(check);
        if (length < 0 || static_cast<size_t>(length) + 1 > kMaxFormattedLength) return;
        // A text of 100 characters fails the first try at 32 and gets 101 on the second, which has
        // room for it.
        size = static_cast<size_t>(length) + 1;
    }
}

}  // namespace

void StringAppendVA(std::string& out, const char* format, va_list args) { AppendFormatted(out, format, args, 32); }
void StringAppendVW(std::u16string& out, const char16_t* format, va_list args) {
    AppendFormatted(out, format, args, 64);
}

std::string StringPrintfVA(const char* format, va_list args) {
    std::string out;
    StringAppendVA(out, format, args);
    return out;
}

std::u16string StringPrintfVW(const char16_t* format, va_list args) {
    std::u16string out;
    StringAppendVW(out, format, args);
    return out;
}

std::string FormatStringV(const char* format, va_list args) { return FormatDoubling(format, args); }
std::u16string FormatWStringV(const char16_t* format, va_list args) { return FormatDoubling(format, args); }

namespace tessolink::detail {

std::string FormatStringArgs(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

std::u16string FormatWStringArgs(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = FormatWStringV(format, args);
    va_end(args);
    return text;
}

void FormatToWStringArgs(std::u16string& out, const char16_t* format, ...) {
    // Cleared before the arguments are read, so none of them may point into `out`.
    out.clear();
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    va_list measuring;
    va_copy(measuring, args);
    // Measuring uses up its own copy, which leaves `args` unread for the one Print call below.
    int length = Measure(format, measuring);
    va_end(measuring);
    if (length >= 0) {
        // The extra character gives Print room for the NUL; assign then takes only the measured
        // length.
        std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
        Print(buffer.data(), buffer.size(), format, args);
        out.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);
}

std::string StringPrintfArgsA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StringPrintfVA(format, args);
    va_end(args);
    return text;
}

std::u16string StringPrintfArgsW(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = StringPrintfVW(format, args);
    va_end(args);
    return text;
}

}  // namespace tessolink::detail
