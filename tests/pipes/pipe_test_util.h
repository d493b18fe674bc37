// Small helpers of the pipe tests.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/pipes.h"

namespace pipetest {

// A handle closed at the end of its scope.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE and CreateEventW as null, so both count
    // as holding nothing.
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (valid()) CloseHandle(handle_);
        // Clearing the handle makes a second Close, or the destructor after an explicit Close, do
        // nothing.
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

inline HANDLE OpenClient(const std::u16string& name, DWORD flags = 0) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
}

inline bool ToMessageRead(HANDLE pipe) {
    DWORD mode = PIPE_READMODE_MESSAGE;
    return SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) != FALSE;
}

// A write that takes just part of the text counts as failed. Empty text is still handed to
// WriteFile and succeeds when it reports 0 bytes written.
inline bool WriteText(HANDLE pipe, const std::string& text) {
    DWORD written = 0;
    return WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace pipetest
