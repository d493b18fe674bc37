/*
 * Answers version queries from the machine facts, which are asked for again on each call. Both
 * GetVersionEx calls share Fill, which tells the short structure from the EX one by the size the
 * caller stored. VerSetConditionMask packs comparison codes into three-bit slots and
 * VerifyVersionInfoW reads them back through ConditionOf, so the two must keep the same slot
 * layout.
 */
#include "platform/win32/os_version.h"

#include <cstring>

#include "platform/com/machine_facts.h"
#include "platform/win32/errors.h"

namespace {

template <class Info, class InfoEx>
BOOL Fill(Info* info) {
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(InfoEx))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const standin::facts::OsVersionFact version = standin::facts::OsVersion();
    // Saved before the memset wipes it; the clearing also leaves the service pack text empty and
    // the unreported EX fields zero.
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = version.platformId;
    // Only a caller that declared the EX size has room for these fields; writing them for the
    // short size would run past its structure.
    if (size == sizeof(InfoEx)) {
        auto* ex = reinterpret_cast<InfoEx*>(info);
        ex->wServicePackMajor = static_cast<WORD>(version.servicePackMajor);
        ex->wProductType = VER_NT_WORKSTATION;
    }
    return TRUE;
}

// The condition of one type bit in a condition mask: three bits per type, in the order of the type bits.
BYTE ConditionOf(DWORDLONG mask, DWORD type) {
    // The position of the single set bit gives the slot: VER_BUILDNUMBER is 0x4, so index 2 and a
    // shift of 6.
    int index = 0;
    while (index < 8 && (type >> index) != 1u) ++index;
    return static_cast<BYTE>((mask >> (index * 3)) & 7u);
}

// A slot that was never set holds 0, which matches no case, so a part without a condition fails
// the check.
template <class Number>
bool Holds(Number actual, Number wanted, BYTE condition) {
    switch (condition) {
        case VER_EQUAL: return actual == wanted;
        case VER_GREATER: return actual > wanted;
        case VER_GREATER_EQUAL: return actual >= wanted;
        case VER_LESS: return actual < wanted;
        case VER_LESS_EQUAL: return actual <= wanted;
        default: return false;
    }
}

}  // namespace

extern "C" {

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
    for (int index = 0; index < 8; ++index) {
        if ((typeMask & (1u << index)) != 0) {
            // The old code is cleared first, since OR-ing VER_LESS (4) over VER_EQUAL (1) would
            // give 5, VER_LESS_EQUAL. Other slots are kept, which lets callers build the mask over
            // several calls.
            conditionMask &= ~(ULONGLONG{7} << (index * 3));
            conditionMask |= ULONGLONG{condition & 7u} << (index * 3);
        }
    }
    return conditionMask;
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, DWORDLONG conditionMask) {
    if (info == nullptr || typeMask == 0 || conditionMask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const standin::facts::OsVersionFact version = standin::facts::OsVersion();
    bool holds = true;
    // Major, minor and service pack weigh in that order: the first part that differs decides.
    const DWORD parts = typeMask & (VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR);
    if (parts != 0) {
        BYTE condition = 0;
        for (DWORD type : {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR}) {
            // Only the first nonzero condition counts; those of the later parts are ignored.
            if (condition == 0 && (parts & type) != 0) condition = ConditionOf(conditionMask, type);
        }
        // Packs the parts into one number so that a single comparison respects their weight: 10.0
        // beats 6.1 because 10 << 40 exceeds (6 << 40) + (1 << 20). Parts not asked for are 0 on
        // both sides and cannot decide. The weighting needs minor and service pack below 2^20.
        const auto tuple = [&](DWORD major, DWORD minor, DWORD servicePack) {
            return (uint64_t{(parts & VER_MAJORVERSION) ? major : 0} << 40) |
                   (uint64_t{(parts & VER_MINORVERSION) ? minor : 0} << 20) |
                   ((parts & VER_SERVICEPACKMAJOR) ? servicePack : 0);
        };
        holds = Holds(tuple(version.major, version.minor, version.servicePackMajor),
                      tuple(info->dwMajorVersion, info->dwMinorVersion, info->wServicePackMajor), condition);
    }
    // A higher major version does not make up for a lower build here, because each result is ANDed
    // in.
    if ((typeMask & VER_BUILDNUMBER) != 0) {
        holds = holds && Holds<DWORD>(version.build, info->dwBuildNumber, ConditionOf(conditionMask, VER_BUILDNUMBER));
    }
    if ((typeMask & VER_PLATFORMID) != 0) {
        holds = holds && Holds<DWORD>(version.platformId, info->dwPlatformId, ConditionOf(conditionMask, VER_PLATFORMID));
    }
    if (!holds) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    return Fill<OSVERSIONINFOW, OSVERSIONINFOEXW>(info);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    return Fill<OSVERSIONINFOA, OSVERSIONINFOEXA>(info);
}

}  // extern "C"
