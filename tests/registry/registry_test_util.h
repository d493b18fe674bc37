// What the registry contract tests share: RAII for keys and impersonation, value helpers, and the helper
// process.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/registry.h"

namespace regtest {

constexpr const char* kTestSid = "S-1-5-21-1000-1000-1000-1001";

// An open key, closed at the end of the scope.
class Key {
public:
    Key() = default;
    explicit Key(HKEY key) : key_(key) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { Reset(); }
    void Reset() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }
    HKEY* Out() {
        Reset();
        return &key_;
    }
    HKEY Get() const { return key_; }
    operator HKEY() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The calling thread acts as `sid` (added to the identity tables with `role`) for the scope.
class ActAs {
public:
    ActAs(const char* sid, int role);
    ActAs(const ActAs&) = delete;
    ActAs& operator=(const ActAs&) = delete;
    ~ActAs();

private:
    HANDLE token_ = nullptr;
};

// Roles, as identity.h numbers them.
constexpr int kUser = 0;
constexpr int kAdministrator = 1;
constexpr int kGuest = 2;
constexpr int kAnonymous = 3;
constexpr int kSystem = 4;

LSTATUS Create(HKEY root, const char16_t* path, Key& out, REGSAM desired = KEY_ALL_ACCESS, DWORD options = 0);
LSTATUS Open(HKEY root, const char16_t* path, Key& out, REGSAM desired = KEY_READ);

LSTATUS SetBytes(HKEY key, const char16_t* name, DWORD type, const std::vector<uint8_t>& bytes);
LSTATUS SetString(HKEY key, const char16_t* name, const std::u16string& text);  // with its terminator
LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value);

// The value's type and bytes; the status in `status`.
struct Value {
    LSTATUS status = ERROR_SUCCESS;
    DWORD type = 0;
    std::vector<uint8_t> bytes;
};
Value Read(HKEY key, const char16_t* name);
std::vector<uint8_t> Utf16Bytes(const std::u16string& text, bool terminated);

// Every subkey name by index (RegEnumKeyExW), until ERROR_NO_MORE_ITEMS.
std::vector<std::u16string> SubKeys(HKEY key);

// Runs the helper program with `arguments`; `output` gets what it prints. Returns its exit status.
int RunHelper(const std::vector<std::string>& arguments, std::string* output = nullptr);
// Starts the helper program and returns its pid; its output comes through the file descriptor `readEnd`.
int StartHelper(const std::vector<std::string>& arguments, int& readEnd);

}  // namespace regtest
