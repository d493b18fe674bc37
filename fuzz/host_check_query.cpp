// The host check's page reading and query building on any text. The input is a page; its first two lines
// also serve as the query so far and the host status, the third as the virtual-desktop flag.
//   - a policy found lies right after the marker and holds no quote; an unclosed one has no quote after
//     the marker; its bytes come back exactly as the page had them;
//   - the PKI query found lies between its markers;
//   - the query keeps what it had, never gets "?&" or "&&" of its own making, carries "hostcheck=" exactly
//     when there is a status, no flag right after a trailing '?', and grows by a bounded amount.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/tessolink/session/host_check_query.h"
#include "common/tessolink/session/login_page_markers.h"
#include "common/tessolink/session/login_page_text.h"

using namespace tessolink::session;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string Line(const std::string& bytes, size_t& at) {
    if (at > bytes.size()) return {};
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    return line;
}

void CheckPolicy(const std::string& bytes) {
    const CString page = PageTextOfBytes(bytes);
    const std::u16string_view view = page.View();
    const std::u16string_view start = markers::kHostCheckPolicyStart;
    const size_t marker = view.find(start);
    std::u16string_view policy;
    switch (FindHostCheckPolicy(view, policy)) {
        case PolicyMarker::None:
            if (marker != std::u16string_view::npos) Fail("a marker was missed");
            return;
        case PolicyMarker::Unclosed:
            if (marker == std::u16string_view::npos || view.find(u'"', marker + start.size()) != std::u16string_view::npos)
                Fail("an unclosed policy that has a marker and a quote");
            return;
        case PolicyMarker::Found: break;
    }
    if (marker == std::u16string_view::npos || policy.data() != view.data() + marker + start.size())
        Fail("the policy is not right after the marker");
    if (policy.find(u'"') != std::u16string_view::npos) Fail("a quote inside the policy");
    std::string policyBytes;
    if (!PolicyBytes(policy, policyBytes)) Fail("a page's policy did not narrow");
    if (policyBytes != bytes.substr(marker + start.size(), policy.size())) Fail("the policy's bytes changed");
}

void CheckPkiLink(const std::string& bytes) {
    const CString page = PageTextOfBytes(bytes);
    size_t first = 0;
    size_t length = 0;
    if (ScanBetween(page.View(), markers::kHostCheckLink, markers::kHostCheckLinkEnd, first, length) !=
        MarkerScan::Found)
        return;
    const std::u16string_view query = page.View().substr(first, length);
    if (page.View().substr(first + length, 2) != markers::kHostCheckLinkEnd) Fail("the query does not end at \">");
    if (query.find(markers::kHostCheckLinkEnd) != std::u16string_view::npos) Fail("\"> inside the query");
}

void CheckQuery(const std::string& bytes) {
    size_t at = 0;
    const CString before = PageTextOfBytes(Line(bytes, at));
    const CString status = PageTextOfBytes(Line(bytes, at));
    const CString flag = PageTextOfBytes(Line(bytes, at));
    CString query = before;
    AppendHostCheckParameters(query, status, flag);
    const std::u16string_view result = query.View();
    if (result.substr(0, before.View().size()) != before.View()) Fail("the query lost what it had");
    const std::u16string_view added = result.substr(before.View().size());
    const size_t limit = 1 + 10 + kHostCheckEncodedCapacity + 1 + 22 + kHostCheckEncodedCapacity;
    if (added.size() > limit) Fail("the query grew beyond its bound");
    if (added.find(u"?&") != std::u16string_view::npos || added.find(u"&&") != std::u16string_view::npos)
        Fail("an empty parameter");
    if (!before.IsEmpty() && before.View().back() == u'?' && !added.empty() && added.front() == u'&')
        Fail("an '&' right after the trailing '?'");
    const bool hasStatus = added.find(u"hostcheck=") != std::u16string_view::npos;
    if (hasStatus != !status.IsEmpty()) Fail("hostcheck= without a status, or a status without it");
    const bool hasFlag = added.find(u"check_virtual_desktop=") != std::u16string_view::npos;
    // The encoded status never ends in '?', so only a query without a status can stop the flag.
    const bool stopped = status.IsEmpty() && !before.IsEmpty() && before.View().back() == u'?';
    if (hasFlag != (!flag.IsEmpty() && !stopped)) Fail("the flag is missing or where none belongs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckPolicy(bytes);
    CheckPkiLink(bytes);
    CheckQuery(bytes);
    return 0;
}
