// CSslvpnBase: the session engine, through which a host opens, watches and closes one SSL-VPN
// connection. The host makes one engine per connection, sets the login kind and its optional inputs, calls
// OnConnect on a thread of its own, polls RefreshConnection while the tunnel is up, disconnects and then
// destroys the engine. The tray's engine is its subclass and overrides the virtual slots to show prompts.
//
// One class, many concerns: this header declares everything, grouped by concern; each concern's members
// live in source files of their own in this folder, named after it (sslvpn_base*.cpp for the object
// itself, sslvpn_message_box.cpp for the message boxes, and so on for the request engine, trust, extra
// headers, connect driver, login conversation, token pages, SAML, handover, polling and host check).
//
// Threads: the host's connect thread (OnConnect holds the connect lock throughout), its status thread,
// the web-session disconnect thread, the periodic host-check thread, the token push thread and WinHTTP's
// callbacks. Lock order: m_csConnect before m_csAgent; both are re-entrant, which the engine relies on.
// The agent is used only under m_csAgent, since the web-session thread may delete it. Flags and counters
// shared between the threads are atomic; texts belong to the connect thread.
//
// Secrets (passwords, login bodies, cookies, tokens) sit in strings that zero every buffer they release;
// BaseInit, OnDisconnect and the destructor wipe them. A tunnel drop does not: the automatic reconnect
// needs the password.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/tessolink/config/option_op.h"
#include "common/tessolink/runtime/export.h"
#include "common/tessolink/session/host_check_source.h"
#include "common/tessolink/session/login_conversation.h"
#include "common/tessolink/session/login_seam.h"
#include "common/tessolink/session/server_cert_binding.h"
#include "common/tessolink/session/server_cert_trust.h"
#include "common/tessolink/session/sslvpn_info_xml.h"
#include "common/tessolink/session/sslvpn_types.h"
#include "common/tessolink/tunnel/daemon_controller.h"
#include "common/tessolink/tunnel/sslvpn_agent.h"
#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "platform/crt/format_args.h"
#include "platform/crypt/cert_context.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"
#include "platform/win32/critical_section.h"
#include "platform/win32/types.h"
#include "platform/win32/winsock.h"
#include "platform/winhttp/winhttp.h"

// The cross-process event that ends the web sessions of every engine of every process.
inline constexpr const char16_t* kWebSessionEventName =
    u"Global\\_SSLVPN_DISCONNECT_WEB_SESSION_{1A723A4A-7595-4c6c-A966-CD29811B318E}";

namespace tessolink::session {
struct KvtPushRun;
}  // namespace tessolink::session

class TESSOLINK_API CSslvpnBase {
public:
    // --- construction and reset (sslvpn_base.cpp) ---------------------------------------------------------

    // Never fails: an event that cannot be made stays null, and every use tests it first.
    CSslvpnBase();
    // Stops and joins the host-check and push threads, wipes the secrets and lets the agent go without
    // disconnecting (a host disconnects before it destroys the engine).
    virtual ~CSslvpnBase();
    CSslvpnBase(const CSslvpnBase&) = delete;
    CSslvpnBase& operator=(const CSslvpnBase&) = delete;

    // Back to idle: clears the per-connection state, destroys the agent (which disconnects a tunnel whose
    // pipe is open), releases what a connection left held and wipes the credentials. Safe to call again.
    void BaseInit();

    // --- the virtual slots, in slot order (sslvpn_base_slots.cpp) -------------------------------------------
    // The base versions are inert. Slots 2 to 5 are the prompts: nonzero means answered, and the outputs
    // then hold the answer; otherwise the outputs are untouched.

    virtual void UpdateConnectingStatus(DWORD code);
    virtual int GetRSANewPin(CString message, CString& pin, CString connectionName);
    virtual int GetNewPin(CString message, CString& newPassword, CString connectionName, int allowSkip, int* skipped);
    virtual int GetProxyAuthenticationInformation(CString& user, CString& password, const CString& proxyServer,
                                                  int& save, CString connectionName);
    virtual int GetTokenCode(CString message, CString& code, DWORD* button, CString connectionName);
    virtual int IsProxyAuthDlgCancelClicked();
    virtual void SetProxyAuthDlgCancelClicked(int cancelled);
    // Whether the engine serves another user session than its process's, and which.
    virtual int IsShadowMode(DWORD& sessionId);
    virtual void CancelGetTokenCode();
    // The generation of the token prompt now open or last opened. Each token prompt (slot 5) takes a new
    // one, a push prompt before its push thread starts; the push thread calls slot 9 while its prompt's
    // generation is current, so an override can latch that cancel for its prompt and ignore a late one.
    DWORD GetKvtPushGeneration() const { return m_dwKvtPushGeneration.load(); }

    // --- the host's small members (sslvpn_base_members.cpp) ------------------------------------------------

    void SetVPNType(kesvavpn::VPNType type);
    // The cookie and the remote information are kept for the host; no step of the connection reads them.
    void SetVPNCookie(const WCHAR* cookie);
    void SetSAMLFormData(const WCHAR* formData);
    void SetRemoteInfo(const WCHAR* info);
    void SetDualStack(DWORD mode);
    void SetHWND(HWND window);
    HWND GetHWND() const;
    int IsConnectionWithoutReauth();
    void SetConnectionWithoutReauth(int enable);
    DWORD GetSessionTimeout();
    int GetConnectionTime();
    void GetTraffic(ULONGLONG& first, ULONGLONG& second);
    void GetUsername(CString& user);
    int TrustServerCert();
    int GetHostCheckInterval();
    static void ReloadApplicationLogLevel();
    // Lets the calling thread bring windows to the front when another thread's window has the focus.
    void ObtainThreadInput();
    void OnConnectThreadStarted();
    void OnCloseAndExit();
    void ResetConnectionStatus();

    // --- error classes over m_nLastError (sslvpn_error_classes.cpp) ---------------------------------------

    int IsCredentialError();
    int IsCookieError();
    int IsQorSnError();
    int IsKvgError();
    int IsInternalError();
    int IsHostCheckError();
    int IsTokenError();

    // --- message boxes (sslvpn_message_box.cpp) ------------------------------------------------------------

    // Shows a box in this process (request source 0) or through the tray of the engine's session: 1 for
    // OK or Yes, 0 for No; always 1 for an OK box. Suppressed boxes, a tray that cannot be reached and a
    // tray that does not answer in time give the negative answer.
    int OpenMessageBoxFromKesvaTray(CString caption, CString text, int okOnly);

    // --- certificate trust (sslvpn_cert_trust.cpp, sslvpn_cert_warning.cpp) -------------------------------
    // The request engine calls these at fixed points of a request: the rule at the start of a login, the
    // secure-failure decision, the check installed before the first byte, the first-request check.

    // The SHA-1 fingerprint of the request's server certificate into `out` (capacity at least 20);
    // nothing is written when none can be taken.
    void GetServerCertFingerprint(BYTE* out, const DWORD& capacity, void* const& request);
    // Asks the user whether to go on with the gateway's certificate: 1 accepted, 0 refused. Request
    // source 5 asks in the user's session, any other source with the certificate warning dialog. An
    // explicit No (or a closed dialog) sets m_bConnectingCanceled; strict validation, an undelivered or
    // unanswered question and a certificate that cannot be had refuse without it.
    int ShowServerCerttificateWarningMessage(void* request, DWORD secureFlags);

    // The start of a login: the fingerprint key of the connection and host, acceptance from the
    // profile's no-warning flag or from the key's list, none under strict validation; the fingerprint of
    // the last login zeroed.
    void ApplyServerCertLoginRule();
    // The request failed on its certificate. A revoked one gets the revocation message here.
    tessolink::session::SecureFailureOutcome DecideServerCertFailure(void* request, DWORD secureFlags);
    // Installs on `request`, before it is sent, the check of its certificate against the key's list as
    // it stands now; `mark` tells afterwards whether the check cancelled it.
    BOOL InstallServerCertCheck(HINTERNET request, std::shared_ptr<tessolink::session::CertificateCheckMark> mark);
    // A request cancelled by that check: asks about the certificate the check refused; on Yes its
    // fingerprint joins the key's list and the request may be made again. 1 accepted, 0 refused.
    int ResolveRefusedServerCert(const tessolink::session::CertificateCheckMark& mark);
    // The first request of a login reached the gateway: records the certificate or asks. 1 the request
    // goes on; 0 refused.
    int CheckFirstRequestServerCert(void* request);
    // The gateway's certificate is revoked: an OK box through the tray's route, so a host without a
    // screen never blocks on it.
    void ShowServerCertRevokedMessage();

    // --- extra request headers (sslvpn_extra_headers.cpp) ---------------------------------------------------
    // Added by the request engine after opening a request and before sending it, in this order. A value
    // holding CR, LF or NUL is refused as WinHTTP refuses a bad header.

    // The serial number containing "QOR", when the gateway's flags want it: 1 added or not needed; 0 the
    // request fails (m_ErrorForGetWeb -7211 for no such serial, m_bAddHeaderFailed for a refusal).
    int Add_QOR_SN_Header(void* const& request);
    // The computer name, percent-encoded as UTF-8, for the tunnel-settings request: 1 added, 0 the
    // request fails (m_bAddHeaderFailed for a refusal).
    int Add_Hostname_Header(void* const& request);
    // The tenant, with the serial header, unless edition 2 is installed. Always 1.
    int Add_tenant_ID_Header(void* request);
    // The public address, read once per connection: 1 added, 0 none known.
    int Add_Public_IP_Header(void* request);
    // The host's token as it was given, for the automatic Azure login. Always 1.
    int Add_Auth_Token(void* request);
    // Reloads m_strPublicIp.
    void Get_Public_IP();
    // 1 when a non-empty tenant id was read.
    int Get_tenant_ID(std::u16string& id);
    // --- client certificate (client_certificate.cpp) --------------------------------------------------------

    // The client certificate of the connection, or null; the engine keeps and frees it.
    PCCERT_CONTEXT GetCertContextPtr();

    // --- connect driver (connect_driver.cpp; the tunnel-service requests in connect_tunnel_service.cpp,
    // the machine's settings and the failure event in connect_settings.cpp) -------------------------------

    // The host's one call to open the connection: 1 when the tunnel service accepted it (not when the
    // tunnel is up) or a tunnel was already connected, else 0. Holds the connect lock throughout, also
    // while its message boxes are shown. `bRedundantMode` silences every message (the host is trying the
    // gateways of one connection in turn), `bMuteErrorDlgs` every box, and `bAllowPrompts` allows the box
    // for credential, host-check and QOR-serial errors.
    int OnConnect(CString connection, CString user, CString password, CString server, CString certificate,
                  int bRedundantMode, int bMuteErrorDlgs, int bAllowPrompts);
    // Brings up the tunnel-service client once per agent: 1 when ready; 0 with `error` -1 (no agent),
    // -2 (no controller), -4 (service not installed), -5 (service would not start), -6 (pipe not opened)
    // or -7 (no status).
    int InitKesvaSslvpn(int& error);
    // Reads the tunnel's "resolve_to_ipv4_only" into the engine.
    void GetConnectionSettings(CString connection);
    // 1 when either Enhanced Security Configuration component of the browser is installed.
    int IsIEEnhancedSecurityOn();
    // 0 when the text is an IPv4 or IPv6 address literal (brackets, scope and port allowed), else -1.
    int ParseIpLiteralW(const WCHAR* text);
    // One signal of the cross-process, auto-reset connect-failed event per failed attempt.
    void SignalConnectFailedEvent();
    // Asks the tunnel service to resolve the gateway's name (IPv4 only when `ipv4Only`): 1 when accepted.
    int ResolveFQDN(const WCHAR* host, int ipv4Only);
    void RemoveFQDNFromHosts();
    // Hands the host's list of redundant gateways to the tunnel service to sort: 1 when accepted.
    int SortRedundantConnection(const WCHAR* servers);

    // --- login (login_seam.cpp) ---------------------------------------------------------------------------

    // The login conversation of one connection attempt: nonzero when the tunnel service accepted the
    // tunnel; `error` holds the code (0 on success), `status` the service's record when the tunnel stage
    // failed. Runs the login step set with SetLoginStep, else the login conversation.
    int DoConnect(CString connection, CString host, int port, CString realm, CString user,
                  const SecureString& userUtf8, CString password, const SecureString& passwordUtf8, int& error,
                  _STATUS& status);
    // What DoConnect runs in place of the login conversation (for tests of the driver).
    void SetLoginStep(tessolink::session::LoginStep step);

    // --- tunnel hand-over and reconnect without login (sslvpn_handover.cpp, sslvpn_reconnect.cpp) ----------

    // Hands a logged-in session to the tunnel service, one setting per request, then asks it to connect
    // and reads its status once: 1 when the service accepted the connection; 0 with `error` -1 (no server
    // or split-tunnel text), -2 (no agent or controller), -101 to -105 and -113 (the request that failed),
    // -199 (the service refused: `status` gets its record), -106 (the status read failed) or -107 (the
    // proxy-credential step ended the connection). Holds the agent lock from the first setting to the
    // connect request. Texts go to the service as UTF-8, cut between whole characters to its fields.
    int ConnectKesvaSslvpn(const WCHAR* connectionName, const WCHAR* server, BYTE* const fingerprint,
                           const WCHAR* user, const WCHAR* splitTunnelInfo, const char* xmlPath, int version,
                           int exclusiveRouting, ULONG optionFlags, int& error, _STATUS& status);
    // Asks the service to rebuild the tunnel from the settings of the last hand-over, with the reconnect
    // bit: 1 accepted; 0 with `error` -2, -105, or -199 (`status` gets the record).
    int ReconnectKesvaSslvpn(int& error, _STATUS& status);
    // The host's entry for a reconnect without login: disconnects, reconnects and, on failure, tells the
    // user and signals the connect-failed event. Holds the connect lock throughout. 1 on success.
    int OnReconnectWithoutAuthentication();
    // The gateway's address from m_remoteAddr into `info`, which the caller zero-filled: IPv4 at offset 0,
    // IPv6 at offset 16, nothing for another family or a null pointer.
    void DoResolveSslvpnIpAddrInfo(SSL_VPN_IPADDR_INFO* info);

    // --- host check (host_check_driver.cpp, host_check_thread.cpp) -----------------------------------------

    // Wakes the periodic reports with the interval the login found, making the wake event and, for an
    // interval of at least 1, the thread when they do not exist yet. An interval below 1 stops them.
    void StartHostCheckThread();
    // Stops the periodic reports (the thread stays, idle). Returns once a report in progress has finished;
    // none begins afterwards until the next start.
    void StopHostCheckThread();
    // One periodic report: nonzero when the gateway answered with a body. `error` becomes -99901 without
    // an interval or a policy, -99902 without a connection handle, and is otherwise left alone.
    int DoPeriodicHostCheck(int& error);
    static DWORD HostCheckThreadFunc(void* engine);
    // What the engine asks for the host status, in place of the host-check subsystem; set before the
    // first connect (for tests of the engine).
    void SetHostCheckSource(std::shared_ptr<tessolink::session::HostCheckSource> source);

    // --- HTTPS request engine (https_request*.cpp) ---------------------------------------------------------
    // One request on a connection handle of the engine's asynchronous WinHTTP session, made blocking: each
    // step is started, then waited for on the call's own event, which the status callback signals. At most
    // three attempts, each on a fresh request handle; the results are nonzero when a response came and its
    // body is not empty. `page` is emptied first and holds the body's bytes as they came; `cookie` and
    // `contentType` are written only when the response carries them and `bGetCookie` is nonzero.

    // The state of one call, handed to WinHTTP as the request's context: valid until HANDLE_CLOSING.
    struct _async_callback_context {
        CSslvpnBase* m_pOwner = nullptr;
        HANDLE m_hEvent = nullptr;  // auto-reset, signalled by the callback
        DWORD m_dwError = 0;        // of the last REQUEST_ERROR; cleared by send-complete and data-available
        DWORD m_dwSecureFlags = 0;  // of the last SECURE_FAILURE
        DWORD m_dwBytesAvailable = 0;
        DWORD m_dwBytesRead = 0;    // of the last READ_COMPLETE
    };

    // Logs the call and its page (masked) around GetWebPage.
    int GetWebPageEx(HINTERNET connect, const WCHAR* verb, const WCHAR* path, DWORD requestFlag, const char* body,
                     DWORD bodyLength, std::string& page, std::string& cookie, std::string& contentType,
                     int bGetCookie, BYTE* fingerprintOut, DWORD fingerprintLength,
                     sockaddr_storage* remoteAddressOut);
    int GetWebPage(HINTERNET connect, const WCHAR* verb, const WCHAR* path, DWORD requestFlag, const char* body,
                   DWORD bodyLength, std::string& page, std::string& cookie, std::string& contentType,
                   BYTE* fingerprintOut, DWORD fingerprintLength, sockaddr_storage* remoteAddressOut,
                   int bGetCookie);
    static void sRequestCallback(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength);
    void RequestCallback(HINTERNET request, _async_callback_context* context, DWORD status, LPVOID info,
                         DWORD infoLength);
    // MsgWaitForMultipleObjectsEx that dispatches the thread's messages while it waits; WAIT_TIMEOUT once
    // the time-out has passed, WAIT_FAILED for no handles.
    DWORD WaitForMultipleObjectsExAsync(DWORD count, HANDLE* handles, BOOL waitAll, DWORD timeoutMs, BOOL alertable);
    DWORD WaitForSingleObjectAsync(HANDLE handle, DWORD timeoutMs);
    // Reads the whole body into `page`; 0 when it is empty or the read failed (the page is then emptied).
    int ReadData(HINTERNET request, _async_callback_context& context, std::string& page);
    int GetCookie(HINTERNET request, std::string& cookie, std::string& contentType);
    int GetRemoteAddress(HINTERNET request, sockaddr_storage* out);
    void GetErrorMessage(DWORD code, CString* text);
    DWORD GetHttpRequestFlag();
    void ChangeSessionOpt(HINTERNET handle, int force);
    int IsAnyPopupDlgVisible();

    // One line on the debugger output, "PID:<pid>,TID:<tid> <text>", whatever the trace settings are.
    template <class... Args>
    void SSLVPNOutputDebugStringA(const char* format, const Args&... args) {
        SSLVPNOutputDebugStringArgsA(format, standin::crt::FormatArg(args)...);
    }
    template <class... Args>
    void SSLVPNOutputDebugStringW(const WCHAR* format, const Args&... args) {
        SSLVPNOutputDebugStringArgsW(format, standin::crt::FormatArg(args)...);
    }
    void SSLVPNOutputDebugStringArgsA(const char* format, ...);
    void SSLVPNOutputDebugStringArgsW(const WCHAR* format, ...);

    // --- login conversation (login_*.cpp) -------------------------------------------------------------------

    // The gateway's error message of the last login; empty when it gave none.
    std::u16string GetErrorMsgFromKvg();

    // --- status polling and disconnect (sslvpn_status_poll.cpp, sslvpn_proxy_credential.cpp,
    // sslvpn_disconnect.cpp, sslvpn_web_session.cpp) ----------------------------------------------------------

    // The host's periodic tick, `seconds` after the last one: reads the service's status, notices the tunnel
    // coming up and going down and, with keep-alive on, reconnects after a drop. 1 when the status was
    // read; 0 without a ready agent, when the read failed, or when the tunnel is down and no reconnect
    // may come.
    int RefreshConnection(int seconds);
    // Reads the status into m_vpnStatus, answers the service's request for proxy credentials and counts
    // the traffic: 1 when the status was read.
    int UpdateKesvaSslvpnStatus();
    // The same without the proxy-credential step: the form a disconnect uses, so that a service that
    // keeps asking for proxy credentials cannot make the disconnect recurse.
    int UpdateSslvpnStatus();
    // The tunnel was seen up: starts the periodic host check and takes the connected marker.
    void AfterConnected();
    // The user's disconnect; waits for a running OnConnect.
    void OnDisconnect();
    // Disconnects whatever the state, without the connect lock, so it never waits behind a hung login.
    void ForceDisconnect(int noAutoReconnect);
    // Asks the service to disconnect and waits up to 10 s for the virtual adapter to go down: 1, or 0
    // with `error` -1 when the request failed.
    int DisconnectKesvaSslvpn(int& error);
    // Ends this engine's connection and signals every process's web-session thread.
    void SetDisconnectEvent();
    // The host's entry for the web-session disconnect thread, with the engine as argument.
    static DWORD SSSLVPNWebSessionDisconnectThread(void* engine);
    // Until the engine's stop event: reacts to the cross-process web-session event. Always 0.
    DWORD SSLVPNWebSessionDisconnectThread();

protected:
    // The fields, by concern. Initial values: every handle null, every flag and counter 0 and every text
    // empty, except where a comment says otherwise. "Reset" marks what BaseInit sets again.

    // --- state ---
    std::atomic<int> m_bWebSessionActive{0};   // from the start of OnConnect until it fails or the user disconnects
    std::atomic<int> m_bConnected{0};          // reset; the tunnel was seen up and not yet down
    std::atomic<int> m_bKesvaSslvpnInitOk{0};  // reset; InitKesvaSslvpn succeeded for the current agent
    std::atomic<int> m_bNoAutoReconnect{0};    // reset; 1 forbids the automatic reconnect
    std::atomic<int> m_bAutoReconnecting{0};   // reset; RefreshConnection runs OnConnect as a reconnect
    std::atomic<int> m_bConnectingCanceled{0};  // reset; the user cancelled the login
    std::atomic<int> m_bKeepConnectionAlive{0};  // reset from the option store
    std::atomic<int> m_bPinDlgVisible{0};        // reset; a new-PIN or password-change prompt is up
    std::atomic<int> m_bProxyDlgVisible{0};      // reset; the proxy-credential prompt is up

    // --- host inputs ---
    std::atomic<DWORD> m_dwRequestSource{kesvavpn::kDefaultRequestSource};  // a kesvavpn::VPNInitiatorType
    std::atomic<DWORD> m_dwVPNType{kesvavpn::SSL_USER_LOGIN};               // a kesvavpn::VPNType
    std::atomic<int> m_bInShadowMode{0};  // the engine serves a user session other than its process's
    // The session served in shadow mode; until the tray sets it, the process's own session.
    std::atomic<DWORD> m_dwShadowSessionId{0};
    std::atomic<DWORD> m_dwDualStackMode{0};
    // The host's SAML form data, authentication id or bearer token: a credential. Kind 4 sends it on
    // every request of the connection, so it stays until the connection ends on purpose (OnDisconnect,
    // ForceDisconnect, the web-session end) or the engine goes; a tunnel drop keeps it for the reconnect.
    SecureWString m_strSAMLFormData;
    std::mutex m_samlFormDataLock;  // the disconnects may wipe it while a request reads it
    SecureWString m_strExternalCookie;  // kept for the host only
    std::atomic<int> m_bHasExternalCookie{0};
    std::u16string m_strRemoteInfo;  // kept for the host only
    std::atomic<HWND> m_hWnd{nullptr};
    std::atomic<int> m_bDebugVerbose{0};  // the connection name holds "[DbgV]"; nothing reads it
    CString m_strConnName;

    // --- credentials ---
    CString m_strUser;
    SecureString m_strUserUtf8;
    CString m_strPass;
    SecureString m_strPassUtf8;
    CString m_strSavedPass;  // the last password, for an automatic reconnect given none
    CString m_strCert;       // client-certificate selector given to OnConnect
    // Reset (released when still held). Atomic: the disconnects that run without the connect lock may
    // release it at the same time.
    std::atomic<PCCERT_CONTEXT> m_pClientCert{nullptr};
    std::atomic<int> m_bCertOnlyLogin{0};
    CString m_strProxyServer;  // empty: no proxy
    CString m_strProxyUser;
    CString m_strProxyPass;
    std::atomic<int> m_bProxyLogonReady{0};      // reset
    std::atomic<int> m_bSaveProxyCredential{0};  // reset here and by OnConnect

    // --- gateway address ---
    CString m_strServerAddress;  // as passed to OnConnect
    CString m_strServerUrl;      // its host and port
    CString m_strHost;
    CString m_strPort;
    CString m_strRealm;  // the path after the host, at most 64 characters
    sockaddr_storage m_remoteAddr{};
    std::atomic<int> m_bResolveToIpv4Only{0};
    CString m_strPublicIp;  // for the public-address request header

    // --- tunnel service ---
    // Owned; used only under m_csAgent. BaseInit destroys it (disconnecting an open tunnel), the destructor
    // releases it without a disconnect.
    std::unique_ptr<CSslvpnAgent> m_pSslvpnAgent;
    std::unique_ptr<CDaemonController> m_pDaemonController;  // reset
    _STATUS m_vpnStatus{};  // the service's last status record, written under m_csAgent

    // --- WinHTTP ---
    HINTERNET m_hSession = nullptr;
    HINTERNET m_hConnect = nullptr;
    std::atomic<int> m_nRemoteAuthTimeout{0};  // reset; seconds, 0 for none
    std::atomic<int> m_ErrorForGetWeb{0};      // the request engine's last error
    std::atomic<int> m_bAddHeaderFailed{0};    // the GetLastError code of a refused extra header
    std::atomic<DWORD> m_dwHttpStatus{0};      // compared with 503 by the login; nothing writes it

    // --- certificate trust ---
    std::atomic<int> m_bTrustServerCert{0};
    std::atomic<int> m_bAcceptServerCert{0};
    std::atomic<int> m_bFirstRequest{0};
    tessolink::session::CertFingerprint m_abGatewayFingerprint{};  // SHA-1 of the gateway's certificate
    std::atomic<DWORD> m_bCertWarningAccepted{0};  // the secure-failure flags accepted during this request
    // Per connection key (connection name and gateway host), the fingerprints accepted or seen during the
    // engine's life.
    tessolink::session::FingerprintLists m_acceptedFingerprints;
    tessolink::session::FingerprintKey m_strFingerprintKey;

    // --- login pages ---
    CString m_strPage;   // the current gateway page
    SecureString m_strPageA;  // a reply held for the next pass (SAML page, push reply)
    std::atomic<int> m_bUtf8Page{0};  // reset; the UTF-8 forms of user and password are sent
    std::atomic<int> m_bResponseWaitingForProcess{0};
    SecureString m_strEncodedBody;
    SecureString m_strLoginBody;
    CString m_strTokenCode;  // reset
    std::atomic<int> m_bTokenRequested{0};
    std::atomic<int> m_bDisableSavePassword{0};  // the gateway forbids saving the password
    CString m_strKvgErrorText;                   // reset
    std::atomic<DWORD> m_dwKvgErrno{0};          // reset
    CString m_strLastErrorText;                  // reset
    std::atomic<int> m_nLastError{0};  // the last login's code; the error classes read it

    // --- push ---
    HANDLE m_hPushThread = nullptr;  // joined (and closed) by SettleKvtPushRequest
    SecureWString m_strPushBody;     // wiped once the thread is joined
    SecureString m_strPushCookie;
    std::atomic<int> m_nVPN_KVT_AUTO_PUSH_State{0};  // 0 pending, 1 approved, 2 denied or failed
    std::atomic<DWORD> m_dwKvtPushGeneration{0};
    bool m_bKvtPushGenerationTaken = false;  // the push set-up took the next prompt's generation
    // What the running push thread shares with the conversation, under its own lock.
    std::shared_ptr<tessolink::session::KvtPushRun> m_pPushRun;
    SecureWString m_strChangedPassword;  // sent in a password change; saved once the gateway accepts it

    // --- host check ---
    CString m_strHostCheckXml;    // the login page's policy; read by a report only under m_hostCheckLock
    CString m_strHostCheckQuery;  // kept; nothing reads it back
    // Made by the first start with an interval; reports while m_nHostCheckInterval is above 1 and sleeps
    // on the wake event otherwise. The destructor sets m_bHostCheckThreadEnd, wakes it and joins it.
    HANDLE m_hHostCheckThread = nullptr;
    std::atomic<int> m_nHostCheckInterval{0};  // reset; seconds
    HANDLE m_hHostCheckWakeEvent = nullptr;    // auto-reset; made by the first start
    std::atomic<int> m_bHostCheckThreadEnd{0};
    // Held by the start and the stop and around every report.
    std::recursive_mutex m_hostCheckLock;
    std::shared_ptr<tessolink::session::HostCheckSource> m_hostCheckSource;  // null: the subsystem

    // --- counters ---
    std::atomic<int> m_nConnectionTime{0};  // reset; seconds connected
    std::atomic<DWORD> m_dwLastTraffic1{0};  // reset; last raw values of the status's two counters
    std::atomic<DWORD> m_dwLastTraffic2{0};
    std::atomic<ULONGLONG> m_ullTraffic1{0};  // reset; accumulated
    std::atomic<ULONGLONG> m_ullTraffic2{0};
    std::atomic<int> m_nReconnectTries{0};    // reset
    std::atomic<DWORD> m_dwReconnectTick{0};  // reset

    // --- cross-process objects ---
    HANDLE m_hStopEvent = nullptr;        // manual reset; set by the destructor
    HANDLE m_hWebSessionEvent = nullptr;  // the global web-session event
    // Manual reset, set while no web-session disconnect thread runs: the thread resets it when it starts
    // and sets it when it leaves, so the destructor waits only as long as one is still winding down.
    HANDLE m_hWebSessionThreadIdle = nullptr;
    // 1 while the web-session thread handles a signal (a logout, the agent's end): the destructor then
    // waits for the thread to leave, however long that takes, before it frees what the handler uses.
    std::atomic<int> m_bWebSessionHandlerRunning{0};
    // Reset (closed when still held). Made by the status thread, closed by whichever thread disconnects.
    std::atomic<HANDLE> m_hConnectedMutex{nullptr};
    std::atomic<DWORD> m_dwWebSignalTick{0};
    std::atomic<int> m_bOwnSignal{0};
    std::atomic<int> m_bForeignSignalSeen{0};

    // --- locks ---
    CRITICAL_SECTION m_csAgent{};
    CRITICAL_SECTION m_csConnect{};
    // Guards the certificate-trust fields: requests of one engine may run at once on several threads.
    CRITICAL_SECTION m_csTrust{};

    // --- process id, the prefix of the engine's debugger lines ---
    DWORD m_dwProcessId = 0;
    std::string m_strProcessIdA;
    std::u16string m_strProcessIdW;

    // --- login ---
    tessolink::session::LoginStep m_loginStep;  // set before OnConnect runs; read by DoConnect

    // --- stores ---
    COptionOp m_optionOp;
    CSslvpnInfoXml m_infoXml;

    // --- login conversation (login_*.cpp) ---------------------------------------------------------------
    // One complete web login over the engine's WinHTTP session, ending with the hand-over; nonzero once
    // the tunnel service accepted the connect. The steps, in order:
    int RunLoginConversation(const tessolink::session::LoginRequest& request, int& error, _STATUS& status);
    int LoginOpenGateway(tessolink::session::LoginConversationState& state,
                         const tessolink::session::LoginRequest& request, int& error);
    int LoginFirstPage(tessolink::session::LoginConversationState& state,
                       const tessolink::session::LoginRequest& request, int& error);
    int LoginPasses(tessolink::session::LoginConversationState& state,
                    const tessolink::session::LoginRequest& request, int& error);
    int LoginSendPass(tessolink::session::LoginConversationState& state, int& error);
    // A tessolink::session::LoginReplyVerdict.
    int LoginAnalyseReply(tessolink::session::LoginConversationState& state,
                          const tessolink::session::LoginRequest& request, int& error);
    int LoginTunnel(tessolink::session::LoginConversationState& state,
                    const tessolink::session::LoginRequest& request, int& error, _STATUS& status);
    int WriteTunnelXml(tessolink::session::LoginConversationState& state, const std::string& xml, int& error);
    // A GET of the conversation into the state's reply.
    int LoginGet(tessolink::session::LoginConversationState& state, const char16_t* path, bool capture);
    void SetLoginReceiveTimeout(int seconds);
    void CloseLoginHandles();
    // The multiple-connection question: 1 for Yes; on No the session is logged out and closed, the freed
    // memory scrubbed and the login marked cancelled.
    int ConfirmMultipleConnection(tessolink::session::LoginConversationState& state, bool logCancel);

    // The page handlers (sslvpn_token_pages.cpp).
    int DoInputNewPinIfPageIsRsaNewPinPage(const CString& page, const std::string& reply, CString& body,
                                           int& errorCode, const CString& connection);
    int DoChangePasswordIfNeeded(const CString& page, const std::string& reply, CString& body, int& errorCode,
                                 const CString& connection, const CString& password);
    int DoInputKesvaToken(const CString& user, const SecureString& userUtf8, const std::string& reply, CString& body,
                          int& errorCode, const CString& connection, int pushMode);
    // --- token push (sslvpn_push_request.cpp) ---
    // At most one push request runs, on a thread of its own beside the token prompt, on a connection
    // handle of its own in the login's session, so that the conversation can cancel it without touching
    // its own. The conversation settles it when the prompt returns: a push still pending is cancelled,
    // the thread joined and its result dropped; DoConnect and the destructor do the same.
    void StartKvtPushRequest(const tessolink::session::LoginRequest& request);
    static DWORD sAutoKVTPushRequestThreadFunc(void* engine);
    DWORD AutoKVTPushRequestThreadFunc();
    // Joins the push thread (cancelling a pending request first), applies an approval to the page, the
    // push reply and cookie, wipes the push body; the push state as it then stands.
    int SettleKvtPushRequest();
    // --- password change (sslvpn_changed_password.cpp) ---
    // The password the gateway accepted in a change, written as the connection's saved password where
    // saving is allowed; then wiped.
    void SaveChangedPassword(const CString& connection);
    // --- the login's host checks (host_check_driver.cpp) ---
    // The host check of a PKI user's login page: 0 no such page; 1 posted, `reply` holds the answer; -3 no
    // end of its link; -4 the logon check failed; -10 the POST failed.
    int DoPkiUserHostCheck(const CString& page, std::string& reply);
    // The host status for a page that asks for the check, with the page's policy when it has one: 0 only
    // when the policy has no closing quote. `extra` is always returned empty.
    int DoLogonHostCheck(const CString& page, CString& hostCheck, CString& extra);
    // Always 1.
    int AppendHostCheckQuery(CString& body, const CString& hostCheck, const CString& extra);
    // --- the single-sign-on request and the portal's user name (sslvpn_saml.cpp) ---
    int SendSamlRequest(tessolink::session::LoginConversationState& state,
                        const tessolink::session::LoginRequest& request, int& error);
    int GetUsernameForSAMLAuth(tessolink::session::LoginConversationState& state);

private:
    // OnConnect's per-call values (connect_driver.cpp).
    struct ConnectCall;
    // OnConnect's steps from the browser check to the failure's message, under the connect lock: true
    // when the login succeeded.
    bool RunConnect(ConnectCall& call, const CString& connection, const CString& user,
                    const CString& password, const CString& server, const CString& certificate);
    bool CheckGatewayAddress(ConnectCall& call);
    bool ProbeGateway(ConnectCall& call, int port);
    void ReportLoginFailure(ConnectCall& call, int error, const _STATUS& status);

    // --- the request engine's own steps (https_request*.cpp) ---
    // The extra headers in their order; false ends the call.
    bool AddExtraHeaders(HINTERNET request, const WCHAR* path, const std::string& target, int attempt);
    // The request engine's steps of certificate trust, each under m_csTrust (https_request_trust.cpp).
    BOOL BindRequestCertificate(HINTERNET request, const std::shared_ptr<tessolink::session::CertificateCheckMark>& mark);
    tessolink::session::SecureFailureOutcome JudgeSecureFailure(HINTERNET request, DWORD secureFlags);
    int AcceptRefusedCertificate(const tessolink::session::CertificateCheckMark& mark);
    int CheckFirstRequestCertificate(HINTERNET request, DWORD acceptedFlags);
    void CopyGatewayFingerprint(BYTE* out, DWORD length);

    // A manual-reset, unsignalled named event (or the existing one of that name) that every account, in
    // any session, may wait on, set and reset; null on failure.
    HANDLE CreateGlobalEvent(const WCHAR* name);
    void StopBackgroundThreads();
    // A copy of m_strSAMLFormData, and its wipe, under its lock (sslvpn_saml.cpp).
    SecureWString SamlFormData();
    void WipeSamlFormData();

    // --- the host check's own steps (host_check_driver.cpp, host_check_thread.cpp) ---
    tessolink::session::HostCheckSource& HostChecks();
    // Runs m_strHostCheckXml into `status` (kHostStatusBytes, zero-filled); the document's interval.
    int RunStoredHostCheckPolicy(char* status);
    // For the destructor: ends the thread and joins it.
    void EndHostCheckThread();
    void RunHostCheckRounds();
    // A pause of the thread, cut short when the engine goes: false then.
    bool HostCheckPause(DWORD milliseconds);
    // The report of a round, when the interval still asks for one; `succeeded` is its result.
    bool ReportHostCheckIfDue(int& succeeded);
    void ReleaseConnectionObjects();
    void WipeCredentials();
    // The trust members as one value for the trust decisions, and back.
    tessolink::session::TrustState TakeTrustState() const;
    // The question of ShowServerCerttificateWarningMessage about `certificate` (null when none could be
    // had, which refuses on the dialog's road).
    int AskAboutServerCert(PCCERT_CONTEXT certificate, DWORD secureFlags);
    void PutTrustState(const tessolink::session::TrustState& state);

    // --- status polling and disconnect ---
    // The engine's clean-up once its tunnel went down: logout, marker, host check, counters.
    void AfterDisconnected();
    // Both forms of the status read; `answerProxy` adds the proxy-credential step. `seen` (may be null)
    // gets the record the traffic was counted from; `disconnected` (may be null) is set when the
    // proxy-credential step found no usable answer and disconnected.
    int ReadStatus(bool answerProxy, _STATUS* seen, bool* disconnected = nullptr);
    // The tunnel service's answer to a connect: 0 with `error` -199 and `status` the record when it
    // refused; otherwise the traffic accounting restarts at the record's raw counters, and 1.
    int TakeConnectRecord(const _STATUS& record, int& error, _STATUS& status);
    // The proxy-credential step, run with the agent lock held: false when the user gave no usable
    // answer, which ends the connection.
    bool AnswerProxyLogonRequest();
    void SaveProxyCredential();
    void ClearProxyCredential();
    // Under the agent lock, so that two readers never count one step twice.
    void AccumulateTraffic(const _STATUS& status);
    // The reconnect of a dropped tunnel, when it is due.
    void ReconnectWhenDue();
    // One look of the web-session thread at the signalled event.
    void HandleWebSessionSignal();
    // The logout of AfterDisconnected: 1 when the gateway answered with a body.
    int SendLogoutRequest();
    // Never called; kept as the engine has it.
    int IsProxyAuthorizationOk(void* session, void* request, int unused, int& needAuth);
};
