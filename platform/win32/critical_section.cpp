/*
 * Builds a re-enterable lock on a recursive pthread mutex, adding an owner and a depth count. Both
 * ways of entering take the mutex first and then record the entry; leaving undoes the record
 * before it unlocks. The section must be initialized before use.
 */
#include "platform/win32/critical_section.h"

#include "platform/win32/threads.h"

namespace {

void Initialize(LPCRITICAL_SECTION section, DWORD spinCount) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    __atomic_store_n(&section->OwningThread, 0u, __ATOMIC_RELAXED);
    section->RecursionCount = 0;
    section->SpinCount = spinCount;
    section->Initialized = TRUE;
}

// Call with the mutex held. Only the step from 0 to 1 stores the owner; re-entry just deepens the
// count.
void Entered(LPCRITICAL_SECTION section) {
    if (section->RecursionCount++ == 0) __atomic_store_n(&section->OwningThread, GetCurrentThreadId(), __ATOMIC_RELAXED);
}

}  // namespace

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION section) { Initialize(section, 0); }

extern "C" BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    Initialize(section, spinCount);
    return TRUE;
}

extern "C" BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD) {
    Initialize(section, spinCount);
    return TRUE;
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(&section->Mutex);
    Entered(section);
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    // Trylock also succeeds for the thread that already owns the mutex, so a nested try counts as
    // another entry.
    if (pthread_mutex_trylock(&section->Mutex) != 0) return FALSE;
    Entered(section);
    return TRUE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    // Only the owner may leave; the owner field is read without the lock, so atomically.
    if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) != GetCurrentThreadId()) return;
    // The owner is cleared before the unlock; afterwards the store could erase the id of the next
    // thread to enter. After two entries, the first leave only lowers the count to 1.
    if (--section->RecursionCount == 0) __atomic_store_n(&section->OwningThread, 0u, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&section->Mutex);
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    // A repeated delete stops here, because the first one cleared the flag.
    if (section->Initialized == FALSE) return;
    pthread_mutex_destroy(&section->Mutex);
    section->Initialized = FALSE;
}
