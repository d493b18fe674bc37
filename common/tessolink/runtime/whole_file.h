// Whole-file reads and writes of the library's own small files (settings, protected files), through the
// file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace tessolink::runtime {

// Reads the whole of a regular file of `minimum` to `largest` bytes into `bytes`. ERROR_SUCCESS, the
// error of the open, the size query or the read, or ERROR_INVALID_DATA when the size is out of range.
// Whatever was read is wiped from `bytes` on failure; the caller wipes it after use when it is a secret.
DWORD ReadWholeFile(const std::u16string& path, uint64_t minimum, uint64_t largest, std::vector<BYTE>& bytes);

// Writes `data` to a file that must not exist yet, flushed to disk before it is closed. ERROR_SUCCESS or
// the error; a file left half-written is removed again.
DWORD WriteNewFile(const std::u16string& path, const void* data, size_t size);

// A name beside `path` that no other thread of any process uses at the same time.
std::u16string TemporaryNameBeside(const std::u16string& path);

// The UTF-8 form of a path and an error, for a log line.
std::string DescribeFailure(const char* what, const std::u16string& path, DWORD error);

}  // namespace tessolink::runtime
