/*
 * Turns handles and paths into key objects and hive locations for the registry calls. A call first
 * resolves its handle to a shared KeyObject, which carries the hive, the key's place in it and the
 * granted rights; a path below it then becomes a Target, and an opened result goes back into the
 * table as a new handle. One process-wide table holds open handles and predefined roots under a
 * single lock, while each key object guards its own subkey cache.
 */
#include "platform/win32/registry_handles.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/win32/identity.h"
#include "platform/win32/registry_casefold.h"
#include "platform/win32/registry_hive_detail.h"
#include "platform/win32/registry_hives.h"
#include "platform/win32/unicode.h"

namespace standin::registry {
namespace {

// Counted in UTF-16 units for one name between backslashes, not for the whole path.
constexpr size_t kMaxNameLength = 255;
constexpr uintptr_t kFirstHandle = 0x1000;

// `lock` guards all the other members. Key objects are shared, so one taken from the table stays
// usable after the lock is released.
struct HandleTable {
    std::mutex lock;
    uintptr_t next = kFirstHandle;  // never reused, so a stale handle cannot reach a newer key
    std::unordered_map<uintptr_t, std::shared_ptr<KeyObject>> open;
    // Predefined roots per (root, user, role): each keeps its own rights and subkey cache.
    std::map<std::tuple<uintptr_t, std::string, int>, std::shared_ptr<KeyObject>> predefined;
};

HandleTable& Table() {
    // Never deleted, so handles can still be closed while static objects are being destroyed at
    // exit.
    static HandleTable* table = new HandleTable;
    return *table;
}

uintptr_t Value(HKEY key) { return reinterpret_cast<uintptr_t>(key); }

// Makes the key object of a predefined root for `sid`.
DWORD MakePredefined(HKEY key, const std::string& sid, std::shared_ptr<KeyObject>& out) {
    auto object = std::make_shared<KeyObject>();
    Principals principals = identity::PrincipalsOf(sid);
    // HKEY_USERS is a list of hives rather than a key in one, so its object has no hive, and code
    // that uses `hive` must test the kind first.
    if (key == HKEY_USERS) {
        object->kind = KeyObject::Kind::UsersRoot;
        object->granted = KEY_READ;
        out = std::move(object);
        return ERROR_SUCCESS;
    }
    // The hive of HKEY_CURRENT_USER follows the process's user, while the rights are worked out
    // for `sid`, which ResolveKey takes from the thread. The other two roots live in the machine
    // hive.
    Hive* hive = key == HKEY_CURRENT_USER ? UserHive(identity::ProcessSid()) : MachineHive();
    if (hive == nullptr) return ERROR_REGISTRY_IO_FAILED;
    KeyRef root;
    DWORD error = hive->Root(root);
    if (error != ERROR_SUCCESS) return error;
    object->hive = hive;
    std::vector<std::u16string> names;
    if (key == HKEY_CLASSES_ROOT) names = {u"SOFTWARE", u"Classes"};
    error = hive->OpenKey(root, names, principals, MAXIMUM_ALLOWED, object->ref, object->granted);
    if (error == ERROR_ACCESS_DENIED) {
        // The caller may do nothing with the root; its handle still exists and refuses every call.
        error = hive->OpenKey(root, names, principals, 0, object->ref, object->granted);
    }
    if (error != ERROR_SUCCESS) return error;
    out = std::move(object);
    return ERROR_SUCCESS;
}

}  // namespace

bool IsPredefinedKey(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS;
}

// Finds open handles in the table and makes predefined roots on first use. The caller gets its own
// share of the object, so a RegCloseKey on another thread cannot free it in the middle of a call.
DWORD ResolveKey(HKEY key, std::shared_ptr<KeyObject>& out) {
    HandleTable& table = Table();
    if (IsPredefinedKey(key)) {
        std::string sid = identity::ThreadSid();
        // The role is part of the slot, so a user whose role changes gets a new object with newly
        // computed rights.
        auto slot = std::make_tuple(Value(key), sid, static_cast<int>(identity::UserOf(sid).role));
        std::unique_lock<std::mutex> guard(table.lock);
        auto found = table.predefined.find(slot);
        if (found != table.predefined.end()) {
            // HKCR's key may have been deleted since; make it again then.
            if (found->second->hive == nullptr || found->second->hive->Verify(found->second->ref) == ERROR_SUCCESS) {
                out = found->second;
                return ERROR_SUCCESS;
            }
            table.predefined.erase(found);
        }
        // The lock is released while the root is opened, so other threads are not held up by hive
        // work.
        guard.unlock();
        std::shared_ptr<KeyObject> made;
        DWORD error = MakePredefined(key, sid, made);
        if (error != ERROR_SUCCESS) return error;
        guard.lock();
        // Two threads may have made the same root meanwhile. `emplace` keeps the one already
        // there, and both threads go on with that one.
        out = table.predefined.emplace(slot, std::move(made)).first->second;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.open.find(Value(key));
    if (found == table.open.end()) return ERROR_INVALID_HANDLE;
    out = found->second;
    return ERROR_SUCCESS;
}

DWORD ResolveKeyWith(HKEY key, ACCESS_MASK rights, std::shared_ptr<KeyObject>& out) {
    DWORD error = ResolveKey(key, out);
    if (error != ERROR_SUCCESS) return error;
    // Every bit in `rights` must be granted. `out` is set even when access is denied, so callers
    // have to look at the result.
    return (out->granted & rights) == rights ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The size rules shared by the value calls. For 10 bytes and a `*size` of 4, nothing is copied,
// `*size` becomes 10 and the result is ERROR_MORE_DATA. With null `data` only the size is
// reported. `size` may be null only if `data` is, which the callers check.
DWORD CopyValueData(const std::vector<uint8_t>& bytes, LPBYTE data, LPDWORD size) {
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (data != nullptr) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (needed != 0) std::memcpy(data, bytes.data(), needed);
    }
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
}

HKEY InsertKey(std::shared_ptr<KeyObject> object) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    uintptr_t value = table.next;
    // Handles go up in steps of 4: 0x1000, 0x1004 and so on.
    table.next += 4;
    table.open.emplace(value, std::move(object));
    return reinterpret_cast<HKEY>(value);
}

bool RemoveKey(HKEY key) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Drops only the table's share; a call still working with the object keeps it alive until it
    // returns.
    return table.open.erase(Value(key)) != 0;
}

// Runs `use` on the key's subkey list with the cache lock held. The callback must therefore copy
// what it needs and must not call this again for the same key, which would deadlock.
DWORD WithSubKeys(KeyObject& key, const std::function<void(const std::vector<SubKeyEntry>&, int64_t)>& use) {
    std::lock_guard<std::mutex> guard(key.cacheLock);
    if (key.kind == KeyObject::Kind::UsersRoot) {
        // The hive list is built anew on each call, as there is no stamp to test it by. Sorting by
        // folded name keeps the index order independent of case; the write time is given as 0.
        std::vector<std::string> sids = UserHiveSids();
        std::vector<std::pair<std::u16string, std::u16string>> sorted;
        for (const std::string& sid : sids) {
            std::u16string name = Utf8ToUtf16(sid);
            sorted.emplace_back(FoldName(name), name);
        }
        std::sort(sorted.begin(), sorted.end());
        std::vector<SubKeyEntry> hives;
        for (auto& [folded, name] : sorted) hives.push_back(SubKeyEntry{std::move(name), 0});
        use(hives, 0);
        return ERROR_SUCCESS;
    }
    // The stamp is taken before the list is read. A change in between leaves the list with the
    // older stamp, so the next call reads again; the other way round, an outdated list could pass
    // as current.
    ChangeStamp stamp = key.hive->Stamp();
    if (!key.cached || !(stamp == key.stamp)) {
        std::vector<SubKeyEntry> loaded;
        int64_t written = 0;
        DWORD error = key.hive->ListSubKeys(key.ref, loaded, written);
        if (error != ERROR_SUCCESS) {
            // Forces a new read on the next call.
            key.cached = false;
            return error;
        }
        key.subKeys = std::move(loaded);
        key.lastWrite = written;
        key.stamp = stamp;
        key.cached = true;
    }
    use(key.subKeys, key.lastWrite);
    return ERROR_SUCCESS;
}

// Splits a path into names. "A\B" and "A\B\" both give A and B; a leading backslash, a doubled one
// in the middle or two at the end leave an empty name and give ERROR_BAD_PATHNAME. An empty path
// is valid and gives no names.
DWORD SplitSubKey(std::u16string_view subKey, std::vector<std::u16string>& names) {
    names.clear();
    if (subKey.empty()) return ERROR_SUCCESS;
    if (subKey.front() == u'\\') return ERROR_BAD_PATHNAME;
    if (subKey.back() == u'\\') subKey.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t slash = subKey.find(u'\\', start);
        std::u16string_view name = subKey.substr(start, slash == std::u16string_view::npos ? slash : slash - start);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxNameLength) return ERROR_INVALID_PARAMETER;
        names.emplace_back(name);
        if (slash == std::u16string_view::npos) break;
        start = slash + 1;
    }
    if (names.size() > kMaxDepth) return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

// Works out where a path leads without opening it: a hive, a starting key and the names still to
// follow. `usersRoot` is set, and no hive, when the path stays at HKEY_USERS itself.
DWORD ResolveTarget(const KeyObject& base, std::u16string_view subKey, REGSAM desired, Target& out) {
    DWORD error = SplitSubKey(subKey, out.names);
    if (error != ERROR_SUCCESS) return error;
    if (base.kind == KeyObject::Kind::UsersRoot) {
        if (out.names.empty()) {
            out.usersRoot = true;
            return ERROR_SUCCESS;
        }
        // Below HKEY_USERS the first name is a SID that selects the hive; it is then removed, and
        // the rest counts from that hive's root.
        out.hive = UserHive(Utf16ToUtf8(out.names.front()));
        if (out.hive == nullptr) return ERROR_FILE_NOT_FOUND;
        out.names.erase(out.names.begin());
        return out.hive->Root(out.base);
    }
    out.hive = base.hive;
    out.base = base.ref;
    // Only the machine hive has a separate 32-bit view, so elsewhere the flag changes nothing.
    if ((desired & KEY_WOW64_32KEY) == 0 || out.hive != MachineHive()) return ERROR_SUCCESS;
    // The 32-bit view: HKLM\SOFTWARE\X is HKLM\SOFTWARE\WOW6432Node\X. Start from the root with the whole path.
    std::vector<std::u16string> full = SplitPath(out.base.display);
    full.insert(full.end(), out.names.begin(), out.names.end());
    if (full.empty() || FoldName(full[0]) != FoldName(u"SOFTWARE")) return ERROR_SUCCESS;
    // A path already inside the 32-bit branch stays as it is; otherwise opening again below such a
    // handle with the same flag would insert the name twice.
    if (full.size() > 1 && FoldName(full[1]) == FoldName(u"WOW6432Node")) return ERROR_SUCCESS;
    // From a handle on SOFTWARE with subkey "X", the names become SOFTWARE, WOW6432Node, X. They
    // now start at the top, so the base must move to the hive's root as well.
    full.insert(full.begin() + 1, u"WOW6432Node");
    out.names = std::move(full);
    return out.hive->Root(out.base);
}

// Asked anew for each call, so a change of the thread's user takes effect at once.
Principals CallerPrincipals() { return identity::PrincipalsOf(identity::ThreadSid()); }

// `out` is set only on success. Each open makes its own object, so two handles to one key can hold
// different rights.
DWORD OpenTarget(const KeyObject& base, std::u16string_view subKey, REGSAM desired, std::shared_ptr<KeyObject>& out) {
    Target target;
    DWORD error = ResolveTarget(base, subKey, desired, target);
    if (error != ERROR_SUCCESS) return error;
    auto object = std::make_shared<KeyObject>();
    if (target.usersRoot) {
        object->kind = KeyObject::Kind::UsersRoot;
        object->granted = KEY_READ;
        out = std::move(object);
        return ERROR_SUCCESS;
    }
    object->hive = target.hive;
    error = target.hive->OpenKey(target.base, target.names, CallerPrincipals(), RightsOf(desired), object->ref,
                                 object->granted);
    if (error != ERROR_SUCCESS) return error;
    out = std::move(object);
    return ERROR_SUCCESS;
}

}  // namespace standin::registry
