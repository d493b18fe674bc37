// What the protected-value tests share.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/identity_control.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"

namespace protectedtest {

inline constexpr const char* kOtherUser = "S-1-5-21-1000-1000-1000-1002";
// 500 is the well-known relative id of the built-in Administrator; tests use this account when
// they must write under HKEY_LOCAL_MACHINE.
inline constexpr const char* kAdministrator = "S-1-5-21-1000-1000-1000-500";

// The thread acts as `sid` for the scope.
class AsUser {
public:
    // Failure is recorded, not thrown. Tests check ok(), since otherwise the code after it would
    // run as the process user.
    explicit AsUser(const char* sid) {
        HANDLE token = standin::identity::control::CreateUserToken(sid);
        ok_ = token != nullptr && ImpersonateLoggedOnUser(token);
        // Impersonation does not depend on this handle staying open, so it can be closed at once.
        if (token != nullptr) CloseHandle(token);
    }
    ~AsUser() {
        if (ok_) RevertToSelf();
    }
    // A copy would revert the thread a second time, possibly in the middle of another
    // impersonation.
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// An open key, closed at the end of the scope.
class Key {
public:
    Key(HKEY root, const char16_t* path) {
        // Opens the key or creates it if absent. On failure get() returns null and the destructor
        // does nothing.
        if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) != 0) {
            key_ = nullptr;
        }
    }
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned loop variable keeps b >> 4 within 0 to 15; 0x5A gives "5A".
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string HexOfWide(const std::u16string& text) {
    return Hex(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

// Bytes of a hex text (either case); stops at the first pair that is not hex.
inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) break;
        out += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return out;
}

// Keeps the low byte of each unit, so it suits ASCII text such as prefixes and hex digits.
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace protectedtest
