// The stand-alone client's check of the suite's client executable.
#include <cstring>

#include "common/tessolink/tunnel/sslvpn_daemon_client.h"
#include "platform/suite/utilsdll/settings.h"

namespace {

constexpr const char16_t* kClientExeName = u"\\KesvaSSLVPNclient.exe";
constexpr DWORD kInstallDirChars = 1024;
// 4.0.2047.0: the first build that understands what these components send it.
constexpr DWORD kOldestMajorMinor = (4u << 16) | 0u;
constexpr DWORD kOldestBuild = 2047;

bool IsSupported(const VS_FIXEDFILEINFO& info) {
    if (info.dwFileVersionMS != kOldestMajorMinor) return info.dwFileVersionMS > kOldestMajorMinor;
    return (info.dwFileVersionLS >> 16) >= kOldestBuild;
}

}  // namespace

int CheckClientExeVersion(std::u16string& path, VS_FIXEDFILEINFO* info) {
    VS_FIXEDFILEINFO own{};
    VS_FIXEDFILEINFO* target = info != nullptr ? info : &own;
    WCHAR folder[kInstallDirChars] = {};
    bool supported = false;
    if (cfg_get_install_dir(folder, kInstallDirChars) >= 0) {
        path = folder;
        path += kClientExeName;
        supported = GetExeFileVersionInfo(path.c_str(), target) && IsSupported(*target);
    }
    // Also reached with `path` already set, when the version cannot be read or is too old, so both
    // outputs are cleared here and a refused file is not handed back.
    if (!supported) {
        path.clear();
        std::memset(target, 0, sizeof *target);
    }
    return supported ? 1 : 0;
}

int HasSupportedClientExe() {
    std::u16string path;
    VS_FIXEDFILEINFO info{};
    return CheckClientExeVersion(path, &info) && !path.empty() ? 1 : 0;
}
