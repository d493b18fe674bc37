// The process-wide Security Center connection that the security-product policy checks keep between
// checks: the administrative WBEM locator and its services of "root\SecurityCenter2". Each is made on first
// need and emptied when making it fails; the host-status builders empty both before and after every run
// of a policy document, so a run starts fresh and leaves nothing tied to its thread's COM. The pointers
// are touched only under the host-check lock (host_check_run.h).
#pragma once

#include "platform/com/wbem.h"

extern IWbemLocator* g_pWbemLocator;
extern IWbemServices* g_pSecurityCenterServices;

namespace tessolink::hostcheck {

// Releases and empties both.
void ReleaseSecurityCenterCache();

// The start-up slot of the host check's process-wide objects: nothing to make at load; at unload the
// cache is released.
bool HostCheckObjectsStartup();
void HostCheckObjectsCleanup();

}  // namespace tessolink::hostcheck
