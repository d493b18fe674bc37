/*
 * Turns one run of the format engine into the return value, terminator and errno of each printf
 * variant. An extern "C" entry picks a template by its conventions, and the template reaches the
 * narrow or wide engine through the Format overloads. The variadic trampolines at the end go
 * through those same entries, so a rule changed in a template holds for both call styles. No state
 * is kept between calls apart from errno, and a va_list is read by one engine run at most.
 */
#include "platform/crt/printf.h"

#include <cerrno>
#include <climits>

#include "platform/crt/format_engine.h"

namespace {

using standin::crt::FormatResult;

// The two overloads let the templates below choose the engine by character type. They must stay
// declared above the templates, because for plain character pointers a later overload would not be
// found when a template is instantiated.
FormatResult Format(char* buffer, size_t capacity, const char* format, va_list args) {
    return standin::crt::FormatNarrow(buffer, capacity, format, args);
}

FormatResult Format(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args) {
    return standin::crt::FormatWide(buffer, capacity, format, args);
}

// The size test matters for a count of 0, where even the first character is not the caller's to
// write.
template <class Char>
int Invalid(Char* buffer, size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = 0;
    errno = EINVAL;
    return -1;
}

template <class Char>
int Snprintf(Char* buffer, size_t count, const Char* format, va_list args) {
    if (format == nullptr || (buffer == nullptr && count != 0)) return Invalid(buffer, count);
    FormatResult result = Format(buffer, count, format, args);
    if (!result.valid) return Invalid(buffer, count);
    // The engine ran with capacity 0 here, so this is a pure length query.
    if (buffer == nullptr) return result.length > INT_MAX ? -1 : static_cast<int>(result.length);
    if (result.length > count) return -1;
    // With count 5, "abc" gets its NUL at index 3, "hello" fills the buffer without one and
    // returns 5, and "hello!" has already returned -1 above.
    if (result.length < count) buffer[result.length] = 0;
    return result.length > INT_MAX ? -1 : static_cast<int>(result.length);
}

template <class Char>
int Scprintf(const Char* format, va_list args) {
    // The typed null serves only to deduce Char; with size 0 Invalid writes nothing and just sets
    // errno.
    if (format == nullptr) return Invalid(static_cast<Char*>(nullptr), 0);
    FormatResult result = Format(static_cast<Char*>(nullptr), 0, format, args);
    if (!result.valid) return Invalid(static_cast<Char*>(nullptr), 0);
    return result.length > INT_MAX ? -1 : static_cast<int>(result.length);
}

template <class Char>
int SprintfS(Char* buffer, size_t size, const Char* format, va_list args) {
    if (format == nullptr || buffer == nullptr || size == 0) return Invalid(buffer, size);
    FormatResult result = Format(buffer, size, format, args);
    if (!result.valid) return Invalid(buffer, size);
    // The length excludes the NUL, so a length equal to size is already too long: "hello" needs
    // size 6. Cutting is an error here, and the partial text the engine stored is dropped by
    // emptying the buffer.
    if (result.length >= size || result.length > INT_MAX) {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    buffer[result.length] = 0;
    return static_cast<int>(result.length);
}

template <class Char>
int SnprintfS(Char* buffer, size_t size, size_t count, const Char* format, va_list args) {
    if (format == nullptr || buffer == nullptr || size == 0) return Invalid(buffer, size);
    // A limit that does not leave room for the NUL gives no protection, so the strict rule applies
    // and an overlong text empties the buffer. This is decided before args is read, so SprintfS
    // receives it untouched.
    if (count != _TRUNCATE && count >= size) return SprintfS(buffer, size, format, args);
    // From here limit is below size, which keeps both terminator writes in bounds. With size 8 and
    // count 3, "hello" becomes "hel" and returns -1; with size 4 and _TRUNCATE the limit is also
    // 3.
    size_t limit = count == _TRUNCATE ? size - 1 : count;
    FormatResult result = Format(buffer, limit, format, args);
    if (!result.valid) return Invalid(buffer, size);
    if (result.length > limit) {
        buffer[limit] = 0;
        return -1;
    }
    buffer[result.length] = 0;
    return result.length > INT_MAX ? -1 : static_cast<int>(result.length);
}

}  // namespace

extern "C" {

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    return Snprintf(buffer, count, format, args);
}

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
    return Snprintf(buffer, count, format, args);
}

int _vscprintf(const char* format, va_list args) { return Scprintf(format, args); }

int _vscwprintf(const WCHAR* format, va_list args) { return Scprintf(format, args); }

int vsprintf_s(char* buffer, size_t size, const char* format, va_list args) {
    return SprintfS(buffer, size, format, args);
}

int vswprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, va_list args) {
    return SprintfS(buffer, size, format, args);
}

int _vsnprintf_s(char* buffer, size_t size, size_t count, const char* format, va_list args) {
    return SnprintfS(buffer, size, count, format, args);
}

int _vsnwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, va_list args) {
    return SnprintfS(buffer, size, count, format, args);
}

}  // extern "C"

namespace standin::crt {

// Each trampoline turns its "..." into the va_list of the matching entry.
#define TESSOLINK_VA_FORWARD(call) \
    va_list args;                  \
    va_start(args, format);        \
    int result = call;             \
    va_end(args);                  \
    return result

// The macro expands to the whole body, return included, and names the parameter "format" in
// va_start, so that must remain the last named parameter of every trampoline. The result is stored
// first so that va_end runs before the return.
int SnprintfArgs(char* buffer, size_t count, const char* format, ...) {
    TESSOLINK_VA_FORWARD(_vsnprintf(buffer, count, format, args));
}

int SnwprintfArgs(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
    TESSOLINK_VA_FORWARD(_vsnwprintf(buffer, count, format, args));
}

int ScprintfArgs(const char* format, ...) { TESSOLINK_VA_FORWARD(_vscprintf(format, args)); }

int ScwprintfArgs(const WCHAR* format, ...) { TESSOLINK_VA_FORWARD(_vscwprintf(format, args)); }

int SprintfSArgs(char* buffer, size_t size, const char* format, ...) {
    TESSOLINK_VA_FORWARD(vsprintf_s(buffer, size, format, args));
}

int SwprintfSArgs(WCHAR* buffer, size_t size, const WCHAR* format, ...) {
    TESSOLINK_VA_FORWARD(vswprintf_s(buffer, size, format, args));
}

int SnprintfSArgs(char* buffer, size_t size, size_t count, const char* format, ...) {
    TESSOLINK_VA_FORWARD(_vsnprintf_s(buffer, size, count, format, args));
}

int SnwprintfSArgs(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, ...) {
    TESSOLINK_VA_FORWARD(_vsnwprintf_s(buffer, size, count, format, args));
}

#undef TESSOLINK_VA_FORWARD

}  // namespace standin::crt
