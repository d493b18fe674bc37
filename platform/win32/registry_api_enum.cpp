// Enumerating subkeys and values by index, and the counts and sizes of a key.
#include <algorithm>

#include "platform/win32/registry.h"
#include "platform/win32/registry_handles.h"

using standin::registry::KeyObject;

namespace {

LSTATUS Status(DWORD error) { return static_cast<LSTATUS>(error); }

// Splits a 64-bit time into its two halves: 0x0000000100000002 gives low 2 and high 1. The cast to
// unsigned comes before the shift so that no sign bits are drawn in. A null `out` means the caller
// does not want the time.
void ToFileTime(int64_t value, FILETIME* out) {
    if (out == nullptr) return;
    out->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
}

// Copies a name with its terminator when `capacity` (characters, terminator included) holds it.
bool CopyName(const std::u16string& name, LPWSTR buffer, DWORD capacity) {
    // Equality is refused too, since the terminator needs a place: "Run" needs a capacity of 4,
    // and 3 fails. On failure the buffer is left untouched.
    if (capacity <= name.size()) return false;
    name.copy(buffer, name.size());
    buffer[name.size()] = u'\0';
    return true;
}

}  // namespace

// Picks one entry from the key's sorted or cached subkey list. The index counts from 0, and a
// caller walks it upwards until ERROR_NO_MORE_ITEMS.
extern "C" LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD /*reserved*/,
                                 LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime) {
    if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<KeyObject> object;
    DWORD error = standin::registry::ResolveKeyWith(key, KEY_ENUMERATE_SUB_KEYS, object);
    if (error != ERROR_SUCCESS) return Status(error);
    standin::registry::SubKeyEntry entry;
    bool exists = false;
    // The entry is copied out inside the callback because the list belongs to WithSubKeys, which
    // holds the key's cache lock only while the callback runs. A reference kept for later could
    // point into a list that another thread has since replaced.
    error = standin::registry::WithSubKeys(*object, [&](const auto& subKeys, int64_t) {
        if (index >= subKeys.size()) return;
        entry = subKeys[index];
        exists = true;
    });
    if (error != ERROR_SUCCESS) return Status(error);
    if (!exists) return ERROR_NO_MORE_ITEMS;
    // When the name does not fit, `*nameLength` keeps the caller's value, so it does not tell how
    // much room is needed; RegQueryInfoKeyW gives the longest name. On success it becomes the
    // length without the terminator.
    if (!CopyName(entry.name, name, *nameLength)) return ERROR_MORE_DATA;
    *nameLength = static_cast<DWORD>(entry.name.size());
    // The class is reported as empty. The room for a terminator has to be tested before the next
    // line sets the length to 0.
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0) keyClass[0] = u'\0';
    if (classLength != nullptr) *classLength = 0;
    ToFileTime(entry.written, lastWriteTime);
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD capacity) {
    // The wide call writes the name's length back through its pointer, so it gets a local copy;
    // the caller of this form never sees the length.
    DWORD length = capacity;
    return RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
}

// Reads the value list from the hive anew on each call, so an index refers to the list as it is
// now. Values added or deleted between two calls can shift the entries that follow.
extern "C" LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD /*reserved*/,
                                 LPDWORD type, LPBYTE data, LPDWORD size) {
    if (name == nullptr || nameLength == nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<KeyObject> object;
    DWORD error = standin::registry::ResolveKeyWith(key, KEY_QUERY_VALUE, object);
    if (error != ERROR_SUCCESS) return Status(error);
    // The HKEY_USERS root has no hive behind it, so this test must come before `hive` is used. It
    // counts as a key without values.
    if (object->kind != KeyObject::Kind::Key) return ERROR_NO_MORE_ITEMS;
    std::vector<standin::registry::ValueRow> values;
    error = object->hive->ListValues(object->ref, values);
    if (error != ERROR_SUCCESS) return Status(error);
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    const standin::registry::ValueRow& value = values[index];
    if (!CopyName(value.name, name, *nameLength)) return ERROR_MORE_DATA;
    *nameLength = static_cast<DWORD>(value.name.size());
    if (type != nullptr) *type = value.type;
    // Name, length and type are already written here. If the data does not fit, the caller gets
    // ERROR_MORE_DATA together with a valid name and the size the data needs.
    return Status(standin::registry::CopyValueData(value.data, data, size));
}

// Gathers everything first and writes the caller's counts and sizes only after every read has
// succeeded, so an error leaves them as they were. KEY_QUERY_VALUE is the right asked for, even
// for the subkey counts.
extern "C" LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD /*reserved*/,
                                    LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                    LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                    LPDWORD securityDescriptorSize, FILETIME* lastWriteTime) {
    std::shared_ptr<KeyObject> object;
    DWORD error = standin::registry::ResolveKeyWith(key, KEY_QUERY_VALUE, object);
    if (error != ERROR_SUCCESS) return Status(error);
    size_t subKeyCount = 0;
    size_t longestSubKey = 0;
    int64_t written = 0;
    error = standin::registry::WithSubKeys(*object, [&](const auto& children, int64_t lastWrite) {
        subKeyCount = children.size();
        // Name lengths are in UTF-16 units without the terminator. With subkeys "Run" and
        // "Services" the result is 8, and a caller needs a buffer of 9 to enumerate them.
        for (const auto& child : children) longestSubKey = std::max(longestSubKey, child.name.size());
        written = lastWrite;
    });
    if (error != ERROR_SUCCESS) return Status(error);
    std::vector<standin::registry::ValueRow> rows;
    DWORD descriptorSize = 0;
    // For the HKEY_USERS root this block is skipped, which leaves no values and a descriptor size
    // of 0.
    if (object->kind == KeyObject::Kind::Key) {
        error = object->hive->ListValues(object->ref, rows);
        if (error == ERROR_SUCCESS) error = object->hive->DescriptorSize(object->ref, descriptorSize);
        if (error != ERROR_SUCCESS) return Status(error);
    }
    size_t longestName = 0;
    size_t longestData = 0;
    for (const auto& row : rows) {
        longestName = std::max(longestName, row.name.size());
        // Data is measured in bytes, unlike the names.
        longestData = std::max(longestData, row.data.size());
    }
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0) keyClass[0] = u'\0';
    if (classLength != nullptr) *classLength = 0;
    if (subKeys != nullptr) *subKeys = static_cast<DWORD>(subKeyCount);
    if (maxSubKeyLength != nullptr) *maxSubKeyLength = static_cast<DWORD>(longestSubKey);
    if (maxClassLength != nullptr) *maxClassLength = 0;
    if (values != nullptr) *values = static_cast<DWORD>(rows.size());
    if (maxValueNameLength != nullptr) *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueLength != nullptr) *maxValueLength = static_cast<DWORD>(longestData);
    if (securityDescriptorSize != nullptr) *securityDescriptorSize = descriptorSize;
    ToFileTime(written, lastWriteTime);
    return ERROR_SUCCESS;
}
