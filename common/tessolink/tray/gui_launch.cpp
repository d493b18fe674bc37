/*
 * Starts the GUI process for a prompt and leaves the prompt's JSON in the registry, either for the
 * process's own session and user or, in shadow mode, for another session's. A caller reads the
 * install folder first, builds the command line from it and hands both to the start; the registry
 * copy depends on neither. Failures end in a trace and not in an error for the caller, so an
 * unreadable folder simply comes back as empty text.
 */
#include "common/tessolink/tray/gui_launch.h"

#include <cstdio>
#include <vector>

#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/string_format.h"
#include "common/tessolink/tray/prompt_bridge_trace.h"
#include "common/tessolink/tray/tray_dialog_request.h"
#include "platform/suite/utilsdll/impersonation.h"
#include "platform/suite/utilsdll/process_launch.h"
#include "platform/suite/utilsdll/settings.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/process_create.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"

namespace tessolink::tray {

namespace {

constexpr DWORD kInstallDirUnits = 32768;

// Ends the impersonation on every way out.
class Impersonation {
public:
    // Remembers whether the impersonation took hold, so that the destructor reverts only what this
    // object began.
    explicit Impersonation(DWORD session) : active_(ImpersonateUserInSession(session) != 0) {}
    ~Impersonation() {
        if (active_) RevertToSelf();
    }
    Impersonation(const Impersonation&) = delete;
    Impersonation& operator=(const Impersonation&) = delete;
    bool Active() const { return active_; }

private:
    const bool active_;
};

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // For an API that fills in the handle. Pass it once per object: a second open would overwrite
    // the first handle, which would then never be closed.
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

LONG WriteUnder(HKEY userRoot, const std::string& json) {
    RegistryKey key;
    LONG result = RegCreateKeyExW(userRoot, kConnectionDataKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(), nullptr);
    if (result != ERROR_SUCCESS) return result;
    std::u16string text = Utf8StringToWString(json);
    // REG_SZ data is counted in bytes and includes the final NUL: a text of 7 units is written as
    // (7 + 1) * 2 = 16 bytes.
    return RegSetValueExW(key.Get(), kConnectionDataValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

}  // namespace

std::u16string GuiInstallDir() {
    std::vector<WCHAR> buffer(kInstallDirUnits, 0);
    int length = cfg_get_install_dir(buffer.data(), kInstallDirUnits);
    if (length < 0) {
        BridgeTrace(kSslvpnLogWarning, __LINE__, u"cfg_get_install_dir failed");
        return {};
    }
    return std::u16string(buffer.data(), static_cast<size_t>(length));
}

std::u16string GuiCommandLine(const std::u16string& installDir, DWORD id, kesvavpn::VPNType vpnType) {
    // The quotes keep a folder with spaces in its name together as part of one program path.
    std::u16string commandLine = u"\"" + installDir + u"\\KesvaClient.exe\"";
    if (id == KESVATRAY_DIALOG_VPN_XAUTH && vpnType == kesvavpn::SSL_AZURE_AUTOLOGIN) {
        commandLine += u" --auto_login ";
        commandLine += FormatWString(u" --vpn_type=%d ", static_cast<int>(vpnType));
    }
    return commandLine;
}

// The command line comes by value because CreateProcessW may write into the buffer it is given.
void StartGui(std::u16string commandLine, const std::u16string& installDir, bool shadow, DWORD session) {
    if (!shadow) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                            installDir.empty() ? nullptr : installDir.c_str(), &startup, &process)) {
            BridgeTrace(kSslvpnLogWarning, __LINE__, u"gui failed to start");
            return;
        }
        // Closing the handles does not end the GUI; it only gives up this process's references to
        // it.
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        BridgeTrace(kSslvpnLogDebug, __LINE__, u"gui started");
        return;
    }
    HANDLE process = nullptr;
    int result = CreateProcessInSession(session, commandLine.c_str(), &process);
    if (result < 0) {
        std::string line = FormatString("Failed to launch certificate update process, returned:%d, err:%d\n", result,
                                        static_cast<int>(GetLastError()));
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        BridgeTrace(kSslvpnLogDebug, __LINE__, u"%ws failed to launch shadow mode app\n",
                    u"CKesvaTrayHTMLDialog::showDialog");
        return;
    }
    if (process != nullptr) CloseHandle(process);
}

void WriteConnectionDataCopy(const std::string& json, bool shadow, DWORD session) {
    LONG result = ERROR_SUCCESS;
    if (!shadow) {
        result = WriteUnder(HKEY_CURRENT_USER, json);
    } else {
        Impersonation user(session);
        if (!user.Active()) {
            BridgeTrace(kSslvpnLogWarning, __LINE__, u"ImpersonateUserInSession(%lu) failed, err=%lu", session,
                        GetLastError());
            return;
        }
        // Declared after the impersonation, so the key is closed before the thread reverts.
        // RegOpenCurrentUser follows the impersonated user, whereas HKEY_CURRENT_USER may still
        // stand for the process's own.
        RegistryKey hive;
        result = RegOpenCurrentUser(KEY_WRITE, hive.Out());
        if (result == ERROR_SUCCESS) result = WriteUnder(hive.Get(), json);
    }
    if (result != ERROR_SUCCESS) {
        BridgeTrace(kSslvpnLogWarning, __LINE__, u"connection_data not written, err=%ld", result);
    }
}

}  // namespace tessolink::tray
