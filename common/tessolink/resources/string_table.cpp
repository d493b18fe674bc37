/*
 * Connects the message table to a module handle so that string look-ups on that module find it.
 * The library forms ask LibraryModule for the handle on each call and keep nothing between
 * registering and unregistering.
 */
#include "common/tessolink/resources/string_table.h"

#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"

namespace tessolink::resources {

// Without extern, a const at namespace scope would be private to this source file and couldn't
// refer to the shared table.
extern const standin::StringResource kMessageStrings[];
extern const size_t kMessageStringsCount;

std::span<const standin::StringResource> MessageStrings() { return {kMessageStrings, kMessageStringsCount}; }

void RegisterStringTable(HMODULE module) {
    standin::RegisterStringTable(module, kMessageStrings, kMessageStringsCount);
}

void UnregisterStringTable(HMODULE module) { standin::UnregisterStringTable(module); }

HMODULE LibraryModule() {
    // Asked during the entry's attach, where a failed look-up must not leave its error behind.
    DWORD error = GetLastError();
    HMODULE module = GetModuleHandleW(u"tessolink.dll");
    SetLastError(error);
    return module;
}

void RegisterLibraryStringTable() { RegisterStringTable(LibraryModule()); }
void UnregisterLibraryStringTable() { UnregisterStringTable(LibraryModule()); }

}  // namespace tessolink::resources
