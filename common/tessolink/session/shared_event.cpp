/*
 * Turns SDDL text into a security descriptor that lives just long enough to create one named
 * event, whose handle the caller must close.
 */
#include "common/tessolink/session/shared_event.h"

#include "platform/win32/errors.h"
#include "platform/win32/events.h"
#include "platform/win32/sddl.h"
#include "platform/win32/security.h"

namespace tessolink::session {

HANDLE CreateSharedEvent(const WCHAR* name, const char16_t* sddl, BOOL manualReset, BOOL inheritable) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = inheritable;
    // If the name already exists, manualReset and the descriptor are ignored.
    HANDLE event = CreateEventW(&attributes, manualReset, FALSE, name);
    // Saved because LocalFree may overwrite it; ERROR_ALREADY_EXISTS can accompany a valid handle.
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    SetLastError(error);
    return event;
}

}  // namespace tessolink::session
