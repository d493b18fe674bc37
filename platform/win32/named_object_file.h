// The file behind one named object of this process (named_objects.h): its locks and shared state.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/types.h"

namespace standin {

enum class NamedKind : uint32_t { Event = 1, Mutex = 2 };

// The shared state, at the start of the file, mapped by every process that holds the object.
struct NamedObjectState {
    uint32_t magic;
    uint32_t kind;  // NamedKind
    uint32_t manualReset;
    std::atomic<uint32_t> signalled;  // events
    std::atomic<uint32_t> owned;      // mutexes: set while a thread of some process owns it
    std::atomic<uint32_t> ownerPid;   // mutexes: for diagnostics
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the shared state needs address-free atomics");

class NamedObjectFile {
public:
    ~NamedObjectFile();
    NamedObjectFile(const NamedObjectFile&) = delete;
    NamedObjectFile& operator=(const NamedObjectFile&) = delete;

    struct Fresh {
        NamedKind kind;
        bool manualReset;
        bool signalled;
    };
    // Opens the object's file, creating and initialising the object when no process holds it and `fresh`
    // is given. `error` is ERROR_SUCCESS (created), ERROR_ALREADY_EXISTS (opened), ERROR_FILE_NOT_FOUND
    // (nobody holds it and nothing was to be created), ERROR_INVALID_HANDLE (another kind) or a failure.
    static std::unique_ptr<NamedObjectFile> Open(const std::string& path, NamedKind kind, const Fresh* fresh, DWORD* error);

    NamedObjectState& State() { return *state_; }

    // Mutex ownership across processes: the exclusive lock on byte 2, without blocking.
    bool TryLockOwnership();
    void UnlockOwnership();

private:
    NamedObjectFile(int fd, NamedObjectState* state) : fd_(fd), state_(state) {}
    const int fd_;
    NamedObjectState* const state_;
};

}  // namespace standin
