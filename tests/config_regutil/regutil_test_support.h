// Small helpers of the registry-utility tests.
#pragma once

#include <string>
#include <vector>

#include "common/tessolink/config/reg_util.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/token.h"

namespace regutil_test {

inline constexpr const char* kProcessSid = "S-1-5-21-1000-1000-1000-1001";

// The calling thread acts as `sid` for the scope.
class ActAs {
public:
    // The account is registered under the SID before a token is requested for that SID.
    ActAs(const char* sid, standin::identity::Role role) {
        standin::identity::control::AddUser(sid, "someone", role);
        token_ = standin::identity::control::CreateUserToken(sid);
        ImpersonateLoggedOnUser(token_);
    }
    // A copy would close the token a second time.
    ActAs(const ActAs&) = delete;
    ActAs& operator=(const ActAs&) = delete;
    ~ActAs() {
        // This ends impersonation completely, so leaving a nested ActAs does not return to the
        // outer one.
        RevertToSelf();
        CloseHandle(token_);
    }

private:
    HANDLE token_ = nullptr;
};

// A key closed at the end of the scope.
class Key {
public:
    // Takes ownership of the handle; null is allowed, and the destructor then closes nothing.
    explicit Key(HKEY key = nullptr) : key_(key) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    // Lets a Key stand wherever an HKEY is expected; ownership stays with the Key.
    operator HKEY() const { return key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_;
};

// Asks for the size first and then for the bytes. A failed query gives the single byte 0xEE, which
// keeps it apart from a value that exists but is empty.
inline std::vector<uint8_t> Stored(HKEY key, const char16_t* name, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return {0xEE};
    std::vector<uint8_t> bytes(size);
    RegQueryValueExW(key, name, nullptr, type, bytes.data(), &size);
    return bytes;
}

// Stores the bytes exactly as given, without adding a terminator, so tests can plant unterminated
// text or odd lengths.
inline LSTATUS Put(HKEY key, const char16_t* name, DWORD type, const std::vector<uint8_t>& bytes) {
    return RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace regutil_test
