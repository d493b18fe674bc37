// Files made on first use (keys, shipped defaults) that several processes may reach at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace standin {

// Makes `path` hold `data` unless a file is already there. The bytes are written whole and synced under a
// temporary name in the same folder, which is then linked into place, so a reader never sees half a file
// and, of two processes racing, the second link fails with EEXIST and both go on with the first file.
// `mode` is set explicitly, whatever the umask. True when `path` exists afterwards (made here or by the
// winner of a race); otherwise `problem`, when given, says what failed. The temporary name is always removed.
bool CreateFileOnce(const std::string& path, const void* data, size_t size, mode_t mode, std::string* problem = nullptr);

// Reads a file that must hold exactly `size` bytes (a key). False when it cannot be opened or is shorter or
// longer; `out` is then wiped, so no partial secret is left behind.
bool ReadExactFile(const std::string& path, void* out, size_t size);

}  // namespace standin
