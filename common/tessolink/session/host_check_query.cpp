/*
 * Cuts the host-check policy out of a login page, turns it back into the page's bytes, and builds
 * the parameters that report the resulting status. FindHostCheckPolicy gives a view into the page,
 * so the page must outlive it. PolicyBytes and AppendHostCheckParameters write into the caller's
 * strings, and nothing is kept between calls.
 */
#include "common/tessolink/session/host_check_query.h"

#include <array>

#include "common/tessolink/runtime/url_encoding.h"
#include "common/tessolink/session/login_page_text.h"

namespace tessolink::session {

namespace {

void AppendParameter(CString& query, const char16_t* name, const CString& value) {
    query += name;
    std::array<char16_t, kHostCheckEncodedCapacity> encoded{};
    if (UrlEncodeW(value.GetString(), encoded.data(), static_cast<int>(encoded.size())) > 0) query += encoded.data();
}

bool EndsInQuestionMark(const CString& text) { return !text.IsEmpty() && text.GetAt(text.GetLength() - 1) == u'?'; }

}  // namespace

PolicyMarker FindHostCheckPolicy(std::u16string_view page, std::u16string_view& policy) {
    size_t first = 0;
    size_t length = 0;
    switch (ScanBetween(page, markers::kHostCheckPolicyStart, markers::kHostCheckPolicyEnd, first, length)) {
        case MarkerScan::NoStart: return PolicyMarker::None;
        case MarkerScan::NoEnd: return PolicyMarker::Unclosed;
        case MarkerScan::Found: break;
    }
    policy = page.substr(first, length);
    return PolicyMarker::Found;
}

bool PolicyBytes(std::u16string_view policy, std::string& bytes) {
    bytes.clear();
    bytes.reserve(policy.size());
    for (char16_t c : policy) {
        // A page's UTF-8 bytes C3 A9 are held as U+00C3 U+00A9 and narrow back to the same two
        // bytes; U+20AC would not fit in one.
        if (c > 0xFF) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<char>(c));
    }
    return true;
}

void AppendHostCheckParameters(CString& query, const CString& hostCheck, const CString& extra) {
    if (!hostCheck.IsEmpty()) {
        if (!query.IsEmpty() && !EndsInQuestionMark(query)) query += u"&";
        AppendParameter(query, u"hostcheck=", hostCheck);
    }
    // A '?' still at the end means no status was added, and then the flag is dropped; after "a=1"
    // it is added as "&check_virtual_desktop=11".
    if (extra.IsEmpty() || EndsInQuestionMark(query)) return;
    if (!query.IsEmpty()) query += u"&";
    AppendParameter(query, u"check_virtual_desktop=", extra);
}

}  // namespace tessolink::session
