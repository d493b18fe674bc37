// The stand-in for the loader's calls of the library entry: an ELF constructor and destructor.
#include "common/tessolink/runtime/startup.h"
#include "platform/win32/root.h"

namespace {

bool HookDisabled() { return standin::EnvironmentValue(standin::kNoLoadHookVariable) == "1"; }

__attribute__((constructor)) void TessolinkLoadHook() {
    if (!HookDisabled()) tessolink::startup::LibraryLoad();
}

__attribute__((destructor)) void TessolinkUnloadHook() { tessolink::startup::LibraryUnload(); }

}  // namespace
