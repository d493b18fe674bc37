/*
 * Tracks which extension libraries belong to which module state. Initialising a state records its
 * handles; each library then copies those handles and enters a process-wide, mutex-guarded chain
 * until its destructor takes it out. Ending a state deletes the libraries built on it, matched by
 * the state's address, so they must come from new.
 */
#include "platform/mfc/extension_module.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/win32/errors.h"

namespace {

struct Chain {
    std::mutex lock;
    std::vector<CDynLinkLibrary*> libraries;
};

Chain& TheChain() {
    static auto* chain = new Chain;  // libraries may leave it during the last static clean-ups
    return *chain;
}

std::atomic<bool> g_failNextInit{false};

}  // namespace

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(system), m_state(&state) {
    Chain& chain = TheChain();
    std::lock_guard<std::mutex> guard(chain.lock);
    chain.libraries.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    Chain& chain = TheChain();
    std::lock_guard<std::mutex> guard(chain.lock);
    std::erase(chain.libraries, this);
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
    // The exchange reads and clears the flag in one step, so one request fails exactly one call
    // even with several threads. It comes before the bInitialized test, so an already initialised
    // state can fail too, with its fields unchanged.
    if (g_failNextInit.exchange(false)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (state.bInitialized) return TRUE;
    state.hModule = module;
    state.hResource = module;
    state.bInitialized = TRUE;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL /*all*/) {
    // The matches are gathered under the lock and deleted after its release: each destructor takes
    // the same non-recursive mutex and erases from the vector being walked, so deleting inside the
    // loop would deadlock.
    std::vector<CDynLinkLibrary*> ending;
    {
        Chain& chain = TheChain();
        std::lock_guard<std::mutex> guard(chain.lock);
        for (CDynLinkLibrary* library : chain.libraries) {
            if (library->m_state == &state) ending.push_back(library);
        }
    }
    for (CDynLinkLibrary* library : ending) delete library;
    state.bInitialized = FALSE;
}

namespace standin::mfc {

void FailNextExtensionModuleInit() {
    g_failNextInit.store(true);
}

size_t ExtensionLibraryCount() {
    Chain& chain = TheChain();
    std::lock_guard<std::mutex> guard(chain.lock);
    return chain.libraries.size();
}

size_t ExtensionLibraryCount(const AFX_EXTENSION_MODULE& state) {
    Chain& chain = TheChain();
    std::lock_guard<std::mutex> guard(chain.lock);
    return static_cast<size_t>(
        std::count_if(chain.libraries.begin(), chain.libraries.end(),
                      [&](const CDynLinkLibrary* library) { return library->m_state == &state; }));
}

}  // namespace standin::mfc
