// String resources: LoadStringW / LoadStringA over the string tables that modules register.
//
// On Windows a module's string table lives in its resource section and the loader maps it; here a module
// registers its compiled table once (the library does so on load) under its module handle, and the
// lookups read it. A null module is the process's executable, as on Windows.
// Reproduced: the read-only pointer form (buffer length 0: the buffer receives a pointer to the text,
// which is not NUL-terminated, and the result is its length); the copying form (truncated to the buffer,
// always NUL-terminated, result the characters copied); 0 and ERROR_RESOURCE_NAME_NOT_FOUND for an id
// or a module without a table. Left out: per-language tables (a table holds one language).
#pragma once

#include <cstddef>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace standin {

struct StringResource {
    UINT id;
    const char16_t* text;
};

// `table` is sorted by id and stays valid until the module unregisters it. Registering a module again
// replaces its table.
void RegisterStringTable(HMODULE module, const StringResource* table, size_t count);
void UnregisterStringTable(HMODULE module);

// The text of `id` in the module's table (length through `length`), or null.
const char16_t* FindStringResource(HMODULE module, UINT id, size_t* length);

// The text of `id` in the first registered table that has it, in registration order: MFC's search of
// the resource module and the extension modules' chain.
const char16_t* FindStringResourceAnywhere(UINT id, size_t* length);

}  // namespace standin

extern "C" {
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
}
