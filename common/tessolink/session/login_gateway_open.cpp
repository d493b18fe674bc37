// The start of a login: the old session logged out, the WinHTTP session and connection opened, and the
// gateway's information read.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/login_conversation.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/errors.h"

using namespace tessolink::session;

namespace {

constexpr const char16_t* kUserAgent = u"KesvaSSLVPN (Windows NT; SV1 [SV{v=02.01; f=07;}])";
constexpr int kConnectAttempts = 4;

}  // namespace

int CSslvpnBase::LoginGet(LoginConversationState& state, const char16_t* path, bool capture) {
    return GetWebPageEx(m_hConnect, u"GET", path, GetHttpRequestFlag(), nullptr, 0, state.reply, state.cookie,
                        state.contentType, capture ? 1 : 0, nullptr, 0, nullptr);
}

void CSslvpnBase::CloseLoginHandles() {
    if (m_hConnect != nullptr) WinHttpCloseHandle(m_hConnect);
    m_hConnect = nullptr;
    if (m_hSession != nullptr) WinHttpCloseHandle(m_hSession);
    m_hSession = nullptr;
}

void CSslvpnBase::SetLoginReceiveTimeout(int seconds) {
    DWORD milliseconds = static_cast<DWORD>(seconds) * 1000;
    WinHttpSetOption(m_hConnect, WINHTTP_OPTION_RECEIVE_TIMEOUT, &milliseconds, sizeof milliseconds);
}

int CSslvpnBase::LoginOpenGateway(LoginConversationState& state, const LoginRequest& request, int& error) {
    if (m_hConnect != nullptr) {
        SslvpnLog(kSslvpnLogWarning, "%s() hSession[%x] not NULL. Try to logout previous session.",
                  "CSslvpnBase::DoConnect", m_hConnect);
        LoginGet(state, paths::kLogout, false);
        CloseLoginHandles();
    }

    m_bFirstRequest = 1;
    if (m_hSession == nullptr) {
        m_hSession = WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
        if (m_hSession == nullptr) {
            error = kLoginSessionOpenFailed;
            return 0;
        }
    }
    // TLS 1.2 is the floor: 1.1 is deprecated for every use, and refused by the TLS library anyway.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(m_hSession, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
        protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        if (!WinHttpSetOption(m_hSession, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
            SslvpnLog(kSslvpnLogError, "Error %u in WinHttpSetOption.\n", GetLastError());
            error = kLoginTlsVersionRefused;
            return 0;
        }
    }
    UpdateConnectingStatus(kStatusSessionOpen);

    for (int attempt = 1;; ++attempt) {
        if (m_hConnect != nullptr) WinHttpCloseHandle(m_hConnect);
        m_hConnect = WinHttpConnect(m_hSession, request.host, static_cast<INTERNET_PORT>(request.port), 0);
        if (m_strProxyServer.IsEmpty()) break;
        // Through a proxy the conversation has never gone further than the connect.
        if (attempt == kConnectAttempts) {
            error = kLoginProxyConnect;
            return 0;
        }
    }

    UpdateConnectingStatus(kStatusGatewayInfo);
    state.codeField = true;
    state.hostCheckPosted = false;
    m_nRemoteAuthTimeout = 0;
    if (!LoginGet(state, paths::kInfo, false)) {
        SslvpnLog(kSslvpnLogError, "%d GetWebPageEx failed. strInfoXmlUrl=%ws", __LINE__, paths::kInfo);
        SslvpnLog(kSslvpnLogDebug, "%s", "Failed to get /remote/info");
        error = kLoginInfoFailed;
        return 0;
    }
    if (state.reply.rfind(markers::kInfoXmlDeclaration, 0) == 0) {
        // A gateway that sends its information must also send a salt: no salt is a failed login.
        if (m_infoXml.ParseXml(state.reply.c_str()) != CSslvpnInfoXml::kParseOk) {
            error = kLoginInfoXmlBad;
            return 0;
        }
        state.infoAuthTimeout = m_infoXml.m_nRemoteAuthTimeout;
        if (state.infoAuthTimeout != 0) {
            int seconds = InfoAuthTimeoutSeconds(state.infoAuthTimeout);
            if (seconds != 0) {
                m_nRemoteAuthTimeout = seconds;
                SetLoginReceiveTimeout(seconds);
            }
            SslvpnLog(kSslvpnLogInfo, "RemoteAuthTimeout=%d in /remote/info", state.infoAuthTimeout);
        }
    }

    if (m_bConnectingCanceled != 0) {
        error = kLoginCancelledAfterInfo;
        return 0;
    }
    if (m_dwDualStackMode == 1 && (m_infoXml.m_dwFlags & CSslvpnInfoXml::kFlagDualStack) == 0) {
        error = kLoginDualStackRefused;
        return 0;
    }
    return 1;
}
