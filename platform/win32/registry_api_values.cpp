// Reading, writing and deleting values.

#include "platform/win32/registry.h"
#include "platform/win32/registry_handles.h"

using standin::registry::KeyObject;

namespace {

// A null name is treated as the empty name, which is the key's default value.
std::u16string_view View(LPCWSTR text) { return text != nullptr ? std::u16string_view(text) : std::u16string_view(); }

LSTATUS Status(DWORD error) { return static_cast<LSTATUS>(error); }

}  // namespace

// Null `data` with a `size` asks how large the value is; with both null the call only tests that
// the value exists and, if wanted, gets its type. The type is written before the copy, so it is
// there on ERROR_MORE_DATA too.
extern "C" LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                                    LPDWORD size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<KeyObject> object;
    DWORD error = standin::registry::ResolveKeyWith(key, KEY_QUERY_VALUE, object);
    if (error != ERROR_SUCCESS) return Status(error);
    if (object->kind != KeyObject::Kind::Key) return ERROR_FILE_NOT_FOUND;
    standin::registry::ValueRow value;
    error = object->hive->QueryValue(object->ref, View(valueName), value);
    if (error != ERROR_SUCCESS) return Status(error);
    if (type != nullptr) *type = value.type;
    return Status(standin::registry::CopyValueData(value.data, data, size));
}

extern "C" LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                                  DWORD size) {
    // Null data is accepted only with size 0, as an empty value.
    if (data == nullptr && size != 0) return ERROR_NOACCESS;
    std::shared_ptr<KeyObject> object;
    DWORD error = standin::registry::ResolveKeyWith(key, KEY_SET_VALUE, object);
    if (error != ERROR_SUCCESS) return Status(error);
    // The HKEY_USERS root has no hive to write to. Reading or deleting there reports a missing
    // value instead.
    if (object->kind != KeyObject::Kind::Key) return ERROR_ACCESS_DENIED;
    return Status(object->hive->SetValue(object->ref, View(valueName), type, data, size));
}

extern "C" LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    std::shared_ptr<KeyObject> object;
    DWORD error = standin::registry::ResolveKeyWith(key, KEY_SET_VALUE, object);
    if (error != ERROR_SUCCESS) return Status(error);
    if (object->kind != KeyObject::Kind::Key) return ERROR_FILE_NOT_FOUND;
    return Status(object->hive->DeleteValue(object->ref, View(valueName)));
}

extern "C" LSTATUS SHDeleteValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName) {
    HKEY opened = nullptr;
    // RegOpenKeyExW makes a new handle even for an empty `subKey`, so the close below never ends
    // the caller's own handle; RegOpenKeyW would hand that one back. KEY_SET_VALUE is the right
    // RegDeleteValueW tests for.
    LSTATUS error = RegOpenKeyExW(key, subKey, 0, KEY_SET_VALUE, &opened);
    if (error != ERROR_SUCCESS) return error;
    error = RegDeleteValueW(opened, valueName);
    // Closed whether or not the delete worked, or the table would keep the entry; the result
    // returned is the delete's.
    RegCloseKey(opened);
    return error;
}
