/*
 * Finds the computer name, trying the registry first and the host name second, then copies it out
 * or reports the size needed. Both lookups treat an empty name as failure, so an empty registry
 * value also leads to the host name.
 */
#include "platform/win32/computer_name.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/unicode.h"

namespace {

bool RegistryComputerName(std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, standin::kComputerNameKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::vector<char16_t> text(MAX_COMPUTERNAME_LENGTH + 2, u'\0');
    DWORD type = 0;
    // Holds one zeroed unit back, so the text ends even if the stored value has no terminator: of
    // 17 units, 16 are offered.
    DWORD size = static_cast<DWORD>((text.size() - 1) * sizeof(char16_t));
    LSTATUS status =
        RegQueryValueExW(key, standin::kComputerNameValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    name.assign(text.data());
    return !name.empty();
}

bool HostComputerName(std::u16string& name) {
    char host[HOST_NAME_MAX + 1] = {};
    // The last byte stays zero, because a truncated host name may come back unterminated.
    if (gethostname(host, sizeof host - 1) != 0) return false;
    std::string netbios(host);
    size_t dot = netbios.find('.');
    if (dot != std::string::npos) netbios.resize(dot);
    // For example, "build-server-north.lan" loses ".lan" and ends as "BUILD-SERVER-NO".
    if (netbios.size() > MAX_COMPUTERNAME_LENGTH) netbios.resize(MAX_COMPUTERNAME_LENGTH);
    for (char& c : netbios) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    name = standin::Utf8ToUtf16(netbios);
    return !name.empty();
}

}  // namespace

extern "C" BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    if (!RegistryComputerName(name) && !HostComputerName(name)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    // For the name "HOST" a null buffer gets 5 in the size; a successful copy reports 4.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = u'\0';
    *size = needed - 1;
    return TRUE;
}
