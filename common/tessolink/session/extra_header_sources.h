// Where the extra headers' values come from: the client's serial numbers, tenant and public address in
// HKLM below the client key (each read through the protected reader, so stored plain or protected), and
// the suite's client GUID and unique ids. Everything is read again for every request.
#pragma once

#include <optional>
#include <string>

#include "common/tessolink/session/extra_headers.h"

namespace tessolink::session {

// A protected text of HKLM `keyPath`; null when the key or value is missing or does not decode.
std::optional<std::u16string> ReadMachineText(const char16_t* keyPath, const char16_t* valueName);

// "KVC800" followed by a new unique id: a serial for a client that has none registered. Null only when
// no id can be made.
std::optional<std::u16string> BuildClientSerialNumber();
// The serial "kvg_sn" registers for this client's GUID, else a generated one.
std::optional<std::u16string> GetKvgSerialForClient();
// "secondary_sn" when it and "SecondaryPingServer" are both present and not empty.
std::optional<std::u16string> GetSecondarySerial();
// The serial-number choice over the primary and the secondary serial; null when no primary serial can
// be had.
std::optional<QorSerials> SelectQorSerials();

}  // namespace tessolink::session
