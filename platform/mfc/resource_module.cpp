/*
 * Holds the module handle in a function-local atomic, so first use initialises it and threads read
 * or replace it whole.
 */
#include "platform/mfc/resource_module.h"

#include <atomic>

namespace {

std::atomic<HINSTANCE>& ResourceModule() {
    static std::atomic<HINSTANCE> module{nullptr};
    return module;
}

}  // namespace

HINSTANCE AfxGetResourceHandle() { return ResourceModule().load(); }

void AfxSetResourceHandle(HINSTANCE module) { ResourceModule().store(module); }
