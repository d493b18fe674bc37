/*
 * Turns text into percent-encoded form and back. The encoders share one template that measures
 * first and writes second, so a buffer that is too small is not partly filled. UrlEncodeAnsi adds
 * a detour through wide text, and the decoders build a new string byte by byte. Encoder results
 * count the terminator, and 0 means failure.
 */
#include "common/tessolink/runtime/url_encoding.h"

#include <cstdlib>
#include <type_traits>
#include <vector>

#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/unicode.h"

// clang-format off
const uint16_t UrlSafeCharTable[96] = {
    // SP  !  "  #  $  %  &  '  (  )  *  +  ,  -  .  /
       0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0,
    // 0-9                            :  ;  <  =  >  ?
       1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,
    // @  A-O
       0,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // P-Z                                  [  \  ]  ^  _
       1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1,
    // `  a-o
       0,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // p-z                                  {  |  }  ~  DEL
       1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
};
// clang-format on

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Shared by the three encoders: `Unit` is how an input character is read (unsigned), `Out` the output.
template <class In, class Out>
int Encode(const In* input, Out* output, int capacity) {
    if (input == nullptr || output == nullptr) return 0;
    size_t count = 0;
    size_t unsafe = 0;
    for (const In* at = input; *at != 0; ++at, ++count) {
        // The unsigned step matters for char: where char is signed, byte 0xE9 would otherwise
        // widen to 0xFFE9 instead of 0xE9.
        if (!IsUrlSafeChar(static_cast<char16_t>(static_cast<std::make_unsigned_t<In>>(*at)))) ++unsafe;
    }
    // Each escape takes two characters more than its source, plus one for the terminator: "a b"
    // needs 3 + 2 + 1 = 6, for "a%20b" and its NUL. Empty input needs 1.
    size_t needed = count + 2 * unsafe + 1;
    // The sign is tested before the cast, which would turn a negative capacity into a huge one.
    if (capacity <= 0 || needed > static_cast<size_t>(capacity)) return 0;
    Out* out = output;
    for (const In* at = input; *at != 0; ++at) {
        auto c = static_cast<std::make_unsigned_t<In>>(*at);
        if (IsUrlSafeChar(static_cast<char16_t>(c))) {
            *out++ = static_cast<Out>(c);
        } else {
            // The high four bits pick the first digit and the low four the second: 0x2F, the
            // slash, becomes "%2F".
            unsigned low = c & 0xFFu;
            *out++ = static_cast<Out>('%');
            *out++ = static_cast<Out>(kHexDigits[low >> 4]);
            *out++ = static_cast<Out>(kHexDigits[low & 0x0F]);
        }
    }
    *out = 0;
    return static_cast<int>(needed);
}

// The offsets bring 'a' (97) and 'A' (65) both to 10, and '0' (48) to 0.
int DigitValue(unsigned char c) { return c >= 'a' ? c - 87 : c < 'A' ? c - 48 : c - 55; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The range test comes first because it keeps the index within the table's 96 entries, 0 to 95.
bool IsUrlSafeChar(char16_t c) { return c >= 0x20 && c <= 0x7F && UrlSafeCharTable[c - 0x20] != 0; }

int UrlEncodeW(const char16_t* input, char16_t* output, int capacity) { return Encode(input, output, capacity); }
int UrlEncodeA(const char* input, char* output, int capacity) { return Encode(input, output, capacity); }
int UrlEncodeAToW(const char* input, char16_t* output, int capacity) { return Encode(input, output, capacity); }

int UrlEncodeAnsi(const char* input, char* output, unsigned outputLength) {
    if (input == nullptr || output == nullptr || outputLength == 0) return 0;
    // From here on a failure leaves the caller an empty string.
    output[0] = 0;
    char16_t* wide = AnsiToWideAlloc(input);
    if (wide == nullptr) return 0;
    std::vector<char16_t> encoded(outputLength, u'\0');
    // UrlEncodeW takes an int, so a larger length is capped rather than turning negative.
    int capacity = outputLength > INT32_MAX ? INT32_MAX : static_cast<int>(outputLength);
    int result = UrlEncodeW(wide, encoded.data(), capacity);
    // The wipe must come before the free and covers the terminator too, so the widened copy of the
    // input does not linger on the heap.
    standin::WipeMemory(wide, (standin::WideLength(wide) + 1) * sizeof(char16_t));
    std::free(wide);
    if (result != 0) {
        // The encoded text is ASCII: one byte per character, so it fits as it did in wide form.
        for (int i = 0; i < result; ++i) output[i] = static_cast<char>(encoded[static_cast<size_t>(i)]);
    }
    output[outputLength - 1] = 0;
    return result;
}

std::string PercentDecodeA(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%"; a shorter tail such as "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = DigitValue(static_cast<unsigned char>(text[i + 1]));
            int lo = DigitValue(static_cast<unsigned char>(text[i + 2]));
            decoded += static_cast<char>((hi * 16 + lo) & 0xFF);
            // Together with the loop's own step this passes all three characters of the escape.
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::u16string PercentDecodeW(const std::u16string& text) {
    // Escapes become bytes first and are read as UTF-8 only afterwards, so "%C3%A9" gives one
    // character, not two.
    return Utf8ToWString(PercentDecodeA(WStringToAnsiString(text)));
}

int UrlDecodeA(const std::string& in, std::string& out) {
    std::string decoded;
    decoded.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Both digits must be valid hex, or only the "%" is copied and the scan goes on with the
        // next character: "%zz" stays "%zz", while "%41" becomes "A".
        int hi = in[i] == '%' && i + 2 < in.size() ? HexDigit(in[i + 1]) : -1;
        int lo = hi >= 0 ? HexDigit(in[i + 2]) : -1;
        if (lo >= 0) {
            decoded += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            decoded += in[i];
        }
    }
    // The result is built apart and swapped in last, so `in` and `out` may be the same string.
    out.swap(decoded);
    return 1;
}
