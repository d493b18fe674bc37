#include "common/tessolink/runtime/dll_main.h"

#include <new>
#include <sstream>
#include <string>

#include "common/tessolink/resources/string_table.h"
#include "common/tessolink/runtime/startup.h"
#include "common/tessolink/runtime/trace_entry_name.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/mfc/extension_module.h"

namespace {

using namespace tessolink::trace;

// The library's place in the host's chain of class-library modules, from attach to detach.
AFX_EXTENSION_MODULE g_extensionModule = {FALSE, nullptr, nullptr};

// Failures met by the start-up table before the trace was open.
void TraceStartupFailures() {
    std::istringstream failures(tessolink::startup::TakeRecordedFailures());
    for (std::string line; std::getline(failures, line);) {
        if ((TraceFlags & kTraceError) != 0)
            TraceWrite(nullptr, 0, __LINE__, kLevelError, "%s", line.c_str());
    }
}

BOOL ProcessAttach(HINSTANCE instance) {
    if (!AfxInitExtensionModule(g_extensionModule, instance)) return FALSE;
    // The message table is the library's resource: reachable from here until detach.
    tessolink::resources::RegisterLibraryStringTable();

    const std::string exePath = LowerCaseExecutablePath(HostExecutablePathUtf8());
    const std::string traceName = TraceNameForExecutable(exePath);
    // The library loads even when no trace can be written.
    TraceLogOpen(TraceFolderForExecutable(exePath), traceName.c_str(), "tessolink", 0x1FF, 512);
    if ((TraceFlags & kTraceDebug) != 0) {
        TraceWrite(nullptr, 0, 58, kLevelDebug, "tessolink.dll is loaded");
        TraceWrite(nullptr, 0, 59, kLevelDebug, "tessolink.dll version:%s", TESSOLINK_PRODUCT_VERSION);
    }
    TraceStartupFailures();

    // Joins the host's chain; it is ended with the module state at detach. Without memory the library
    // runs without it.
    try {
        new CDynLinkLibrary(g_extensionModule);
    } catch (const std::bad_alloc&) {
    }
    return TRUE;
}

void ProcessDetach() {
    TraceLogClose();
    tessolink::resources::UnregisterLibraryStringTable();
    AfxTermExtensionModule(g_extensionModule);
}

}  // namespace

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return ProcessAttach(instance);
        case DLL_PROCESS_DETACH:
            ProcessDetach();
            return TRUE;
        default:
            return TRUE;  // thread notifications
    }
}
