// The host check's texts in gateway pages and in the requests that answer them: the policy a login page
// embeds, the query a PKI host-check page wants posted back, and the query parameters that carry the host
// status. All page reading is a plain substring search on the fixed markers.
#pragma once

#include <string>
#include <string_view>

#include "platform/mfc/cstring.h"

namespace tessolink::session {

namespace markers {
inline constexpr const char16_t* kHostCheckPolicyStart = u".CheckHostXML(\"";
inline constexpr const char16_t* kHostCheckPolicyEnd = u"\"";
}  // namespace markers

namespace paths {
inline constexpr const char16_t* kHostCheckPeriodic = u"/remote/hostcheck_periodic?";
}  // namespace paths

// The URL-encoded host status takes at most this many characters with its NUL; a status of the longest
// form (220 characters, every one escaped) needs 661.
inline constexpr int kHostCheckEncodedCapacity = 773;

enum class PolicyMarker {
    None,      // no policy marker on the page
    Found,     // `policy` is the text between the quotes (may be empty)
    Unclosed,  // the marker has no closing quote
};

// The policy after ".CheckHostXML(\"" up to the next quote.
PolicyMarker FindHostCheckPolicy(std::u16string_view page, std::u16string_view& policy);

// The policy as the parser takes it. The engine's copy of a page holds one byte of the page per
// character, so the policy's own bytes (UTF-8 when the page is) come back by narrowing each character;
// false when a character above 0xFF shows that the text did not come from a page.
bool PolicyBytes(std::u16string_view policy, std::string& bytes);

// Appends "hostcheck=" with the encoded status when there is one, and "check_virtual_desktop=" with the
// encoded flag when there is one and the query does not end in '?'. Parameters are joined by '&', never
// directly after a trailing '?'. A status whose encoding does not fit adds nothing after its '='.
void AppendHostCheckParameters(CString& query, const CString& hostCheck, const CString& extra);

}  // namespace tessolink::session
