/*
 * Maps HANDLE values to shared kernel objects and implements closing and duplicating on top of
 * that map. One process-wide table, guarded by its own mutex, holds one reference for each open
 * handle, and lookups hand out a further reference that outlives the lock. Pseudo-handles have no
 * table entry, so each function that accepts them tests for them before it reaches the table.
 * Operations that an object's kind does not override end in the refusing defaults below.
 */
#include "platform/win32/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/win32/threads.h"

namespace standin {
namespace {

class HandleTable {
public:
    // The first handle is 0x104 and the next 0x108, so no entry has the value null.
    HANDLE Insert(std::shared_ptr<KernelObject> object) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Multiples of 4 as on Windows; never reused, so a stale handle cannot reach a newer object.
        nextValue_ += 4;
        entries_.emplace(nextValue_, std::move(object));
        return reinterpret_cast<HANDLE>(nextValue_);
    }

    std::shared_ptr<KernelObject> Find(HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
        return it == entries_.end() ? nullptr : it->second;
    }

    // Hands the table's reference to the caller, so that HandleClosed and a possible destructor
    // run after mutex_ is released. Run under the lock, they would deadlock as soon as they used
    // the table.
    std::shared_ptr<KernelObject> Remove(HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == entries_.end()) return nullptr;
        std::shared_ptr<KernelObject> object = std::move(it->second);
        entries_.erase(it);
        return object;
    }

    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.size();
    }

private:
    std::mutex mutex_;
    uintptr_t nextValue_ = 0x100;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries_;
};

HandleTable& Table() {
    // Never destroyed: handles are closed by clean-ups that run while the process exits.
    static HandleTable* table = new HandleTable();
    return *table;
}

bool IsCurrentProcess(HANDLE process) {
    if (process == CurrentProcessPseudoHandle()) return true;
    auto object = Table().Find(process);
    return object != nullptr && object->IsCurrentProcess();
}

}  // namespace

DWORD KernelObject::SetEventState(bool) { return ERROR_INVALID_HANDLE; }
DWORD KernelObject::ReleaseMutexOwnership(DWORD) { return ERROR_INVALID_HANDLE; }
DWORD KernelObject::ReleaseSemaphoreCount(LONG, LONG*) { return ERROR_INVALID_HANDLE; }
DWORD KernelObject::ArmTimer(int64_t, LONG) { return ERROR_INVALID_HANDLE; }
DWORD KernelObject::CancelTimer() { return ERROR_INVALID_HANDLE; }
// The count is zeroed even on refusal, so a caller does not read a stale number of bytes.
DWORD KernelObject::Read(void*, DWORD, DWORD* done, OVERLAPPED*) {
    if (done != nullptr) *done = 0;
    return ERROR_INVALID_HANDLE;
}
DWORD KernelObject::Write(const void*, DWORD, DWORD* done, OVERLAPPED*) {
    if (done != nullptr) *done = 0;
    return ERROR_INVALID_HANDLE;
}
DWORD KernelObject::FlushBuffers() { return ERROR_INVALID_HANDLE; }

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) { return Table().Insert(std::move(object)); }

// The process pseudo-handle gives null because no object stands for it here; callers that accept
// it compare the value themselves, as IsCurrentProcess does.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    if (handle == CurrentThreadPseudoHandle()) return CurrentThreadObject();
    if (handle == nullptr || handle == CurrentProcessPseudoHandle()) return nullptr;
    return Table().Find(handle);
}

size_t OpenHandleCount() { return Table().Count(); }

}  // namespace standin

extern "C" BOOL CloseHandle(HANDLE handle) {
    // Closing a pseudo-handle does nothing and succeeds, as on Windows.
    if (handle == standin::CurrentProcessPseudoHandle() || handle == standin::CurrentThreadPseudoHandle()) return TRUE;
    // Find and erase happen under one lock, so when two threads close the same handle only one
    // gets the object and the other fails.
    std::shared_ptr<standin::KernelObject> object = standin::Table().Remove(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->HandleClosed();
    return TRUE;
}

extern "C" BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess, LPHANDLE targetHandle,
                                DWORD, BOOL, DWORD options) {
    // A null targetHandle asks for no duplicate, so the target process is not checked; with
    // DUPLICATE_CLOSE_SOURCE the call then just closes the source.
    if (!standin::IsCurrentProcess(sourceProcess) || (targetHandle != nullptr && !standin::IsCurrentProcess(targetProcess))) {
        // Handles of other processes are out of reach of the stand-in.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // For GetCurrentThread()'s pseudo-handle this finds the calling thread's object, so the
    // duplicate is a real handle that names the same thread wherever it is used.
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(sourceHandle);
    if (object == nullptr) {
        SetLastError(sourceHandle == standin::CurrentProcessPseudoHandle() ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (targetHandle != nullptr) *targetHandle = standin::InsertHandle(object);
    // Closed after the insertion, so the object already has its new entry when HandleClosed runs
    // for the old one.
    if ((options & DUPLICATE_CLOSE_SOURCE) != 0) CloseHandle(sourceHandle);
    return TRUE;
}

extern "C" HANDLE GetCurrentProcess() { return standin::CurrentProcessPseudoHandle(); }
extern "C" HANDLE GetCurrentThread() { return standin::CurrentThreadPseudoHandle(); }
