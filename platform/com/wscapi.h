// The Security Center API of "Wscapi.dll": the health of a category of security providers, from the
// machine's "wscapi" fact (machine_facts_wmi.h). The module loads only when that fact exists, and exports
// WscGetSecurityProviderHealth unless the fact says otherwise; callers reach it through LoadLibrary and
// GetProcAddress, as on Windows.
// Reproduced: E_INVALIDARG for a null health; several provider bits give the worst health among them.
// Left out: every other Security Center call and the notification registrations.
#pragma once

#include "platform/win32/hresult.h"
#include "platform/win32/types.h"

#define WSC_SECURITY_PROVIDER_FIREWALL 0x1u
#define WSC_SECURITY_PROVIDER_AUTOUPDATE_SETTINGS 0x2u
#define WSC_SECURITY_PROVIDER_ANTIVIRUS 0x4u
#define WSC_SECURITY_PROVIDER_ANTISPYWARE 0x8u

enum WSC_SECURITY_PROVIDER_HEALTH : int32_t {
    WSC_SECURITY_PROVIDER_HEALTH_GOOD = 0,
    WSC_SECURITY_PROVIDER_HEALTH_NOTMONITORED = 1,
    WSC_SECURITY_PROVIDER_HEALTH_POOR = 2,
    WSC_SECURITY_PROVIDER_HEALTH_SNOOZE = 3,
};

using WscGetSecurityProviderHealthProc = HRESULT (*)(DWORD providers, WSC_SECURITY_PROVIDER_HEALTH* health);

extern "C" HRESULT WscGetSecurityProviderHealth(DWORD providers, WSC_SECURITY_PROVIDER_HEALTH* health);

namespace standin::wsc {
// The loader's view of the module: whether it loads, and its export (null when absent).
bool ModulePresent();
FARPROC Export(const char* name);
}  // namespace standin::wsc
