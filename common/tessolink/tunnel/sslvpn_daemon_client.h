// SslvpnDaemonClient: plain functions for the suite's other components that want the tunnel's state
// without the session engine. Nothing in the library calls them.
//
// The pipe: one process-wide cached handle to "\\.\pipe\KesvaSslvpnNamedPipe", opened on first use and
// kept until an exchange on it fails or DaemonPipeClose. One process-wide lock serialises every use of it,
// so threads may query at once; an exchange is the agent's (sslvpn_pipe_exchange.h), so a read that cannot
// start or complete fails the exchange at once. A pipe served by anyone but the tunnel service's account
// (tunnel_service_account.h) is refused at open.
//
// Narrow texts of the service are UTF-8. Failures are results only; nothing is logged.
#pragma once

#include <string>

#include "common/tessolink/runtime/export.h"
#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "common/tessolink/tunnel/tunnel_status_record.h"
#include "platform/mfc/secure_string.h"
#include "platform/suite/utilsdll/version_info.h"
#include "platform/win32/types.h"

// The cached handle, opened when needed (without waiting when the pipe is busy) and set to message read
// mode; INVALID_HANDLE_VALUE when it cannot be opened or its server is not the tunnel service.
TESSOLINK_API HANDLE DaemonPipeOpen();
TESSOLINK_API void DaemonPipeClose();
// One exchange of `code` without payload, always reading a reply (code 12 has none, so it fails after the
// read's time-out). 1 when the reply came; `status`, when given, then holds its status record and is left
// as it was otherwise.
TESSOLINK_API int DaemonPipeTransact(HANDLE pipe, unsigned short code, _STATUS* status);

// Status query (code 13): 0 when `record` was filled; 2 when the exchange failed (the pipe is closed, so
// the next call reopens it); -1 when the pipe cannot be opened; 0 for a null record. The record is zeroed
// first, so on failure it is all zero.
TESSOLINK_API int QueryTunnelStatus(TunnelStatusRecord* record);
// As QueryTunnelStatus, but the state is 2 also when the connected-tunnel mutex exists. Returns 0 also
// when the exchange failed (the pipe is then closed and the record carries only the mutex's answer):
// callers written against this function take 0 as "the record is valid"; only -1 (no pipe) differs.
TESSOLINK_API int QueryTunnelStatusWithMutex(TunnelStatusRecord* record);
// Status query: each given name is emptied, then set to the connection name; `traffic`, when given, is a
// 2616-byte buffer that receives a TunnelTrafficRecord (zeroed first). 0, also on a failed exchange
// (which closes the pipe); -1 when the pipe cannot be opened.
TESSOLINK_API int QueryTunnelStatusEx(std::u16string* name1, std::u16string* name2, void* traffic);
// 1 when QueryTunnelStatus reports the tunnel up, else 0. The service has one tunnel: the name is not
// compared with anything.
TESSOLINK_API int IsTunnelConnected(const WCHAR* name);
// 1 when the connected-tunnel mutex (connected_marker.h) exists.
TESSOLINK_API int IsConnectedMutexPresent();

// The logged-on user's saved password of `tunnel`, moving it from the per-user store into the user's
// "DATA2" on the way (config/option_op_password.h); empty when there is none or the name is unusable.
TESSOLINK_API SecureWString GetTunnelSavedPassword(const WCHAR* tunnel);
// 1 when the machine profile of `tunnel` has a saved "Server" and the user a saved password, or when
// "DATA3" of the profile has a text (the user's own setting first); 0 otherwise, also for an empty name
// or one that would address another key.
TESSOLINK_API int HasTunnelSavedCredentials(const std::u16string& tunnel);

// The suite's client executable: `path` = install folder + "\KesvaSSLVPNclient.exe"; 1 when its fixed
// file version reads and is 4.0.2047.0 or later. Otherwise `path` and `*info` are cleared and 0 returned.
// `info` may be null.
TESSOLINK_API int CheckClientExeVersion(std::u16string& path, VS_FIXEDFILEINFO* info);
TESSOLINK_API int HasSupportedClientExe();
