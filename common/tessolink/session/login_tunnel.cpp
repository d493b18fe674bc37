// The end of a login: the tunnel page with the tunnel's cookie and parameters, the limit-user question,
// the tunnel XML written for the tunnel service, and the hand-over.
#include <array>

#include "common/tessolink/config/option_op.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/login_conversation.h"
#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/crt/printf.h"
#include "platform/suite/utilsdll/impersonation.h"
#include "platform/win32/files.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/token.h"
#include "platform/win32/unicode.h"

using namespace tessolink::session;

namespace {

// The tunnel service reads the path from a buffer of this size.
constexpr size_t kTunnelXmlPathSize = 261;

// Ends an impersonation when the scope is left, whichever way.
class RevertOnExit {
public:
    RevertOnExit() = default;
    RevertOnExit(const RevertOnExit&) = delete;
    RevertOnExit& operator=(const RevertOnExit&) = delete;
    // Runs on every return of WriteTunnelXml, so the thread does not go on under the user's
    // identity after a failure.
    ~RevertOnExit() {
        if (active_) RevertToSelf();
    }
    // To be called only after the impersonation succeeded; an unarmed guard does nothing.
    void Arm() { active_ = true; }

private:
    bool active_ = false;
};

// The narrow path of the tunnel XML in `folder`; "" when it does not fit the tunnel service's buffer.
std::string TunnelXmlPath(const char16_t* folder, const char* format) {
    std::string narrow = standin::Utf16ToUtf8(folder);
    std::array<char, kTunnelXmlPathSize> path{};
    // With _TRUNCATE a path that does not fit gives a negative result. The buffer of 261 leaves
    // room for 260 bytes and the terminator; a path of 261 bytes is refused, not cut. An empty
    // folder is refused too, since the format alone would name a file in the root of the current
    // drive.
    int written = _snprintf_s(path.data(), path.size(), _TRUNCATE, format, narrow.c_str());
    if (narrow.empty() || written < 0) return {};
    return std::string(path.data());
}

}  // namespace

// Leaves the path in state.tunnelXmlPath for the hand-over and returns 1 only when the whole XML
// is on disk. The guard is declared first, so the folder lookup, the creation and the write all
// happen before the identity is given back.
int CSslvpnBase::WriteTunnelXml(LoginConversationState& state, const std::string& xml, int& error) {
    RevertOnExit revert;
    std::array<char16_t, MAX_PATH> folder{};
    const char* format = "%s\\kesvasslvpn_xml.txt";
    // Outside shadow mode, a request source other than 0 or 1 has the file written as the user of
    // the m_dwShadowSessionId session, in the KesvaClient subfolder. Otherwise the process's own
    // identity is used.
    if (m_bInShadowMode == 0 && !IsRequestSourceZeroOrOne(static_cast<kesvavpn::VPNInitiatorType>(
                                    static_cast<DWORD>(m_dwRequestSource)))) {
        if (!ImpersonateUserInSession(m_dwShadowSessionId)) {
            error = kLoginImpersonationFailed;
            return 0;
        }
        revert.Arm();
        format = "%s\\KesvaClient\\kesvasslvpn_xml.txt";
    }
    // A failed lookup is turned into an empty folder, which TunnelXmlPath answers with "" and the
    // check below with -5052.
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder.data()) != S_OK) folder[0] = 0;
    state.tunnelXmlPath = TunnelXmlPath(folder.data(), format);
    if (state.tunnelXmlPath.empty()) {
        error = kLoginNoTunnelXmlPath;
        return 0;
    }
    // CREATE_ALWAYS replaces the XML of an earlier login, and share mode 0 keeps others from
    // opening the file until it is closed.
    HANDLE file = CreateFileA(state.tunnelXmlPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SslvpnLog(kSslvpnLogError, "%s() cannot create %s (error %u)", "CSslvpnBase::DoConnect",
                  state.tunnelXmlPath.c_str(), GetLastError());
        error = kLoginTunnelXmlFileFailed;
        return 0;
    }
    DWORD written = 0;
    BOOL wrote = WriteFile(file, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure, so the tunnel service is not pointed at half an XML.
    if (!wrote || written != xml.size()) {
        SslvpnLog(kSslvpnLogError, "%s() writing %s failed (error %u)", "CSslvpnBase::DoConnect",
                  state.tunnelXmlPath.c_str(), GetLastError());
        error = kLoginTunnelXmlFileFailed;
        return 0;
    }
    return 1;
}

// Runs after LoginPasses has obtained the session cookie. The tunnel page is read first because
// its fields decide the limit-user question and fill most arguments of the hand-over.
int CSslvpnBase::LoginTunnel(LoginConversationState& state, const LoginRequest& request, int& error,
                             _STATUS& status) {
    if (!LoginGet(state, paths::kTunnelPage, false)) {
        error = kLoginTunnelPageFailed;
        return 0;
    }
    m_strPage = PageTextOfBytes(state.reply);
    UpdateConnectingStatus(kStatusTunnelPage);
    if (int code = ReadTunnelPage(m_strPage, request.host, request.port, state.tunnel); code != 0) {
        error = code;
        return 0;
    }
    m_bDisableSavePassword = state.tunnel.disableSavePassword ? 1 : 0;
    if (state.tunnel.disableSavePassword) m_optionOp.DeleteProfilePassword(request.connection);
    if (!m_strProxyServer.IsEmpty() && !m_strProxyUser.IsEmpty() && m_bSaveProxyCredential != 0)
        m_bProxyLogonReady = 1;
    SaveChangedPassword(request.connection);
    UpdateConnectingStatus(kStatusTunnelParameters);

    // The question is put only for a user login that is not an automatic reconnect. A refusal
    // returns 0 with error 0, which sets it apart from a failure.
    if (m_bAutoReconnecting == 0 && m_dwVPNType == kesvavpn::SSL_USER_LOGIN && state.tunnel.limitUser &&
        ConfirmMultipleConnection(state, false) == 0) {
        error = 0;
        return 0;
    }

    UpdateConnectingStatus(kStatusTunnelXml);
    state.optionBits = 0;
    std::string xml;
    std::string contentType;
    std::string ignoredCookie;
    const char16_t* path = m_dwDualStackMode != 0 ? paths::kTunnelXmlDualStack : paths::kTunnelXml;
    if (GetWebPageEx(m_hConnect, u"GET", path, GetHttpRequestFlag(), nullptr, 0, xml, ignoredCookie, contentType, 0,
                     state.fingerprint.data(), static_cast<DWORD>(state.fingerprint.size()), &m_remoteAddr)) {
        TunnelXmlFacts facts = ReadTunnelXml(xml);
        // Bit 1 marks IPv6 offered while dual stack is off, and bit 2 is added before the
        // hand-over. The service thus gets 3 in that case and 2 in the others.
        if (facts.offersIpv6 && m_dwDualStackMode == 0) state.optionBits |= 1;
        // Tested before the file is written, so a refused address leaves no new XML behind.
        if (facts.addressError) {
            error = kLoginAddressAssignment;
            return 0;
        }
        if (WriteTunnelXml(state, xml, error) == 0) return 0;
        if (facts.hasAuthSession && m_infoXml.ParseXmlEx(xml.c_str()) != CSslvpnInfoXml::kParseOk) {
            error = kLoginAuthSessionXmlBad;
            return 0;
        }
    } else {
        // A failed request for the XML does not end the login. The hand-over goes on with an empty
        // path, and the fingerprint is cleared so that nothing left from the request is passed
        // along.
        state.fingerprint.fill(0);
        state.tunnelXmlPath.clear();
    }

    state.optionBits |= 2;
    error = 0;
    // A login other than SSL_USER_LOGIN passes the engine's own m_strUser, not the name in the
    // request.
    const CString& user = m_dwVPNType == kesvavpn::SSL_USER_LOGIN ? request.user : m_strUser;
    if (ConnectKesvaSslvpn(request.connection, state.tunnel.tunnelArgument, state.fingerprint.data(), user,
                           state.tunnel.text6, state.tunnelXmlPath.c_str(), state.tunnel.gatewayVersion,
                           state.tunnel.text7, state.optionBits, error, status) == 0) {
        // Shifts the hand-over's code into a range of its own: -5 becomes -20005.
        error += kLoginHandoverBase;
        return 0;
    }
    error = 0;
    return 1;
}
