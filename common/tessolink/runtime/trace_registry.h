// The trace log's settings in the registry: the DWORD values "flag" and "size" under HKLM
// "SOFTWARE\kvclog\<name>".
#pragma once

#include <cstdint>
#include <string>

namespace tessolink::trace {

// "SOFTWARE\kvclog\" + name.
std::string TraceRegistryPath(const std::string& name);

// Reads "flag" and "size" under HKLM at `path` into the outputs, leaving an output unchanged when its value
// is missing or not a REG_DWORD. Returns 1 when either was read.
int TraceReadRegistryFlagSize(const std::string& path, uint64_t& flag, uint64_t& size);

}  // namespace tessolink::trace
