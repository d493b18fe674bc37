/*
 * Looks up a text value in the current user's hive and falls back to the machine's when that
 * yields none. ReadText handles one hive, asking first for the size and then for the data, and Key
 * closes the opened keys on every return path.
 */
#include "platform/suite/utilsdll/settings_registry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crt/wipe_memory.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

// Owns one key handle. Out() is meant for one open call per object, since a second would overwrite
// the handle without closing the first.
class Key {
public:
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    PHKEY Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A text value as a malloc'd, terminated copy; null when the key has none.
WCHAR* ReadText(HKEY root, const WCHAR* subKey, const WCHAR* valueName) {
    Key key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return nullptr;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return nullptr;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return nullptr;
    // Room for the stored bytes and a terminator the value may lack.
    std::vector<BYTE> data(size + 2 * sizeof(WCHAR), 0);
    DWORD read = size;
    // If the value has grown since the size was asked for, this query fails and the result is
    // null.
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, data.data(), &read) != ERROR_SUCCESS) return nullptr;
    // Only whole units count: 7 bytes give 3 units. The extra zeroed unit from calloc terminates
    // the text.
    const size_t units = read / sizeof(WCHAR);
    auto* text = static_cast<WCHAR*>(std::calloc(units + 1, sizeof(WCHAR)));
    if (text != nullptr) std::memcpy(text, data.data(), units * sizeof(WCHAR));
    standin::WipeMemory(data.data(), data.size());  // settings may hold credentials
    return text;
}

}  // namespace

extern "C" WCHAR* reg_get_user_overridable_stringW(const WCHAR* subKey, const WCHAR* valueName) {
    if (subKey == nullptr || valueName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        Key user;
        if (RegOpenCurrentUser(KEY_READ, user.Out()) == ERROR_SUCCESS) {
            // An empty user text is still a non-null result, so it hides the machine's value.
            if (WCHAR* text = ReadText(user.Get(), subKey, valueName)) return text;
        }
    }
    if (WCHAR* text = ReadText(HKEY_LOCAL_MACHINE, subKey, valueName)) return text;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}
