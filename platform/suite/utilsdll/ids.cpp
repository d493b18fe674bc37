/*
 * Makes identifiers from OpenSSL's random bytes, printed with bin2hexW. The client GUID is read
 * from the settings, or made and stored inside one settings change on first use, so racing
 * processes settle on one value; a unique id is not stored. Both exported functions check the
 * buffer first, so a bad call creates nothing.
 */
#include "platform/suite/utilsdll/ids.h"

#include <openssl/rand.h>

#include <array>
#include <optional>
#include <string>

#include "platform/suite/utilsdll/hex_codec.h"
#include "platform/suite/utilsdll/settings_names.h"
#include "platform/suite/utilsdll/settings_store.h"
#include "platform/win32/unicode.h"

namespace {

std::optional<std::string> NewGuidText() {
    std::array<BYTE, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4, random
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::array<WCHAR, 33> hex{};
    if (bin2hexW(bytes.data(), static_cast<DWORD>(bytes.size()), hex.data(), static_cast<DWORD>(hex.size())) != 32) {
        return std::nullopt;
    }
    const std::string digits = standin::Utf16ToUtf8(std::u16string_view(hex.data(), 32));
    // Cuts the 32 digits into 8-4-4-4-12; with four hyphens and two braces that makes the 38
    // characters of kClientGuidLength.
    return "{" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20, 12) + "}";
}

std::optional<std::string> ClientGuid() {
    if (auto stored = standin::utilsdll::ReadSetting(standin::utilsdll::setting::kClientGuid)) return stored;
    std::optional<std::string> guid;
    const bool stored = standin::utilsdll::ChangeSettings([&](standin::utilsdll::SettingsMap& settings) {
        auto& value = settings[standin::utilsdll::setting::kClientGuid];
        // Another process may have made it while this one waited for the lock.
        if (value.empty()) {
            if (auto fresh = NewGuidText()) value = *fresh;
        }
        guid = value;
    });
    // A GUID that could not be stored is withheld, since a later call would make a different one.
    // It is empty when no random bytes were available.
    if (!stored || !guid || guid->empty()) return std::nullopt;
    return guid;
}

}  // namespace

extern "C" int cfg_get_kesvaclient_guid(WCHAR* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity <= kClientGuidLength) return -1;
    const auto guid = ClientGuid();
    // A stored text of another length is refused, which also keeps the copy below within the
    // checked capacity.
    if (!guid || guid->size() != kClientGuidLength) return -1;
    const std::u16string wide = standin::Utf8ToUtf16(*guid);
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = 0;
    return static_cast<int>(wide.size());
}

extern "C" int GenerateUIDW(WCHAR* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity <= kUniqueIdLength) return -1;
    // 15 bytes give the 30 digits of kUniqueIdLength, and bin2hexW adds the terminator.
    std::array<BYTE, kUniqueIdLength / 2> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return -1;
    return bin2hexW(bytes.data(), static_cast<DWORD>(bytes.size()), buffer, capacity);
}
