// CKesvaTraySslvpn: the session engine as the tray uses it, one per connection. It answers the engine's
// prompts through the suite's GUI process or the library's own dialogs, depending on who asked for the
// connection; reports the connecting status to the GUI and the suite's status table; refreshes the
// tunnel every 2 seconds on a status thread of its own; and carries shadow mode, in which prompts and
// status go to another Windows session.
//
// The prompt bridge is process-wide: the constructor switches its shadow mode off, so a second engine in
// one process ends the first one's shadow mode there.
//
// Threads: prompts come on the connect thread (under the connect lock), the proxy prompt also on the
// status thread (under the agent lock); the push thread cancels the token prompt from its own thread,
// which is why the token dialog is replaced, deleted and cancelled only under m_csTokenPrompt.
#pragma once

#include <atomic>
#include <mutex>

#include "common/tessolink/runtime/export.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/tray/token_prompt_cancel.h"
#include "platform/win32/types.h"

class CKesvaTokenCode;

class TESSOLINK_API CKesvaTraySslvpn : public CSslvpnBase {
public:
    CKesvaTraySslvpn();
    // Stops and joins the status thread, and waits for a push thread, before anything they use goes.
    ~CKesvaTraySslvpn() override;
    CKesvaTraySslvpn(const CKesvaTraySslvpn&) = delete;
    CKesvaTraySslvpn& operator=(const CKesvaTraySslvpn&) = delete;

    // --- the virtual slots (prompts in kesva_tray_sslvpn_prompts.cpp) ---
    void UpdateConnectingStatus(DWORD code) override;
    int GetRSANewPin(CString message, CString& pin, CString connectionName) override;
    int GetNewPin(CString message, CString& newPassword, CString connectionName, int allowSkip, int* skipped) override;
    int GetProxyAuthenticationInformation(CString& user, CString& password, const CString& proxyServer, int& save,
                                          CString connectionName) override;
    int GetTokenCode(CString message, CString& code, DWORD* button, CString connectionName) override;
    int IsProxyAuthDlgCancelClicked() override;
    void SetProxyAuthDlgCancelClicked(int cancelled) override;
    int IsShadowMode(DWORD& sessionId) override;
    // Closes the token prompt of the current push generation; kept for it when it is not open yet.
    void CancelGetTokenCode() override;

    void SetConnectionRequestSource(kesvavpn::VPNInitiatorType source);
    // For good: nothing turns shadow mode off again.
    void SetShadowMode(DWORD session);
    // Stops a running status thread (waiting for it) and starts a new one.
    void LaunchUpdateStatusThread();
    static DWORD SUpdateStatusThread(void* engine);
    // 0 once stopped; 1 no timer could be made; 2 the timer could not be set; 3 the wait failed.
    DWORD UpdateStatusThreadThread();
    // The GUI's answer to the pending token prompt, for the host that receives it.
    void NotifyTokenDialog(const WCHAR* token, DWORD button);

protected:
    std::atomic<int> m_bProxyAuthDlgCancelClicked{0};
    HANDLE m_hUpdateStatusThread = nullptr;      // guarded by m_csStatusThread
    HANDLE m_hStopUpdateStatusEvent = nullptr;   // manual reset; closed only after the thread is joined
    CKesvaTokenCode* m_pTokenCodeDlg = nullptr;  // guarded by m_csTokenPrompt; kept until the next one

private:
    void StopUpdateStatusThread();
    // The GUI road's prompt data; the answers the bridge keeps are wiped once copied.
    static void InitGuiPrompt(const CString& connectionName, const CString& text);
    static void WipeGuiAnswers();
    int GetTokenCodeFromGui(const CString& message, CString& code, DWORD* button, const CString& connectionName);
    int GetTokenCodeFromDialog(const CString& message, CString& code);

    std::mutex m_csStatusThread;
    std::mutex m_csTokenPrompt;
    tessolink::tray::TokenPromptCancel m_tokenPromptCancel;  // guarded by m_csTokenPrompt
    bool m_bTokenPromptOnGui = false;                         // guarded by m_csTokenPrompt
};
