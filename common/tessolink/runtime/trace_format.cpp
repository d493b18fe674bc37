#include "common/tessolink/runtime/trace_format.h"

#include <cstdint>
#include <cstring>

#include "common/tessolink/runtime/trace_buffer.h"

namespace tessolink::trace {
namespace {

constexpr int kScratchSize = 32;          // digits and zero padding of one number
constexpr size_t kWideLocalSize = 4096;   // wide strings below this many UTF-8 bytes need no heap
constexpr int64_t kWidthLimit = 1 << 30;  // widths beyond this are as good as endless

// The output: a position that counts on past the capacity, and what fits stored.
class Output {
public:
    Output(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    bool Full() const { return position_ >= capacity_; }
    size_t Position() const { return position_; }

    void Put(const char* text, size_t length) {
        size_t room = Room();
        std::memcpy(buffer_ + position_, text, length < room ? length : room);
        position_ += length;
    }
    void Put(char c) { Put(&c, 1); }
    void Repeat(char c, int64_t count) {
        if (count <= 0) return;
        size_t n = static_cast<size_t>(count);
        size_t room = Room();
        std::memset(buffer_ + position_, c, n < room ? n : room);
        position_ += n;
    }
    void Terminate() {
        if (capacity_ == 0) return;
        buffer_[position_ < capacity_ ? position_ : capacity_ - 1] = '\0';
    }

private:
    // Characters that may still be stored: one byte is always kept for the NUL.
    size_t Room() const { return position_ + 1 < capacity_ ? capacity_ - 1 - position_ : 0; }

    char* buffer_;
    size_t capacity_;
    size_t position_ = 0;
};

struct Spec {
    char pad = ' ';
    int64_t width = 0;
    bool left = false;
    bool wide64 = false;
};

int64_t ReadDigits(const char*& p) {
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < kWidthLimit) value = value * 10 + (*p - '0');
        ++p;
    }
    return value < kWidthLimit ? value : kWidthLimit;
}

void PutInteger(Output& out, const Spec& spec, uint64_t magnitude, bool negative, int base, bool upper,
                bool pointer) {
    const char* digitTable = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const bool hex = base == 16;
    const char pad = pointer ? '0' : spec.pad;
    const bool left = pointer ? false : spec.left;
    // Zeros fill the whole width with digits ("%08X" of 255 is "0x000000FF", a pointer shows 16 digits);
    // blank alignment counts the "0x" inside the width ("%6x" of 255 is "  0xff").
    const int64_t zeroField = pointer ? 16 : spec.width;
    int64_t field = hex ? spec.width - 2 : spec.width;
    if (field < 0) field = 0;

    char scratch[kScratchSize];
    int count = 0;
    do {
        scratch[count++] = digitTable[magnitude % static_cast<uint64_t>(base)];
        magnitude /= static_cast<uint64_t>(base);
    } while (magnitude != 0 && count < kScratchSize);

    if (pad == '0') {
        const int padded = count;
        while (count < zeroField && count < kScratchSize) scratch[count++] = '0';
        // A zero gives way to the sign so that the field keeps its width; a digit never does.
        if (negative && count > padded) --count;
    }
    const int64_t length = count + (negative ? 1 : 0);

    // "0x", the sign and the digits, most significant first.
    char text[2 + 1 + kScratchSize];
    int n = 0;
    if (hex) {
        text[n++] = '0';
        text[n++] = 'x';
    }
    if (negative) text[n++] = '-';
    for (int i = count - 1; i >= 0; --i) text[n++] = scratch[i];

    if (!left && pad != '0') out.Repeat(' ', field - length);
    out.Put(text, static_cast<size_t>(n));
    if (left) out.Repeat(' ', field - length);
}

void PutSignedInteger(Output& out, const Spec& spec, int64_t value) {
    // The magnitude in unsigned arithmetic: the most negative value has no positive counterpart.
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    PutInteger(out, spec, magnitude, negative, 10, false, false);
}

// UTF-16 to UTF-8 into `target`, which holds at least (length + 1) * 4 bytes. Unpaired surrogates
// become U+FFFD. Returns the number of bytes written.
size_t WideToUtf8(const char16_t* text, size_t length, char* target) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            target[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            target[n++] = static_cast<char>(0xC0 | (cp >> 6));
            target[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            target[n++] = static_cast<char>(0xE0 | (cp >> 12));
            target[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            target[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            target[n++] = static_cast<char>(0xF0 | (cp >> 18));
            target[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            target[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            target[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return n;
}

void PutWideString(Output& out, const char16_t* text) {
    if (text == nullptr) return;
    size_t length = 0;
    while (text[length] != 0) ++length;
    char local[kWideLocalSize];
    TraceBuffer heap;
    char* target = local;
    if (length * 4 >= kWideLocalSize) {
        heap = AllocateTraceBuffer((length + 1) * 4);
        if (!heap) return;  // no memory: the string is left out
        target = heap.get();
    }
    const size_t converted = WideToUtf8(text, length, target);
    out.Put(target, converted);
}

void PutString(Output& out, const Spec& spec, const char* text) {
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    if (spec.width > static_cast<int64_t>(length)) out.Repeat(' ', spec.width - static_cast<int64_t>(length));
    out.Put(text, length);
}

// Copies the text up to the next "%" (as much as fits) and returns where it stopped.
const char* TraceCopyLiteral(Output& out, const char* p) {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) percent = p + std::strlen(p);
    out.Put(p, static_cast<size_t>(percent - p));
    return percent;
}

// One conversion, `p` just past its "%". Returns where copying resumes.
const char* Convert(Output& out, const char* p, va_list* arguments) {
    Spec spec;
    if (*p == '0' || *p == ' ') spec.pad = *p++;
    if (*p == '*') {
        ++p;
        int64_t width = va_arg(*arguments, int);
        if (width < 0) {
            spec.left = true;
            width = -width;
        }
        spec.width = width;
    } else if (*p == '-') {
        ++p;
        spec.left = true;
        spec.pad = ' ';
        if (*p == '*') {
            ++p;
            int64_t width = va_arg(*arguments, int);
            spec.width = width < 0 ? -width : width;
        } else {
            spec.width = ReadDigits(p);
        }
    } else {
        spec.width = ReadDigits(p);
    }
    if (*p == 'l') {
        ++p;
        if (*p == 'l') {
            ++p;
            spec.wide64 = true;
        }
    }

    const char conversion = *p;
    if (conversion == '\0') return p;
    ++p;
    switch (conversion) {
        case 'd':
        case 'i':
            PutSignedInteger(out, spec, spec.wide64 ? va_arg(*arguments, long long) : va_arg(*arguments, int));
            break;
        case 'u':
        case 'x':
        case 'X': {
            const uint64_t value =
                spec.wide64 ? va_arg(*arguments, unsigned long long) : va_arg(*arguments, unsigned int);
            PutInteger(out, spec, value, false, conversion == 'u' ? 10 : 16, conversion == 'X', false);
            break;
        }
        case 'p':
            PutInteger(out, spec, reinterpret_cast<uintptr_t>(va_arg(*arguments, void*)), false, 16, true,
                       true);
            break;
        case 'c':
            out.Repeat(' ', spec.width - 1);
            out.Put(static_cast<char>(va_arg(*arguments, int)));
            break;
        case 's':
            PutString(out, spec, va_arg(*arguments, const char*));
            break;
        case 'S':
            PutWideString(out, va_arg(*arguments, const char16_t*));
            break;
        case 'w':
            if (*p == '\0') break;
            if (*p == 's') {
                ++p;
                PutWideString(out, va_arg(*arguments, const char16_t*));
            } else {
                (void)va_arg(*arguments, const char16_t*);
            }
            break;
        case '%':
            out.Put('%');
            break;
        default:
            break;  // not a conversion: skipped, no argument taken
    }
    return p;
}

}  // namespace

size_t TraceVsnprintf(char* output, size_t capacity, const char* format, va_list arguments) {
    if (output == nullptr || format == nullptr) return 0;
    Output out(output, capacity);
    va_list args;
    va_copy(args, arguments);
    const char* p = format;
    while (*p != '\0' && !out.Full()) {
        p = TraceCopyLiteral(out, p);
        if (*p == '%' && !out.Full()) p = Convert(out, p + 1, &args);
    }
    va_end(args);
    out.Terminate();
    return out.Position();
}

size_t TraceFormatMessage(char* output, size_t capacity, const char* format, va_list arguments) {
    if (output == nullptr || format == nullptr || capacity == 0) return 0;
    const size_t count = TraceVsnprintf(output, capacity, format, arguments);
    if (count < capacity) return count;
    if (capacity >= 4) std::memcpy(output + capacity - 4, "...", 4);
    return capacity - 1;
}

size_t TraceFormatMessageArgs(char* output, size_t capacity, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const size_t count = TraceFormatMessage(output, capacity, format, arguments);
    va_end(arguments);
    return count;
}

}  // namespace tessolink::trace
