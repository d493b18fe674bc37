/*
 * Checks and rewrites the text parts of a request before they are used: header lines, host, verb
 * and target. Header text is converted to UTF-8 and split into lines that have a valid name and a
 * colon, which the name helpers then rely on. The checks look at characters only and resolve
 * nothing.
 */
#include "platform/winhttp/request_text.h"

#include <cctype>

#include "platform/win32/unicode.h"

namespace standin::winhttp {
namespace {

bool IsTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
        case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

// Requires a non-empty name of token characters, so a space before the colon is refused. The value
// may be empty and may hold tabs or bytes above 0x7F, but no other control characters.
bool ParseHeaderLine(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (!IsTokenChar(static_cast<unsigned char>(line[i]))) return false;
    }
    for (char c : line.substr(colon + 1)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u == '\r' || u == '\n' || u == '\0' || (u < 0x20 && u != '\t') || u == 0x7F) return false;
    }
    return true;
}

}  // namespace

// All or nothing: lines is extended only after the whole text has passed. Both LF and CRLF end a
// line, and blank lines are skipped.
bool ParseHeaderText(std::u16string_view text, std::vector<std::string>& lines) {
    std::string utf8 = Utf16ToUtf8(text);
    std::vector<std::string> parsed;
    size_t start = 0;
    while (start < utf8.size()) {
        size_t end = utf8.find('\n', start);
        std::string_view line(utf8.data() + start, (end == std::string::npos ? utf8.size() : end) - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) {
            // A leading space or tab would continue the previous header, and such folded lines are
            // refused.
            if (line.front() == ' ' || line.front() == '\t' || !ParseHeaderLine(line)) return false;
            parsed.emplace_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    lines.insert(lines.end(), parsed.begin(), parsed.end());
    return true;
}

// Without a colon the whole line is returned.
std::string_view HeaderName(std::string_view line) { return line.substr(0, line.find(':')); }

bool SameHeaderName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter, as tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsValidHostName(std::string_view host) {
    // Brackets are removed before the length check, so "[::1]" is checked as "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty() || host.size() > 253) return false;
    bool ipv6 = host.find(':') != std::string_view::npos;
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        if (ipv6) {
            if (!std::isxdigit(u) && c != ':' && c != '.') return false;
        } else if (!std::isalnum(u) && c != '-' && c != '.' && c != '_') {
            return false;
        }
    }
    return true;
}

std::string UrlHost(std::string_view host) {
    std::string out;
    // A colon marks an IPv6 address. Finding one also proves the host is not empty, so front() is
    // valid.
    bool bracket = host.find(':') != std::string_view::npos && host.front() != '[';
    out.reserve(host.size() + 2);
    if (bracket) out.push_back('[');
    out.append(host);
    if (bracket) out.push_back(']');
    return out;
}

bool IsValidVerb(std::string_view verb) {
    if (verb.empty()) return false;
    for (char c : verb) {
        if (!IsTokenChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// On failure encoded may hold a partial result.
bool EncodeRequestTarget(std::string_view target, std::string& encoded) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    encoded.clear();
    if (target.empty() || target.front() != '/') encoded += '/';
    for (char c : target) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u == '\0' || u == '#') return false;
        // A percent sign passes unchanged, so existing escapes survive: "a b%20c" becomes
        // "/a%20b%20c".
        if (u <= 0x20 || u >= 0x7F) {
            encoded += '%';
            encoded += kHex[u >> 4];
            encoded += kHex[u & 0xF];
        } else {
            encoded += c;
        }
    }
    return true;
}

}  // namespace standin::winhttp
