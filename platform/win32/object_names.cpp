/*
 * Keeps one process-wide provider pointer and turns a provider's answer into a handle plus last
 * error. The release store pairs with the acquire load, so a thread that sees the pointer also
 * sees the provider's construction.
 */
#include "platform/win32/object_names.h"

#include <atomic>

#include "platform/win32/unicode.h"

namespace standin {
namespace {
std::atomic<NamedObjectProvider*> g_provider{nullptr};
}

void SetNamedObjectProvider(NamedObjectProvider* provider) { g_provider.store(provider, std::memory_order_release); }

NamedObjectProvider* CurrentNamedObjectProvider() { return g_provider.load(std::memory_order_acquire); }

std::u16string WideObjectName(const char* name) { return name == nullptr ? std::u16string() : Utf8ToUtf16(name); }

HANDLE HandleFromNamedResult(NamedObjectResult result) {
    if (result.object == nullptr) {
        // A null object must not look like success, so these two codes become
        // ERROR_INVALID_HANDLE.
        SetLastError(result.error == ERROR_SUCCESS || result.error == ERROR_ALREADY_EXISTS ? ERROR_INVALID_HANDLE : result.error);
        return nullptr;
    }
    HANDLE handle = InsertHandle(std::move(result.object));
    SetLastError(result.error == ERROR_ALREADY_EXISTS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace standin
