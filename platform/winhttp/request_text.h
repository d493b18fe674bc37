// The caller's text that ends up on the wire: host names, paths, verbs and added headers. Anything that
// could change what the request line or the header block says (CR, LF, NUL, spaces in a host) is refused
// here, before it reaches libcurl.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standin::winhttp {

// Splits a header text into "Name: value" lines. Lines end in CRLF or LF; empty lines are dropped. The
// whole text is refused when a line is not a header (no name, a name with other than token characters,
// no colon, a folded continuation) or when it holds a NUL or a bare CR.
bool ParseHeaderText(std::u16string_view text, std::vector<std::string>& lines);

// The name of a "Name: value" line.
std::string_view HeaderName(std::string_view line);
bool SameHeaderName(std::string_view a, std::string_view b);

// A DNS name, an IPv4 literal or an IPv6 literal (bracketed or not).
bool IsValidHostName(std::string_view host);
// The host as it stands in a URL: IPv6 literals in brackets.
std::string UrlHost(std::string_view host);

// An HTTP method token.
bool IsValidVerb(std::string_view verb);

// The request target with spaces, controls and non-ASCII bytes percent-encoded; "/" when empty. A target
// must not hold a "#" fragment or a NUL.
bool EncodeRequestTarget(std::string_view target, std::string& encoded);

}  // namespace standin::winhttp
