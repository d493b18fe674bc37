// Per-user store entries: any stored text is refused with a code or decoded, a blob that passes the data
// protection but whose inner layer is damaged is refused, legacy texts near the 2048-byte limit are taken
// in or stored as given, and the subject display name stays inside its buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/config/dpapi_store.h"
#include "common/tessolink/config/key_material_setting.h"
#include "common/tessolink/config/protected_value.h"
#include "platform/crypt/dpapi.h"
#include "platform/suite/utilsdll/hex_codec.h"
#include "platform/win32/registry.h"

namespace {

// Drives the per-user store through one registry value, "e", and aborts with a message when an
// expected result does not hold. The first input byte picks one of four modes and the rest is the
// material. Two modes write the value straight into the registry and read it back through
// GetEntry, one goes through KcDpapiPerUserSet, and the last leaves the store alone and tests
// subject display names. The value outlives an input, so a mode must write it before reading it.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The modes that write raw registry data rely on this being the key KcDpapiPerUserGet reads; with
// another path GetEntry would not see what was just written.
constexpr char16_t kStorePath[] = u"software\\Talmora\\KesvaClient\\KA_DPSTORE";

// The key is created or opened on the first call and kept for the life of the process. If that
// fails the handle stays null, and the entry point then skips the input.
HKEY Store() {
    static HKEY key = [] {
        HKEY made = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, kStorePath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
        return made;
    }();
    return key;
}

// The bytes are copied into out before the store's buffer is released, so callers own what they
// get; on failure out is left as it was.
int GetEntry(std::vector<uint8_t>& out) {
    BYTE* data = nullptr;
    DWORD size = 0;
    const int rc = KcDpapiPerUserGet(u"e", &data, &size);
    Check(rc == 0 || (data == nullptr && size == 0), "a failed read left output");
    if (rc == 0) out.assign(data, data + size);
    KcDpapiPerUserFree(data);
    return rc;
}

// A blob that the data protection accepts, holding the fuzz bytes where the inner layers belong.
void CheckInnerLayerDamage(const uint8_t* data, size_t size) {
    std::vector<uint8_t> entropy;
    std::string problem;
    if (!tessolink::config::ReadKeyMaterialEntry(tessolink::config::kStoreEntropyEntry, 64, entropy, problem)) return;
    std::vector<BYTE> inner(data, data + size);
    DATA_BLOB in{static_cast<DWORD>(inner.size()), inner.data()};
    DATA_BLOB extra{64, entropy.data()};
    DATA_BLOB sealed{};
    // Sealing with the 64 bytes of store entropy lets the blob pass the outer layer, so that the
    // refusal checked below comes from the fuzz bytes inside it.
    Check(CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, 0, &sealed), "protection failed");
    // Two digits for each byte and one unit for the terminator: 3 sealed bytes need 7 units.
    std::u16string hex(2 * static_cast<size_t>(sealed.cbData) + 1, u'\0');
    bin2hexT(sealed.pbData, sealed.cbData, hex.data(), static_cast<DWORD>(hex.size()));
    LocalFree(sealed.pbData);
    RegSetValueExW(Store(), u"e", 0, REG_SZ, reinterpret_cast<const BYTE*>(hex.c_str()),
                   static_cast<DWORD>(hex.size() * 2));
    std::vector<uint8_t> out;
    Check(GetEntry(out) == -45, "a damaged inner layer was not refused as such");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || Store() == nullptr) return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    switch (mode) {
        case 0: {  // raw REG_SZ data of any size
            if (RegSetValueExW(Store(), u"e", 0, REG_SZ, data, static_cast<DWORD>(size)) != 0) break;
            std::vector<uint8_t> out;
            const int rc = GetEntry(out);
            Check(rc == 0 || rc == -25 || rc == -30 || rc == -45, "an unexpected code for a stored text");
            break;
        }
        case 1:
            CheckInnerLayerDamage(data, size);
            break;
        case 2: {  // legacy-looking data near the 2048-byte limit: stored decrypted or as given
            std::vector<uint8_t> entry(data, data + size);
            const char16_t prefix[] = u"Enc ";
            // Eight bytes are the four UTF-16 units of the prefix without its terminator; shorter
            // entries keep their raw bytes.
            if (entry.size() >= 8) std::memcpy(entry.data(), prefix, 8);
            if (!entry.empty() && entry.size() % 64 == 0) entry.resize(2040 + entry.size() % 16);
            if (entry.size() > tessolink::config::kStoreMaxData) break;
            const int set = KcDpapiPerUserSet(u"e", entry.data(), static_cast<DWORD>(entry.size()));
            Check(set == 0 || entry.empty(), "a store call failed");
            std::vector<uint8_t> out;
            if (set == 0 && !entry.empty()) Check(GetEntry(out) == 0, "a stored entry did not read back");
            const DWORD length = static_cast<DWORD>(entry.size() / 2);
            std::u16string text(length, u'\0');
            if (length > 0) std::memcpy(text.data(), entry.data(), length * 2);
            const int legacy = IsLegacyEncText(length > 0 ? text.c_str() : nullptr, length);
            // The shortest text that may be accepted has five units, the four of the prefix and a
            // closing zero.
            Check(legacy == 0 || (length >= 5 && text[length - 1] == 0), "IsLegacyEncText accepted a bad text");
            break;
        }
        default: {  // subject display names with small and exact capacities
            std::u16string subject;
            for (size_t i = 0; i + 1 < size; i += 2) {
                const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
                // Zero units are dropped because the subject is passed as a terminated string and
                // would end at the first one.
                if (unit != 0) subject += unit;
            }
            for (int capacity : {1, 4, static_cast<int>(subject.size()) + 1}) {
                // One guard unit stands behind the capacity: for 4 there are 5 units, and out[4]
                // must still be # after the call.
                std::vector<WCHAR> out(static_cast<size_t>(capacity) + 1, u'#');
                GetCertSubjectDisplayName(subject.c_str(), out.data(), capacity);
                Check(out[static_cast<size_t>(capacity)] == u'#', "wrote past the capacity");
                Check(std::char_traits<char16_t>::length(out.data()) < static_cast<size_t>(capacity),
                      "no terminator inside the capacity");
            }
            break;
        }
    }
    return 0;
}
