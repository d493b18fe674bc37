// The status poll: the host's periodic tick, the status read with its traffic accounting, and the
// automatic reconnect after a drop.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/session/tick_interval.h"
#include "common/tessolink/session/traffic_counter.h"
#include "platform/crt/wipe_memory.h"
#include "platform/suite/libcfg/libcfg.h"
#include "platform/win32/system_time.h"

namespace {

constexpr DWORD kFirstReconnectWaitMs = 5000;
constexpr DWORD kNextReconnectWaitMs = 15000;
// The reconnect's copy of the password: at most 255 characters and the terminator.
constexpr int kReconnectPasswordUnits = 256;

// The agent lock, which the proxy step lets go before it disconnects (the connect lock comes first).
class AgentLock {
public:
    explicit AgentLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~AgentLock() { Release(); }
    AgentLock(const AgentLock&) = delete;
    AgentLock& operator=(const AgentLock&) = delete;
    void Release() {
        if (held_) LeaveCriticalSection(&section_);
        held_ = false;
    }

private:
    CRITICAL_SECTION& section_;
    bool held_ = true;
};

void Accumulate(DWORD current, std::atomic<DWORD>& last, std::atomic<ULONGLONG>& total) {
    total += tessolink::session::TrafficSince(last, current);
    last = current;
}

}  // namespace

int CSslvpnBase::RefreshConnection(int seconds) {
    {
        standin::CriticalSectionLock lock(m_csAgent);
        if (!m_pSslvpnAgent || m_bKesvaSslvpnInitOk == 0) {
            SslvpnLog(1, "%s() m_pSslvpnAgent=0x%p,m_bKesvaSslvpnInitOk=%d", "CSslvpnBase::RefreshConnection",
                      static_cast<const void*>(m_pSslvpnAgent.get()), static_cast<int>(m_bKesvaSslvpnInitOk));
            return 0;
        }
    }
    _STATUS status{};
    if (ReadStatus(true, &status) == 0) {
        SslvpnLog(0, "%d UpdateKesvaSslvpnStatus failed.", __LINE__);
        return 0;
    }
    const bool promptShown = m_bProxyDlgVisible != 0 || m_bPinDlgVisible != 0;
    if (status.bConnectionUp != 0) {
        if (m_bConnected == 0) {
            SslvpnLog(1, "%s() m_vpnStatus.bConnectionUp TRUE, but m_bConnected=%d", "CSslvpnBase::RefreshConnection",
                      static_cast<int>(m_bConnected));
            AfterConnected();
        } else if (!promptShown) {
            m_nConnectionTime += seconds;
        }
        return 1;
    }

    SslvpnLog(3, "%s() Deamon indicates the tunnel was down.", "CSslvpnBase::RefreshConnection");
    if (m_bConnected == 1) {
        m_bConnected = 0;
        SslvpnLog(3, "%s() Need to set m_bConnected to FALSE.", "CSslvpnBase::RefreshConnection");
        // A gateway that takes the tunnel back without a login keeps the session's objects for it.
        if (IsConnectionWithoutReauth() == 0) AfterDisconnected();
        return 1;
    }
    if (promptShown) return 1;
    if (m_bNoAutoReconnect != 0 || m_bKeepConnectionAlive == 0) return 0;
    ReconnectWhenDue();
    return 1;
}

void CSslvpnBase::ReconnectWhenDue() {
    const DWORD wait = m_nReconnectTries == 0 ? kFirstReconnectWaitMs : kNextReconnectWaitMs;
    if (!tessolink::session::MoreThanSince(GetTickCount(), m_dwReconnectTick, wait)) return;

    WCHAR password[kReconnectPasswordUnits] = {};
    const int length = m_strPass.GetLength() < kReconnectPasswordUnits - 1 ? m_strPass.GetLength()
                                                                            : kReconnectPasswordUnits - 1;
    for (int i = 0; i < length; ++i) password[i] = m_strPass[i];
    cfg_hash_stringW(password);
    m_bAutoReconnecting = 1;
    {
        CString copy(password);
        standin::WipeMemory(password, sizeof password);
        // Not redundant, not muted, prompts allowed; OnConnect counts the attempt.
        OnConnect(m_strConnName, m_strUser, copy, m_strServerAddress, m_strCert, 0, 0, 1);
        WipeCString(copy);
    }
    m_bAutoReconnecting = 0;
    m_dwReconnectTick = GetTickCount();
}

int CSslvpnBase::UpdateKesvaSslvpnStatus() { return ReadStatus(true, nullptr); }

int CSslvpnBase::UpdateSslvpnStatus() { return ReadStatus(false, nullptr); }

int CSslvpnBase::ReadStatus(bool answerProxy, _STATUS* seen, bool* disconnected) {
    if (disconnected != nullptr) *disconnected = false;
    AgentLock lock(m_csAgent);
    if (!m_pSslvpnAgent || m_bKesvaSslvpnInitOk == 0) return 0;
    if (m_pSslvpnAgent->GetSslvpnStatus(&m_vpnStatus) == 0) {
        // The next successful read starts from the service's values, not from a half-read record.
        m_vpnStatus = _STATUS{};
        lock.Release();
        if (answerProxy) {
            SslvpnLog(0, "%s() GetSslvpnStatus() failed.", "CSslvpnBase::UpdateKesvaSslvpnStatus");
        }
        return 0;
    }
    if (answerProxy && m_bProxyDlgVisible == 0 && m_vpnStatus.needProxyLogonInfo != 0) {
        if (!AnswerProxyLogonRequest()) {
            // The connect lock comes before the agent lock, so the disconnect starts without it.
            lock.Release();
            OnDisconnect();
            if (disconnected != nullptr) *disconnected = true;
        }
    }
    lock.Release();
    // The record as the proxy step or its disconnect left it.
    standin::CriticalSectionLock counting(m_csAgent);
    AccumulateTraffic(m_vpnStatus);
    if (seen != nullptr) *seen = m_vpnStatus;
    return 1;
}

void CSslvpnBase::AccumulateTraffic(const _STATUS& status) {
    Accumulate(status.dwTrafficCounter1, m_dwLastTraffic1, m_ullTraffic1);
    Accumulate(status.dwTrafficCounter2, m_dwLastTraffic2, m_ullTraffic2);
    if (status.bConnectionUp == 0) {
        m_dwLastTraffic1 = 0;
        m_dwLastTraffic2 = 0;
        m_ullTraffic1 = 0;
        m_ullTraffic2 = 0;
    }
}
