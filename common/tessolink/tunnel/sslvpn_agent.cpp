/*
 * Client end of the named pipe to the tunnel service: setters store values in members, and
 * requests are built from those members. A public call goes through SendSslvpnReq, which holds the
 * agent's lock, to DoSendSslvpnReq, which fills m_request, runs the exchange and copies out the
 * status. If that fails, the pipe is reopened and the request is built and sent once more.
 * Initialize must succeed before any request gets through, because a new agent counts as closed.
 * Several setters only store, and their values travel with the next connect request.
 */
#include "common/tessolink/tunnel/sslvpn_agent.h"

#include <cstring>
#include <functional>
#include <string>

#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/tunnel/field_scrambler.h"
#include "common/tessolink/tunnel/sslvpn_pipe_calls.h"
#include "common/tessolink/tunnel/sslvpn_pipe_exchange.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "common/tessolink/tunnel/tunnel_service_account.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/errors.h"

using tessolink::tunnel::ExchangeFailure;
using tessolink::tunnel::ExchangeOutcome;

namespace {

// Limits a single wait for a free pipe instance. InitPipeHandle may wait repeatedly, so it does
// not limit the whole connect.
constexpr DWORD kBusyWaitMs = 20000;

// Every text setter: at most size - 1 bytes, the last byte forced to 0; null is the empty text. The old
// text is wiped first, since some fields hold secrets (the server text carries the session cookie).
template <size_t N>
void StoreText(char (&field)[N], const char* text) {
    // The wipe comes before the copy, so text must not point into the field itself. With N = 8, a
    // text of 10 characters keeps its first 7.
    standin::WipeMemory(field, N);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, N - 1));
    field[N - 1] = 0;
}

bool ValidHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Takes two agents' locks in one fixed order, so that two copies running against each other never deadlock.
class BothLocks {
public:
    // std::less orders any two pointers consistently, which a plain < does not promise for
    // unrelated objects.
    BothLocks(CRITICAL_SECTION& a, CRITICAL_SECTION& b)
        : first_(std::less<CRITICAL_SECTION*>()(&a, &b) ? a : b), second_(&first_ == &a ? b : a) {
        EnterCriticalSection(&first_);
        // When both arguments are the same lock, it is entered once here and left once in the
        // destructor.
        if (&second_ != &first_) EnterCriticalSection(&second_);
    }
    ~BothLocks() {
        if (&second_ != &first_) LeaveCriticalSection(&second_);
        LeaveCriticalSection(&first_);
    }
    BothLocks(const BothLocks&) = delete;
    BothLocks& operator=(const BothLocks&) = delete;

private:
    // Must stay declared before second_, whose initializer reads it: members are initialized in
    // order of declaration.
    CRITICAL_SECTION& first_;
    CRITICAL_SECTION& second_;
};

void LogExchangeFailure(const ExchangeOutcome& outcome) {
    const int error = static_cast<int>(outcome.error);
    const int waited = static_cast<int>(outcome.waitResult);
    switch (outcome.failure) {
        case ExchangeFailure::WriteEvent:
            SslvpnLog(3, "[ERROR] Create Write Event failed. Error=%d\n", error);
            break;
        case ExchangeFailure::WriteBroken:
            SslvpnLog(0, "[ERROR]SslvpnAgent: Pipe is broken for writing. Error=%d\n", error);
            break;
        case ExchangeFailure::WriteWait:
            SslvpnLog(0, "[ERROR] Wait for write event error. dwWait=%d, Error=%d\n", waited, error);
            break;
        case ExchangeFailure::WriteResult:
            SslvpnLog(0, "[ERROR]. GetOverlappedResult() faield. Error=%d\n", error);
            break;
        case ExchangeFailure::ReadEvent:
            SslvpnLog(0, "[ERROR] Create Read Event failed. Error=%d\n", error);
            break;
        case ExchangeFailure::ReadBroken:
            SslvpnLog(0, "[ERROR] SslvpnAgent: Pipe is broken for reading. Error=%d", error);
            break;
        case ExchangeFailure::ReadWait:
            SslvpnLog(3, "[ERROR] Wait for read event error. dwWait=%d, Error=%d\n", waited, error);
            break;
        case ExchangeFailure::ReadResult:
            SslvpnLog(3, "[ERROR] GetOverlappedResult() for ReadFile() faield. Error=%d\n", error);
            break;
        // These outcomes leave no log line. They are listed instead of using a default, so that a
        // compiler can warn about a new ExchangeFailure value left out here.
        case ExchangeFailure::None:
        case ExchangeFailure::Closed:
        case ExchangeFailure::ClosedAfterWrite:
            break;
    }
}

}  // namespace

CSslvpnAgent::CSslvpnAgent() : CSslvpnAgent(tessolink::tunnel::SystemPipeCalls()) {}

// Only a pointer to calls is kept, so that object must outlive the agent and also its copies,
// which receive the same pointer.
CSslvpnAgent::CSslvpnAgent(tessolink::tunnel::PipeCalls& calls)
    : m_szServer{},
      m_szSplitTunnelInfo{},
      m_szXml{},
      m_szProxyInfo{},
      m_szProxyLogonInfo{},
      m_szProxyLogonCredential{},
      m_abServerCertFingerprint{},
      m_hPipe(INVALID_HANDLE_VALUE),
      m_bClosed(1),
      m_dwVersion(0),
      m_dwExclusiveRouting(0),
      m_uConnOptionsFlagBits(0),
      m_anNetworkLockdown{0, 0},
      m_nLogLevel(-1),
      m_bNeedUID(0),
      m_bNeedQORSN(0),
      m_dwDualStack(0),
      m_szConnectionName{},
      m_szUsername{},
      m_szFqdn{},
      m_ipAddrInfo{},
      m_cs{},
      m_pCalls(&calls),
      m_request{} {
    InitializeCriticalSection(&m_cs);
    // FillRequest unscrambles these two fields even if no setter was called, so they are given an
    // empty text in scrambled form from the start.
    tessolink::tunnel::StoreScrambled(m_szProxyLogonInfo, nullptr);
    tessolink::tunnel::StoreScrambled(m_szUsername, nullptr);
}

// The delegated constructor runs first and gives the copy its own initialized lock, which
// BothLocks needs. It also leaves the copy closed and without a pipe, so the copy needs its own
// Initialize.
CSslvpnAgent::CSslvpnAgent(const CSslvpnAgent& other) : CSslvpnAgent(*other.m_pCalls) {
    BothLocks locks(m_cs, other.m_cs);
    CopySettingsFrom(other);
}

// cppcheck-suppress operatorEqVarError ; copies the settings only, by design (see below)
CSslvpnAgent& CSslvpnAgent::operator=(const CSslvpnAgent& other) {
    // Returning here also keeps memcpy from being called with the same buffer as source and
    // target, which is undefined.
    if (this == &other) return *this;
    // The settings only: this agent keeps its own lock, pipe and open or closed state.
    BothLocks locks(m_cs, other.m_cs);
    CopySettingsFrom(other);
    return *this;
}

// The caller holds both locks. A new setting has to be added here as well, or copies silently lose
// it. m_request is left out because it is rebuilt for each attempt, and scrambled fields are
// copied in their scrambled form.
void CSslvpnAgent::CopySettingsFrom(const CSslvpnAgent& other) {
    std::memcpy(m_szServer, other.m_szServer, sizeof m_szServer);
    std::memcpy(m_szSplitTunnelInfo, other.m_szSplitTunnelInfo, sizeof m_szSplitTunnelInfo);
    std::memcpy(m_szXml, other.m_szXml, sizeof m_szXml);
    std::memcpy(m_szProxyInfo, other.m_szProxyInfo, sizeof m_szProxyInfo);
    std::memcpy(m_szProxyLogonInfo, other.m_szProxyLogonInfo, sizeof m_szProxyLogonInfo);
    std::memcpy(m_szProxyLogonCredential, other.m_szProxyLogonCredential, sizeof m_szProxyLogonCredential);
    std::memcpy(m_abServerCertFingerprint, other.m_abServerCertFingerprint, sizeof m_abServerCertFingerprint);
    m_dwVersion = other.m_dwVersion;
    m_dwExclusiveRouting = other.m_dwExclusiveRouting;
    m_uConnOptionsFlagBits = other.m_uConnOptionsFlagBits;
    m_anNetworkLockdown[0] = other.m_anNetworkLockdown[0];
    m_anNetworkLockdown[1] = other.m_anNetworkLockdown[1];
    m_nLogLevel = other.m_nLogLevel;
    m_bNeedUID = other.m_bNeedUID;
    m_bNeedQORSN = other.m_bNeedQORSN;
    m_dwDualStack = other.m_dwDualStack;
    std::memcpy(m_szConnectionName, other.m_szConnectionName, sizeof m_szConnectionName);
    std::memcpy(m_szUsername, other.m_szUsername, sizeof m_szUsername);
    std::memcpy(m_szFqdn, other.m_szFqdn, sizeof m_szFqdn);
    m_ipAddrInfo = other.m_ipAddrInfo;
    m_pCalls = other.m_pCalls;
}

CSslvpnAgent::~CSslvpnAgent() {
    // An open agent whose last request dropped the connection still has a tunnel to take down: the
    // disconnect reopens the pipe for itself, as any next request would.
    const bool dropped = m_bClosed.load() == 0 && !ValidHandle(m_hPipe);
    // A closed agent without a pipe skips this, as after ReleaseWithoutDisconnect or when
    // Initialize was not called.
    if (ValidHandle(m_hPipe) || dropped) {
        _STATUS scratch{};
        if (!DisconnectSslvpn(&scratch)) SslvpnLog(3, "[ERROR]  DisconnectSslvpn() error.");
    }
    // Tested anew because the disconnect may have reopened the pipe or dropped it.
    if (ValidHandle(m_hPipe)) {
        SslvpnLog(3, "SslvpnAgent: Closed pipe instance: 0x%p", m_hPipe);
        m_pCalls->Close(m_hPipe);
        m_hPipe = INVALID_HANDLE_VALUE;
    }
    standin::WipeMemory(m_szServer, sizeof m_szServer);
    standin::WipeMemory(m_szProxyLogonInfo, sizeof m_szProxyLogonInfo);
    standin::WipeMemory(m_szProxyLogonCredential, sizeof m_szProxyLogonCredential);
    standin::WipeMemory(m_szUsername, sizeof m_szUsername);
    standin::WipeMemory(&m_request, sizeof m_request);
    // Comes last, since the disconnect above still enters this lock. No other thread may be using
    // the agent by now.
    DeleteCriticalSection(&m_cs);
}

int CSslvpnAgent::Initialize() {
    // InitPipeHandle enters the same lock again, which is allowed: a critical section may be
    // entered repeatedly by the thread that owns it.
    standin::CriticalSectionLock lock(m_cs);
    if (!InitPipeHandle()) {
        SslvpnLog(0, "%s() %d InitPipeHandle() failed.", "CSslvpnAgent::Initialize", __LINE__);
        return 0;
    }
    // Cleared only when the pipe is open and its server has been accepted. InitPipeHandle itself
    // does not touch this flag, so a reopen cannot turn a closed agent into an open one.
    m_bClosed = 0;
    return 1;
}

// Compares the account behind the server end of m_hPipe with the expected one. An account that
// cannot be determined counts as a mismatch.
bool CSslvpnAgent::ServerIsTunnelService() {
    const std::string expected = tessolink::tunnel::TunnelServiceAccount();
    std::string server;
    if (!m_pCalls->ServerAccount(m_hPipe, &server)) {
        SslvpnLog(0, "SslvpnAgent: the user serving the tunnel pipe is unknown (error %d); not using it.",
                  static_cast<int>(GetLastError()));
        return false;
    }
    if (!tessolink::tunnel::SameAccount(server, expected)) {
        SslvpnLog(0, "SslvpnAgent: the tunnel pipe is served by %s, not by the tunnel service's account %s; "
                     "not using it.",
                  server, expected);
        return false;
    }
    return true;
}

int CSslvpnAgent::InitPipeHandle() {
    standin::CriticalSectionLock lock(m_cs);
    // A failed close can be ignored because UninitPipeHandle forgets the handle either way.
    if (!UninitPipeHandle()) SslvpnLog(0, "UninitPipeHandle() failed. The Error will be ignored.");
    for (;;) {
        HANDLE pipe = m_pCalls->OpenPipe(kSslvpnPipeName);
        if (ValidHandle(pipe)) {
            m_hPipe = pipe;
            break;
        }
        // Saved at once, since the logging that follows could change the last error.
        const DWORD error = GetLastError();
        SslvpnLog(1, "%s() %d CreateFile() failed.. LastError=%d", "CSslvpnAgent::InitPipeHandle", __LINE__,
                  static_cast<int>(error));
        // Only a busy pipe is worth waiting for. Any other error, for instance that no pipe of
        // this name exists, ends the attempt.
        if (error != ERROR_PIPE_BUSY) {
            SslvpnLog(0, "Failed to connect to SslvpnDaemon, LastError=%d\n", static_cast<int>(error));
            return 0;
        }
        // No limit on the attempts: the service frees an instance as soon as another client lets go.
        if (!m_pCalls->WaitForPipe(kSslvpnPipeName, kBusyWaitMs)) {
            SslvpnLog(0, "%s() %d WaitNamedPipeA failed. LastError=%d", "CSslvpnAgent::InitPipeHandle", __LINE__,
                      static_cast<int>(GetLastError()));
            return 0;
        }
        // A finished wait reserves nothing: another client may take the free instance first, so
        // the loop opens again and may find the pipe busy once more.
        SslvpnLog(1, "Server is busy. Waiting...");
    }
    // Nothing is sent to a server that is not the tunnel service: the requests carry the session cookie,
    // the user name and the proxy password.
    if (!ServerIsTunnelService()) {
        UninitPipeHandle();
        // Set after the close and the logging, which could both change it, so that the caller
        // finds this refusal in GetLastError.
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    SslvpnLog(3, "%s() %d Connected to SslvpnDaemon\n", "CSslvpnAgent::InitPipeHandle", __LINE__);
    // The client end of a named pipe starts in byte mode, so message mode has to be set again on
    // each new connection for a read to end at a message boundary.
    m_pCalls->SetMessageReadMode(m_hPipe);
    return 1;
}

int CSslvpnAgent::UninitPipeHandle() {
    standin::CriticalSectionLock lock(m_cs);
    // Having no pipe counts as success, so this can be called at any time.
    if (!ValidHandle(m_hPipe)) return 1;
    const BOOL closed = m_pCalls->Close(m_hPipe);
    // Forgotten even when the close failed, so that the same handle is not closed a second time.
    m_hPipe = INVALID_HANDLE_VALUE;
    return closed;
}

// Sets the flag and drops the handle under one lock, so the destructor finds neither an open agent
// nor a pipe and sends no disconnect. It waits for a request that is already running.
void CSslvpnAgent::ReleaseWithoutDisconnect() {
    standin::CriticalSectionLock lock(m_cs);
    m_bClosed = 1;
    UninitPipeHandle();
}

// Builds the message for one code from the stored members; the caller holds the lock. Since
// nothing but the code is passed in, a retry can build the same request again.
void CSslvpnAgent::FillRequest(unsigned short code) {
    using namespace tessolink::tunnel;
    BeginRequest(m_request, code);
    switch (code) {
        case kSslvpnSetServer:
            WriteRequestText(m_request, m_szServer, sizeof m_szServer);
            break;
        case kSslvpnConnect: {
            SSL_VPN_CONNECT_INFO info{};
            info.dwExclusiveRouting = m_dwExclusiveRouting;
            // Unset (-1) goes out as 0; any other level, negative ones too, as level + 1 in 32 bits.
            info.dwLogLevelPlusOne = static_cast<uint32_t>(m_nLogLevel) + 1u;
            info.dwConnOptionsFlagBits = m_uConnOptionsFlagBits;
            // The readable user name exists here in info and m_request. The first is wiped at the
            // end of this case, the second by DoSendSslvpnReq after the exchange.
            UnscrambleInto(m_szUsername, info.szUsername);
            info.ipAddrInfo = m_ipAddrInfo;
            WriteConnectInfo(m_request, info);
            standin::WipeMemory(&info, sizeof info);
            break;
        }
        case kSslvpnSetSplitTunnelInfo:
            WriteRequestText(m_request, m_szSplitTunnelInfo, sizeof m_szSplitTunnelInfo);
            break;
        case kSslvpnSetProxyInfo:
            WriteRequestText(m_request, m_szProxyInfo, sizeof m_szProxyInfo);
            break;
        case kSslvpnSetProxyLogonInfo: {
            // Holds the readable logon text just long enough to copy it into the request.
            char plain[kScrambledFieldSize];
            UnscrambleInto(m_szProxyLogonInfo, plain);
            WriteRequestText(m_request, plain, sizeof plain);
            standin::WipeMemory(plain, sizeof plain);
            break;
        }
        case kSslvpnSetVersion:
            WriteRequestU32(m_request, kSslvpnPayloadOffset, m_dwVersion);
            break;
        case kSslvpnSetConnectionName:
        case kSslvpnSortRedundantServers:
            WriteRequestText(m_request, m_szConnectionName, sizeof m_szConnectionName);
            break;
        case kSslvpnSaveProxyLogonCredential:
            WriteRequestText(m_request, m_szProxyLogonCredential, sizeof m_szProxyLogonCredential);
            break;
        case kSslvpnSetNeedUidFlag:
            WriteRequestByte(m_request, kSslvpnPayloadOffset, m_bNeedUID != 0 ? 1 : 0);
            break;
        case kSslvpnSetNeedQorsnFlag:
            WriteRequestByte(m_request, kSslvpnPayloadOffset, m_bNeedQORSN != 0 ? 1 : 0);
            break;
        case kSslvpnSetDualStack:
            WriteRequestU32(m_request, kSslvpnPayloadOffset, m_dwDualStack);
            break;
        case kSslvpnSetXml:
            WriteRequestText(m_request, m_szXml, sizeof m_szXml);
            break;
        case kSslvpnResolveFqdn:
        case kSslvpnResolveFqdnIpv4Only:
            WriteRequestText(m_request, m_szFqdn, sizeof m_szFqdn);
            break;
        case kSslvpnSetNetworkLockdown:
            // The two values lie back to back: the first takes 4 bytes at the structured offset,
            // and the second starts right after it.
            WriteRequestU32(m_request, kSslvpnStructuredPayloadOffset, static_cast<uint32_t>(m_anNetworkLockdown[0]));
            WriteRequestU32(m_request, kSslvpnStructuredPayloadOffset + 4,
                            static_cast<uint32_t>(m_anNetworkLockdown[1]));
            break;
        case kSslvpnSetServerCertFingerprint: {
            WriteRequestBytes(m_request, kSslvpnPayloadOffset, m_abServerCertFingerprint,
                              sizeof m_abServerCertFingerprint);
            const std::string hex = BytesToHexString(m_abServerCertFingerprint, sizeof m_abServerCertFingerprint);
            SslvpnLog(3, "SslvpnAgent: DoSendSslvpnReq copying fingerprint: %s", hex);
            break;
        }
        default:
            break;  // the status queries and commands carry no payload
    }
}

// Makes one attempt. The result is 0 for a closed agent, a missing pipe and a failed exchange
// alike, and status is left untouched in all three cases. The caller must hold the lock, since
// m_request and m_hPipe are shared by all requests.
int CSslvpnAgent::DoSendSslvpnReq(unsigned short code, _STATUS* status) {
    if (m_bClosed.load() != 0) return 0;
    // No connection (a failed retry dropped it, or a reopen failed): nothing to write to, so the caller
    // reopens before anything is sent.
    if (!ValidHandle(m_hPipe)) return 0;
    FillRequest(code);
    // Left uninitialized; its status is read below only when the outcome says that a reply
    // arrived.
    SSL_VPN_PIPE_REPLY reply;
    // Every code but 12 has a reply, and it is read also when the caller does not want it: left
    // unread, it would be taken for the next request's.
    const bool readReply = code != kSslvpnSetConnectionName;
    // The flag is passed by address because it can change during the exchange: CleanupSslvpn sets
    // it without holding the lock.
    const ExchangeOutcome outcome =
        tessolink::tunnel::RunExchange(*m_pCalls, m_hPipe, m_request, readReply, reply, &m_bClosed);
    // Done before the outcome is examined, so the secrets in the request are gone on the failure
    // path too.
    standin::WipeMemory(&m_request, sizeof m_request);
    LogExchangeFailure(outcome);
    if (!outcome.ok) return 0;
    if (status != nullptr) {
        if (outcome.replyRead) {
            std::memcpy(status, &reply.status, sizeof *status);
        } else {
            // A request without a reply gives the caller a zeroed status instead of whatever its
            // buffer held before.
            std::memset(status, 0, sizeof *status);
        }
    }
    return 1;
}

int CSslvpnAgent::SendSslvpnReq(unsigned short code, _STATUS* status) {
    // Held across both attempts and the reopening, so requests from several threads run one after
    // the other and each reply goes to its own request.
    standin::CriticalSectionLock lock(m_cs);
    // Taken before the first attempt, to recognize at the end a retry that wrote nothing because
    // the agent was closed.
    const bool wasClosed = m_bClosed.load() != 0;
    int result = DoSendSslvpnReq(code, status);
    if (result) return result;
    SslvpnLog(0, "DoSendSslvpnReq() failed. Need to restart Pipe.");
    // Reopening drops the connection, and with it any reply still on its way.
    if (!InitPipeHandle()) {
        SslvpnLog(0, "%s() %d InitPipeHandle() failed.", "CSslvpnAgent::SendSslvpnReq", __LINE__);
        return 0;
    }
    // The first attempt may have failed after its request was written, so the service can receive
    // the same request twice. A new request code has to tolerate that.
    result = DoSendSslvpnReq(code, status);
    if (!result) {
        SslvpnLog(0, "%s() %d DoSendSslvpnReq() still failed after retry.", "CSslvpnAgent::SendSslvpnReq", __LINE__);
        // The retry did reach the pipe: its late reply must not meet the next request.
        if (!wasClosed && m_bClosed.load() == 0) UninitPipeHandle();
    }
    return result;
}

int CSslvpnAgent::SetSslvpnServer(const char* server, _STATUS* status) {
    // Taken before the field is stored and held until the reply is in, so another thread cannot
    // replace the value between storing and sending. The other setters that send follow the same
    // pattern.
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szServer, server);
    return SendSslvpnReq(kSslvpnSetServer, status);
}

// Requests that store nothing need no lock of their own; SendSslvpnReq takes it.
int CSslvpnAgent::GetSslvpnStatus(_STATUS* status) { return SendSslvpnReq(kSslvpnGetStatus, status); }

int CSslvpnAgent::ConnectSslvpn(_STATUS* status) { return SendSslvpnReq(kSslvpnConnect, status); }

int CSslvpnAgent::DisconnectSslvpn(_STATUS* status) {
    SslvpnLog(3, "%s %d", "CSslvpnAgent::DisconnectSslvpn", __LINE__);
    return SendSslvpnReq(kSslvpnDisconnect, status);
}

int CSslvpnAgent::CleanupSslvpn(_STATUS* status) {
    // The result is ignored and the method reports 1 in any case. Status is filled only when the
    // exchange worked.
    SendSslvpnReq(kSslvpnCleanup, status);
    // Has to follow the send, because DoSendSslvpnReq refuses requests once the flag is set.
    m_bClosed = 1;
    return 1;
}

int CSslvpnAgent::SetSslvpnSplitTunnelInfo(const char* info, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szSplitTunnelInfo, info);
    return SendSslvpnReq(kSslvpnSetSplitTunnelInfo, status);
}

int CSslvpnAgent::SetSslvpnProxyInfo(const char* proxy, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szProxyInfo, proxy);
    return SendSslvpnReq(kSslvpnSetProxyInfo, status);
}

int CSslvpnAgent::SetSslvpnProxyLogonInfo(const char* logon, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    // Kept scrambled between requests; FillRequest makes it readable only while building the
    // message.
    tessolink::tunnel::StoreScrambled(m_szProxyLogonInfo, logon);
    return SendSslvpnReq(kSslvpnSetProxyLogonInfo, status);
}

int CSslvpnAgent::SetSslvpnVersion(DWORD version, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    m_dwVersion = version;
    return SendSslvpnReq(kSslvpnSetVersion, status);
}

int CSslvpnAgent::SetSslvpnConnectionName(const char* name, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szConnectionName, name);
    // This request has no reply, so a result of 1 says that it was sent, not that the service
    // accepted it.
    return SendSslvpnReq(kSslvpnSetConnectionName, status);
}

int CSslvpnAgent::SaveSslvpnProxyLogonCredential(const char* credential, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szProxyLogonCredential, credential);
    return SendSslvpnReq(kSslvpnSaveProxyLogonCredential, status);
}

int CSslvpnAgent::SetSslvpnConnectEventStart(_STATUS* status) {
    return SendSslvpnReq(kSslvpnSetConnectEventStart, status);
}

int CSslvpnAgent::SortSslvpnRedundantServers(const char* servers, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    // The server list shares the field of the connection name and overwrites it, so the name must
    // be set again before it is next needed.
    StoreText(m_szConnectionName, servers);
    return SendSslvpnReq(kSslvpnSortRedundantServers, status);
}

int CSslvpnAgent::SetNeedUIDFlag(char flag, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    // Reduced to 0 or 1, so a flag of 5 is stored as 1.
    m_bNeedUID = flag != 0 ? 1 : 0;
    return SendSslvpnReq(kSslvpnSetNeedUidFlag, status);
}

int CSslvpnAgent::SetNeedQORSNFlag(char flag, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    m_bNeedQORSN = flag != 0 ? 1 : 0;
    return SendSslvpnReq(kSslvpnSetNeedQorsnFlag, status);
}

int CSslvpnAgent::SetDualStack(DWORD mode, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    m_dwDualStack = mode;
    return SendSslvpnReq(kSslvpnSetDualStack, status);
}

int CSslvpnAgent::SetSslvpnXML(const char* xml, _STATUS* status) {
    // Null is refused here and the stored text stays as it was, whereas the other text setters
    // treat null as an empty text.
    if (xml == nullptr) return 0;
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szXml, xml);
    return SendSslvpnReq(kSslvpnSetXml, status);
}

int CSslvpnAgent::ResolveFQDN(const char* fqdn, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szFqdn, fqdn);
    return SendSslvpnReq(kSslvpnResolveFqdn, status);
}

int CSslvpnAgent::RemoveFQDNFromHosts(_STATUS* status) { return SendSslvpnReq(kSslvpnRemoveFqdnFromHosts, status); }

int CSslvpnAgent::ResolveFQDNIPv4Only(const char* fqdn, _STATUS* status) {
    standin::CriticalSectionLock lock(m_cs);
    // Shares m_szFqdn with ResolveFQDN; only the request code tells the service which kind of
    // lookup is wanted.
    StoreText(m_szFqdn, fqdn);
    return SendSslvpnReq(kSslvpnResolveFqdnIpv4Only, status);
}

int CSslvpnAgent::SetSslvpnNetworkLockdown(int first, int second) {
    standin::CriticalSectionLock lock(m_cs);
    m_anNetworkLockdown[0] = first;
    m_anNetworkLockdown[1] = second;
    // The caller is given no status, only whether the exchange worked.
    _STATUS scratch{};
    return SendSslvpnReq(kSslvpnSetNetworkLockdown, &scratch);
}

int CSslvpnAgent::SetSslvpnServerCertFingerprint(const unsigned char* fingerprint, _STATUS* status) {
    if (fingerprint == nullptr) return 0;
    standin::CriticalSectionLock lock(m_cs);
    // No length is passed in, so the caller's buffer must hold at least as many bytes as this
    // field.
    std::memcpy(m_abServerCertFingerprint, fingerprint, sizeof m_abServerCertFingerprint);
    const std::string hex = BytesToHexString(m_abServerCertFingerprint, sizeof m_abServerCertFingerprint);
    SslvpnLog(3, "SslvpnAgent: SetSslvpnServerCertFingerprint copying fingerprint %s", hex);
    return SendSslvpnReq(kSslvpnSetServerCertFingerprint, status);
}

// Sends nothing. The value goes out with the connect request, so it must be set before
// ConnectSslvpn; the same holds for the setters below that return 1 without sending.
int CSslvpnAgent::SetSslvpnExclusiveRouting(DWORD routing) {
    standin::CriticalSectionLock lock(m_cs);
    m_dwExclusiveRouting = routing;
    return 1;
}

int CSslvpnAgent::SetSslvpnConnOptionsFlagBits(unsigned int bits) {
    standin::CriticalSectionLock lock(m_cs);
    m_uConnOptionsFlagBits = bits;
    return 1;
}

int CSslvpnAgent::SetSslvpnConnOptionsFlagBitsWithReconnectFlag() {
    standin::CriticalSectionLock lock(m_cs);
    // Adds one bit and keeps the rest. SetSslvpnConnOptionsFlagBits replaces the whole value, so
    // it has to be called before this method, not after it.
    m_uConnOptionsFlagBits |= kSslvpnReconnectWithoutLoginFlag;
    return 1;
}

int CSslvpnAgent::SetSslvpnLogLevel(int level) {
    standin::CriticalSectionLock lock(m_cs);
    // The constructor's -1 means that no level is set. A level of 3 goes out as 4 in the connect
    // request.
    m_nLogLevel = level;
    return 1;
}

int CSslvpnAgent::SetSslvpnUsername(const char* user) {
    standin::CriticalSectionLock lock(m_cs);
    tessolink::tunnel::StoreScrambled(m_szUsername, user);
    return 1;
}

int CSslvpnAgent::SetSslvpnIpAddrInfo(const SSL_VPN_IPADDR_INFO* info) {
    standin::CriticalSectionLock lock(m_cs);
    if (info != nullptr) {
        m_ipAddrInfo = *info;
    } else {
        // Null clears the stored address data, so a later connect does not send that of an earlier
        // one.
        std::memset(&m_ipAddrInfo, 0, sizeof m_ipAddrInfo);
    }
    return 1;
}

// The size includes the ending zero, so the longest name that fits is one byte shorter.
int CSslvpnAgent::GetConnNameSize() { return static_cast<int>(sizeof m_szConnectionName); }

// Clears what belongs to a single connection, in the members only; nothing is sent and the pipe
// stays as it is. The XML, saved proxy credential, fingerprint, version, lockdown pair, log level,
// host name, dual-stack mode and both need flags keep their values. Call it before the setters of
// a new connection, or it erases what they stored.
void CSslvpnAgent::PrepareToConnect() {
    standin::CriticalSectionLock lock(m_cs);
    StoreText(m_szConnectionName, nullptr);
    StoreText(m_szServer, nullptr);
    StoreText(m_szSplitTunnelInfo, nullptr);
    StoreText(m_szProxyInfo, nullptr);
    tessolink::tunnel::StoreScrambled(m_szProxyLogonInfo, nullptr);
    tessolink::tunnel::StoreScrambled(m_szUsername, nullptr);
    m_dwExclusiveRouting = 0;
    m_uConnOptionsFlagBits = 0;
    std::memset(&m_ipAddrInfo, 0, sizeof m_ipAddrInfo);
}
