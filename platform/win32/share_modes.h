// Windows share modes between opens of one file, kept with advisory locks that every stand-in file open
// takes (CreateFile, _wfsopen) and DeleteFile respects, in this process and across processes.
//
// Each open holds shared open-file-description locks on marker bytes far past any real data: one per
// access it has (read, write, delete) and one per access it refuses to share. An open is refused when
// another open refuses to share an access it asks for, or has an access it refuses to share. A short
// exclusive flock on the same descriptor serialises the test and the taking of the markers. The locks
// belong to the descriptor, so closing it (or the process ending) releases them.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace standin::share {

enum Access : unsigned { kRead = 1, kWrite = 2, kDelete = 4 };

// `fd` must be open for reading. `access` and `shared` are Access bits (shared: FILE_SHARE_* has the same
// values). ERROR_SUCCESS, or ERROR_SHARING_VIOLATION with nothing taken.
DWORD Take(int fd, unsigned access, unsigned shared);

// Holds the open gate of `fd`'s file while a caller changes the file (truncating, deleting).
class Gate {
public:
    explicit Gate(int fd);
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

private:
    int fd_;
};

// With the gate held: true when some open of the file refuses to share `access`.
bool IsRefused(int fd, unsigned access);

}  // namespace standin::share
