// The Process check of a 32-bit process on 64-bit Windows, which cannot read the image paths of 64-bit
// processes: the process and its path come from WMI "root\cimv2" instead.
#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/runtime/com_holders.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/com/com.h"
#include "platform/com/wbem.h"
#include "platform/crt/string_functions.h"

namespace {

using namespace tessolink::hostcheck;
using tessolink::BString;
using tessolink::ComPtr;
using tessolink::Variant;

constexpr size_t kLineBytes = 128;

int EnsureComSecurity() {
    return 0;
}

// Copies at most 259 bytes and the NUL, never cutting a multi-byte character.
void CopyPath(const std::string& text, char (&path)[kPathBytes]) {
    size_t length = text.size() < kPathBytes - 1 ? text.size() : kPathBytes - 1;
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    text.copy(path, length);
    path[length] = '\0';
}

// Status 0, or -10 (COM security), -20 (locator), -30 (connect), -40 (query); `path` stays empty when no
// process named `name` was found, is "*" when its path is unknown, else its executable path.
int FindProcessPath(const char* name, char (&path)[kPathBytes]) {
    if (EnsureComSecurity() != 1) return -10;
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemAdministrativeLocator, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IWbemLocator, reinterpret_cast<void**>(locator.Out()))) ||
        !locator) {
        return -20;
    }
    ComPtr<IWbemServices> services;
    const BString nameSpace(u"root\\cimv2");
    if (FAILED(locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.Out())) ||
        !services) {
        return -30;
    }
    const HRESULT blanket = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                              RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    SslvpnLog(kSslvpnLogDebug, "CoSetProxyBlanket()=0x%08X\n", blanket);
    const BString language(u"WQL");
    const BString query(u"SELECT * FROM Win32_Process");
    ComPtr<IEnumWbemClassObject> processes;
    if (FAILED(services->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   processes.Out())) ||
        !processes) {
        return -40;
    }
    if (FAILED(processes->Reset())) return 0;
    for (;;) {
        ComPtr<IWbemClassObject> process;
        ULONG returned = 0;
        const HRESULT next = processes->Next(WBEM_INFINITE, 1, process.Out(), &returned);
        if (returned == 0 || !process) break;
        Variant value;
        if (SUCCEEDED(process->Get(u"Name", 0, value.Out(), nullptr, nullptr)) && value.Text() != nullptr &&
            _stricmp(WStringToAnsiString(value.Text()).c_str(), name) == 0) {
            path[0] = '*';
            path[1] = '\0';
            Variant executable;
            if (SUCCEEDED(process->Get(u"ExecutablePath", 0, executable.Out(), nullptr, nullptr)) &&
                executable.Text() != nullptr) {
                CopyPath(WStringToAnsiString(executable.Text()), path);
            }
            break;
        }
        if (next != S_OK) break;
    }
    return 0;
}

}  // namespace

bool CHostCheckPolicy::DoCheckProcessWmi(HostCheckErrorBits* errorBits) const {
    *errorBits = 0;
    if (*m_pszTarget == '\0') return true;
    const bool denied = IsDenied();
    char path[kPathBytes] = {};
    const int status = FindProcessPath(m_pszTarget, path);
    if (path[0] == '\0') {
        HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckProcess-WOW64WMI()=%d (%s)\n", status, m_pszTarget);
        if (denied) return true;
        *errorBits |= kBitProcessState;
        return false;
    }
    HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckProcess-WOW64WMI()=%d (%s:%s)\n", status, m_pszTarget,
                                 path);
    if (std::strcmp(path, "*") != 0) return Decide(RunFileTests(path, true, errorBits));
    // Found, but where its image lies is unknown: neither test can be made.
    if (*m_pszChecksums != '\0') *errorBits |= kBitNoDigest;
    if (*m_pszVersion != '\0') *errorBits |= kBitVersionUnreadable;
    const bool tested = *m_pszChecksums != '\0' || *m_pszVersion != '\0';
    return Decide(tested ? FileTests::Unreadable : FileTests::Passed);
}
