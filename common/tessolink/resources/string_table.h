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

// Makes the table the string resources of `module` (the library's module handle), so that LoadStringW
// and CString::LoadString find it; the entry's attach does this, its detach undoes it.
void RegisterStringTable(HMODULE module);
void UnregisterStringTable(HMODULE module);

}  // namespace tessolink::resources
