/*
 * Compares every known process name with the wanted one, ignoring case, and returns the number of
 * matches.
 */
#include "platform/crt/string_functions.h"
#include "platform/suite/utilsdll/process_lookup.h"
#include "platform/win32/identity.h"
#include "platform/win32/unicode.h"

extern "C" int ps_find_process(const char* name, DWORD* ids, int capacity) {
    if (name == nullptr || capacity < 0 || (ids == nullptr && capacity > 0)) return -1;
    std::u16string wanted = standin::Utf8ToUtf16(name);
    int found = 0;
    for (const standin::identity::ProcessRecord& process : standin::identity::ListProcesses()) {
        std::u16string candidate = standin::Utf8ToUtf16(process.name);
        if (_wcsicmp(candidate.c_str(), wanted.c_str()) != 0) continue;
        // Counting goes on when the buffer is full: three matches with capacity 1 store one id and
        // return 3.
        if (found < capacity) ids[found] = process.pid;
        ++found;
    }
    return found;
}
