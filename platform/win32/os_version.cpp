#include "platform/win32/os_version.h"

#include <cstring>

#include "platform/com/machine_facts.h"
#include "platform/win32/errors.h"

namespace {

template <class Info>
BOOL Fill(Info* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(Info)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const standin::facts::OsVersionFact version = standin::facts::OsVersion();
    std::memset(info, 0, sizeof *info);
    info->dwOSVersionInfoSize = sizeof(Info);
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = version.platformId;
    return TRUE;
}

}  // namespace

extern "C" {

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    return Fill(info);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    return Fill(info);
}

}  // extern "C"
