// The frame around one host-check run on the caller's thread: the process-wide host-check lock, so two
// engines of one process never check at once (the cached Security Center interfaces are shared), and COM
// initialised on the thread for the run.
#pragma once

#include <mutex>

#include "platform/com/com.h"

namespace tessolink::hostcheck {

// Held by every builder of the host-status string and by the product requirement check. Recursive: an
// uncalled wrapper takes it around a builder that takes it again.
std::recursive_mutex& HostCheckLock();

// CoInitialize for a scope. Balanced only when it succeeded (S_OK, or S_FALSE on a thread that already
// had COM): after RPC_E_CHANGED_MODE the thread's COM belongs to its owner and is left alone.
class ComScope {
public:
    ComScope() : hr_(CoInitialize(nullptr)) {}
    ~ComScope() {
        if (hr_ == S_OK || hr_ == S_FALSE) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    const HRESULT hr_;
};

// The lock, then COM, released in the reverse order.
class HostCheckRun {
public:
    HostCheckRun() : lock_(HostCheckLock()) {}

private:
    std::lock_guard<std::recursive_mutex> lock_;
    ComScope com_;
};

}  // namespace tessolink::hostcheck
