// The tray engine's life, its small members and the connecting status it reports.
#include "common/tessolink/tray/kesva_tray_sslvpn.h"

#include <mutex>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/tray/gui_pipe_name.h"
#include "common/tessolink/tray/kesva_tray_html_dialog.h"
#include "common/tessolink/tray/token_code_dialog.h"
#include "platform/suite/kesvavpndll/kesvavpndll.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"

CKesvaTraySslvpn::CKesvaTraySslvpn() {
    setThreadLocale();
    // Manual reset, initially unset: once set, it stays set for every waiter until someone resets
    // it. If it cannot be created, the object is still built and the handle stays null.
    m_hStopUpdateStatusEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hStopUpdateStatusEvent == nullptr) {
        SslvpnLog(kSslvpnLogError, "CKesvaTraySslvpn: CreateEvent failed (%lu)", GetLastError());
    }
    // The bridge's shadow mode is static and would otherwise carry over from an earlier engine in
    // the same process.
    CKesvaTrayHTMLDialog::setShadowMode(0, 0);
}

CKesvaTraySslvpn::~CKesvaTraySslvpn() {
    // Comes first, while the stop event's handle is still open.
    StopUpdateStatusThread();
    // The push thread cancels the token prompt through this object: it ends before the prompt's lock
    // and dialog go (the engine's own destructor closes its handle).
    if (m_hPushThread != nullptr) WaitForSingleObject(m_hPushThread, INFINITE);
    {
        // The pointer is deleted and set to null under one lock, so whoever takes the lock
        // afterwards finds null and not a deleted dialog.
        std::lock_guard<std::mutex> lock(m_csTokenPrompt);
        delete m_pTokenCodeDlg;
        m_pTokenCodeDlg = nullptr;
    }
    if (m_hStopUpdateStatusEvent != nullptr) CloseHandle(m_hStopUpdateStatusEvent);
    m_hStopUpdateStatusEvent = nullptr;
    CKesvaTrayHTMLDialog::Uninit();
}

void CKesvaTraySslvpn::UpdateConnectingStatus(DWORD code) {
    DWORD session = 0;
    bool known = true;
    if (m_bInShadowMode != 0) {
        session = m_dwShadowSessionId;
    } else if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        // The status is still stored (for session 0) so the suite's table never lags; nothing is posted.
        SslvpnLog(kSslvpnLogWarning, "UpdateConnectingStatus: no session of its own (%lu), code %lu not posted",
                  GetLastError(), code);
        session = 0;
        known = false;
    }
    // The lock covers only the suite's table. It is released before the post, so a slow pipe does
    // not keep others waiting for it.
    const int locked = VpnConn_Lock();
    VpnConnInfo_SetCurrentSSLVPNStatusCode(session, code);
    if (locked != 0) VpnConn_Unlock();
    if (known) tessolink::tray::PostConnectingStatusToGui(session, code);
}

int CKesvaTraySslvpn::IsProxyAuthDlgCancelClicked() { return m_bProxyAuthDlgCancelClicked; }

void CKesvaTraySslvpn::SetProxyAuthDlgCancelClicked(int cancelled) { m_bProxyAuthDlgCancelClicked = cancelled; }

int CKesvaTraySslvpn::IsShadowMode(DWORD& sessionId) {
    // Written even when the result is 0, so callers should look at the result before they use the
    // session.
    sessionId = m_dwShadowSessionId;
    return m_bInShadowMode;
}

void CKesvaTraySslvpn::SetConnectionRequestSource(kesvavpn::VPNInitiatorType source) { m_dwRequestSource = source; }

void CKesvaTraySslvpn::SetShadowMode(DWORD session) {
    // The bridge and this engine each keep their own copy of the mode and the session; setting
    // only one would send prompts and status codes to different sessions.
    CKesvaTrayHTMLDialog::setShadowMode(1, session);
    m_dwShadowSessionId = session;
    m_bInShadowMode = 1;
}

void CKesvaTraySslvpn::NotifyTokenDialog(const WCHAR* token, DWORD button) {
    // The token goes in before the signal: the woken thread may read it at once and would
    // otherwise find the previous one.
    CKesvaTrayHTMLDialog::setToken(token);
    CKesvaTrayHTMLDialog::signalResult(button);
}
