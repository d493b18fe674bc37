// The stand-alone client's status queries and the connected-tunnel mutex.
#include <cstring>

#include "common/tessolink/tunnel/connected_marker.h"
#include "common/tessolink/tunnel/sslvpn_daemon_client.h"
#include "common/tessolink/tunnel/sslvpn_daemon_pipe.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"

namespace {

// Zeroes the record and fills it from a status query; `status` stays zero unless the query was done.
int QueryIntoRecord(TunnelStatusRecord& record, _STATUS& status) {
    using namespace tessolink::tunnel;
    // Zeroing comes before the query because the record is filled only when the exchange is done;
    // after result 2 or -1 the caller finds zeros, not old contents.
    std::memset(&record, 0, sizeof record);
    const int result = ExchangeStatusQuery(&status);
    if (result == kStatusQueryDone) FillTunnelStatusRecord(status, record);
    return result;
}

}  // namespace

int QueryTunnelStatus(TunnelStatusRecord* record) {
    if (record == nullptr) return 0;
    _STATUS status{};
    return QueryIntoRecord(*record, status);
}

int QueryTunnelStatusWithMutex(TunnelStatusRecord* record) {
    using namespace tessolink::tunnel;
    if (record == nullptr) return 0;
    _STATUS status{};
    // Only -1 leaves early. After a failed exchange (2) `status` is still zero, so the mutex alone
    // decides the state below, and the caller gets 0.
    if (QueryIntoRecord(*record, status) == kStatusQueryNoPipe) return kStatusQueryNoPipe;
    // The engine's marker outlives a service that stopped answering: it still says the tunnel is up.
    if (status.bConnectionUp != 0 || IsConnectedMutexPresent()) record->dwState = kTunnelStateUp;
    return kStatusQueryDone;
}

int QueryTunnelStatusEx(std::u16string* name1, std::u16string* name2, void* traffic) {
    using namespace tessolink::tunnel;
    if (name1 != nullptr) name1->clear();
    if (name2 != nullptr) name2->clear();
    if (traffic != nullptr) std::memset(traffic, 0, sizeof(TunnelTrafficRecord));
    _STATUS status{};
    const int result = ExchangeStatusQuery(&status);
    if (result == kStatusQueryNoPipe) return result;
    // Turns 2 into 0: the names are already empty and the traffic buffer zeroed, which is what the
    // caller then sees.
    if (result != kStatusQueryDone) return kStatusQueryDone;
    const std::u16string name = StatusConnectionNameWide(status);
    if (name1 != nullptr) *name1 = name;
    if (name2 != nullptr) *name2 = name;
    if (traffic != nullptr) {
        TunnelTrafficRecord record;
        FillTunnelTrafficRecord(status, record);
        // The record is built in a typed local and copied bytewise, so the caller's untyped buffer
        // needs the full size but no particular alignment.
        std::memcpy(traffic, &record, sizeof record);
    }
    return kStatusQueryDone;
}

int IsTunnelConnected(const WCHAR* /*name*/) {
    TunnelStatusRecord record;
    // Both tests are needed for a yes: results 2 and -1 give 0. The mutex is not consulted here,
    // so the answer can differ from QueryTunnelStatusWithMutex while the service does not reply.
    return QueryTunnelStatus(&record) == tessolink::tunnel::kStatusQueryDone &&
                   record.dwState == kTunnelStateUp
               ? 1
               : 0;
}

int IsConnectedMutexPresent() {
    // Existence is the whole answer; the mutex is never waited on or owned. An open that fails for
    // whatever reason counts as absent. The handle is closed at once because a named mutex lives
    // as long as some handle to it, and this probe must not prolong it.
    HANDLE marker = OpenMutexW(SYNCHRONIZE, FALSE, tessolink::tunnel::kConnectedMarkerMutexName);
    if (marker == nullptr) return 0;
    CloseHandle(marker);
    return 1;
}
