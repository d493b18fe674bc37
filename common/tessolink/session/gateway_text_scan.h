// Scans of text the gateway sends: the session cookie and the content type in a response's header
// lines, and the masks that keep secrets out of the trace. Everything here is a plain substring scan
// over UTF-8 bytes: gateway text is never run through std::regex, whose executor recurses per character
// and so overflows the stack on a long line.
//
// The line rules are those of a whole-line ECMAScript match, case-sensitive:
//   cookie        (.*?)Set-Cookie:\s+SVPNCOOKIE=(.*?);.*   (a ';' must follow the value)
//   content type  (.*?)Content-Type:\s*(.*)$
// where '.' never matches CR or LF, and \s is any of space, tab, CR, LF, VT and FF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessolink::session {

// The value of a "Set-Cookie: SVPNCOOKIE=" line, or null when the line is no such line.
std::optional<std::string_view> SessionCookieOfLine(std::string_view line);
// The content type of a "Content-Type:" line, or null when the line is no such line.
std::optional<std::string_view> ContentTypeOfLine(std::string_view line);

// What a block of raw response headers gives: each line (split at LF, one trailing CR or LF dropped)
// is read by the two rules above; the last line with a non-empty value wins.
struct HeaderFindings {
    std::string cookie;
    std::string contentType;
};
HeaderFindings ScanResponseHeaders(std::string_view rawHeaders);

// The page as the trace may show it: the script's cookie text and the token form's value replaced by
// "******", as are the values of the session cookie and of the login's secret form fields.
std::string MaskPageForLog(std::string_view page);

}  // namespace tessolink::session
