// The gateway protocol's extra request headers: their texts, when each is sent, and how the serial
// number is chosen. The request engine adds them after opening a request and before sending it, in this
// order: serial number, host name, tenant, public address, authorization.
//
// WinHTTP reads a CR LF inside added text as the end of one header and the start of another, so a value
// from the registry or the host holding CR, LF or NUL could add headers of its own: such a value is
// refused here, before it reaches the request, with the error WinHTTP gives for a bad header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"
#include "platform/winhttp/winhttp.h"

namespace tessolink::session {

// Bit 8 of the gateway's information flags: it wants the serial-number headers.
inline constexpr DWORD kInfoFlagSerialHeaders = 0x100;
// The installed edition that sends no tenant header.
inline constexpr DWORD kEditionWithoutTenant = 2;
// No serial number containing "QOR": the request fails with this error.
inline constexpr int kErrorNoQorSerial = -7211;

inline constexpr std::u16string_view kQorSerialHeader = u"KSV_QOR_SN";
inline constexpr std::u16string_view kHostnameHeader = u"KSV_HOSTNAME";
inline constexpr std::u16string_view kTenantHeader = u"QORSN_tenant";
inline constexpr std::u16string_view kPublicIpHeader = u"KSV_PUBLIC_IP";
inline constexpr std::u16string_view kAuthorizationHeader = u"Authorization";
// The only request that carries the host-name header.
inline constexpr std::u16string_view kTunnelXmlPath = u"remote/kesvasslvpn_xml";
// The prefix of a serial number made up for a client that has none registered.
inline constexpr std::u16string_view kGeneratedSerialPrefix = u"KVC800";

bool NeedsQorSerialHeader(DWORD infoFlags);
bool NeedsHostnameHeader(std::u16string_view path);
bool NeedsTenantHeader(DWORD installedEdition, DWORD infoFlags);

// "Name: value", and for the host-name header "Name: value\n", as WinHTTP is given them.
std::u16string HeaderText(std::u16string_view name, std::u16string_view value);
std::u16string HostnameHeaderText(std::u16string_view escapedName);

// A value that stays one header line: no CR, LF or NUL.
bool IsSingleLineHeaderValue(std::u16string_view value);

// Adds `text` (one header line, optionally ending in one "\n") to the request with
// WINHTTP_ADDREQ_FLAG_ADD. A line holding CR, LF or NUL anywhere else is refused without reaching the
// request: FALSE, last error ERROR_WINHTTP_INVALID_HEADER, and a log line naming only the header.
BOOL AddExtraHeader(HINTERNET request, std::u16string_view text);

// The serial part of a "kvg_sn" value ("<client GUID>;<serial>") when its GUID part is exactly
// `clientGuid`. The value is split as wcstok_s splits it at ';': empty pieces are skipped, and the serial
// is the second piece.
std::optional<std::u16string> SerialForClient(std::u16string_view kvgSerial, std::u16string_view clientGuid);

// The serial-number choice: the primary serial when it contains "QOR", else the secondary one when it
// does; `other` is the remaining one (when it does not contain "QOR" itself).
struct QorSerials {
    std::optional<std::u16string> other;
    std::optional<std::u16string> qor;
};
QorSerials ChooseQorSerials(std::u16string primary, std::optional<std::u16string> secondary);

}  // namespace tessolink::session
