// The kernel object behind a file handle of CreateFile: one Linux descriptor with the access and share
// mode it was opened with (share_modes.h).
#pragma once

#include <string>

#include "platform/win32/handles.h"

namespace standin {

class FileObject : public KernelObject {
public:
    // `access` is share::Access bits.
    FileObject(int fd, unsigned access, std::string deleteOnClose)
        : fd_(fd), access_(access), deleteOnClose_(std::move(deleteOnClose)) {}
    ~FileObject() override;

    const char* KindName() const override { return "file"; }
    DWORD Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override;
    DWORD Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override;
    DWORD FlushBuffers() override;

    int Descriptor() const { return fd_; }

private:
    const int fd_;
    const unsigned access_;
    const std::string deleteOnClose_;  // the Linux path, for FILE_FLAG_DELETE_ON_CLOSE
};

}  // namespace standin
