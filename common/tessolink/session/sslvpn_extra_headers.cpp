// CSslvpnBase: the gateway protocol's extra request headers, over extra_headers.h.
#include <string>

#include "common/tessolink/config/product_detection.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/extra_header_sources.h"
#include "common/tessolink/session/extra_headers.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/mfc/secure_string.h"
#include "platform/win32/computer_name.h"
#include "platform/win32/url_escape.h"
#include "platform/win32/winsock.h"

namespace session = tessolink::session;
namespace layout = tessolink::config::layout;

namespace {

constexpr size_t kHostNameBufferSize = 128;

}  // namespace

// Returns 1 when the gateway's flags do not ask for the serial or when the header was added. The
// two failures leave different traces: no serial sets m_ErrorForGetWeb, a refused header leaves
// its Windows error code in m_bAddHeaderFailed.
int CSslvpnBase::Add_QOR_SN_Header(void* const& request) {
    if (!session::NeedsQorSerialHeader(m_infoXml.m_dwFlags)) {
        SslvpnLog(kSslvpnLogDebug, "KVG Does not need QOR SN");
        return 1;
    }
    SslvpnLog(kSslvpnLogDebug, "KVG needs QOR SN.");
    std::optional<session::QorSerials> serials = session::SelectQorSerials();
    // Both levels are checked because the serial set can exist without its qor member, which is
    // dereferenced below.
    if (!serials.has_value() || !serials->qor.has_value()) {
        m_ErrorForGetWeb = session::kErrorNoQorSerial;
        SslvpnLog(kSslvpnLogError, "Failed to get QOR SN");
        return 0;
    }
    if (!session::AddExtraHeader(request, session::HeaderText(session::kQorSerialHeader, *serials->qor))) {
        // The error code is taken before the log call, which could overwrite the thread's last
        // error. Despite its prefix the member holds that code, not a yes or no.
        m_bAddHeaderFailed = static_cast<int>(GetLastError());
        SslvpnLog(kSslvpnLogDebug, "\tWinHttpAddRequestHeaders(), while trying to add QOR SN: bRC=0, LastError=%lu\n",
                  static_cast<DWORD>(m_bAddHeaderFailed));
        return 0;
    }
    return 1;
}

int CSslvpnBase::Add_Hostname_Header(void* const& request) {
    // The host name is only logged; its failure still fails the request, as it always has.
    char host[kHostNameBufferSize] = {};
    if (gethostname(host, sizeof host) != 0) {
        SslvpnLog(kSslvpnLogError, "gethostname() error(%d).\n", WSAGetLastError());
        return 0;
    }
    SslvpnLog(kSslvpnLogDebug, "hostname: %s \n", host);

    // The constant leaves out the terminator, so array and length both add one; the length counts
    // characters, not bytes.
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD nameLength = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &nameLength)) {
        SslvpnLog(kSslvpnLogError, "GetComputerNameW() error(%d).\n", static_cast<int>(GetLastError()));
        return 0;
    }
    // The one-character buffer is there to learn the size. E_POINTER sets needed to the length
    // with terminator, while success sets it without. For "BÜRO" the escaped text is "B%C3%9CRO":
    // the first call gives 10, the second 9, and the resize drops the terminator.
    WCHAR probe[1] = {};
    DWORD needed = 1;
    HRESULT sized = UrlEscapeW(name, probe, &needed, URL_ESCAPE_AS_UTF8);
    std::u16string escaped;
    if (sized == S_OK) {
        escaped = probe;
    } else if (sized == E_POINTER) {
        escaped.assign(needed, u'\0');
        if (UrlEscapeW(name, escaped.data(), &needed, URL_ESCAPE_AS_UTF8) != S_OK) return 0;
        escaped.resize(needed);
    } else {
        SslvpnLog(kSslvpnLogError, "UrlEscapeW() error(0x%X).\n", static_cast<DWORD>(sized));
        return 0;
    }
    if (!session::AddExtraHeader(request, session::HostnameHeaderText(escaped))) {
        m_bAddHeaderFailed = static_cast<int>(GetLastError());
        SslvpnLog(kSslvpnLogDebug,
                  "\tWinHttpAddRequestHeaders(), while trying to add hostname: bRC=0, LastError=%lu\n",
                  static_cast<DWORD>(m_bAddHeaderFailed));
        return 0;
    }
    return 1;
}

// A missing registry value leaves id as the caller passed it, and the result is judged on id
// itself, so callers should pass an empty string. A value that exists but is empty counts as no
// tenant.
int CSslvpnBase::Get_tenant_ID(std::u16string& id) {
    std::optional<std::u16string> tenant = session::ReadMachineText(layout::kEsnacKey, layout::kTenantId);
    if (tenant.has_value()) id = *tenant;
    return id.empty() ? 0 : 1;
}

// Returns 1 on every path: a missing tenant or a refused header is only logged and does not stop
// the request.
int CSslvpnBase::Add_tenant_ID_Header(void* request) {
    if (!session::NeedsTenantHeader(GetInstalledEdition(), m_infoXml.m_dwFlags)) return 1;
    std::u16string tenant;
    if (!Get_tenant_ID(tenant)) {
        SslvpnLog(kSslvpnLogDebug, "Failed to get tenant ID\n");
        return 1;
    }
    if (!session::AddExtraHeader(request, session::HeaderText(session::kTenantHeader, tenant))) {
        SslvpnLog(kSslvpnLogDebug,
                  "\tWinHttpAddRequestHeaders(), while trying to add tenant ID: bRC=0, LastError=%lu\n",
                  static_cast<DWORD>(GetLastError()));
    }
    return 1;
}

void CSslvpnBase::Get_Public_IP() {
    // Emptied first, so that a failed read does not leave an earlier address behind.
    m_strPublicIp.Empty();
    std::optional<std::u16string> address = session::ReadMachineText(layout::kUpdateKey, layout::kPublicIp);
    if (address.has_value()) m_strPublicIp = address->c_str();
}

// The registry is read only while no address is held, so a found one is reused until Get_Public_IP
// runs again. Returns 0 only when there is no address; the result of adding the header is not
// passed on.
int CSslvpnBase::Add_Public_IP_Header(void* request) {
    if (m_strPublicIp.IsEmpty()) Get_Public_IP();
    if (m_strPublicIp.IsEmpty()) return 0;
    session::AddExtraHeader(request, session::HeaderText(session::kPublicIpHeader, m_strPublicIp.View()));
    return 1;
}

int CSslvpnBase::Add_Auth_Token(void* request) {
    // The token is a secret: its header text lives in a buffer that is zeroed when released.
    SecureWString text(session::kAuthorizationHeader);
    text += u": ";
    text += SamlFormData();
    // Passed as a view of the wiping buffer, so this call makes no plain string copy of the token.
    session::AddExtraHeader(request, std::u16string_view(text.data(), text.size()));
    return 1;
}
