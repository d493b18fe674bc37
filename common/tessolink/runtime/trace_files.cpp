/*
 * Opens, writes and closes one buffered trace file and picks which of two rotation files to go on
 * with. TraceOpenFile sets the stream, its buffer and the byte count together; Write advances the
 * count, and Close releases the stream before the buffer.
 */
#include "common/tessolink/runtime/trace_files.h"

#include "platform/win32/files.h"
#include "platform/win32/fsopen.h"
#include "platform/win32/system_time.h"

namespace tessolink::trace {
namespace {

constexpr size_t kFileBufferSize = 64 * 1024;

struct FileFacts {
    int64_t lastWrite = 0;  // FILETIME ticks; 0 for a missing file
    uint64_t size = 0;
};

FileFacts FactsOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FileFacts facts;
    // When the query fails both facts stay 0, so a missing file counts as oldest and empty.
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        facts.lastWrite = standin::FileTimeToTicks(data.ftLastWriteTime);
        facts.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return facts;
}

}  // namespace

bool TraceOpenFile(TraceFile& file, const std::string& path) {
    if (file.stream_ != nullptr) return true;
    if (path.empty()) return false;
    MakeSureDirectoryPathExists(path.c_str());
    FILE* stream = _fsopen(path.c_str(), "a+b", _SH_DENYWR);
    if (stream == nullptr) return false;
    TraceBuffer buffer = AllocateTraceBuffer(kFileBufferSize);
    // setvbuf must come before any other operation on the stream, hence ahead of the seek. Without
    // a buffer the stream keeps its default one.
    if (buffer) setvbuf(stream, buffer.get(), _IOFBF, kFileBufferSize);
    file.count_ = 0;
    if (fseeko(stream, 0, SEEK_END) == 0) {
        const off_t size = ftello(stream);
        if (size > 0) file.count_ = static_cast<uint64_t>(size);
    }
    file.stream_ = stream;
    file.buffer_ = std::move(buffer);
    return true;
}

void TraceFile::Write(const char* data, size_t length) {
    if (stream_ == nullptr || length == 0) return;
    // Adds what fwrite accepted, which may be less than `length`.
    count_ += std::fwrite(data, 1, length, stream_);
}

void TraceFile::Flush() {
    if (stream_ != nullptr) std::fflush(stream_);
}

void TraceFile::Close() {
    if (stream_ == nullptr) return;
    std::fclose(stream_);  // flushes first
    stream_ = nullptr;
    buffer_.reset();  // only after the stream that used it is gone
}

// With a limit of 10, a newer name2 of 10485760 bytes is full (shifted right by 20 it is 10), so
// name1 is deleted and returned to start afresh.
std::string TraceChooseRotationFile(const std::string& name1, const std::string& name2, uint64_t sizeMB) {
    const FileFacts first = FactsOf(name1);
    const FileFacts second = FactsOf(name2);
    if (second.lastWrite > first.lastWrite) {
        if (!ReachesSizeLimit(second.size, sizeMB)) return name2;
        DeleteTraceFile(name1);
        return name1;
    }
    if (!ReachesSizeLimit(first.size, sizeMB)) return name1;
    DeleteTraceFile(name2);
    return name2;
}

void DeleteTraceFile(const std::string& path) {
    if (!path.empty()) DeleteFileA(path.c_str());
}

}  // namespace tessolink::trace
