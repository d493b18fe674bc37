// A session engine for tests: the virtual slots answer as scripted and record every call, and the fields
// are public, so a test can set up and inspect any state. Slots may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/tessolink/session/sslvpn_base.h"

namespace sessiontest {

enum class Prompt { RsaNewPin, NewPin, ProxyAuthentication, TokenCode };

// One prompt as the engine asked it.
struct PromptCall {
    Prompt prompt;
    std::u16string message;         // RsaNewPin, NewPin, TokenCode
    std::u16string proxyServer;     // ProxyAuthentication
    std::u16string connectionName;
    int allowSkip = 0;              // NewPin
    std::u16string code = u"";      // TokenCode: the code field as handed in (the push marker, the last code)
    DWORD generation = 0;           // TokenCode: GetKvtPushGeneration() when the prompt opened
};

// The scripted answer to the next prompt of its kind; without one, a prompt is not answered (0).
struct PromptAnswer {
    int result = 1;
    std::u16string first;   // the PIN, new password, proxy user or token code
    std::u16string second;  // the proxy password
    int save = 0;           // ProxyAuthentication
    int skipped = 0;        // NewPin
    DWORD button = 0;       // TokenCode
    // TokenCode: the prompt stays open until CancelGetTokenCode is called for its generation (also
    // before it opened), then answers as above; a prompt the push thread closes answers 1 with no code.
    bool waitForCancel = false;
    // Runs before the prompt answers, on the prompting thread: to answer only once a peer got somewhere.
    std::function<void()> beforeAnswer = nullptr;
};

class RecordingEngine : public CSslvpnBase {
public:
    void UpdateConnectingStatus(DWORD code) override;
    int GetRSANewPin(CString message, CString& pin, CString connectionName) override;
    int GetNewPin(CString message, CString& newPassword, CString connectionName, int allowSkip, int* skipped) override;
    int GetProxyAuthenticationInformation(CString& user, CString& password, const CString& proxyServer, int& save,
                                          CString connectionName) override;
    int GetTokenCode(CString message, CString& code, DWORD* button, CString connectionName) override;
    int IsProxyAuthDlgCancelClicked() override;
    void SetProxyAuthDlgCancelClicked(int cancelled) override;
    int IsShadowMode(DWORD& sessionId) override;
    void CancelGetTokenCode() override;

    void Answer(Prompt prompt, PromptAnswer answer);
    // What IsShadowMode reports.
    void SetShadowMode(bool shadow, DWORD session);

    std::vector<DWORD> StatusCodes() const;
    std::vector<PromptCall> PromptCalls() const;
    int TokenCancels() const;
    // GetKvtPushGeneration() at each CancelGetTokenCode, in order.
    std::vector<DWORD> TokenCancelGenerations() const;

    // The page handlers and the push, for tests that drive them without a conversation.
    using CSslvpnBase::DoChangePasswordIfNeeded;
    using CSslvpnBase::DoInputKesvaToken;
    using CSslvpnBase::DoInputNewPinIfPageIsRsaNewPinPage;
    using CSslvpnBase::SaveChangedPassword;
    using CSslvpnBase::SettleKvtPushRequest;

    // The login's host-check steps, for tests of them alone.
    using CSslvpnBase::DoLogonHostCheck;
    using CSslvpnBase::DoPkiUserHostCheck;

    // Every field, for the tests' set-up and checks.
    using CSslvpnBase::m_abGatewayFingerprint;
    using CSslvpnBase::m_acceptedFingerprints;
    using CSslvpnBase::m_bAcceptServerCert;
    using CSslvpnBase::m_bAddHeaderFailed;
    using CSslvpnBase::m_bAutoReconnecting;
    using CSslvpnBase::m_bCertOnlyLogin;
    using CSslvpnBase::m_bCertWarningAccepted;
    using CSslvpnBase::m_bConnected;
    using CSslvpnBase::m_bConnectingCanceled;
    using CSslvpnBase::m_bDisableSavePassword;
    using CSslvpnBase::m_bFirstRequest;
    using CSslvpnBase::m_bForeignSignalSeen;
    using CSslvpnBase::m_bHasExternalCookie;
    using CSslvpnBase::m_bInShadowMode;
    using CSslvpnBase::m_bKeepConnectionAlive;
    using CSslvpnBase::m_bKesvaSslvpnInitOk;
    using CSslvpnBase::m_bNoAutoReconnect;
    using CSslvpnBase::m_bOwnSignal;
    using CSslvpnBase::m_bPinDlgVisible;
    using CSslvpnBase::m_bProxyDlgVisible;
    using CSslvpnBase::m_bProxyLogonReady;
    using CSslvpnBase::m_bResolveToIpv4Only;
    using CSslvpnBase::m_bTokenRequested;
    using CSslvpnBase::m_bTrustServerCert;
    using CSslvpnBase::m_bWebSessionActive;
    using CSslvpnBase::m_csAgent;
    using CSslvpnBase::m_csConnect;
    using CSslvpnBase::m_dwDualStackMode;
    using CSslvpnBase::m_dwKvgErrno;
    using CSslvpnBase::m_dwLastTraffic1;
    using CSslvpnBase::m_dwLastTraffic2;
    using CSslvpnBase::m_dwProcessId;
    using CSslvpnBase::m_dwReconnectTick;
    using CSslvpnBase::m_dwRequestSource;
    using CSslvpnBase::m_dwShadowSessionId;
    using CSslvpnBase::m_dwVPNType;
    using CSslvpnBase::m_dwWebSignalTick;
    using CSslvpnBase::m_ErrorForGetWeb;
    using CSslvpnBase::m_hConnect;
    using CSslvpnBase::m_hConnectedMutex;
    using CSslvpnBase::m_hHostCheckThread;
    using CSslvpnBase::m_hHostCheckWakeEvent;
    using CSslvpnBase::m_hPushThread;
    using CSslvpnBase::m_hSession;
    using CSslvpnBase::m_hStopEvent;
    using CSslvpnBase::m_hWebSessionEvent;
    using CSslvpnBase::m_hWebSessionThreadIdle;
    using CSslvpnBase::m_hWnd;
    using CSslvpnBase::m_infoXml;
    using CSslvpnBase::m_nConnectionTime;
    using CSslvpnBase::m_nHostCheckInterval;
    using CSslvpnBase::m_nLastError;
    using CSslvpnBase::m_nReconnectTries;
    using CSslvpnBase::m_nRemoteAuthTimeout;
    using CSslvpnBase::m_nVPN_KVT_AUTO_PUSH_State;
    using CSslvpnBase::m_optionOp;
    using CSslvpnBase::m_pClientCert;
    using CSslvpnBase::m_pDaemonController;
    using CSslvpnBase::m_pSslvpnAgent;
    using CSslvpnBase::m_remoteAddr;
    using CSslvpnBase::m_strCert;
    using CSslvpnBase::m_strChangedPassword;
    using CSslvpnBase::m_strConnName;
    using CSslvpnBase::m_strEncodedBody;
    using CSslvpnBase::m_strExternalCookie;
    using CSslvpnBase::m_strFingerprintKey;
    using CSslvpnBase::m_strHost;
    using CSslvpnBase::m_strHostCheckQuery;
    using CSslvpnBase::m_strHostCheckXml;
    using CSslvpnBase::m_strKvgErrorText;
    using CSslvpnBase::m_strLastErrorText;
    using CSslvpnBase::m_strLoginBody;
    using CSslvpnBase::m_strPage;
    using CSslvpnBase::m_strPageA;
    using CSslvpnBase::m_strPass;
    using CSslvpnBase::m_strPassUtf8;
    using CSslvpnBase::m_strPort;
    using CSslvpnBase::m_strProcessIdA;
    using CSslvpnBase::m_strProcessIdW;
    using CSslvpnBase::m_strProxyPass;
    using CSslvpnBase::m_strPushBody;
    using CSslvpnBase::m_strPushCookie;
    using CSslvpnBase::m_strProxyServer;
    using CSslvpnBase::m_strProxyUser;
    using CSslvpnBase::m_strPublicIp;
    using CSslvpnBase::m_strRealm;
    using CSslvpnBase::m_strRemoteInfo;
    using CSslvpnBase::m_strSAMLFormData;
    using CSslvpnBase::m_strSavedPass;
    using CSslvpnBase::m_strServerAddress;
    using CSslvpnBase::m_strServerUrl;
    using CSslvpnBase::m_strTokenCode;
    using CSslvpnBase::m_strUser;
    using CSslvpnBase::m_strUserUtf8;
    using CSslvpnBase::m_ullTraffic1;
    using CSslvpnBase::m_ullTraffic2;
    using CSslvpnBase::m_vpnStatus;

private:
    bool TakeAnswer(Prompt prompt, PromptAnswer& answer);

    mutable std::mutex mutex_;
    std::vector<DWORD> statusCodes_;
    std::vector<PromptCall> promptCalls_;
    std::deque<std::pair<Prompt, PromptAnswer>> answers_;
    int proxyCancelled_ = 0;
    bool shadow_ = false;
    DWORD shadowSession_ = 0;
    int tokenCancels_ = 0;
    std::vector<DWORD> cancelGenerations_;
    std::condition_variable cancelled_;
};

}  // namespace sessiontest
