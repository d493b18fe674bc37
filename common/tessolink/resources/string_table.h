// The library's own string table (the message texts 16961..17001, English), as its resource section
// would hold it on Windows. Other languages are not carried: every lookup gets the English text.
#pragma once

#include <cstddef>
#include <span>

#include "platform/mfc/string_resources.h"
#include "platform/win32/types.h"

namespace tessolink::resources {

// Sorted by id.
std::span<const standin::StringResource> MessageStrings();

// Makes the table the string resources of `module`, so that LoadStringW and CString::LoadString find it.
void RegisterStringTable(HMODULE module);
void UnregisterStringTable(HMODULE module);

// The library's own module: the loaded "tessolink.dll" (libtessolink.so), or the program itself where the
// library's objects are linked into it (the tests). The entry's attach registers the table under it, its
// detach takes it away.
HMODULE LibraryModule();
void RegisterLibraryStringTable();
void UnregisterLibraryStringTable();

}  // namespace tessolink::resources
