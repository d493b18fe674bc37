// The per-user store's calls: KcDpapiPerUserSet, KcDpapiPerUserGet, KcDpapiPerUserFree.
#include "common/tessolink/config/dpapi_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/config/key_material_setting.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/protected_value_internal.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/heap_size.h"
#include "platform/crt/wipe_memory.h"
#include "platform/crypt/dpapi.h"
#include "platform/suite/utilsdll/buffer_crypto.h"
#include "platform/suite/utilsdll/hex_codec.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

using namespace tessolink::config;
using protected_detail::DpapiOutput;

constexpr char16_t kStoreKey[] = u"software\\Talmora\\KesvaClient\\KA_DPSTORE";
constexpr size_t kTableSize = 64;
constexpr DWORD kLegacyPlainCapacity = 2048;
using Table = std::array<BYTE, kTableSize>;

// A byte buffer wiped when it goes.
class Secret {
public:
    explicit Secret(size_t size = 0) : bytes_(size, 0) {}
    ~Secret() { standin::WipeMemory(bytes_.data(), bytes_.size()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    BYTE* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    void resize(size_t size) {
        // A plain vector resize could move the bytes and free the old block unwiped. Here the old
        // bytes are swapped into bigger, whose destructor wipes them.
        Secret bigger(size);
        const size_t kept = std::min(size, this->size());
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (kept > 0) std::memcpy(bigger.data(), data(), kept);
        bytes_.swap(bigger.bytes_);
    }

private:
    std::vector<BYTE> bytes_;
};

class WipedTable {
public:
    WipedTable() = default;
    ~WipedTable() { standin::WipeMemory(table.data(), table.size()); }
    WipedTable(const WipedTable&) = delete;
    WipedTable& operator=(const WipedTable&) = delete;
    Table table{};
};

bool ReadTable(const char* name, Table& out) {
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!ReadKeyMaterialEntry(name, kTableSize, bytes, problem)) return false;
    std::memcpy(out.data(), bytes.data(), kTableSize);
    standin::WipeMemory(bytes.data(), bytes.size());
    return true;
}

// Built for one use and wiped after it, so no call ever sees a half-built key.
bool StoreKey(Table& key) {
    WipedTable other;
    if (!ReadTable(kStoreKeyTableAEntry, key) || !ReadTable(kStoreKeyTableBEntry, other.table)) return false;
    // The key exists only as the XOR of two stored tables, so neither entry alone is the key:
    // bytes 0x5A and 0x0F would give 0x55.
    for (size_t i = 0; i < kTableSize; ++i) key[i] ^= other.table[i];
    return true;
}

// Turns 0x3A into 0xA3 and is its own inverse, so writing and reading use the same function.
BYTE SwapNibbles(BYTE b) { return static_cast<BYTE>((b << 4) | (b >> 4)); }

class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY get() const { return key_; }
    // For one open per object: a second open through it would overwrite the first handle, which
    // would then never be closed.
    HKEY* out() { return &key_; }

private:
    HKEY key_ = nullptr;
};

// The interactive user for the scope of one call; reverted only when it impersonated.
class AsInteractiveUser {
public:
    AsInteractiveUser() : impersonated_(KcDpapiImpersonateLoggedOnUser() != 0) {}
    ~AsInteractiveUser() {
        if (impersonated_) KcDpapiImpersonateRevertToSelf();
    }
    AsInteractiveUser(const AsInteractiveUser&) = delete;
    AsInteractiveUser& operator=(const AsInteractiveUser&) = delete;

private:
    bool impersonated_;
};

bool OpenOrCreateStore(HKEY hive, RegKey& store) {
    return RegCreateKeyExW(hive, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, store.out(),
                           nullptr) == ERROR_SUCCESS;
}

int DeleteEntry(const WCHAR* name) {
    RegKey hive;
    // HKEY_CURRENT_USER is tied to the process, so the hive is asked for by the thread's current
    // user, which AsInteractiveUser may have changed.
    if (RegOpenCurrentUser(KEY_ALL_ACCESS, hive.out()) != ERROR_SUCCESS) return -2;
    RegKey store;
    if (!OpenOrCreateStore(hive.get(), store)) return -3;
    const LSTATUS status = RegDeleteValueW(store.get(), name);
    // A missing value counts as deleted, so deleting twice gives 0 both times.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : -4;
}

// A legacy "Enc " text: its decrypted text as wide text with terminator; false when it does not decode.
bool DecodeLegacy(const BYTE* data, DWORD size, Secret& out) {
    // Copied because the input is bytes with no promise of alignment or terminator; an odd last
    // byte is dropped, so 9 bytes give 4 characters.
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    bool decoded = false;
    if (IsLegacyEncText(text.c_str(), static_cast<DWORD>(text.size()))) {
        Secret cipher(kHex2binMaximum);
        const int length = hex2bin(text.c_str() + 4, cipher.data(), static_cast<DWORD>(cipher.size()));
        std::string keyData;
        Secret plain(kLegacyPlainCapacity + 1);
        // The key is read only after the digits have decoded; a failure of either gives -1 and
        // still reaches the wipes below.
        const int plainLength =
            length >= 0 && ReadEncKeyData(keyData)
                ? decrypt_buffer(reinterpret_cast<const BYTE*>(keyData.data()), static_cast<DWORD>(keyData.size()),
                                 cipher.data(), static_cast<DWORD>(length), plain.data(), kLegacyPlainCapacity)
                : -1;
        standin::WipeMemory(keyData.data(), keyData.size());
        // A result of 2048 bytes, the full capacity, is refused; 2047 is the longest accepted.
        if (plainLength >= 0 && static_cast<DWORD>(plainLength) < kLegacyPlainCapacity) {
            plain.data()[plainLength] = 0;
            char16_t* wide = AnsiToWideAlloc(reinterpret_cast<const char*>(plain.data()));
            if (wide != nullptr) {
                // The terminator is counted: "abc" gives (3 + 1) * 2 = 8 bytes, and those are what
                // gets stored.
                const size_t bytes = (std::char_traits<char16_t>::length(wide) + 1) * sizeof(char16_t);
                out.resize(bytes);
                std::memcpy(out.data(), wide, bytes);
                standin::WipeMemory(wide, bytes);
                std::free(wide);
                decoded = true;
            }
        }
    }
    standin::WipeMemory(text.data(), text.size() * sizeof(char16_t));
    return decoded;
}

// Layers 1 to 3 of the entry blob; 0 or the result code.
int BuildBlob(const BYTE* data, DWORD size, DpapiOutput& sealed) {
    WipedTable key;
    Secret layered(static_cast<size_t>(size) + kBufferCryptoGrowth);
    if (!StoreKey(key.table)) return -15;
    const int length =
        encrypt_buffer(key.table.data(), kTableSize, data, size, layered.data(), static_cast<DWORD>(layered.size()));
    if (length < 0) return -15;
    WipedTable mask;
    WipedTable entropy;
    if (!ReadTable(kStoreLayer2Entry, mask.table) || !ReadTable(kStoreEntropyEntry, entropy.table)) return -20;
    // With a mask byte of 0x0F, 0x5C becomes 0x53 and then 0x35. The mask repeats every 64 bytes.
    // ReadEntry undoes the two steps in reverse order, so both loops must change together.
    for (int i = 0; i < length; ++i) layered.data()[i] = SwapNibbles(layered.data()[i] ^ mask.table[i % kTableSize]);
    DATA_BLOB in{static_cast<DWORD>(length), layered.data()};
    DATA_BLOB extra{kTableSize, entropy.table.data()};
    // Without the local-machine flag the blob is bound to the user the thread runs as. The same
    // entropy bytes are needed to open it, so changing that table makes stored entries unreadable.
    return CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, 0, &sealed.blob) ? 0 : -20;
}

int StoreEntry(const WCHAR* name, const BYTE* data, DWORD size) {
    // Declared out here because data may point into it until BuildBlob has run.
    Secret legacy;
    // A legacy text is decrypted first, so its plain text gets sealed rather than the "Enc " form;
    // input that does not decode is sealed unchanged.
    if (size < kStoreLegacyLimit && data != nullptr && DecodeLegacy(data, size, legacy)) {
        data = legacy.data();
        size = static_cast<DWORD>(legacy.size());
    }
    DpapiOutput sealed;
    if (const int rc = BuildBlob(data, size, sealed); rc != 0) return rc;
    // A 10-byte blob gives 22 characters, 20 digits and 2 zeros, written as 44 bytes.
    const size_t characters = 2 * static_cast<size_t>(sealed.blob.cbData) + 2;  // digits and two zeros
    std::vector<WCHAR> hex(characters + 4, u'\0');
    const int digits = bin2hexT(sealed.blob.pbData, sealed.blob.cbData, hex.data(), static_cast<DWORD>(hex.size()));
    if (digits < 0 || static_cast<size_t>(digits) != 2 * static_cast<size_t>(sealed.blob.cbData)) return -35;
    // The registry is opened only once the whole text is ready, so a failure up to here leaves an
    // existing entry as it was.
    RegKey hive;
    if (RegOpenCurrentUser(KEY_ALL_ACCESS, hive.out()) != ERROR_SUCCESS) return -40;
    RegKey store;
    if (!OpenOrCreateStore(hive.get(), store)) return -45;
    const DWORD bytes = static_cast<DWORD>(characters * sizeof(WCHAR));
    if (RegSetValueExW(store.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(hex.data()), bytes) != ERROR_SUCCESS) {
        return -48;
    }
    return 0;
}

int ReadEntry(const WCHAR* name, BYTE** out, DWORD* outSize) {
    RegKey hive;
    if (RegOpenCurrentUser(KEY_READ, hive.out()) != ERROR_SUCCESS) return -10;
    RegKey store;
    if (RegOpenKeyExW(hive.get(), kStoreKey, 0, KEY_READ, store.out()) != ERROR_SUCCESS) return -12;
    DWORD type = 0;
    DWORD stored = 0;
    if (RegQueryValueExW(store.get(), name, nullptr, &type, nullptr, &stored) != ERROR_SUCCESS || type != REG_SZ) {
        return -15;
    }
    // Rounds up and leaves at least 4 spare zero characters, so the text ends even when the stored
    // value has no terminator: 44 bytes give (44 + 9) / 2 = 26 characters.
    std::vector<WCHAR> text((static_cast<size_t>(stored) + 8 + 1) / 2, u'\0');
    // The size from the first query is the limit for the second, so a value that grew in between
    // fails with -17 and is not cut.
    DWORD read = stored;
    if (RegQueryValueExW(store.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &read) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return -17;
    }
    const size_t digits = std::char_traits<char16_t>::length(text.data());
    Secret blob(digits / 2 + 16);
    const int decoded = hex2binW(text.data(), blob.data(), static_cast<DWORD>(blob.size()));
    // The decoded length must match the digits: 20 digits need 10 bytes. A shorter result is
    // refused before anything is decrypted.
    if (decoded < 0 || static_cast<size_t>(decoded) != (digits + 1) / 2) return -25;
    WipedTable entropy;
    if (!ReadTable(kStoreEntropyEntry, entropy.table)) return -30;
    DATA_BLOB in{static_cast<DWORD>(decoded), blob.data()};
    DATA_BLOB extra{kTableSize, entropy.table.data()};
    DpapiOutput plain;
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, 0, &plain.blob)) return -30;
    WipedTable mask;
    if (!ReadTable(kStoreLayer2Entry, mask.table)) return -45;
    for (DWORD i = 0; i < plain.blob.cbData; ++i) {
        plain.blob.pbData[i] = SwapNibbles(plain.blob.pbData[i]) ^ mask.table[i % kTableSize];
    }
    const size_t capacity = static_cast<size_t>(plain.blob.cbData) + kBufferCryptoGrowth;
    // The extra 8 zero bytes lie past the capacity given to decrypt_buffer, so zeros follow the
    // data although outSize does not count them.
    auto* result = static_cast<BYTE*>(std::calloc(capacity + 8, 1));
    if (result == nullptr) return -40;
    WipedTable key;
    const int length = StoreKey(key.table) ? decrypt_buffer(key.table.data(), kTableSize, plain.blob.pbData,
                                                            plain.blob.cbData, result, static_cast<DWORD>(capacity))
                                           : -1;
    if (length < 0) {
        // The buffer may already hold part of the plain text, so it is wiped as well as freed.
        KcDpapiPerUserFree(result);
        return -45;
    }
    *out = result;
    *outSize = static_cast<DWORD>(length);
    return 0;
}

}  // namespace

int KcDpapiPerUserSet(const WCHAR* name, const BYTE* data, DWORD size) {
    if (name == nullptr || name[0] == 0 || size > kStoreMaxData) return -1;
    // Declared before the work, so that the keys opened there are closed before its destructor
    // reverts. Null data deletes the entry, while a non-null pointer with size 0 still goes to
    // StoreEntry.
    AsInteractiveUser asUser;
    if (data == nullptr) return DeleteEntry(name);
    return StoreEntry(name, data, size);
}

int KcDpapiPerUserGet(const WCHAR* name, BYTE** data, DWORD* size) {
    // Cleared before the argument check, so the caller finds null and 0 after every failure.
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    if (name == nullptr || name[0] == 0 || data == nullptr || size == nullptr) return -1;
    AsInteractiveUser asUser;
    return ReadEntry(name, data, size);
}

void KcDpapiPerUserFree(BYTE* data) {
    if (data == nullptr) return;
    // The caller does not know the buffer's size; the allocator does.
    standin::WipeMemory(data, _msize(data));
    std::free(data);
}
