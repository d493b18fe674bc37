// The small members through which the host sets the engine's inputs and reads its counters.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/threads.h"
#include "platform/win32/user_windows.h"

namespace {

// Null and the empty string count as the same, so a setter clears its value for either.
bool HasText(const WCHAR* text) { return text != nullptr && text[0] != 0; }

}  // namespace

void CSslvpnBase::SetVPNType(kesvavpn::VPNType type) { m_dwVPNType = type; }

// The string and its flag change together: with text both are set, without it the old cookie is
// wiped and the flag drops to 0, so a null argument withdraws an earlier cookie.
void CSslvpnBase::SetVPNCookie(const WCHAR* cookie) {
    if (HasText(cookie)) {
        m_strExternalCookie = cookie;
        m_bHasExternalCookie = 1;
    } else {
        m_strExternalCookie.Wipe();
        m_bHasExternalCookie = 0;
    }
}

void CSslvpnBase::SetRemoteInfo(const WCHAR* info) {
    if (HasText(info)) {
        m_strRemoteInfo = info;
    } else {
        m_strRemoteInfo.clear();
    }
}

void CSslvpnBase::SetDualStack(DWORD mode) { m_dwDualStackMode = mode; }

void CSslvpnBase::SetHWND(HWND window) { m_hWnd = window; }

HWND CSslvpnBase::GetHWND() const { return m_hWnd; }

int CSslvpnBase::IsConnectionWithoutReauth() { return m_infoXml.IsTunnelConnectWithoutReauthentication() ? 1 : 0; }

// Any nonzero value, 5 as much as 1, is passed on as true.
void CSslvpnBase::SetConnectionWithoutReauth(int enable) {
    m_infoXml.SetTunnelConnectWithoutReauthentication(enable != 0);
}

DWORD CSslvpnBase::GetSessionTimeout() { return m_infoXml.GetSessionTimeout(); }

int CSslvpnBase::GetConnectionTime() { return m_nConnectionTime; }

void CSslvpnBase::GetTraffic(ULONGLONG& first, ULONGLONG& second) {
    first = m_ullTraffic1;
    second = m_ullTraffic2;
}

void CSslvpnBase::GetUsername(CString& user) { user = m_strUser; }

int CSslvpnBase::TrustServerCert() { return m_bTrustServerCert; }

int CSslvpnBase::GetHostCheckInterval() { return m_nHostCheckInterval; }

void CSslvpnBase::ReloadApplicationLogLevel() { ReloadLogLevelAndReport(); }

void CSslvpnBase::ObtainThreadInput() {
    HWND foreground = GetForegroundWindow();
    // There may be no foreground window, for instance while activation moves from one window to
    // another; nothing is attached then.
    if (foreground == nullptr) return;
    const DWORD foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
    const DWORD current = GetCurrentThreadId();
    // A zero id means the window was gone before its thread could be read, and a thread cannot be
    // attached to itself, so both cases are skipped.
    if (foregroundThread != 0 && foregroundThread != current) AttachThreadInput(current, foregroundThread, TRUE);
}

// The option is copied when this is called; a later change to it does not reach the member until
// the next call.
void CSslvpnBase::OnConnectThreadStarted() { m_bKeepConnectionAlive = m_optionOp.GetKeepConnectionAlive(); }

void CSslvpnBase::OnCloseAndExit() {}

void CSslvpnBase::ResetConnectionStatus() { m_bConnected = 0; }
