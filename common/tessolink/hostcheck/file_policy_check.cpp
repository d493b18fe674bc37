// The File check, and the checksum and version tests it shares with the Process check.
#include <cstring>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/hostcheck/version_text.h"
#include "common/tessolink/hostcheck/wow64.h"
#include "platform/win32/environment.h"
#include "platform/win32/shell_paths.h"

namespace {

using namespace tessolink::hostcheck;

constexpr size_t kLineBytes = 128;

// The Target expanded into `path`; false when it does not fit or cannot be expanded.
bool Expand(const char* target, char (&path)[kPathBytes]) {
    const DWORD n = ExpandEnvironmentStringsA(target, path, sizeof path);
    return n != 0 && n <= sizeof path;
}

// Only a path on a local drive is looked at. A UNC or device path would have the client reach out to a
// host the gateway names, or open a device that may block; such a Target counts as absent.
bool IsLocalDrivePath(const char* path) {
    const char drive = path[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    return letter && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool Exists(const char* path) {
    return IsLocalDrivePath(path) && PathFileExistsA(path) != FALSE;
}

}  // namespace

CHostCheckPolicy::FileTests CHostCheckPolicy::RunFileTests(const char* path, bool withoutRedirection,
                                                           HostCheckErrorBits* errorBits) const {
    bool mismatch = false;
    bool unreadable = false;
    if (*m_pszChecksums != '\0') {
        char digest[33] = {};
        if (ComputeFileMd5(path, digest, withoutRedirection) != 0) {
            *errorBits |= kBitNoDigest;
            unreadable = true;
        } else if (std::strstr(m_pszChecksums, digest) == nullptr) {
            *errorBits |= kBitDigestNotListed;
            mismatch = true;
        }
    }
    if (*m_pszVersion != '\0') {
        char version[64] = {};
        bool read = false;
        if (withoutRedirection) {
            const FsRedirectionOff redirection;
            read = redirection.IsOff() && GetFileVersionString(path, version) == 1;
        } else {
            read = GetFileVersionString(path, version) == 1;
        }
        if (!read) {
            *errorBits |= kBitVersionUnreadable;
            unreadable = true;
        } else if (CompareVersions(version, m_pszVersion) < 0) {
            *errorBits |= kBitVersionLower;
            mismatch = true;
        }
    }
    if (mismatch) return FileTests::Mismatch;
    return unreadable ? FileTests::Unreadable : FileTests::Passed;
}

// A Required policy passes only on a file that passed both tests. A Denied one passes when a test proved
// the file another one; a test that could not be made does not let the denied file pass unexamined.
bool CHostCheckPolicy::Decide(FileTests tests) const {
    return IsDenied() ? tests == FileTests::Mismatch : tests == FileTests::Passed;
}

bool CHostCheckPolicy::DoCheckFile(CHostCheckResult*, HostCheckErrorBits* errorBits) {
    HostCheckErrorBits scratch = 0;
    if (errorBits == nullptr) errorBits = &scratch;
    *errorBits = 0;
    if (*m_pszTarget == '\0') return true;
    char path[kPathBytes] = {};
    if (!Expand(m_pszTarget, path)) {
        *errorBits |= kBitExpandFailed;
        return false;
    }
    const bool denied = IsDenied();
    bool exists = Exists(path);
    HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckFile-FE32()=%d (%s)\n", exists ? 1 : 0, path);
    bool withoutRedirection = false;
    if (!exists && IsWow64()) {
        const FsRedirectionOff redirection;
        if (redirection.IsOff()) {
            if (Expand(m_pszTarget, path)) exists = Exists(path);
            withoutRedirection = exists;
            HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckFile-FE64()=%d (%s)\n", exists ? 1 : 0, path);
        }
    }
    if (!exists) {
        if (denied) return true;
        *errorBits |= kBitAbsentOrDenied;
        return false;
    }
    return Decide(RunFileTests(path, withoutRedirection, errorBits));
}
