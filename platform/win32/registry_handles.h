// The registry stand-in's key handles: the table of open HKEYs, the predefined roots, the per-handle
// cache of sorted subkeys, and the resolution of a subkey path to a hive and key.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/registry_hive.h"

namespace standin::registry {

struct KeyObject {
    enum class Kind { Key, UsersRoot };  // UsersRoot: HKEY_USERS itself, whose subkeys are the hives

    Kind kind = Kind::Key;
    Hive* hive = nullptr;
    KeyRef ref;
    ACCESS_MASK granted = 0;

    // Subkeys in registry order, reloaded when the hive changed since they were read.
    std::mutex cacheLock;
    bool cached = false;
    ChangeStamp stamp;
    std::vector<SubKeyEntry> subKeys;
    int64_t lastWrite = 0;
};

// The key behind a handle: an open key or a predefined root (resolved for the calling thread's user, with
// the rights that user has). ERROR_INVALID_HANDLE for anything else.
DWORD ResolveKey(HKEY key, std::shared_ptr<KeyObject>& out);
bool IsPredefinedKey(HKEY key);
// ResolveKey, for a call that needs `rights` on the handle (ERROR_ACCESS_DENIED without them).
DWORD ResolveKeyWith(HKEY key, ACCESS_MASK rights, std::shared_ptr<KeyObject>& out);

// Hands value bytes out as RegQueryValueEx does: with a buffer, ERROR_MORE_DATA and the size needed when
// it is short (nothing copied); the size in every case.
DWORD CopyValueData(const std::vector<uint8_t>& bytes, LPBYTE data, LPDWORD size);

HKEY InsertKey(std::shared_ptr<KeyObject> object);
bool RemoveKey(HKEY key);

// Hands the key's subkeys (and the key's last write) to `use`, from the handle's cache while the hive is
// unchanged, so that enumerating by index costs one lookup per index.
DWORD WithSubKeys(KeyObject& key, const std::function<void(const std::vector<SubKeyEntry>&, int64_t)>& use);

// Splits a subkey path into names. A single trailing "\" is allowed; a leading "\" or an empty name
// gives ERROR_BAD_PATHNAME, a name longer than 255 characters ERROR_INVALID_PARAMETER.
DWORD SplitSubKey(std::u16string_view subKey, std::vector<std::u16string>& names);

// Where base\subKey lies: its hive, the key to start from and the names below it, with the 32-bit view's
// redirection applied when `desired` asks for it. `usersRoot` is set when the path names HKEY_USERS itself.
struct Target {
    Hive* hive = nullptr;
    KeyRef base;
    std::vector<std::u16string> names;
    bool usersRoot = false;
};
DWORD ResolveTarget(const KeyObject& base, std::u16string_view subKey, REGSAM desired, Target& out);

// The principals of the calling thread's user.
Principals CallerPrincipals();

// The rights a registry call asks for, without the view bits.
inline ACCESS_MASK RightsOf(REGSAM desired) { return desired & ~static_cast<ACCESS_MASK>(KEY_WOW64_RES); }

// Opens base\subKey for the caller into a new key object.
DWORD OpenTarget(const KeyObject& base, std::u16string_view subKey, REGSAM desired, std::shared_ptr<KeyObject>& out);

}  // namespace standin::registry
