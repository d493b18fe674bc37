/*
 * Holds one process-wide pair of context and callback behind a mutex; the setter replaces the pair
 * whole, and both readers work on a copy taken under the lock.
 */
#include <atomic>
#include <mutex>

#include "common/tessolink/runtime/trace_log.h"

namespace tessolink::trace {
namespace {

struct Hook {
    void* context = nullptr;
    TraceHookCallback callback = nullptr;
};

// Context and callback change together: a caller never sees one without the other.
std::mutex& HookLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

Hook& CurrentHook() {
    static Hook hook;
    return hook;
}

Hook ReadHook() {
    std::lock_guard<std::mutex> guard(HookLock());
    return CurrentHook();
}

}  // namespace

void TraceSetHook(void* context, TraceHookCallback callback) {
    std::lock_guard<std::mutex> guard(HookLock());
    CurrentHook() = Hook{context, callback};
}

uint64_t TraceReadHookValue() {
    const Hook hook = ReadHook();
    if (hook.context == nullptr) return 0;
    return std::atomic_ref<uint64_t>(*static_cast<uint64_t*>(hook.context)).load();
}

void TraceCallHook(const void* dumpData, size_t dumpLength, const char* name, int line, const char* levelText,
                   const char* format, ...) {
    // The callback runs after the lock is released, so it may call TraceSetHook itself; for the
    // same reason an old context can still be in use when TraceSetHook returns.
    const Hook hook = ReadHook();
    if (hook.callback == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    hook.callback(hook.context, dumpData, dumpLength, name, line, levelText, format, arguments);
    va_end(arguments);
}

}  // namespace tessolink::trace
