// A status record from the tunnel service becomes the suite's tunnel status and traffic records: whatever
// the bytes, the name stays inside its 254 units with its terminator and never ends in half a pair, the
// reserved spans stay zero, and the extended query's name is bounded by its 260-byte field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/tessolink/tunnel/sslvpn_status.h"
#include "common/tessolink/tunnel/tunnel_status_record.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

bool AllZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _STATUS status{};
    if (size != 0) std::memcpy(&status, data, size < sizeof status ? size : sizeof status);

    TunnelStatusRecord record;
    std::memset(&record, 0, sizeof record);
    tessolink::tunnel::FillTunnelStatusRecord(status, record);
    size_t units = 0;
    while (units < kTunnelStatusNameChars && record.szName[units] != 0) ++units;
    Check(units <= kTunnelStatusNameMaxUnits, "the name overran its 254 units");
    Check(units == 0 || record.szName[units - 1] < 0xD800 || record.szName[units - 1] > 0xDBFF,
          "the name ends in half a pair");
    Check(record.dwState == 0 || record.dwState == kTunnelStateUp, "a state other than 0 or 2");
    Check(record.dwValue514 <= 0xFF && record.dwFlags <= 7 && record.bTunnelFlag <= 1, "a field out of range");
    Check(AllZero(record.abReserved516, sizeof record.abReserved516) && record.dwReserved532 == 0 &&
              record.dwReserved548 == 0,
          "a reserved field was written");

    TunnelTrafficRecord traffic;
    tessolink::tunnel::FillTunnelTrafficRecord(status, traffic);
    Check(AllZero(traffic.abReserved0, sizeof traffic.abReserved0) && AllZero(traffic.abReserved568, sizeof traffic.abReserved568),
          "a reserved span of the traffic record was written");
    Check(traffic.qwFirstCounter <= 0xFFFFFFFFu && traffic.qwSecondCounter <= 0xFFFFFFFFu, "a counter grew");

    // Each byte of the field gives at most one unit.
    Check(tessolink::tunnel::StatusConnectionNameWide(status).size() <= sizeof status.szConnectionName,
          "the connection name overran its field");
    return 0;
}
