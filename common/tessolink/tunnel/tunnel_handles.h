// Handles the tunnel layer holds only for the length of a call, closed on every road out.
#pragma once

#include "platform/win32/handles.h"
#include "platform/win32/service_manager.h"

namespace tessolink::tunnel {

// A handle closed with `Close`; null (and, for kernel handles, INVALID_HANDLE_VALUE) holds nothing.
template <BOOL (*Close)(HANDLE)>
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE h = nullptr) : h_(h) {}
    ~ScopedHandle() { Reset(nullptr); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    void Reset(HANDLE h) {
        if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) {
            Close(h_);
        }
        h_ = h;
    }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

using KernelHandle = ScopedHandle<CloseHandle>;
using ServiceHandle = ScopedHandle<CloseServiceHandle>;

}  // namespace tessolink::tunnel
