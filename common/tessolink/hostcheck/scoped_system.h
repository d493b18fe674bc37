// What the host check's helpers hold only for the length of a call, released on every road out.
#pragma once

#include "platform/win32/handles.h"
#include "platform/win32/library_loader.h"

namespace tessolink::hostcheck {

// A kernel handle closed with CloseHandle; null and INVALID_HANDLE_VALUE hold nothing.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (Valid()) CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// A library loaded for the call and freed after it.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name) : module_(LoadLibraryA(name)) {}
    ~LoadedLibrary() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    // The entry point, or null when the library or the export is missing.
    template <class Function>
    Function* Find(const char* name) const {
        return module_ == nullptr ? nullptr : reinterpret_cast<Function*>(GetProcAddress(module_, name));
    }

private:
    HMODULE module_;
};

// The debug privilege switched on for a scope and off again at its end, whatever the way out.
class DebugPrivilegeScope {
public:
    DebugPrivilegeScope();
    ~DebugPrivilegeScope();
    DebugPrivilegeScope(const DebugPrivilegeScope&) = delete;
    DebugPrivilegeScope& operator=(const DebugPrivilegeScope&) = delete;
};

}  // namespace tessolink::hostcheck
