// Critical sections: InitializeCriticalSection(AndSpinCount/Ex), EnterCriticalSection,
// TryEnterCriticalSection, LeaveCriticalSection, DeleteCriticalSection.
//
// Reproduced: re-entrant for the owning thread (each Enter needs its Leave); TryEnter never blocks;
// OwningThread and RecursionCount are kept as Windows keeps them. A critical section is not a kernel
// object: no handle, no wait, no time-out, no abandonment.
// Left out: spinning (the spin count is stored and has no effect), the debug-info chain; leaving a
// section the thread does not own is undefined on Windows and is ignored here.
#pragma once

#include <pthread.h>

#include "platform/win32/types.h"

struct CRITICAL_SECTION {
    pthread_mutex_t Mutex;  // recursive
    DWORD OwningThread;     // written and read by the owner only
    LONG RecursionCount;
    DWORD SpinCount;
    BOOL Initialized;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {
void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD flags);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
}

namespace standin {

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~CriticalSectionLock() { LeaveCriticalSection(&section_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

}  // namespace standin
