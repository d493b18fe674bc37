#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/crt/wipe_memory.h"
#include "platform/win32/unicode.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsUtf8CodePage(UINT codePage) {
    return codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_OEMCP;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The converter turns every broken sequence into U+FFFD; a U+FFFD that the input did not spell out as
// EF BF BD therefore marks invalid input. EF is a lead byte, so no broken sequence can swallow one.
bool Utf8HadInvalidInput(std::string_view in) {
    size_t spelled = 0;
    for (size_t at = in.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = in.find("\xEF\xBF\xBD", at + 3)) {
        ++spelled;
    }
    std::u16string out = standin::Utf8ToUtf16(in);
    auto replaced = static_cast<size_t>(std::count(out.begin(), out.end(), kReplacement));
    standin::WipeMemory(out.data(), out.size() * sizeof(char16_t));
    return replaced > spelled;
}

size_t CountLoneSurrogates(std::u16string_view in) {
    size_t lone = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        if (IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(in[i]) || IsLowSurrogate(in[i])) {
            ++lone;
        }
    }
    return lone;
}

}  // namespace

namespace standin {

size_t Utf16PrefixThatFits(std::u16string_view text, size_t room) {
    if (room >= text.size()) return text.size();
    if (room > 0 && IsHighSurrogate(text[room - 1]) && IsLowSurrogate(text[room])) return room - 1;
    return room;
}

size_t Utf8PrefixThatFits(std::string_view text, size_t room) {
    if (room >= text.size()) return text.size();
    size_t end = room;
    // Back up over continuation bytes to the start of the sequence that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace standin

namespace {

// UTF-16 to UTF-8 one character at a time: each piece stays in the string's inline buffer, so no copy
// of the text (a password, say) is ever freed unwiped. Writes the whole characters that fit; returns
// the length of the whole result.
size_t Utf16ToUtf8Into(std::u16string_view in, char* out, size_t capacity, bool* fitted) {
    size_t total = 0;
    bool full = false;
    for (size_t i = 0; i < in.size();) {
        size_t units = IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1]) ? 2 : 1;
        std::string piece = standin::Utf16ToUtf8(in.substr(i, units));
        if (!full && total + piece.size() <= capacity) {
            std::copy_n(piece.data(), piece.size(), out + total);
        } else {
            full = true;
        }
        total += piece.size();
        standin::WipeMemory(piece.data(), piece.size());
        i += units;
    }
    *fitted = !full;
    return total;
}

// UTF-8 to UTF-16: the converter's result never outgrows the room it reserves (one unit per byte), so
// its one buffer is all there is to wipe.
size_t Utf8ToUtf16Into(std::string_view in, char16_t* out, size_t capacity, bool* fitted) {
    std::u16string converted = standin::Utf8ToUtf16(in);
    size_t fit = standin::Utf16PrefixThatFits(converted, capacity);
    std::copy_n(converted.data(), fit, out);
    *fitted = fit == converted.size();
    standin::WipeMemory(converted.data(), converted.size() * sizeof(char16_t));
    return converted.size();
}

}  // namespace

extern "C" {

UINT GetACP() { return CP_UTF8; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength) {
    if (!IsUtf8CodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    if (multiByte == nullptr || multiByteLength == 0 || multiByteLength < -1 || wideLength < 0 ||
        (wide == nullptr && wideLength != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    size_t inLength = multiByteLength == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteLength);
    std::string_view in(multiByte, inLength);
    if ((flags & MB_ERR_INVALID_CHARS) != 0 && Utf8HadInvalidInput(in)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    bool fitted = false;
    size_t needed = Utf8ToUtf16Into(in, wide, static_cast<size_t>(wideLength), &fitted);
    if (needed > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    if (wideLength == 0) return static_cast<int>(needed);
    if (!fitted) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(needed);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!IsUtf8CodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (wide == nullptr || wideLength == 0 || wideLength < -1 || multiByteLength < 0 ||
        (multiByte == nullptr && multiByteLength != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    size_t inLength = wideLength == -1 ? standin::WideLength(wide) + 1 : static_cast<size_t>(wideLength);
    std::u16string_view in(wide, inLength);
    size_t lone = CountLoneSurrogates(in);
    if (lone > 0 && (flags & WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (usedDefaultChar != nullptr) *usedDefaultChar = lone > 0 ? TRUE : FALSE;
    bool fitted = false;
    size_t needed = Utf16ToUtf8Into(in, multiByte, static_cast<size_t>(multiByteLength), &fitted);
    if (needed > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    if (multiByteLength == 0) return static_cast<int>(needed);
    if (!fitted) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(needed);
}

}  // extern "C"
