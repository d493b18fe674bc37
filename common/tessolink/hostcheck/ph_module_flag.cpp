#include <cstdlib>
#include <cstring>

#include "common/tessolink/hostcheck/host_status.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/library_loader.h"

namespace {

// Only the older 32-bit systems need the suite's virtual-desktop module to be loaded to count as checked.
const char* PhModuleFlag() {
    if (NeedsPhModuleCheck() == 0) return "11";
    return GetModuleHandleA("KesvaPH.dll") != nullptr ? "11" : "00";
}

}  // namespace

char* GetPhModuleFlag() {
    return _strdup(PhModuleFlag());
}

void GetPhModuleFlagInto(char out[3]) {
    if (out == nullptr) return;
    std::memcpy(out, PhModuleFlag(), 3);
}

void FreeHostCheckString(char* text) {
    std::free(text);
}
