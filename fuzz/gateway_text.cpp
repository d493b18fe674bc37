// Gateway header blocks and pages into the cookie reader and the page masks. For inputs small enough for
// std::regex not to exhaust the stack, the two header-line rules are also run as the regular expressions
// they stand for, and the scans must agree with them on every line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "common/tessolink/session/gateway_text_scan.h"

namespace {

void Disagree(const char* rule, const std::string& line) {
    std::fprintf(stderr, "the %s scan disagrees with its rule on a line of %zu bytes\n", rule, line.size());
    std::abort();
}

void CheckAgainstRules(const std::string& block) {
    static const std::regex cookieRule("(.*?)Set-Cookie:\\s+SVPNCOOKIE=(.*?);.*", std::regex::ECMAScript);
    static const std::regex typeRule("(.*?)Content-Type:\\s*(.*)$", std::regex::ECMAScript);
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // The rules' '.' is read here as the scans read it: NUL is a character like any other, which
        // std::regex's executor does not always agree with; such lines are left to the other checks.
        if (line.empty() || line.find('\0') != std::string::npos) continue;
        std::smatch match;
        auto cookie = tessolink::session::SessionCookieOfLine(line);
        if (std::regex_match(line, match, cookieRule) != cookie.has_value()) Disagree("cookie", line);
        if (cookie && match[2].str() != *cookie) Disagree("cookie", line);
        auto type = tessolink::session::ContentTypeOfLine(line);
        if (std::regex_match(line, match, typeRule) != type.has_value()) Disagree("content-type", line);
        if (type && match[2].str() != *type) Disagree("content-type", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tessolink::session::HeaderFindings found = tessolink::session::ScanResponseHeaders(text);
    if (found.cookie.size() > size || found.contentType.size() > size) std::abort();
    if (size <= 2048) CheckAgainstRules(text);

    const std::string masked = tessolink::session::MaskPageForLog(text);
    if (tessolink::session::MaskPageForLog(masked) != masked) {
        std::fprintf(stderr, "masking a masked page changed it\n");
        std::abort();
    }
    if (masked.find("var cookie_str='") != std::string::npos && text.find("';") != std::string::npos) {
        // Every remaining opening must be one without a close on its line.
        for (size_t at = masked.find("var cookie_str='"); at != std::string::npos;
             at = masked.find("var cookie_str='", at + 1)) {
            size_t close = masked.find("';", at + 16);
            size_t line = masked.find_first_of("\r\n", at + 16);
            if (close != std::string::npos && (line == std::string::npos || close < line)) std::abort();
        }
    }
    return 0;
}
