/*
 * Reads the configured limit and forces it into the range 1 to 1000, so the caller gets a usable
 * bound even when the registry holds 0, 5000 or nothing.
 */
#include "common/tessolink/config/login_pass_limit.h"

#include <algorithm>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"

namespace tessolink::config {

DWORD LoginPassLimit() {
    DWORD passes = 0;
    if (HKEY key = RegUtilOpenKey(HKEY_LOCAL_MACHINE, layout::kSslvpnKey)) {
        if (!RegUtilQueryDword(key, layout::kLoginPassLimit, &passes)) passes = 0;
        RegUtilCloseKey(key);
    }
    if (passes == 0) passes = kDefaultLoginPassLimit;
    return std::min(passes, kMaximumLoginPassLimit);
}

}  // namespace tessolink::config
