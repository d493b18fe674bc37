/*
 * Builds the path of the system's Explorer and tests whether a process runs from exactly that
 * file. A caller gets the path from SystemShellPath and passes it to IsSystemShell for each
 * process id.
 */
#include "common/tessolink/config/system_shell.h"

#include "platform/crt/string_functions.h"
#include "platform/win32/handles.h"
#include "platform/win32/process.h"

namespace tessolink::config {
namespace {

class ProcessHandle {
public:
    explicit ProcessHandle(HANDLE handle) : handle_(handle) {}
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::u16string SystemShellPath() {
    WCHAR folder[MAX_PATH] = {};
    // Unlike GetWindowsDirectoryW, this call gives the shared Windows folder even in a terminal
    // server session. A result of MAX_PATH or more is the size needed, not a length, so the buffer
    // holds no path then.
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::u16string path(folder, length);
    // A root folder such as "C:\" already ends in a backslash; "C:\Windows" does not.
    if (path.back() != u'\\') path += u'\\';
    return path + u"explorer.exe";
}

bool IsSystemShell(DWORD pid, const std::u16string& shellPath) {
    // The limited query right is enough for the image name and is granted for more processes than
    // the full one.
    ProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (process.Get() == nullptr) return false;
    WCHAR image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    // An empty shellPath matches no image, so a failed SystemShellPath leads to false here.
    return QueryFullProcessImageNameW(process.Get(), 0, image, &size) &&
           _wcsicmp(image, shellPath.c_str()) == 0;
}

}  // namespace tessolink::config
