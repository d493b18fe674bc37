/*
 * Translates the tunnel service's `_STATUS` into the suite's status and traffic records. The
 * connection name is converted to UTF-16 and cut to fit, and flags and numbers are copied field by
 * field. The status record must arrive zeroed, while the traffic record is cleared here.
 */
#include "common/tessolink/tunnel/tunnel_status_record.h"

#include <cstring>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/tunnel/sslvpn_status.h"

namespace tessolink::tunnel {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

std::u16string StatusConnectionNameWide(const _STATUS& status) { return Utf8ToWString(StatusConnectionName(status)); }

void CopyCutAtCodePoint(const std::u16string& text, WCHAR* out, size_t capacity) {
    if (capacity == 0) return;
    // Keeps one unit for the terminator. With capacity 4, "ab" and a surrogate pair first give 3
    // units, then 2, so "ab" remains.
    size_t units = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // A pair cut in two would leave half a character at the end.
    if (units < text.size() && units > 0 && IsHighSurrogate(text[units - 1])) --units;
    std::memcpy(out, text.data(), units * sizeof(WCHAR));
    out[units] = 0;
}

void FillTunnelStatusRecord(const _STATUS& status, TunnelStatusRecord& record) {
    // Passing 255 puts the terminator at index 254 at the latest, and the last unit of the field
    // is not written.
    CopyCutAtCodePoint(StatusConnectionNameWide(status), record.szName, kTunnelStatusNameMaxUnits + 1);
    record.dwState = status.bConnectionUp != 0 ? kTunnelStateUp : 0;
    record.dwValue514 = status.bValue514;
    // Bytes 515 and 513 nonzero with 512 zero give 1 | 4 = 5.
    record.dwFlags = (status.bFlag515 != 0 ? kTunnelFlag515 : 0) | (status.bFlag512 != 0 ? kTunnelFlag512 : 0) |
                     (status.bFlag513 != 0 ? kTunnelFlag513 : 0);
    for (size_t i = 0; i < 3; ++i) record.adwTunnelValues[i] = status.adwTunnelValues[i];
    record.bTunnelFlag = status.bTunnelFlag == 1 ? 1 : 0;
}

void FillTunnelTrafficRecord(const _STATUS& status, TunnelTrafficRecord& record) {
    std::memset(&record, 0, sizeof record);
    record.dwValue784 = status.dwValue784;
    record.qwSecondCounter = status.dwTrafficCounter2;
    record.dwValue780 = status.dwValue780;
    record.qwFirstCounter = status.dwTrafficCounter1;
}

}  // namespace tessolink::tunnel
