// Opening, creating, closing, deleting and copying keys, and setting their security.
#include <cstring>

#include "platform/win32/identity.h"
#include "platform/win32/registry.h"
#include "platform/win32/registry_handles.h"
#include "platform/win32/registry_hives.h"
#include "platform/win32/unicode.h"

using standin::registry::KeyObject;

namespace {

// Building a view straight from a null pointer is undefined, so null becomes the empty name, which
// stands for the key itself.
std::u16string_view View(LPCWSTR text) { return text != nullptr ? std::u16string_view(text) : std::u16string_view(); }

LSTATUS Status(DWORD error) { return static_cast<LSTATUS>(error); }

}  // namespace

// Resolves the handle to its key object, opens the target below it and puts the new object in the
// handle table. The result is set to null first, so a caller that ignores an error does not go on
// with an old handle.
extern "C" LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::shared_ptr<KeyObject> base;
    // The base handle only has to exist. Its own rights are not tested; the desired rights are
    // asked for on the target.
    DWORD error = standin::registry::ResolveKey(key, base);
    if (error != ERROR_SUCCESS) return Status(error);
    std::shared_ptr<KeyObject> opened;
    error = standin::registry::OpenTarget(*base, View(subKey), desired, opened);
    if (error != ERROR_SUCCESS) return Status(error);
    *result = standin::registry::InsertKey(std::move(opened));
    return ERROR_SUCCESS;
}

// With a name this asks for MAXIMUM_ALLOWED, because the call has no argument for the rights
// wanted.
extern "C" LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (subKey == nullptr || *subKey == u'\0') {
        // The legacy call hands the same handle back.
        std::shared_ptr<KeyObject> base;
        // Resolving only proves that the handle is valid. No table entry is added, so the caller
        // still holds one handle, and one RegCloseKey ends it.
        DWORD error = standin::registry::ResolveKey(key, base);
        *result = error == ERROR_SUCCESS ? key : nullptr;
        return Status(error);
    }
    return RegOpenKeyExW(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

extern "C" LSTATUS RegOpenCurrentUser(REGSAM desired, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // The hive is chosen by the thread's SID, while the predefined HKEY_CURRENT_USER uses the
    // process's SID. On a thread that acts as another user the two can lead to different hives.
    standin::registry::Hive* hive = standin::registry::UserHive(standin::identity::ThreadSid());
    if (hive == nullptr) return ERROR_FILE_NOT_FOUND;
    standin::registry::KeyRef root;
    DWORD error = hive->Root(root);
    if (error != ERROR_SUCCESS) return Status(error);
    auto object = std::make_shared<KeyObject>();
    object->hive = hive;
    // The empty name list opens the hive's root itself, with the access check done for the caller.
    error = hive->OpenKey(root, {}, standin::registry::CallerPrincipals(), standin::registry::RightsOf(desired),
                          object->ref, object->granted);
    if (error != ERROR_SUCCESS) return Status(error);
    *result = standin::registry::InsertKey(std::move(object));
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/, DWORD options,
                                   REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                                   LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Any option bit other than these two is refused before anything is looked up. Of the accepted
    // bits only the volatile one is passed on to the hive.
    if ((options & ~(REG_OPTION_VOLATILE | REG_OPTION_BACKUP_RESTORE)) != 0) return ERROR_INVALID_PARAMETER;
    std::optional<standin::security::Descriptor> descriptor;
    // Decoded before the key is resolved, so a malformed descriptor fails the call without
    // creating anything. Without a descriptor the optional stays empty.
    if (security != nullptr && security->lpSecurityDescriptor != nullptr) {
        // A self-relative descriptor states its own size; its parts are checked as they are read.
        descriptor = standin::security::Decode(security->lpSecurityDescriptor, 0x10000);
        if (!descriptor) return ERROR_INVALID_SECURITY_DESCR;
    }
    std::shared_ptr<KeyObject> base;
    DWORD error = standin::registry::ResolveKey(key, base);
    if (error != ERROR_SUCCESS) return Status(error);
    standin::registry::Target target;
    // Yields a hive, a starting key and the names below it. CreateKey takes this unopened form
    // because the last names may not exist yet.
    error = standin::registry::ResolveTarget(*base, View(subKey), desired, target);
    if (error != ERROR_SUCCESS) return Status(error);
    if (target.usersRoot) return ERROR_ACCESS_DENIED;  // hives are loaded, never created
    auto object = std::make_shared<KeyObject>();
    object->hive = target.hive;
    bool created = false;
    error = target.hive->CreateKey(target.base, target.names, (options & REG_OPTION_VOLATILE) != 0, descriptor,
                                   standin::registry::CallerPrincipals(), standin::registry::RightsOf(desired),
                                   object->ref, object->granted, created);
    if (error != ERROR_SUCCESS) return Status(error);
    // Written only on success, and before the handle is made; `created` comes from the hive and
    // tells a new key from an existing one.
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = standin::registry::InsertKey(std::move(object));
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    // An empty name creates nothing and follows RegOpenKeyW, which gives back the same handle.
    if (subKey == nullptr || *subKey == u'\0') return RegOpenKeyW(key, subKey, result);
    return RegCreateKeyExW(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

// Predefined roots are not in the table of open handles, so closing one does nothing and succeeds.
// A handle that was already closed gives ERROR_INVALID_HANDLE.
extern "C" LSTATUS RegCloseKey(HKEY key) {
    if (standin::registry::IsPredefinedKey(key)) return ERROR_SUCCESS;
    return standin::registry::RemoveKey(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace {

// Chooses between the hive's DeleteKey and its DeleteTree.
enum class DeleteScope { Key, Tree };

// Shared path of the delete calls. The handle's granted rights are not consulted here; the
// caller's principals go to the hive along with the names. `view` only serves to select the
// registry view.
LSTATUS DeleteBelow(HKEY key, LPCWSTR subKey, REGSAM view, DeleteScope scope) {
    // An empty name would name the key itself (or everything under a root): refused rather than guessed.
    if (subKey == nullptr || *subKey == u'\0') return ERROR_INVALID_PARAMETER;
    std::shared_ptr<KeyObject> base;
    DWORD error = standin::registry::ResolveKey(key, base);
    if (error != ERROR_SUCCESS) return Status(error);
    standin::registry::Target target;
    error = standin::registry::ResolveTarget(*base, View(subKey), view, target);
    if (error != ERROR_SUCCESS) return Status(error);
    // A SID directly under HKEY_USERS passes the empty-name test above, but ResolveTarget uses
    // that name up to find the hive and leaves no names.
    if (target.usersRoot || target.names.empty()) return ERROR_ACCESS_DENIED;  // a hive root
    standin::registry::Principals principals = standin::registry::CallerPrincipals();
    error = scope == DeleteScope::Key ? target.hive->DeleteKey(target.base, target.names, principals)
                                      : target.hive->DeleteTree(target.base, target.names, principals);
    return Status(error);
}

}  // namespace

extern "C" LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteBelow(key, subKey, 0, DeleteScope::Key); }

extern "C" LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD /*reserved*/) {
    // Masked so that only the view bits get through and access rights in `desired` play no part.
    return DeleteBelow(key, subKey, desired & KEY_WOW64_RES, DeleteScope::Key);
}

extern "C" LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteBelow(key, subKey, 0, DeleteScope::Tree); }

// Reads the whole source tree into memory and then writes it below the destination. Since reading
// ends before writing begins, a destination inside the source does not make the copy pick up its
// own output.
extern "C" LSTATUS SHCopyKeyW(HKEY sourceKey, LPCWSTR subKey, HKEY destinationKey, DWORD /*reserved*/) {
    std::shared_ptr<KeyObject> source;
    std::shared_ptr<KeyObject> destination;
    DWORD error = standin::registry::ResolveKey(sourceKey, source);
    if (error == ERROR_SUCCESS) error = standin::registry::ResolveKey(destinationKey, destination);
    if (error != ERROR_SUCCESS) return Status(error);
    // The write below needs a hive, which the HKEY_USERS root lacks. The source may be that root
    // as long as `subKey` names something under it.
    if (destination->kind != KeyObject::Kind::Key) return ERROR_ACCESS_DENIED;
    standin::registry::Target target;
    error = standin::registry::ResolveTarget(*source, View(subKey), 0, target);
    if (error != ERROR_SUCCESS) return Status(error);
    if (target.usersRoot) return ERROR_ACCESS_DENIED;
    standin::registry::Principals principals = standin::registry::CallerPrincipals();
    std::vector<standin::registry::TreeNode> tree;
    error = target.hive->ReadTree(target.base, target.names, principals, tree);
    if (error != ERROR_SUCCESS) return Status(error);
    // The rights held by the destination handle go along with the principals.
    return Status(destination->hive->WriteTree(destination->ref, destination->granted, tree, principals));
}

extern "C" LSTATUS RegSetKeySecurity(HKEY key, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) {
    if (descriptor == nullptr) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<KeyObject> object;
    DWORD error = standin::registry::ResolveKey(key, object);
    if (error != ERROR_SUCCESS) return Status(error);
    if (object->kind != KeyObject::Kind::Key) return ERROR_ACCESS_DENIED;
    if ((information & SACL_SECURITY_INFORMATION) != 0) return ERROR_PRIVILEGE_NOT_HELD;
    // Collects the rights for every part to be changed: DACL and owner together need both
    // WRITE_DAC and WRITE_OWNER. If nothing was collected, the caller named no part that can be
    // set here, and the call is refused.
    ACCESS_MASK needed = 0;
    if ((information & DACL_SECURITY_INFORMATION) != 0) needed |= WRITE_DAC;
    if ((information & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION)) != 0) needed |= WRITE_OWNER;
    if (needed == 0) return ERROR_INVALID_PARAMETER;
    // The test uses the rights recorded when the handle was opened, so a handle opened for reading
    // is refused whoever the caller is.
    if ((object->granted & needed) != needed) return ERROR_ACCESS_DENIED;
    std::optional<standin::security::Descriptor> parsed = standin::security::Decode(descriptor, 0x10000);
    if (!parsed) return ERROR_INVALID_SECURITY_DESCR;
    return Status(object->hive->SetSecurity(object->ref, information, *parsed));
}
