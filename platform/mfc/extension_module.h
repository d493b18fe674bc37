// The class library's extension-module state: AfxInitExtensionModule, AfxTermExtensionModule and the
// extension-library object CDynLinkLibrary, which joins a library to the host's chain of modules so that
// its resources are found.
//
// Reproduced: the module state records the module handle and whether it is initialised; each
// CDynLinkLibrary links itself into the process's chain at construction and leaves it at destruction;
// AfxTermExtensionModule ends the module's libraries and marks the state uninitialised. A test can make
// the next initialisation fail, as a load whose module state cannot be set up.
// Left out: the class and resource lookups through the chain (the resource stand-in reads its own table),
// the shared class-library state that AfxTermExtensionModule(state, TRUE) would also release.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
};

class CDynLinkLibrary {
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system = FALSE);
    virtual ~CDynLinkLibrary();
    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;
    const AFX_EXTENSION_MODULE* m_state;
};

// FALSE when the state cannot be set up (the load then fails). A state already initialised stays so.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Ends the libraries of this module (deleting each CDynLinkLibrary made for it) and marks the state
// uninitialised.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

namespace standin::mfc {

// Test control: the next AfxInitExtensionModule fails (once).
void FailNextExtensionModuleInit();

// The number of extension libraries in the chain, and of those made for `state`.
size_t ExtensionLibraryCount();
size_t ExtensionLibraryCount(const AFX_EXTENSION_MODULE& state);

}  // namespace standin::mfc
