/*
 * Moves small files between disk and memory in one call each and reports the outcome as a Win32
 * error code. Reading and writing share one pattern: a scoped handle, a loop that transfers
 * bounded chunks until the whole size is done, and an undo step on failure, which empties the
 * vector after a read and deletes the new file after a write. Two helpers build a temporary name
 * and a log text. Nothing is kept between calls.
 */
#include "common/tessolink/runtime/whole_file.h"

#include "platform/crt/wipe_memory.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

namespace tessolink::runtime {
namespace {

// A file handle closed on every road out.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (Valid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; both count as no handle, so
    // the destructor closes neither.
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// ReadFile and WriteFile take a 32-bit count, so a size_t length goes through in pieces of at most
// 1,048,576 bytes: 2,500,000 bytes need two full pieces and one of 402,848.
constexpr DWORD kLargestChunk = 1u << 20;

DWORD ReadAll(HANDLE file, BYTE* into, size_t size) {
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = size - done < kLargestChunk ? static_cast<DWORD>(size - done) : kLargestChunk;
        DWORD read = 0;
        if (!ReadFile(file, into + done, chunk, &read, nullptr)) return GetLastError();
        if (read == 0) return ERROR_HANDLE_EOF;  // the file shrank under us
        done += read;
    }
    return ERROR_SUCCESS;
}

DWORD WriteAll(HANDLE file, const BYTE* from, size_t size) {
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = size - done < kLargestChunk ? static_cast<DWORD>(size - done) : kLargestChunk;
        DWORD written = 0;
        if (!WriteFile(file, from + done, chunk, &written, nullptr)) return GetLastError();
        // A successful write of no bytes would otherwise repeat this loop forever.
        if (written == 0) return ERROR_WRITE_FAULT;
        done += written;
    }
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ReadWholeFile(const std::u16string& path, uint64_t minimum, uint64_t largest, std::vector<BYTE>& bytes) {
    // The wipe comes before clear(), which only sets the size to zero and leaves the old bytes in
    // the storage.
    standin::WipeMemory(bytes.data(), bytes.size());
    bytes.clear();
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return GetLastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) return GetLastError();
    const auto length = static_cast<uint64_t>(size.QuadPart);
    // Checked before the resize, so `largest` also bounds the allocation.
    if (size.QuadPart < 0 || length < minimum || length > largest) return ERROR_INVALID_DATA;
    bytes.resize(static_cast<size_t>(length));
    const DWORD error = ReadAll(file.Get(), bytes.data(), bytes.size());
    if (error != ERROR_SUCCESS) {
        standin::WipeMemory(bytes.data(), bytes.size());
        bytes.clear();
    }
    return error;
}

DWORD WriteNewFile(const std::u16string& path, const void* data, size_t size) {
    DWORD error = ERROR_SUCCESS;
    {
        FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // CREATE_NEW refuses an existing name, and this return skips the delete below, so a file
        // that was already there is left alone.
        if (!file.Valid()) return GetLastError();
        error = WriteAll(file.Get(), static_cast<const BYTE*>(data), size);
        if (error == ERROR_SUCCESS && !FlushFileBuffers(file.Get())) error = GetLastError();
    }
    // The inner scope has closed the handle by now; it was opened without sharing, so a delete
    // while it was open would be refused.
    if (error != ERROR_SUCCESS) DeleteFileW(path.c_str());
    return error;
}

std::u16string TemporaryNameBeside(const std::u16string& path) {
    // In process 1200, thread 34, "a.cfg" becomes "a.cfg.tmp1200.34".
    return path + u".tmp" + standin::Utf8ToUtf16(std::to_string(GetCurrentProcessId())) + u"." +
           standin::Utf8ToUtf16(std::to_string(GetCurrentThreadId()));
}

std::string DescribeFailure(const char* what, const std::u16string& path, DWORD error) {
    return std::string(what) + " " + standin::Utf16ToUtf8(path) + " (error " + std::to_string(error) + ")";
}

}  // namespace tessolink::runtime
