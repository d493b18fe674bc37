// The engine's handle on the tunnel service as a service of the machine ("KesvaSslvpnDaemon").
//
// The three checks the engine makes before its first pipe request answer yes at once: the controller
// queries nothing, so a missing service shows up as a pipe failure. They are virtual so that a test can
// give the engine a controller that answers otherwise. The install and uninstall routines
// work on the service manager; nothing in the library calls them.
#pragma once

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"  // kSslvpnServiceName
inline constexpr const char* kSslvpnServiceDescription = "KesvaClient SSLVPN Service";
inline constexpr const char* kSslvpnServiceProgram = "KesvaSslvpnDaemon.exe";

class CDaemonController {
public:
    CDaemonController() = default;
    virtual ~CDaemonController() = default;
    CDaemonController(const CDaemonController&) = delete;
    CDaemonController& operator=(const CDaemonController&) = delete;

    virtual int IsDaemonInstalled() { return 1; }
    virtual int IsSslvpnServiceRunning() { return 1; }
    virtual int StartSslvpnService() { return 1; }

    // Installs the service with the program in the system folder, or reconfigures it when it exists.
    // 1 done; 0 when a folder, the service manager or the creation failed.
    int InstallService();
    // The same with the program given; 0 for a null path or one that does not exist. A path with blanks
    // is quoted, so no prefix of it can be taken for the program.
    int InstallServiceEx(const char* path);
    // Stops the service (a second try after 2 s when the first fails), waits 2 s and deletes it.
    // 1 unless the service manager, the service or the deletion failed.
    int UninstallService();

    // The preparation InstallServiceEx makes before it opens the service manager, and a member without
    // callers: neither has work to do.
    int PrepareServiceInstall() { return 1; }
    int RefreshServiceState() { return 1; }

private:
    int InstallWithProgram(const char* path);
};
