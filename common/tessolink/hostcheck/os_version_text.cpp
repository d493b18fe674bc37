#include "common/tessolink/hostcheck/host_status_text.h"
#include "platform/crt/printf.h"
#include "platform/win32/os_version.h"

namespace tessolink::hostcheck {

// The long form first, for the service pack; the short form still gives the version on a system that
// refuses the long one.
std::string OsVersionText() {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    bool servicePackKnown = true;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
        info = OSVERSIONINFOEXW{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return "0.0.0";
        servicePackKnown = false;
    }
    const DWORD third = info.dwMajorVersion >= 10 ? info.dwBuildNumber
                        : servicePackKnown       ? info.wServicePackMajor
                                                 : 0;
    char text[40] = {};
    _snprintf_s(text, sizeof text, _TRUNCATE, "%d.%d.%d", static_cast<int>(info.dwMajorVersion),
                static_cast<int>(info.dwMinorVersion), static_cast<int>(third));
    return text;
}

}  // namespace tessolink::hostcheck

int GetOsVersionString(char* out) {
    const std::string text = tessolink::hostcheck::OsVersionText();
    if (out != nullptr) {
        _snprintf_s(out, 36, _TRUNCATE, "%s", text.c_str());
    }
    return text == "0.0.0" ? 0 : 1;
}
