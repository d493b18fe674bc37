/*
 * Builds and checks the gateway's extra header lines and picks the serial numbers that go into
 * them. HeaderText only joins name and value; the check for line breaks happens in AddExtraHeader,
 * so a line has to pass through there to be covered by it. SerialForClient and ChooseQorSerials
 * work on plain text and touch neither registry nor request.
 */
#include "common/tessolink/session/extra_headers.h"

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "platform/mfc/secure_string.h"
#include "platform/win32/unicode.h"

namespace tessolink::session {
namespace {

bool ContainsQor(const std::u16string& serial) { return serial.find(u"QOR") != std::u16string::npos; }

// The pieces of `text` between runs of ';', as successive wcstok_s calls give them.
std::u16string_view NextPiece(std::u16string_view& rest) {
    // With "{A};;S1" the first call returns "{A}" and leaves ";S1"; the second skips the ';' and
    // returns "S1". An empty result means no piece is left.
    size_t begin = rest.find_first_not_of(u';');
    if (begin == std::u16string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(begin);
    size_t end = rest.find(u';');
    std::u16string_view piece = rest.substr(0, end);
    // Without a further ';' the whole rest must go: npos + 1 wraps to 0, which would remove
    // nothing and return the same piece again as the serial.
    rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
    return piece;
}

}  // namespace

bool NeedsQorSerialHeader(DWORD infoFlags) { return (infoFlags & kInfoFlagSerialHeaders) != 0; }

bool NeedsHostnameHeader(std::u16string_view path) { return path.find(kTunnelXmlPath) != std::u16string_view::npos; }

bool NeedsTenantHeader(DWORD installedEdition, DWORD infoFlags) {
    return installedEdition != kEditionWithoutTenant && NeedsQorSerialHeader(infoFlags);
}

std::u16string HeaderText(std::u16string_view name, std::u16string_view value) {
    std::u16string text(name);
    text += u": ";
    text += value;
    return text;
}

std::u16string HostnameHeaderText(std::u16string_view escapedName) {
    return HeaderText(kHostnameHeader, escapedName) + u"\n";
}

bool IsSingleLineHeaderValue(std::u16string_view value) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    return value.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string_view::npos;
}

BOOL AddExtraHeader(HINTERNET request, std::u16string_view text) {
    std::u16string_view line = text;
    // Only one final "\n" is exempt, as HostnameHeaderText adds it. A text ending in "\r\n" still
    // leaves "\r" in the line and is refused.
    if (!line.empty() && line.back() == u'\n') line.remove_suffix(1);
    if (!IsSingleLineHeaderValue(line)) {
        std::u16string_view name = line.substr(0, line.find(u':'));
        // The break may stand in the name itself, and then not even the name is fit for the log.
        if (!IsSingleLineHeaderValue(name)) name = u"(unnamed)";
        SslvpnLog(kSslvpnLogError, "Header %s refused: its value holds a line break or a NUL",
                  standin::Utf16ToUtf8(name).c_str());
        SetLastError(ERROR_WINHTTP_INVALID_HEADER);
        return FALSE;
    }
    // Zeroed when released: the authorization header carries the host's token.
    SecureWString terminated(text.data(), text.size());
    // Length -1 makes WinHTTP measure up to the terminator, hence the terminated copy of the view.
    // The full text is passed, including a final "\n".
    return WinHttpAddRequestHeaders(request, terminated.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD);
}

std::optional<std::u16string> SerialForClient(std::u16string_view kvgSerial, std::u16string_view clientGuid) {
    std::u16string_view rest = kvgSerial;
    std::u16string_view guid = NextPiece(rest);
    std::u16string_view serial = NextPiece(rest);
    // The GUID comparison is case-sensitive, so "{ab}" does not match "{AB}".
    if (guid.empty() || serial.empty() || guid != clientGuid) return std::nullopt;
    return std::u16string(serial);
}

QorSerials ChooseQorSerials(std::u16string primary, std::optional<std::u16string> secondary) {
    QorSerials chosen;
    // Tested before any move below empties the strings. Primary "QOR1" with secondary "QOR2" gives
    // qor "QOR1" and no other; "KVC1" with "KVC2" gives other "KVC1" and no qor. In both cases the
    // secondary is dropped.
    const bool secondaryHasQor = secondary.has_value() && ContainsQor(*secondary);
    if (ContainsQor(primary)) {
        chosen.qor = std::move(primary);
        if (!secondaryHasQor) chosen.other = std::move(secondary);
    } else {
        chosen.other = std::move(primary);
        if (secondaryHasQor) chosen.qor = std::move(secondary);
    }
    return chosen;
}

}  // namespace tessolink::session
