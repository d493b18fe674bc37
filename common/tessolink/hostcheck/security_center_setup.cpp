#include <atomic>

#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/security_center_query.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/os_version.h"

namespace {

// -1 not tried; 0 failed, also while the first attempt runs; 1 done.
std::atomic<int> comSecurityState{-1};
std::atomic<int> securityCenterState{-1};

// "Wscapi.dll" stays loaded once it loaded; its entry point is kept once found.
std::atomic<HMODULE> wscModule{nullptr};
std::atomic<WscGetSecurityProviderHealthProc> wscHealth{nullptr};

// Claims the first attempt: true for the one caller that moved the state from -1 to 0.
bool ClaimFirstAttempt(std::atomic<int>& state, int& answer) {
    int expected = -1;
    if (state.compare_exchange_strong(expected, 0)) {
        return true;
    }
    answer = expected == 1 ? 1 : 0;
    return false;
}

// Security Center came with Windows XP SP2 and Windows Server 2003.
bool WindowsHasSecurityCenter() {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
        return false;
    }
    if (info.dwMajorVersion < 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion == 0)) {
        return false;
    }
    return !(info.dwMajorVersion == 5 && info.dwMinorVersion == 1 && info.wServicePackMajor < 2);
}

}  // namespace

int HostCheckInitializeSecurity() {
    int answer = 0;
    if (!ClaimFirstAttempt(comSecurityState, answer)) {
        return answer;
    }
    // Deliberately left unbalanced: COM stays up on this thread for the WMI calls that follow.
    (void)CoInitialize(nullptr);
    const HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // RPC_E_TOO_LATE: the host set the process's COM security before us, which serves as well.
    if (hr == S_OK || hr == RPC_E_TOO_LATE) {
        comSecurityState = 1;
        return 1;
    }
    tessolink::hostcheck::ProbeLog("CoInitializeSecurity(0)=0x%08X\n", hr);
    return 0;
}

int IsWmiSecurityCenterAvailable() {
    int answer = 0;
    if (!ClaimFirstAttempt(securityCenterState, answer)) {
        return answer;
    }
    tessolink::hostcheck::ProbeLog("Detecting WmiSecuirtyCenter ...\n");
    if (!WindowsHasSecurityCenter()) {
        return 0;
    }
    if (HostCheckInitializeSecurity() != 1) {
        tessolink::hostcheck::ProbeLog("HostCheckInitializeSecurity() failed!\n");
        return 0;
    }
    tessolink::ComPtr<IWbemServices> services;
    if (!tessolink::hostcheck::ConnectSecurityCenter(services, tessolink::hostcheck::ConnectLog::kEvery)) {
        return 0;
    }
    securityCenterState = 1;
    tessolink::hostcheck::ProbeLog("SecurityCenter = root\\SecurityCenter2\n");
    return 1;
}

WscGetSecurityProviderHealthProc GetWscHealthProc() {
    if (const auto found = wscHealth.load()) {
        return found;
    }
    HMODULE module = wscModule.load();
    if (module == nullptr) {
        module = LoadLibraryW(u"Wscapi.dll");
        if (module == nullptr) {
            return nullptr;  // tried again at the next call
        }
        HMODULE expected = nullptr;
        if (!wscModule.compare_exchange_strong(expected, module)) {
            FreeLibrary(module);  // another thread's load won; one reference is kept
            module = expected;
        }
    }
    const auto found = reinterpret_cast<WscGetSecurityProviderHealthProc>(
        GetProcAddress(module, "WscGetSecurityProviderHealth"));
    if (found != nullptr) {
        wscHealth = found;
    }
    return found;
}

namespace tessolink::hostcheck {

void ResetSecurityProbesForTests() {
    comSecurityState = -1;
    securityCenterState = -1;
    wscHealth = nullptr;
    if (HMODULE module = wscModule.exchange(nullptr)) {
        FreeLibrary(module);
    }
}

}  // namespace tessolink::hostcheck
