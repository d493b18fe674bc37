// The generator state kept for the crypto service: 128 bytes under HKLM, stored as a machine-scope DPAPI
// blob, so the registry never holds the state itself.
#include <cstring>
#include <vector>

#include "platform/crt/wipe_memory.h"
#include "platform/crypt/dpapi.h"
#include "platform/win32/registry.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"

namespace {

constexpr char16_t kStateKey[] = u"software\\Talmora\\KesvaClient\\KA_KCCRYPTD";
constexpr char16_t kStateValue[] = u"DrbgState";
constexpr DWORD kStateSize = 128;

class Key {
public:
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    HKEY* Out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Clears the buffer before freeing it, as it may hold the plain state, and nulls the pointer so
// that a second call does nothing.
void FreeBlob(DATA_BLOB& blob) {
    if (blob.pbData == nullptr) return;
    standin::WipeMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    blob.pbData = nullptr;
}

}  // namespace

// Returns 0 on success, -2 when the value is not REG_BINARY and -1 for other failures; state128 is
// written only on success.
int ReadDrbgState(uint8_t* state128) {
    if (state128 == nullptr) return -1;
    Key key;
    // The 64-bit view is named explicitly, here and in the writer, so that 32-bit and 64-bit
    // processes find the same key.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStateKey, 0, KEY_READ | KEY_WOW64_64KEY, key.Out()) != ERROR_SUCCESS) {
        return -1;
    }
    DWORD type = 0;
    DWORD size = 0;
    // This first query fetches only type and size, because the length of a DPAPI blob is not
    // fixed.
    if (RegQueryValueExW(key.get(), kStateValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return -1;
    if (type != REG_BINARY) return -2;
    std::vector<BYTE> stored(size);
    if (size == 0 || RegQueryValueExW(key.get(), kStateValue, nullptr, &type, stored.data(), &size) != ERROR_SUCCESS) {
        return -1;
    }
    DATA_BLOB in{size, stored.data()};
    DATA_BLOB plain{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain)) return -1;
    // A blob that decrypts to another length, say 64 bytes, is refused rather than partly copied;
    // the plain bytes are wiped either way.
    const bool whole = plain.cbData == kStateSize;
    if (whole) std::memcpy(state128, plain.pbData, kStateSize);
    FreeBlob(plain);
    return whole ? 0 : -1;
}

int WriteDrbgState(const uint8_t* state128) {
    if (state128 == nullptr) return -1;
    // DATA_BLOB takes a non-const pointer, so the state goes through a copy. It is wiped before
    // the result is checked, so the failure path leaves none behind.
    std::vector<BYTE> copy(state128, state128 + kStateSize);
    DATA_BLOB in{kStateSize, copy.data()};
    DATA_BLOB blob{0, nullptr};
    const BOOL protectedOk =
        CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN,
                         &blob);
    standin::WipeMemory(copy.data(), copy.size());
    if (!protectedOk) return -1;
    Key key;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStateKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.Out(), nullptr);
    // The value is set only if the key opened; the blob is freed on both paths.
    if (status == ERROR_SUCCESS) status = RegSetValueExW(key.get(), kStateValue, 0, REG_BINARY, blob.pbData, blob.cbData);
    FreeBlob(blob);
    return status == ERROR_SUCCESS ? 0 : -1;
}
