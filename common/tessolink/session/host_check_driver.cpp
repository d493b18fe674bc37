// The engine's side of the host check: the check a login page asks for, the PKI user's host-check page,
// and the periodic report while the tunnel is up. The gateway gets the host status as the "hostcheck"
// query parameter; the policy and its interval come from the login page.
#include <array>
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/session/gateway_text_scan.h"
#include "common/tessolink/session/host_check_query.h"
#include "common/tessolink/session/host_check_source.h"
#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/errors.h"

using namespace tessolink::session;

namespace {

using StatusBuffer = std::array<char, kHostStatusBytes>;

CString StatusText(StatusBuffer& status) {
    status.back() = '\0';  // whatever the checks wrote, the text ends inside the buffer
    return CString(AnsiToWideString(status.data()).c_str());
}

// The PKI codes are return values of DoPkiUserHostCheck; the periodic ones go out through
// DoPeriodicHostCheck's `error` while it returns 0.
constexpr int kPkiNoEnd = -3;
constexpr int kPkiLogonCheckFailed = -4;
constexpr int kPkiPostFailed = -10;
constexpr int kPeriodicNoPolicy = -99901;
constexpr int kPeriodicNoConnection = -99902;

}  // namespace

void CSslvpnBase::SetHostCheckSource(std::shared_ptr<HostCheckSource> source) { m_hostCheckSource = std::move(source); }

HostCheckSource& CSslvpnBase::HostChecks() {
    return m_hostCheckSource ? *m_hostCheckSource : SystemHostCheckSource();
}

// Returns the interval the source reports and leaves m_nHostCheckInterval alone: the login stores
// the result, the periodic report drops it. `status` must have room for kHostStatusBytes and
// arrive zero-filled.
int CSslvpnBase::RunStoredHostCheckPolicy(char* status) {
    std::string policy;
    if (!PolicyBytes(m_strHostCheckXml.View(), policy)) {
        SslvpnLog(kSslvpnLogError, "%s() the host-check policy holds characters no page can carry",
                  "CSslvpnBase::RunStoredHostCheckPolicy");
        // Null counts as a policy that does not parse, so the source still writes a status and the
        // login goes on.
        return HostChecks().RunPolicy(nullptr, status);
    }
    return HostChecks().RunPolicy(policy.c_str(), status);
}

// Forgets the previous login's policy and interval first, so a page that brings no policy leaves
// periodic reports off: DoPeriodicHostCheck refuses an interval below 1 or an empty policy.
// `extra` always comes back empty from here.
int CSslvpnBase::DoLogonHostCheck(const CString& page, CString& hostCheck, CString& extra) {
    hostCheck.Empty();
    extra.Empty();
    m_strHostCheckXml.Empty();
    m_nHostCheckInterval = 0;

    std::u16string_view policy;
    // Only an unclosed marker fails the check. With no marker `policy` stays empty, just as for an
    // empty pair of quotes, and the status is then built without a policy.
    if (FindHostCheckPolicy(page.View(), policy) == PolicyMarker::Unclosed) {
        SslvpnLog(kSslvpnLogError, "%s() the host-check policy on the page has no end",
                  "CSslvpnBase::DoLogonHostCheck");
        return 0;
    }
    m_strHostCheckXml = CString(policy);

    StatusBuffer status{};
    if (!m_strHostCheckXml.IsEmpty()) {
        m_nHostCheckInterval = RunStoredHostCheckPolicy(status.data());
    } else {
        HostChecks().BuildStatus(status.data());
    }
    hostCheck = StatusText(status);
    return 1;
}

int CSslvpnBase::AppendHostCheckQuery(CString& body, const CString& hostCheck, const CString& extra) {
    AppendHostCheckParameters(body, hostCheck, extra);
    return 1;
}

// Returns 1 once the reply is in, 0 when the page has no host-check link, and a negative code on
// failure, so a caller must test for 1 and not merely for nonzero.
int CSslvpnBase::DoPkiUserHostCheck(const CString& page, std::string& reply) {
    size_t first = 0;
    size_t length = 0;
    switch (ScanBetween(page.View(), markers::kHostCheckLink, markers::kHostCheckLinkEnd, first, length)) {
        case MarkerScan::NoStart: return 0;
        case MarkerScan::NoEnd: return kPkiNoEnd;
        case MarkerScan::Found: break;
    }
    m_strHostCheckQuery = CString(page.View().substr(first, length));

    CString hostCheck;
    CString extra;
    if (DoLogonHostCheck(page, hostCheck, extra) == 0) return kPkiLogonCheckFailed;
    // The status is added to a copy, so m_strHostCheckQuery keeps the page's own query.
    CString query = m_strHostCheckQuery;
    AppendHostCheckQuery(query, hostCheck, extra);

    // Plain form text in the system code page; its length is counted in bytes.
    const std::string body = WStringToAnsiString(std::u16string(query.View()));
    std::string cookie;
    std::string contentType;
    if (GetWebPageEx(m_hConnect, u"POST", paths::kHostCheckValidate, GetHttpRequestFlag(), body.data(),
                     static_cast<DWORD>(body.size()), reply, cookie, contentType, 0, nullptr, 0, nullptr) == 0) {
        SslvpnLog(kSslvpnLogDebug, "Pki-HttpSendRequest(): bRC=0, e=%u\n", GetLastError());
        return kPkiPostFailed;
    }
    SslvpnLog(kSslvpnLogDebug, "Pki-HttpSendRequest(): bRC=1, ResultPage=\n======");
    SslvpnLog(kSslvpnLogDebug, "%s", MaskPageForLog(reply).c_str());
    SslvpnLog(kSslvpnLogDebug, "\n======\n\n");
    return 1;
}

// Nonzero when the request went through. `error` is written only by the two early refusals; after
// a failed request it still holds the caller's value.
int CSslvpnBase::DoPeriodicHostCheck(int& error) {
    if (m_nHostCheckInterval < 1 || m_strHostCheckXml.IsEmpty()) {
        error = kPeriodicNoPolicy;
        return 0;
    }
    if (m_hConnect == nullptr) {
        error = kPeriodicNoConnection;
        return 0;
    }
    ChangeSessionOpt(m_hConnect, 0);
    const CString extra(AnsiToWideString(HostChecks().PhModuleFlag().c_str()).c_str());
    StatusBuffer status{};
    RunStoredHostCheckPolicy(status.data());  // the interval stays as the login set it

    // The path ends in '?', so the status follows it without an '&', as in
    // "/remote/hostcheck_periodic?hostcheck=...&check_virtual_desktop=11". With an empty status
    // the query still ends in '?' and the flag is left out too.
    CString query(paths::kHostCheckPeriodic);
    AppendHostCheckQuery(query, StatusText(status), extra);
    std::string page;
    std::string cookie;
    std::string contentType;
    return GetWebPageEx(m_hConnect, u"GET", query.GetString(), GetHttpRequestFlag(), nullptr, 0, page, cookie,
                        contentType, 0, nullptr, 0, nullptr);
}
