#include <algorithm>
#include <array>
#include <climits>

#include "common/tessolink/session/saml_login.h"
#include "platform/win32/codepage.h"
#include "platform/win32/unicode.h"

namespace tessolink::session {

namespace {

constexpr std::string_view kUserKey = "\"user\":";
constexpr char16_t kReplacement = 0xFFFD;

// The position of the quote that closes the string opening before `from`, skipping every character
// that a backslash escapes; npos when there is none.
size_t ClosingQuote(std::string_view text, size_t from) {
    for (size_t at = from; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at;
        }
    }
    return std::string_view::npos;
}

bool ReadHex4(std::string_view text, size_t at, char32_t& value) {
    if (at + 4 > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return true;
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A \u escape at `at` (the backslash): the UTF-16 text it stands for, a high surrogate taking the low
// one of the escape that follows it. Returns how many bytes it took; 0 when it is no escape.
size_t DecodeUnicodeEscape(std::string_view text, size_t at, std::u16string& units) {
    char32_t unit = 0;
    if (!ReadHex4(text, at + 2, unit)) return 0;
    units.assign(1, static_cast<char16_t>(unit));
    if (IsHighSurrogate(unit)) {
        char32_t low = 0;
        if (text.substr(at + 6, 2) == "\\u" && ReadHex4(text, at + 8, low) && IsLowSurrogate(low)) {
            units += static_cast<char16_t>(low);
            return 12;
        }
        units.assign(1, kReplacement);
    } else if (IsLowSurrogate(unit)) {
        units.assign(1, kReplacement);
    }
    return 6;
}

// The JSON string body decoded into UTF-8. Each escape shrinks or keeps the text, so the result is never
// longer than the input.
std::string DecodeJsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            out += text[at++];
            continue;
        }
        const char escaped = text[at + 1];
        char simple = 0;
        switch (escaped) {
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            case '/': simple = '/'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            default: break;
        }
        if (simple != 0) {
            out += simple;
            at += 2;
            continue;
        }
        std::u16string units;
        if (escaped == 'u') {
            if (size_t used = DecodeUnicodeEscape(text, at, units); used != 0) {
                out += standin::Utf16ToUtf8(units);
                at += used;
                continue;
            }
        }
        // Not an escape JSON knows: kept as it came.
        out += text[at];
        out += text[at + 1];
        at += 2;
    }
    return out;
}

}  // namespace

int ReadSamlUserName(std::string_view portal, std::u16string& name) {
    const size_t key = portal.find(kUserKey);
    if (key == std::string_view::npos) return kSamlNoUserKey;
    const size_t value = portal.find_first_not_of(' ', key + kUserKey.size());
    if (value == std::string_view::npos) return kSamlOnlySpaces;
    if (portal[value] != '"') return kSamlUserNotString;
    const size_t close = ClosingQuote(portal, value + 1);
    if (close == std::string_view::npos) return kSamlUserUnterminated;

    const std::string utf8 = DecodeJsonString(portal.substr(value + 1, close - value - 1));
    std::array<char16_t, kSamlUserNameMaxLength + 1> buffer{};
    // A name that does not fit keeps the whole characters that do, as the conversion leaves them.
    if (!utf8.empty()) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX)),
                            buffer.data(),
                            kSamlUserNameMaxLength);
    }
    name.assign(buffer.data());
    return 0;
}

}  // namespace tessolink::session
