/*
 * Collects the client's serial numbers from the registry and hands them to ChooseQorSerials.
 * SelectQorSerials is the full path: the registered serial for this client's GUID or a generated
 * one, then the optional secondary serial, then the choice. Missing or unreadable values travel as
 * nullopt, and each step decides whether that means a fallback or an end. Nothing is cached
 * between calls.
 */
#include "common/tessolink/session/extra_header_sources.h"

#include <cstdlib>
#include <iterator>

#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/suite/utilsdll/ids.h"

namespace tessolink::session {
namespace {

namespace layout = tessolink::config::layout;
using tessolink::config::options::ScopedKey;

// The buffer the unique id is written into, in characters.
constexpr DWORD kUniqueIdBufferChars = 32;

// The reader hands back a heap buffer that this function owns, so the text is copied and the
// buffer freed before returning.
std::optional<std::u16string> ReadText(HKEY key, const char16_t* valueName) {
    if (!RegUtilValueExists(key, valueName)) return std::nullopt;
    WCHAR* text = nullptr;
    if (!RegQueryProtectedString(key, valueName, &text, nullptr) || text == nullptr) return std::nullopt;
    std::u16string value(text);
    free(text);
    return value;
}

// A negative result means failure and becomes an empty string, which GetKvgSerialForClient takes
// as "no GUID".
std::u16string ClientGuid() {
    WCHAR guid[kClientGuidLength + 2] = {};
    if (cfg_get_kesvaclient_guid(guid, static_cast<DWORD>(std::size(guid))) < 0) return {};
    return guid;
}

}  // namespace

std::optional<std::u16string> ReadMachineText(const char16_t* keyPath, const char16_t* valueName) {
    ScopedKey key(RegUtilOpenKey(HKEY_LOCAL_MACHINE, keyPath));
    if (!key) return std::nullopt;
    return ReadText(key.Get(), valueName);
}

std::optional<std::u16string> BuildClientSerialNumber() {
    // No stored serial information exists in this library, so the serial is always made anew.
    WCHAR id[kUniqueIdBufferChars] = {};
    // Only a negative result is a failure; the id is then appended to the prefix as a
    // NUL-terminated string.
    if (GenerateUIDW(id, kUniqueIdBufferChars) < 0) return std::nullopt;
    return std::u16string(kGeneratedSerialPrefix) + id;
}

std::optional<std::u16string> GetKvgSerialForClient() {
    std::optional<std::u16string> registered = ReadMachineText(layout::kEsnacKey, layout::kKvgSerialNumber);
    if (registered.has_value()) {
        std::u16string guid = ClientGuid();
        // A registered value counts only if its GUID part matches. A value copied from another
        // machine, or one without a serial part, falls through to the generated serial.
        std::optional<std::u16string> serial = guid.empty() ? std::nullopt : SerialForClient(*registered, guid);
        if (serial.has_value()) return serial;
    }
    return BuildClientSerialNumber();
}

std::optional<std::u16string> GetSecondarySerial() {
    ScopedKey key(RegUtilOpenKey(HKEY_LOCAL_MACHINE, layout::kEsnacKey));
    if (!key) return std::nullopt;
    std::optional<std::u16string> pingServer = ReadText(key.Get(), layout::kSecondaryPingServer);
    // The ping server's text is not used further; its presence is the condition for offering the
    // secondary serial at all.
    if (!pingServer.has_value() || pingServer->empty()) return std::nullopt;
    std::optional<std::u16string> serial = ReadText(key.Get(), layout::kSecondarySerialNumber);
    if (!serial.has_value() || serial->empty()) return std::nullopt;
    return serial;
}

std::optional<QorSerials> SelectQorSerials() {
    std::optional<std::u16string> primary = GetKvgSerialForClient();
    if (!primary.has_value()) return std::nullopt;
    // A missing secondary serial is passed on as nullopt and does not fail the selection.
    return ChooseQorSerials(std::move(*primary), GetSecondarySerial());
}

}  // namespace tessolink::session
