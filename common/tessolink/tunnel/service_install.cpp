/*
 * Registers, updates and removes the tunnel service in the Windows service manager. Both install
 * calls settle on a program path and pass it to InstallWithProgram, which quotes it where needed
 * and either reconfigures the service already there or creates a new one. One call builds the path
 * from the system directory; the other takes the caller's path once the file is known to exist.
 * Removal asks the service to stop, waits, and then deletes it.
 */
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/tunnel/daemon_controller.h"
#include "common/tessolink/tunnel/tunnel_handles.h"
#include "platform/crt/file_access.h"
#include "platform/win32/errors.h"
#include "platform/win32/process.h"
#include "platform/win32/service_manager.h"
#include "platform/win32/system_directories.h"
#include "platform/win32/waits.h"

namespace {

using tessolink::tunnel::ServiceHandle;

constexpr unsigned kDirectoryChars = 260;
constexpr DWORD kStopRetryPauseMs = 2000;
constexpr DWORD kStopSettlePauseMs = 2000;

// The program path as the service manager must get it: quoted when it holds a blank and is not quoted.
std::string QuotedProgramPath(const char* path) {
    const std::string text = path;
    // C:\My Apps\svc.exe comes back in quotes, C:\svc.exe unchanged. Without quotes the part
    // before the blank, C:\My, could be taken for the program.
    if (text.find_first_of(" \t") == std::string::npos ||
        (text.size() >= 2 && text.front() == '"' && text.back() == '"')) {
        return text;
    }
    return "\"" + text + "\"";
}

}  // namespace

int CDaemonController::InstallService() {
    SslvpnLog(3, "InstallService called");
    char windowsDirectory[kDirectoryChars] = {};
    char systemDirectory[kDirectoryChars] = {};
    const UINT windowsLength = GetWindowsDirectoryA(windowsDirectory, kDirectoryChars);
    if (windowsLength == 0 || windowsLength >= kDirectoryChars) {
        SslvpnLog(0, "GetWindowsDirectory failed with error code 0X%X", GetLastError());
        return 0;
    }
    const UINT systemLength = GetSystemDirectoryA(systemDirectory, kDirectoryChars);
    // The call returns 0 on failure and the size it needs when the buffer is too short, so both
    // tests are required before the path may be used.
    if (systemLength == 0 || systemLength >= kDirectoryChars) {
        SslvpnLog(0, "GetSystemDirectory failed with error code 0X%X", GetLastError());
        return 0;
    }
    const std::string program = std::string(systemDirectory) + "\\" + kSslvpnServiceProgram;
    return InstallWithProgram(program.c_str());
}

int CDaemonController::InstallServiceEx(const char* path) {
    SslvpnLog(3, "InstallServiceEx called");
    if (path == nullptr) {
        return 0;
    }
    // Mode 0 tests only that the file exists, not that it can be read or run.
    if (_access(path, 0) != 0) {
        SslvpnLog(3, "Service file does not exist.");
        return 0;
    }
    // Reached only after both path checks, so a null or missing path fails before any preparation.
    // InstallService does not take this step.
    PrepareServiceInstall();
    return InstallWithProgram(path);
}

int CDaemonController::InstallWithProgram(const char* path) {
    const std::string program = QuotedProgramPath(path);
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.Get() == nullptr) {
        SslvpnLog(0, "OpenSCManager failed.");
        return 0;
    }
    // Opening comes first because CreateServiceA fails for a name that is already registered. Any
    // failure to open, refused access included, moves on to the creation.
    ServiceHandle existing(OpenServiceA(manager.Get(), kSslvpnServiceName, SERVICE_ALL_ACCESS));
    if (existing.Get() != nullptr) {
        // The null arguments leave those settings of the existing service as they were.
        ChangeServiceConfigA(existing.Get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                             SERVICE_ERROR_NORMAL, program.c_str(), nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
        return 1;
    }
    ServiceHandle created(CreateServiceA(manager.Get(), kSslvpnServiceName, kSslvpnServiceName,
                                         SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                         SERVICE_ERROR_NORMAL, program.c_str(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr));
    if (created.Get() == nullptr) {
        SslvpnLog(0, "CreateService failed.");
        return 0;  // a failed creation is no installation
    }
    // SERVICE_DESCRIPTIONA takes a writable char pointer, so the text is copied into a string that
    // lives until the call is done.
    std::string description = kSslvpnServiceDescription;
    SERVICE_DESCRIPTIONA info{description.data()};
    // A failure is only logged, since the service is already registered at this point and the
    // description is optional.
    if (!ChangeServiceConfig2A(created.Get(), SERVICE_CONFIG_DESCRIPTION, &info)) {
        SslvpnLog(0, "ChangeServiceConfig2 failed.");
    }
    return 1;
}

int CDaemonController::UninstallService() {
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.Get() == nullptr) {
        SslvpnLog(0, "Uninstall: OpenSCManager failed.");
        return 0;
    }
    // Asks for just the two rights used below: SERVICE_STOP for ControlService and DELETE for
    // DeleteService.
    ServiceHandle service(OpenServiceA(manager.Get(), kSslvpnServiceName, DELETE | SERVICE_STOP));
    if (service.Get() == nullptr) {
        SslvpnLog(0, "Uninstall: OpenService failed.");
        return 0;
    }
    SERVICE_STATUS status{};
    // This also fails for a service that is not running, so neither failed stop ends the removal;
    // such a service just costs the extra pause and a second try.
    if (!ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
        SslvpnLog(0, "UninstallService: ControlService(stop) failed1 (%u).", GetLastError());
        Sleep(kStopRetryPauseMs);
        if (!ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
            SslvpnLog(0, "UninstallService: ControlService(stop) failed2 (%u).", GetLastError());
        }
    }
    // ControlService returns once the request is delivered, not once the service has stopped, so
    // it is given time to finish.
    Sleep(kStopSettlePauseMs);
    // This marks the service for deletion; the entry goes away when the service has stopped and
    // the open handles to it are closed.
    if (!DeleteService(service.Get())) {
        SslvpnLog(0, "UninstallService: DeleteService failed (%u).", GetLastError());
        return 0;
    }
    return 1;
}
