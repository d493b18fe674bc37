// What the service tests share: acting as the system (the service manager wants an administrator), and
// small programs of our own at Windows-form paths, so the tests start only their own child processes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"
#include "platform/win32/token.h"

namespace servicetest {

class ActAsSystem {
public:
    ActAsSystem() : token_(standin::identity::control::CreateUserToken(standin::identity::kSystemSid)) {
        ImpersonateLoggedOnUser(token_);
    }
    ~ActAsSystem() {
        RevertToSelf();
        CloseHandle(token_);
    }
    ActAsSystem(const ActAsSystem&) = delete;
    ActAsSystem& operator=(const ActAsSystem&) = delete;

private:
    HANDLE token_;
};

// Writes an executable shell script at a Windows-form path; returns its Linux path.
inline std::string WriteProgram(const std::string& windowsPath, const std::string& body) {
    const std::string linuxPath = standin::HostPath(std::string_view(windowsPath));
    standin::MakeDirectories(linuxPath.substr(0, linuxPath.rfind('/')));
    {
        std::ofstream out(linuxPath, std::ios::trunc);
        out << "#!/bin/sh\n" << body << "\n";
    }
    ::chmod(linuxPath.c_str(), 0755);
    return linuxPath;
}

// The program a live process runs, from its command line ("" when it is gone).
inline std::string CommandLineOf(DWORD pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : text) {
        c = c == '\0' ? ' ' : c;
    }
    return text;
}

// Polls a condition in real time for a few seconds.
template <class Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace servicetest
