// A byte buffer from the C heap: its allocation may fail without an exception, and the trace then goes
// on without it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace tessolink::trace {

struct FreeBuffer {
    void operator()(char* block) const { std::free(block); }
};
using TraceBuffer = std::unique_ptr<char[], FreeBuffer>;

// Null when there is no memory. `zeroed` fills it with zeros.
inline TraceBuffer AllocateTraceBuffer(size_t size, bool zeroed = false) {
    return TraceBuffer(static_cast<char*>(zeroed ? std::calloc(size, 1) : std::malloc(size)));
}

}  // namespace tessolink::trace
