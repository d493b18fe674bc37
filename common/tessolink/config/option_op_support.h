// What the option store's members share: profile names and the paths built from them, wiping, the
// protected reader, and acting as another user for a while.
#pragma once

#include <string>

#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"
#include "platform/win32/registry.h"

namespace tessolink::config::options {

// Buffers the paths and store entry names are built in, in characters with the terminator.
inline constexpr size_t kPathChars = 260;
inline constexpr size_t kEntryNameChars = 256;

// A name for a path below Tunnels or Proxy: not null, `minLength` to `maxLength` characters, and no "\"
// (which would address another key).
bool IsUsableName(const WCHAR* name, int minLength, int maxLength);

// `parent` + "\" + `name` (just `parent` for an empty name), or "" when it would not fit kPathChars.
std::u16string ChildPath(const char16_t* parent, const WCHAR* name);
// The per-user store's entry for a profile's password, or "" when it would not fit kEntryNameChars.
std::u16string LegacyPasswordEntry(const WCHAR* name);

// Overwrites every character with zero and empties the string.
void WipeString(CString& text);
// The value through the protected reader into `out` (wiped first; left empty when missing). Always 1.
int ReadProtectedValue(HKEY key, const WCHAR* name, CString& out);
// The same into a secure string; false when the value is missing or does not decode.
bool ReadProtected(HKEY key, const WCHAR* name, SecureWString& out);

// A key closed at the end of the scope.
class ScopedKey {
public:
    explicit ScopedKey(HKEY key = nullptr) : key_(key) {}
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ~ScopedKey();
    HKEY Get() const { return key_; }
    HKEY* Out() { return &key_; }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_;
};

// Remembers what the calling thread acts as, and puts exactly that back at the end of the scope: the
// impersonation it had, or none. A revert inside the scope would otherwise end an outer impersonation.
class ThreadIdentityRestorer {
public:
    ThreadIdentityRestorer();
    ThreadIdentityRestorer(const ThreadIdentityRestorer&) = delete;
    ThreadIdentityRestorer& operator=(const ThreadIdentityRestorer&) = delete;
    ~ThreadIdentityRestorer();

private:
    HANDLE previous_ = nullptr;
};

}  // namespace tessolink::config::options
