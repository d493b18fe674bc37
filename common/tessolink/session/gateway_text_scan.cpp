#include "common/tessolink/session/gateway_text_scan.h"

#include <array>

namespace tessolink::session {
namespace {

constexpr std::string_view kSetCookie = "Set-Cookie:";
constexpr std::string_view kSessionCookie = "SVPNCOOKIE=";
constexpr std::string_view kContentType = "Content-Type:";
constexpr std::string_view kMask = "******";

bool IsLineTerminator(char c) { return c == '\r' || c == '\n'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool HasLineTerminator(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

size_t SkipSpaces(std::string_view text, size_t from) {
    while (from < text.size() && IsSpace(text[from])) ++from;
    return from;
}

}  // namespace

std::optional<std::string_view> SessionCookieOfLine(std::string_view line) {
    // The lazy prefix takes the first occurrence from which the rest matches, and cannot span a CR or LF.
    for (size_t at = line.find(kSetCookie); at != std::string_view::npos; at = line.find(kSetCookie, at + 1)) {
        if (HasLineTerminator(line.substr(0, at))) return std::nullopt;
        const size_t spacesFrom = at + kSetCookie.size();
        const size_t name = SkipSpaces(line, spacesFrom);
        if (name == spacesFrom || line.substr(name, kSessionCookie.size()) != kSessionCookie) continue;
        const size_t value = name + kSessionCookie.size();
        const size_t semicolon = line.find(';', value);
        if (semicolon == std::string_view::npos) continue;
        // Neither the value nor the rest after the ';' may hold a CR or LF.
        if (HasLineTerminator(line.substr(value))) continue;
        return line.substr(value, semicolon - value);
    }
    return std::nullopt;
}

std::optional<std::string_view> ContentTypeOfLine(std::string_view line) {
    for (size_t at = line.find(kContentType); at != std::string_view::npos; at = line.find(kContentType, at + 1)) {
        if (HasLineTerminator(line.substr(0, at))) return std::nullopt;
        const size_t value = SkipSpaces(line, at + kContentType.size());
        if (HasLineTerminator(line.substr(value))) continue;
        return line.substr(value);
    }
    return std::nullopt;
}

HeaderFindings ScanResponseHeaders(std::string_view rawHeaders) {
    HeaderFindings found;
    size_t start = 0;
    while (start < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', start);
        if (end == std::string_view::npos) end = rawHeaders.size();
        std::string_view line = rawHeaders.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && IsLineTerminator(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;
        if (auto cookie = SessionCookieOfLine(line); cookie && !cookie->empty()) found.cookie.assign(*cookie);
        if (auto type = ContentTypeOfLine(line); type && !type->empty()) found.contentType.assign(*type);
    }
    return found;
}

namespace {

// Replaces, left to right, every "<open>...<close>" whose inner text holds no CR or LF (the shortest such
// text) by "<open>******<close>"; an opening without a close on its line stays as it is.
void MaskBetween(std::string& text, std::string_view open, std::string_view close, std::string_view replacementOpen,
                 std::string_view replacementClose) {
    std::string out;
    size_t copied = 0;
    size_t at = text.find(open);
    while (at != std::string::npos) {
        const size_t inner = at + open.size();
        const size_t end = text.find(close, inner);
        const size_t lineEnd = text.find_first_of("\r\n", inner);
        if (end == std::string::npos || (lineEnd != std::string::npos && lineEnd < end)) {
            at = text.find(open, at + 1);
            continue;
        }
        out.append(text, copied, at - copied);
        out.append(replacementOpen).append(kMask).append(replacementClose);
        copied = end + close.size();
        at = text.find(open, copied);
    }
    if (copied == 0) return;
    out.append(text, copied, std::string::npos);
    text.swap(out);
}

bool EndsValue(char c) {
    return c == ';' || c == '&' || c == '\'' || c == '"' || c == '<' || c == ',' || IsSpace(c);
}

// Masks the value after every "<name>" that starts a form field or cookie ("&name=", "?name=", "name="
// at the start, or after a space or ';' in a cookie list).
void MaskValuesAfter(std::string& text, std::string_view name) {
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0) {
            const char before = text[at - 1];
            if (before != '&' && before != '?' && before != ';' && before != '"' && before != '\'' && !IsSpace(before)) {
                continue;
            }
        }
        const size_t value = at + name.size();
        size_t end = value;
        while (end < text.size() && !EndsValue(text[end])) ++end;
        if (end == value) continue;
        out.append(text, copied, value - copied);
        out.append(kMask);
        copied = end;
        at = end - 1;
    }
    if (copied == 0) return;
    out.append(text, copied, std::string::npos);
    text.swap(out);
}

}  // namespace

std::string MaskPageForLog(std::string_view page) {
    std::string text(page);
    MaskBetween(text, "var cookie_str='", "';", "var cookie_str=", ";");
    // The tunnel page is read for the cookie without the "var", so that form is masked too.
    MaskBetween(text, "cookie_str='", "';", "cookie_str=", ";");
    MaskBetween(text, "Document.form1.text3.value+'?'+'", "'", "Document.form1.text3.value+'?'+'", "'");
    // The login's secrets: the session cookie, the password and its confirmations, token codes and the
    // encoded login request.
    static constexpr std::array<std::string_view, 7> kSecretFields = {
        "SVPNCOOKIE=", "credential=", "credential2=", "code=", "code2=", "enc=", "password="};
    for (std::string_view field : kSecretFields) MaskValuesAfter(text, field);
    return text;
}

}  // namespace tessolink::session
