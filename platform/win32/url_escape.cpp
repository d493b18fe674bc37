/*
 * Escapes a URL in two steps: Escape builds the whole result in memory, then UrlEscapeW compares
 * its length with the caller's capacity and copies it out. The output buffer is therefore written
 * only when everything fits.
 */
#include "platform/win32/url_escape.h"

#include <string>
#include <string_view>

#include "platform/win32/unicode.h"

namespace {

// The percent sign is in the set, so text that is already escaped gets escaped again: "%20"
// becomes "%2520".
bool IsUnsafeAscii(char16_t c) {
    if (c <= 0x20 || c == 0x7F) return true;
    return std::u16string_view(u"\"#%<>\\^`{|}").find(c) != std::u16string_view::npos;
}

void AppendEscape(std::u16string& out, unsigned char byte) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    out += u'%';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

std::u16string Escape(std::u16string_view text, bool asUtf8) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i];
        if (c < 0x80) {
            if (IsUnsafeAscii(c)) {
                AppendEscape(out, static_cast<unsigned char>(c));
            } else {
                out += c;
            }
            ++i;
            continue;
        }
        if (!asUtf8) {
            out += c;
            ++i;
            continue;
        }
        // One code point: a surrogate pair stays together; the converter turns a lone one into U+FFFD.
        size_t units = (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                        text[i + 1] <= 0xDFFF)
                           ? 2
                           : 1;
        // Each UTF-8 byte gets its own escape: U+00E9 becomes "%C3%A9".
        for (char byte : standin::Utf16ToUtf8(text.substr(i, units))) AppendEscape(out, static_cast<unsigned char>(byte));
        i += units;
    }
    return out;
}

}  // namespace

extern "C" HRESULT UrlEscapeW(LPCWSTR url, LPWSTR escaped, DWORD* size, DWORD flags) {
    if (url == nullptr || escaped == nullptr || size == nullptr) return E_INVALIDARG;
    std::u16string out = Escape(std::u16string_view(url, standin::WideLength(url)), (flags & URL_ESCAPE_AS_UTF8) != 0);
    // "a b" becomes "a%20b", so 6 characters are needed with the terminator, and success reports
    // 5.
    const DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (*size < needed) {
        *size = needed;
        return E_POINTER;
    }
    // The copy adds no terminator, so the next line writes it; the capacity check has counted it.
    out.copy(escaped, out.size());
    escaped[out.size()] = u'\0';
    *size = needed - 1;
    return S_OK;
}
