/*
 * Provides one process-wide mutex, created on first use, which its holder may lock again.
 */
#include "common/tessolink/hostcheck/host_check_run.h"

namespace tessolink::hostcheck {

std::recursive_mutex& HostCheckLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace tessolink::hostcheck
