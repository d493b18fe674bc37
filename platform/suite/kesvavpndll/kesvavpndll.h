// The suite's VPN library: the current SSL-VPN status code of each Windows session, which the suite's
// GUI and tray read to show how far a connection has come.
//
// The table lives in a file under the stand-in root ("suite/kesvavpndll/status.txt", one
// "<session>=<code>" line each), so every process of the root sees what any of them stored. The
// connection lock is a lock on a companion file, held by one thread of one process at a time; a thread
// may take it again while it holds it. A writer that forgets the lock gets it for the one change, so the
// table is never torn. Left out: the rest of the suite's connection information.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// Takes the connection lock: 1, or 0 when its file cannot be locked (nothing is held then).
int VpnConn_Lock();
// Releases one VpnConn_Lock of the calling thread; nothing when it holds none.
void VpnConn_Unlock();
// Stores `code` as the current status of `session`: 1, or 0 when the table cannot be written.
int VpnConnInfo_SetCurrentSSLVPNStatusCode(DWORD session, DWORD code);
}
