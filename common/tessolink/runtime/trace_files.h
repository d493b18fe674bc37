// One trace file (the log or the error file): a stream opened on first use with writes by others
// refused, a 64 KiB write buffer of its own, and the count of bytes in the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/tessolink/runtime/trace_buffer.h"

namespace tessolink::trace {

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile() { Close(); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool IsOpen() const { return stream_ != nullptr; }

    // Appends; the bytes written are added to the count.
    void Write(const char* data, size_t length);
    void Flush();
    // Flushes and closes; the count stays until the next open.
    void Close();

    uint64_t Count() const { return count_; }
    FILE* Stream() const { return stream_; }

private:
    friend bool TraceOpenFile(TraceFile& file, const std::string& path);

    FILE* stream_ = nullptr;
    TraceBuffer buffer_;
    uint64_t count_ = 0;
};

// Opens `file` on `path` (Windows form) unless it is open: creates every folder of the path, opens it for
// appending with writes by others refused, and starts the count at the file's size. False when it cannot
// be opened (the lines meant for it are then dropped).
bool TraceOpenFile(TraceFile& file, const std::string& path);

// Of two rotation files, the one to continue in: the newer one (the first when both are equally old or
// missing) unless it is full, in which case the other one is deleted and chosen.
std::string TraceChooseRotationFile(const std::string& name1, const std::string& name2, uint64_t sizeMB);

// True when `count` bytes reach the limit of `sizeMB` MiB (never without a limit).
inline bool ReachesSizeLimit(uint64_t count, uint64_t sizeMB) {
    return sizeMB != 0 && (count >> 20) >= sizeMB;
}

void DeleteTraceFile(const std::string& path);

}  // namespace tessolink::trace
