// ntdll's NtQueryKey for the registry stand-in's keys: the name information class only.
#include <cstring>

#include "platform/win32/registry.h"
#include "platform/win32/registry_handles.h"

// The needed size is reported before the buffer is looked at, so a caller can ask with a null
// buffer, allocate and call again.
extern "C" NTSTATUS NtQueryKey(HANDLE key, KEY_INFORMATION_CLASS informationClass, PVOID information, ULONG length,
                               ULONG* resultLength) {
    if (resultLength == nullptr) return STATUS_INVALID_PARAMETER;
    if (informationClass != KeyNameInformation) return STATUS_INVALID_INFO_CLASS;
    HKEY handle = static_cast<HKEY>(key);
    // Predefined roots are advapi's own; the kernel does not know them.
    if (standin::registry::IsPredefinedKey(handle)) return STATUS_INVALID_HANDLE;
    std::shared_ptr<standin::registry::KeyObject> object;
    if (standin::registry::ResolveKey(handle, object) != ERROR_SUCCESS) return STATUS_INVALID_HANDLE;
    std::u16string name;
    // The root of all users is named without going through a hive or verifying a key reference.
    if (object->kind == standin::registry::KeyObject::Kind::UsersRoot) {
        name = u"\\REGISTRY\\USER";
    } else {
        if (object->hive->Verify(object->ref) != ERROR_SUCCESS) return STATUS_KEY_DELETED;
        name = object->hive->NativeName();
        // A hive's root has an empty display path, and its name then ends without a backslash.
        if (!object->ref.display.empty()) name += u'\\' + object->ref.display;
    }
    // Lengths are in bytes and no terminator is counted: \REGISTRY\USER has 14 characters, so 28
    // bytes, and 32 with the 4 bytes before Name.
    ULONG nameBytes = static_cast<ULONG>(name.size() * sizeof(WCHAR));
    ULONG needed = static_cast<ULONG>(offsetof(KEY_NAME_INFORMATION, Name)) + nameBytes;
    *resultLength = needed;
    if (information == nullptr || length < offsetof(KEY_NAME_INFORMATION, Name)) return STATUS_BUFFER_TOO_SMALL;
    auto* out = static_cast<KEY_NAME_INFORMATION*>(information);
    out->NameLength = nameBytes;
    // A short buffer gets as much of the name as fits, while NameLength still gives the full
    // length. With length 20 there is room for 16 bytes, so 8 characters are copied and
    // STATUS_BUFFER_OVERFLOW is returned.
    ULONG room = length - static_cast<ULONG>(offsetof(KEY_NAME_INFORMATION, Name));
    std::memcpy(reinterpret_cast<uint8_t*>(information) + offsetof(KEY_NAME_INFORMATION, Name), name.data(),
                room < nameBytes ? room : nameBytes);
    return room < nameBytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}
