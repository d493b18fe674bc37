/*
 * Reads and changes the registry through one current key, m_hKey. Opening or creating a path
 * starts from that key and, on success, moves m_hKey to the result, so successive calls descend
 * the tree. Each handle obtained that way is listed in m_openKeys, and the parents stay open until
 * the root is set again or the object is destroyed. Methods report success as 1 or a pointer and
 * failure as 0 or null; those that record details leave the error, type and size of the last call
 * in members.
 */
#include "common/tessolink/config/c_registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/errors.h"

namespace {

// Counted in characters with the terminator, so names of up to 1023 characters fit.
constexpr DWORD kEnumNameCapacity = 1024;

// Drops a single backslash at the end: "Software\App\" becomes "Software\App". A null path becomes
// an empty one.
std::u16string WithoutTrailingSeparator(const WCHAR* path) {
    std::u16string text = path != nullptr ? path : u"";
    if (!text.empty() && text.back() == u'\\') text.pop_back();
    return text;
}

}  // namespace

CRegistry::CRegistry(int localMachine, int readOnly) : m_bReadOnly(readOnly) { SetRootKey(localMachine != 0); }

CRegistry::CRegistry(HKEY root, int readOnly) : m_bReadOnly(readOnly) { SetRootKey(root); }

CRegistry::~CRegistry() {
    // CloseKey takes the current handle off the list as it closes it, so the next call does not
    // close it a second time.
    CloseKey();
    CloseOpenKeys();
}

// Only handles opened or created by this object are listed, so predefined roots and a caller's own
// handle are left open. m_hKey may still name a closed handle afterwards; SetRootKey replaces it
// at once.
void CRegistry::CloseOpenKeys() {
    for (HKEY key : m_openKeys) RegCloseKey(key);
    m_openKeys.clear();
}

void CRegistry::SetRootKey(bool localMachine) { SetRootKey(localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER); }

// The listed handles are closed first, so root must not be one that this object opened.
void CRegistry::SetRootKey(HKEY root) {
    CloseOpenKeys();
    m_hKey = root;
}

void CRegistry::Record(LONG error, DWORD type, DWORD size) {
    m_lLastError = error;
    m_dwLastType = type;
    m_dwLastSize = size;
}

// Sets only the error; the recorded type and size remain those of an earlier call.
int CRegistry::Refused() {
    m_lLastError = ERROR_ACCESS_DENIED;
    return 0;
}

int CRegistry::OpenWith(const WCHAR* path) {
    const std::u16string clean = WithoutTrailingSeparator(path);
    HKEY opened = nullptr;
    const REGSAM access = m_bReadOnly ? KEY_READ : (KEY_READ | KEY_WRITE);
    const LONG error = RegOpenKeyExW(m_hKey, clean.c_str(), 0, access, &opened);
    Record(error, 0, 0);
    if (error != ERROR_SUCCESS) return 0;
    // Reached only on success, so a failed open leaves the current key where it was. Opening "A"
    // and then "B" ends at A\B with both handles listed.
    m_openKeys.push_back(opened);
    m_hKey = opened;
    return 1;
}

int CRegistry::OpenKey(const WCHAR* path) { return OpenWith(path); }

int CRegistry::OpenKeyKeepPath(const WCHAR* path) {
    // Stored before the attempt and exactly as given, so the path is kept even when the open
    // fails.
    m_strPath = path != nullptr ? path : u"";
    return OpenWith(path);
}

int CRegistry::CreateKey(const WCHAR* path) {
    if (m_bReadOnly) return Refused();
    HKEY created = nullptr;
    // An existing key is opened with its contents intact, so this also succeeds when the path is
    // already there.
    const LONG error =
        RegCreateKeyExW(m_hKey, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &created, nullptr);
    Record(error, 0, 0);
    if (error != ERROR_SUCCESS) return 0;
    m_openKeys.push_back(created);
    m_hKey = created;
    return 1;
}

void CRegistry::CloseKey() {
    if (m_hKey == nullptr) return;
    const auto kept = std::find(m_openKeys.begin(), m_openKeys.end(), m_hKey);
    if (kept != m_openKeys.end()) {
        RegCloseKey(m_hKey);
        m_openKeys.erase(kept);
    }
    // The current key becomes null, not the parent, so a root has to be set before the next
    // relative open.
    m_hKey = nullptr;
}

int CRegistry::ValueExists(const WCHAR* name) {
    // With no buffers the call only asks whether the value is there. Any error gives 0, and
    // m_lLastError tells a missing value from another failure.
    m_lLastError = RegQueryValueExW(m_hKey, name, nullptr, nullptr, nullptr, nullptr);
    return m_lLastError == ERROR_SUCCESS ? 1 : 0;
}

int CRegistry::DeleteValue(const WCHAR* name) {
    m_lLastError = RegDeleteValueW(m_hKey, name);
    return m_lLastError == ERROR_SUCCESS ? 1 : 0;
}

int CRegistry::DeleteKey(const WCHAR* path, int localMachine) {
    if (m_bReadOnly) return Refused();
    // Removes the key with everything below it, starting from the chosen root; the current key
    // plays no part.
    m_lLastError = SHDeleteKeyW(localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path);
    return m_lLastError == ERROR_SUCCESS ? 1 : 0;
}

int CRegistry::DeleteSubKey(const WCHAR* name) {
    if (m_bReadOnly) return Refused();
    m_lLastError = SHDeleteKeyW(m_hKey, name);
    return m_lLastError == ERROR_SUCCESS ? 1 : 0;
}

// Both paths are relative to the current key. The target is created first because SHCopyKeyW needs
// an open destination; if the copy then fails, the target stays behind for the caller to deal
// with.
int CRegistry::CopyKey(const WCHAR* source, const WCHAR* target) {
    HKEY created = nullptr;
    LONG error = RegCreateKeyExW(m_hKey, target, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, nullptr,
                                 &created, nullptr);
    if (error == ERROR_SUCCESS) {
        error = SHCopyKeyW(m_hKey, source, created, 0);
        RegCloseKey(created);
    }
    m_lLastError = error;
    return error == ERROR_SUCCESS ? 1 : 0;
}

int CRegistry::MoveKey(const WCHAR* source, const WCHAR* target) {
    const int copied = CopyKey(source, target);
    const LONG copyError = m_lLastError;
    // The source goes only after a complete copy; otherwise the target is removed. The result and
    // the restored error both describe the copy, not this deletion.
    SHDeleteKeyW(m_hKey, copied ? source : target);
    m_lLastError = copyError;
    return copied;
}

int CRegistry::SetDwordValue(const WCHAR* name, DWORD value) {
    if (m_bReadOnly) return Refused();
    const LONG error = RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    Record(error, REG_DWORD, sizeof value);
    return error == ERROR_SUCCESS ? 1 : 0;
}

int CRegistry::SetDwordValue(const std::u16string& name, DWORD value) {
    // Unlike the overload above, this one leaves the recorded error, type and size untouched.
    if (m_bReadOnly) return 0;
    return RegSetValueExW(m_hKey, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
                   ERROR_SUCCESS
               ? 1
               : 0;
}

int CRegistry::SetStringValue(const WCHAR* name, const WCHAR* text, int protect) {
    if (m_bReadOnly) return Refused();
    const int written = protect ? RegSetProtectedStringMachine(m_hKey, name, text) : RegUtilSetString(m_hKey, name, text);
    const size_t characters = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
    // The size here is in characters with the terminator, so "abc" records 4 and null records 1,
    // while the other setters record bytes. The helpers return only a flag, so every failure is
    // recorded as ERROR_INVALID_DATA.
    Record(written ? ERROR_SUCCESS : ERROR_INVALID_DATA, REG_SZ, static_cast<DWORD>(characters + 1));
    return written;
}

int CRegistry::SetBinaryValue(const WCHAR* name, const BYTE* data, DWORD size) {
    if (m_bReadOnly) return Refused();
    const LONG error = RegSetValueExW(m_hKey, name, 0, REG_BINARY, data, size);
    Record(error, REG_BINARY, size);
    return error == ERROR_SUCCESS ? 1 : 0;
}

int CRegistry::SetMultiStringValue(const WCHAR* name, const WCHAR* data, DWORD size) {
    if (m_bReadOnly) return Refused();
    // size is in bytes and is passed on as given, so the caller's data must already hold the
    // terminators of the list.
    const LONG error = RegSetValueExW(m_hKey, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data), size);
    Record(error, REG_MULTI_SZ, size);
    return error == ERROR_SUCCESS ? 1 : 0;
}

int CRegistry::GetDwordValue(const WCHAR* name, DWORD& out) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG error = RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    Record(error, type, size);
    // On failure out keeps its old value, so a caller can put a default there first. The stored
    // type is recorded but not checked, and a value over four bytes fails with ERROR_MORE_DATA.
    if (error != ERROR_SUCCESS) return 0;
    out = value;
    return 1;
}

int CRegistry::GetDwordValue(const WCHAR* name, int& out) {
    DWORD value = 0;
    if (!GetDwordValue(name, value)) return 0;
    out = static_cast<int>(value);
    return 1;
}

int CRegistry::GetStringValue(const WCHAR* name, std::u16string& out) {
    WCHAR* text = nullptr;
    DWORD length = 0;
    if (!RegQueryProtectedString(m_hKey, name, &text, &length)) return 0;
    // The length includes the terminator, so 4 for "abc" copies three characters; the test keeps a
    // length of 0 from wrapping round.
    out.assign(text, length > 0 ? length - 1 : 0);
    // The text may have been stored protected, so this plain copy is wiped before its memory is
    // released. The copy in out is the caller's.
    standin::WipeMemory(text, static_cast<size_t>(length) * sizeof(WCHAR));
    std::free(text);
    return 1;
}

int CRegistry::GetMultiStringValue(const WCHAR* name, std::vector<std::u16string>& out) {
    WCHAR* strings = nullptr;
    DWORD size = 0;
    if (!RegUtilQueryMultiString(m_hKey, name, &strings, &size)) return 0;
    // The reader ends the buffer in zeros, so the walk stops at the first empty string whatever was stored.
    for (const WCHAR* p = strings; *p != 0; p += std::char_traits<char16_t>::length(p) + 1) out.emplace_back(p);
    RegUtilFree(strings);
    return 1;
}

// Asks for the size, then reads into a buffer of that size. The returned pointer and *data are the
// same block, which the caller releases once with std::free. On failure the result and *data are
// null and *size is 0.
BYTE* CRegistry::GetBinaryValue(const WCHAR* name, BYTE** data, DWORD* size) {
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    DWORD type = 0;
    DWORD stored = 0;
    LONG error = RegQueryValueExW(m_hKey, name, nullptr, &type, nullptr, &stored);
    BYTE* buffer = nullptr;
    if (error == ERROR_SUCCESS) {
        // An empty value still gets one byte, so success with no data returns a non-null pointer
        // and differs from failure.
        buffer = static_cast<BYTE*>(std::malloc(stored > 0 ? stored : 1));
        error = buffer != nullptr ? RegQueryValueExW(m_hKey, name, nullptr, &type, buffer, &stored)
                                  : static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    }
    Record(error, type, stored);
    if (error != ERROR_SUCCESS) {
        std::free(buffer);
        return nullptr;
    }
    if (data != nullptr) *data = buffer;
    if (size != nullptr) *size = stored;
    return buffer;
}

// Names are appended to out, which is not cleared. The result is 0 when no name was added, whether
// the key has no subkeys or the first read failed.
int CRegistry::EnumSubKeys(std::vector<std::u16string>& out) {
    bool any = false;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kEnumNameCapacity] = {};
        // The call overwrites length with the name's length, so the full capacity is restored for
        // each index.
        DWORD length = kEnumNameCapacity;
        const LONG error = RegEnumKeyExW(m_hKey, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_MORE_DATA) continue;  // a name longer than the buffer is skipped, not cut
        if (error != ERROR_SUCCESS) break;
        out.emplace_back(name, length);
        any = true;
    }
    return any ? 1 : 0;
}
