// OnConnect: the checks of the machine and the arguments, the gateway address, the probe that the
// gateway answers, the tunnel-service client, the login, and what the user is told when any of it fails.
//
// The connect lock is held from the start to the end, message boxes included, so a second OnConnect,
// a disconnect or a reconnect waits. The engine's state (m_bWebSessionActive) is settled before the lock
// is let go, so a concurrent attempt that has just started is never overwritten. The per-connection
// UTF-8 forms of the credentials are cleared first, so no login kind carries the previous user's.
#include <string>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/resources/string_table.h"
#include "common/tessolink/runtime/connect_probe.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/vpn_state_log.h"
#include "common/tessolink/session/connect_messages.h"
#include "common/tessolink/session/gateway_address.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/resource_module_switch.h"
#include "common/tessolink/session/secret_utf8.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/mfc/resource_module.h"
#include "platform/suite/libcfg/libcfg.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/unicode.h"

namespace {

namespace ts = tessolink::session;
namespace id = tessolink::session::message_id;
namespace layout = tessolink::config::layout;

// The longest credential kept, in UTF-16 units.
constexpr int kCredentialMax = 255;
constexpr int kProbeSeconds = 3;
constexpr int kAlertConnectionFailed = 16;

using tessolink::session::LoadMessage;

// The first kCredentialMax units, one fewer when the cut would split a surrogate pair.
CString CutCredential(const CString& text) {
    // A text of 300 units is cut to 255, or to 254 when the unit at index 254 is a high surrogate.
    if (text.GetLength() <= kCredentialMax) return text;
    const char16_t last = text[kCredentialMax - 1];
    const bool splitsPair = last >= 0xD800 && last <= 0xDBFF;
    return text.Left(splitsPair ? kCredentialMax - 1 : kCredentialMax);
}

// True only when the key opens, the value can be read and it is not zero; a missing key or value
// therefore leaves notifications on.
bool TrayNotificationsSuppressed() {
    HKEY key = RegUtilOpenKey(HKEY_LOCAL_MACHINE, layout::kVpnKey);
    if (key == nullptr) return false;
    DWORD suppress = 0;
    const int read = RegUtilQueryDword(key, layout::kSuppressVpnNotification, &suppress);
    RegUtilCloseKey(key);
    return read != 0 && suppress != 0;
}

}  // namespace

// What one attempt passes between its steps. It lives on OnConnect's stack, so the flags and the
// prepared texts end with the call and never reach the next attempt.
struct CSslvpnBase::ConnectCall {
    int redundant = 0;
    int muted = 0;
    int allowPrompts = 0;
    CString message;  // chosen by a failure; a prepared one is not always shown
    CString caption;
    SecureString passwordUtf8;  // the copy handed to the login
};

// cppcheck-suppress passedByValue ; the exported signature takes the texts by value
int CSslvpnBase::OnConnect(CString connection, CString user, CString password, CString server,
                           CString certificate, int bRedundantMode, int bMuteErrorDlgs, int bAllowPrompts) {
    ConnectCall call;
    call.redundant = bRedundantMode;
    call.muted = bMuteErrorDlgs;
    call.allowPrompts = bAllowPrompts;
    EnterCriticalSection(&m_csConnect);
    SslvpnLog(2,
              "Called. strConnection:%ws, strUsername:%ws, strServerAddress:%ws, strCertificate:%ws, "
              "bRedundantMode:%d, bMuteErrorDlgs:%d, bAllowPrompts:%d",
              connection, user, server, certificate, bRedundantMode, bMuteErrorDlgs, bAllowPrompts);
    // Counts as success: the running tunnel is kept, and the new arguments are ignored. As on the
    // other two exits, the password parameter is wiped before returning.
    if (m_bConnected != 0) {
        SslvpnLog(0, "There was already a connected tunnel.");
        LeaveCriticalSection(&m_csConnect);
        WipeCString(password);
        return 1;
    }
    // A refusal before the login must not leave the previous attempt's code for the error classes.
    m_nLastError = 0;
    m_strUserUtf8.Wipe();
    m_strPassUtf8.Wipe();

    ts::ResourceModuleSwitch resources(m_dwRequestSource != 4);
    if (RunConnect(call, connection, user, password, server, certificate)) {
        // RunConnect has stored the login's error value here, which must not outlive a login that
        // succeeded.
        m_nLastError = 0;
        SslvpnLog(2, "DoConnect()==TRUE ********SSL VPN Tunnel is Connected ********");
        resources.Restore();
        LeaveCriticalSection(&m_csConnect);
        WipeCString(password);
        return 1;
    }
    // Takes back the 1 that RunConnect may have set. The status update and the event follow after
    // the lock is released, so another thread reacting to them can start an attempt without
    // waiting for this one to return.
    m_bWebSessionActive = 0;
    LeaveCriticalSection(&m_csConnect);
    UpdateConnectingStatus(kConnectingFailed);
    SignalConnectFailedEvent();
    resources.Restore();
    WipeCString(password);
    return 0;
}

// Runs one attempt and returns true only when DoConnect succeeds; the caller must hold
// m_csConnect. The order matters: the credentials and the address are settled first, then the
// gateway is probed, then the tunnel client is initialised, and only then does the login start.
// Each refusal returns at once and leaves the final state, status and event to OnConnect.
bool CSslvpnBase::RunConnect(ConnectCall& call, const CString& connection, const CString& user,
                             const CString& password, const CString& server, const CString& certificate) {
    if (IsIEEnhancedSecurityOn() != 0) {
        SslvpnLog(1, "IE Enhanced Security Configuration is enabled, bMuteErrorDlgs:%d. ***CONNECTION ABORT***",
                  call.muted);
        if (call.muted == 0) {
            OpenMessageBoxFromKesvaTray(LoadMessage(id::kWarningCaption), LoadMessage(id::kEnhancedSecurityOn), 1);
        }
        m_bNoAutoReconnect = 1;
        return false;
    }

    GetConnectionSettings(connection);
    m_bTrustServerCert = 1;
    m_bWebSessionActive = 1;
    {
        // m_csAgent guards m_vpnStatus and is taken here while m_csConnect is held. Code that
        // needs both must keep this order, or two threads could wait for each other.
        standin::CriticalSectionLock agentLock(m_csAgent);
        m_vpnStatus.bConnectionUp = 0;
    }
    m_strPublicIp.Empty();

    m_strConnName = connection;
    m_strCert = certificate;
    m_strUser = user;
    // The password is cut for good, while m_strUser keeps its full length and is cut only for its
    // UTF-8 form below.
    m_strPass = CutCredential(password);
    cfg_hash_stringW(m_strPass.GetString());

    m_strServerAddress = server;
    // Provisional: CheckGatewayAddress replaces the URL, and the realm emptied below, with the
    // parsed parts.
    m_strServerUrl = server;
    m_strRealm.Empty();
    m_nRemoteAuthTimeout = 0;
    m_nLastError = 0;
    const bool automatic = m_bAutoReconnecting != 0;
    // An attempt started by the user resets the counter and sets the flag; an automatic one leaves
    // the flag as it finds it and counts itself, so the first one after a reset makes the counter
    // 1.
    if (!automatic) {
        m_bNoAutoReconnect = 1;
        m_nReconnectTries = 0;
    } else {
        ++m_nReconnectTries;
    }

    // Other VPN types skip this block, so their UTF-8 user and password stay empty as OnConnect
    // left them.
    if (m_dwVPNType == kesvavpn::SSL_USER_LOGIN) {
        if (user.IsEmpty()) {
            // GetCertContextPtr returns a kept certificate without looking again. Dropping it here
            // forces a search with the m_strCert of this attempt instead of reusing an earlier
            // connection's certificate.
            if (m_pClientCert != nullptr) CertFreeCertificateContext(m_pClientCert);
            m_pClientCert = nullptr;
            if (GetCertContextPtr() == nullptr) {
                SslvpnLog(0, "No user name and no client certificate for \"%ws\".", connection);
                if (!automatic && call.muted == 0) {
                    OpenMessageBoxFromKesvaTray(LoadMessage(id::kWarningCaption),
                                                LoadMessage(id::kCredentialsRequired), 1);
                }
                m_bNoAutoReconnect = 1;
                return false;
            }
            m_bCertOnlyLogin = 1;
        }
        m_strUserUtf8 = ts::SecretToUtf8(CutCredential(m_strUser));
        // Must come before the UTF-8 form is made. After a connect with "pw", an automatic
        // reconnect given an empty password gets "pw" back from m_strSavedPass; an attempt by the
        // user with an empty password stays empty and, below, also empties the saved one.
        if (m_strPass.IsEmpty() && automatic) m_strPass = m_strSavedPass;
        // The effective password: the saved one of an automatic reconnect given none.
        m_strPassUtf8 = ts::SecretToUtf8(m_strPass);
        // The login gets a copy of its own, wiped as soon as DoConnect returns, while the member
        // keeps its value.
        call.passwordUtf8 = m_strPassUtf8;
        cfg_hash_string(m_strPassUtf8.c_str());
        m_strSavedPass = m_strPass;
    }

    // Fills m_strHost and m_strPort, which the port number, the name lookup, the probe and the
    // login below all read.
    if (!CheckGatewayAddress(call)) return false;
    const int port = ts::GatewayPortNumber(std::u16string(m_strPort.View()));
    // Only a host name is resolved; a host that is already an IP address needs no lookup.
    if (m_bResolveToIpv4Only != 0 && m_dwVPNType == kesvavpn::SSL_USER_LOGIN &&
        ParseIpLiteralW(m_strHost.GetString()) == -1) {
        ResolveFQDN(m_strHost.GetString(), 1);
        OutputDebugStringA("Call ResolveFQDN to resolve FQDN");
    }
    if (port == 0) {
        SslvpnLogW(0, u"The gateway port \"%s\" is not a port number.", m_strPort);
        if (!automatic && call.muted == 0) call.message = LoadMessage(id::kInvalidAddress);
        m_bNoAutoReconnect = 1;
        return false;
    }

    UpdateConnectingStatus(kConnectingAddressAccepted);
    // Proxy credentials and a cancelled proxy dialog belong to one attempt, so they are reset
    // before anything can ask for them again.
    m_strProxyUser.Empty();
    WipeCString(m_strProxyPass);
    m_bSaveProxyCredential = 0;
    SetProxyAuthDlgCancelClicked(0);
    // With a proxy set the probe is skipped, because a direct connection says nothing about
    // whether the proxy can reach the gateway.
    if (m_strProxyServer.IsEmpty() && !ProbeGateway(call, port)) return false;

    if (m_pClientCert != nullptr) CertFreeCertificateContext(m_pClientCert);
    // The pointer must be cleared along with the free, or GetCertContextPtr would hand out the
    // freed context. The next call to it searches again.
    m_pClientCert = nullptr;
    UpdateConnectingStatus(kConnectingGatewayReachable);

    int error = 0;
    if (InitKesvaSslvpn(error) == 0) {
        SslvpnLog(0, "InitKesvaSslvpn failed. ErrorCode(From InitKesvaSslvpn())=%d", error);
        return false;
    }
    {
        standin::CriticalSectionLock agentLock(m_csAgent);
        // The agent may be absent, so it is tested under the same lock that guards the status it
        // is given.
        if (m_pSslvpnAgent) m_pSslvpnAgent->SetSslvpnConnectEventStart(&m_vpnStatus);
    }
    StopHostCheckThread();
    m_strHostCheckXml.Empty();
    m_strHostCheckQuery.Empty();
    SslvpnLog(2, ">>>>DoConnect(%ws:%d) ...", m_strHost, port);

    _STATUS status{};
    error = 0;
    const int connected = DoConnect(connection, m_strHost, port, m_strRealm, m_strUser, m_strUserUtf8, m_strPass,
                                    call.passwordUtf8, error, status);
    // Stored before ReportLoginFailure runs, since the error classes asked there judge this
    // attempt's code.
    m_nLastError = error;
    SslvpnLog(3, "<<<<DoConnect(): bRC=%d, ErrorCode=%d\n", connected, error);
    // Wiped before the result is looked at, so the request bodies and the password copy are gone
    // after a failed login as well as after a successful one.
    m_strEncodedBody.Wipe();
    m_strLoginBody.Wipe();
    call.passwordUtf8.Wipe();
    if (connected != 0) return true;
    ReportLoginFailure(call, error, status);
    return false;
}

// Splits the server address into URL, realm, host and port. An empty URL is the sign of an invalid
// address; host and port are then emptied too, so no part of a refused address is left for later
// steps, and automatic reconnecting is turned off because the same address would fail again.
bool CSslvpnBase::CheckGatewayAddress(ConnectCall& call) {
    const ts::GatewayAddress address = ts::ParseGatewayAddress(m_strServerAddress.View());
    m_strServerUrl = CString(std::u16string_view(address.serverUrl));
    m_strRealm = CString(std::u16string_view(address.realm));
    m_strHost = CString(std::u16string_view(address.host));
    m_strPort = CString(std::u16string_view(address.port));
    if (!m_strServerUrl.IsEmpty()) return true;
    SslvpnLogW(0, u"The gateway address \"%s\" is not valid.", m_strServerAddress);
    m_strHost.Empty();
    m_strPort.Empty();
    if (m_bAutoReconnecting == 0 && call.muted == 0) call.message = LoadMessage(id::kInvalidAddress);
    m_bNoAutoReconnect = 1;
    return false;
}

// True as soon as one of two probes connects. The second runs only when the first fails, so a
// silent gateway can cost both time limits, about 3 + 3 seconds, with the connect lock held.
bool CSslvpnBase::ProbeGateway(ConnectCall& call, int port) {
    SslvpnLog(3, "CSvlauncherDlg::OnConnect(): Before check server TCP port. ***********************");
    const std::string host = standin::Utf16ToUtf8(m_strHost.View());
    if (ProbeTcpConnect(host.c_str(), port, kProbeSeconds) != 0 ||
        TcpConnectProbe(host.c_str(), static_cast<unsigned>(port), kProbeSeconds) != 0) {
        return true;
    }
    SslvpnLog(0, "The gateway %s does not answer on port %d.", host, port);
    // In redundant mode the failure is only logged: no text is prepared and nothing is shown.
    if (call.redundant != 0) return false;
    call.message = LoadMessage(id::kUnreachable);
    call.caption = LoadMessage(id::kWarningCaption);
    // The box is for an unmuted attempt by the user. An automatic or muted one gets a tray
    // notification instead, unless the registry value suppresses it.
    if (m_bAutoReconnecting == 0 && call.muted == 0) {
        OpenMessageBoxFromKesvaTray(call.caption, call.message, 1);
    } else if (!TrayNotificationsSuppressed()) {
        ShowTrayIconNotification(call.message.GetString(), 0);
    }
    return false;
}

// Cleans up after a failed login, then picks the text and decides how to show it. Later sources
// replace earlier ones: the message chosen for the error code, then the tunnel service's result,
// then m_strLastErrorText when it is not empty.
void CSslvpnBase::ReportLoginFailure(ConnectCall& call, int error, const _STATUS& status) {
    // The connection handle is closed before the session it was opened from, and each is set to
    // null so that no later cleanup closes it twice.
    if (m_hConnect != nullptr) {
        WinHttpCloseHandle(m_hConnect);
        m_hConnect = nullptr;
        ScrubFreedMemory();
    }
    if (m_hSession != nullptr) {
        WinHttpCloseHandle(m_hSession);
        m_hSession = nullptr;
    }
    RemoveFQDNFromHosts();
    // Reports state 0 with the tunnel, user and gateway last kept by SetVpnStateLogInfo; it does
    // nothing while the suite logger is not loaded.
    LogVpnStateEvent(0, 0, 0, kVpnStateEventId);

    const ts::FailureMessageChoice choice = ts::ChooseFailureMessage(error, !m_strKvgErrorText.IsEmpty());
    // A message id of 0 means that the gateway's own error text is used instead of a string from
    // the table.
    call.message = choice.messageId != 0 ? LoadMessage(choice.messageId) : m_strKvgErrorText;
    // Only ever sets the flag, so an earlier decision against reconnecting stands. It has to come
    // before the report inputs are filled, because they read the flag.
    if (choice.stopReconnect) m_bNoAutoReconnect = 1;
    // Both codes must be nonzero. The text is also stored in m_strLastErrorText, otherwise an
    // older text there would replace it further down.
    if (status.Rcode != 0 && status.Hcode != 0) {
        const std::u16string text =
            ts::TunnelResultMessage(std::u16string(LoadMessage(id::kRebootNeeded).View()), status.Rcode, status.Hcode);
        call.message = CString(std::u16string_view(text));
        m_strLastErrorText = call.message;
    }

    ts::FailureReportInputs inputs;
    inputs.cancelled = m_bConnectingCanceled != 0;
    inputs.redundant = call.redundant != 0;
    inputs.noAutoReconnect = m_bNoAutoReconnect != 0;
    inputs.muted = call.muted != 0;
    inputs.allowPrompts = call.allowPrompts != 0;
    inputs.promptableError = IsCredentialError() != 0 || IsHostCheckError() != 0 || IsQorSnError() != 0;
    const ts::FailureReport report = ts::DecideFailureReport(inputs);
    // Without an alert the chosen text stays in `call` and is neither shown nor logged.
    if (!report.alert) return;
    SslvpnLog(3, "%s() Error occured internally.", "CSslvpnBase::OnConnect");
    if (!m_strLastErrorText.IsEmpty()) call.message = m_strLastErrorText;
    // The error suffix goes on a copy, so call.message keeps the plain text.
    CString shown = call.message;
    shown += CString(std::u16string_view(ts::FailureSuffix(error, m_dwKvgErrno)));
    // The box is optional, but the alert is logged whenever this point is reached, with the same
    // text.
    if (report.box) OpenMessageBoxFromKesvaTray(LoadMessage(id::kWarningCaption), shown, 1);
    log_Alert(kAlertConnectionFailed, shown.GetString(), 1);
}
