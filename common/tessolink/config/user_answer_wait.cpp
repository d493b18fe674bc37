/*
 * Turns the configured number of seconds into a bounded wait in milliseconds, falling back to the
 * default.
 */
#include "common/tessolink/config/user_answer_wait.h"

#include <algorithm>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"

namespace tessolink::config {

DWORD UserAnswerWaitMs() {
    DWORD seconds = 0;
    if (HKEY key = RegUtilOpenKey(HKEY_LOCAL_MACHINE, layout::kSslvpnKey)) {
        if (!RegUtilQueryDword(key, layout::kUserAnswerTimeout, &seconds)) seconds = 0;
        RegUtilCloseKey(key);
    }
    if (seconds == 0) seconds = kDefaultUserAnswerSeconds;
    // The cap comes before the multiplication: 86400 * 1000 = 86,400,000 fits a DWORD, while an
    // uncapped 5,000,000 seconds would wrap.
    return std::min(seconds, kMaximumUserAnswerSeconds) * 1000;
}

}  // namespace tessolink::config
