// CSslvpnAgent: the library's client of the tunnel service's pipe. It keeps a copy of every setting it
// sent, builds each request from those copies, runs each exchange under its own lock, and after a failed
// exchange reopens the pipe and tries once more. The user name and the proxy logon sit in memory
// scrambled.
//
// Before anything is sent, the pipe's server must run as the tunnel service's account
// (tunnel_service_account.h); a server of any other user is refused at open. After any failed exchange
// the connection is dropped and reopened, so a late reply is never taken for a later request's. The
// reply of every code but 12 is read, also when the caller passes no `_STATUS`. The request buffer is
// wiped after every exchange, the secret fields when the agent goes.
//
// A copy of an agent has the settings only: its own lock, no pipe and closed.
#pragma once

#include <atomic>

#include "common/tessolink/runtime/export.h"
#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "platform/win32/critical_section.h"
#include "platform/win32/types.h"

namespace tessolink::tunnel {
class PipeCalls;
}

class TESSOLINK_API CSslvpnAgent {
public:
    CSslvpnAgent();
    // For tests: the agent makes its platform calls through `calls`, which must outlive it.
    explicit CSslvpnAgent(tessolink::tunnel::PipeCalls& calls);
    CSslvpnAgent(const CSslvpnAgent& other);
    CSslvpnAgent& operator=(const CSslvpnAgent& other);
    virtual ~CSslvpnAgent();

    int Initialize();
    int InitPipeHandle();
    int UninitPipeHandle();
    // Closes the pipe without asking the service to disconnect and sends no later request, so that
    // destroying the agent afterwards leaves the tunnel as it is: an engine that goes while its tunnel is
    // still up must neither leak the agent nor end the tunnel.
    void ReleaseWithoutDisconnect();

    int SetSslvpnServer(const char* server, _STATUS* status);
    int GetSslvpnStatus(_STATUS* status);
    int ConnectSslvpn(_STATUS* status);
    int DisconnectSslvpn(_STATUS* status);
    int CleanupSslvpn(_STATUS* status);
    int SetSslvpnSplitTunnelInfo(const char* info, _STATUS* status);
    int SetSslvpnProxyInfo(const char* proxy, _STATUS* status);
    int SetSslvpnProxyLogonInfo(const char* logon, _STATUS* status);
    int SetSslvpnVersion(DWORD version, _STATUS* status);
    int SetSslvpnConnectionName(const char* name, _STATUS* status);
    int SaveSslvpnProxyLogonCredential(const char* credential, _STATUS* status);
    int SetSslvpnConnectEventStart(_STATUS* status);
    int SortSslvpnRedundantServers(const char* servers, _STATUS* status);
    int SetNeedUIDFlag(char flag, _STATUS* status);
    int SetNeedQORSNFlag(char flag, _STATUS* status);
    int SetDualStack(DWORD mode, _STATUS* status);
    int SetSslvpnXML(const char* xml, _STATUS* status);
    int ResolveFQDN(const char* fqdn, _STATUS* status);
    int RemoveFQDNFromHosts(_STATUS* status);
    int ResolveFQDNIPv4Only(const char* fqdn, _STATUS* status);
    int SetSslvpnNetworkLockdown(int first, int second);
    int SetSslvpnServerCertFingerprint(const unsigned char* fingerprint, _STATUS* status);

    int SetSslvpnExclusiveRouting(DWORD routing);
    int SetSslvpnConnOptionsFlagBits(unsigned int bits);
    int SetSslvpnConnOptionsFlagBitsWithReconnectFlag();
    int SetSslvpnLogLevel(int level);
    int SetSslvpnUsername(const char* user);
    int SetSslvpnIpAddrInfo(const SSL_VPN_IPADDR_INFO* info);
    int GetConnNameSize();
    void PrepareToConnect();

protected:
    int SendSslvpnReq(unsigned short code, _STATUS* status);

private:
    int DoSendSslvpnReq(unsigned short code, _STATUS* status);
    void FillRequest(unsigned short code);
    void CopySettingsFrom(const CSslvpnAgent& other);
    bool ServerIsTunnelService();

    char m_szServer[4096];
    char m_szSplitTunnelInfo[4096];
    char m_szXml[4096];
    char m_szProxyInfo[512];
    char m_szProxyLogonInfo[128];
    char m_szProxyLogonCredential[2048];
    unsigned char m_abServerCertFingerprint[20];
    HANDLE m_hPipe;
    std::atomic<int> m_bClosed;
    DWORD m_dwVersion;
    DWORD m_dwExclusiveRouting;
    unsigned int m_uConnOptionsFlagBits;
    int m_anNetworkLockdown[2];
    int m_nLogLevel;
    int m_bNeedUID;
    int m_bNeedQORSN;
    DWORD m_dwDualStack;
    char m_szConnectionName[260];
    char m_szUsername[128];
    char m_szFqdn[256];
    SSL_VPN_IPADDR_INFO m_ipAddrInfo;
    mutable CRITICAL_SECTION m_cs;

    tessolink::tunnel::PipeCalls* m_pCalls;
    SSL_VPN_PIPE_REQUEST m_request;  // under m_cs; wiped after every exchange
};
