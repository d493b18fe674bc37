// The test-control interface of the utility library stand-in: what tests and test doubles use to steer
// its answers and read what it was asked. Settings (switches, components, install folder, file versions)
// live in the root and are seen by every process of it; call records are kept per process, each in a
// window of the most recent records (platform/win32/recent_records.h), so a long-running host does not grow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

struct SuiteLogHandle;

namespace standin::utilsdll {

// --- suite logger -------------------------------------------------------------------------------------

struct LoggedLine {
    std::string function;          // "log_error_fmt", "log_warning_fmt", "log_info_fmt", ...
    const SuiteLogHandle* handle;  // the handle passed
    std::u16string format;         // the format as passed
    std::u16string text;           // the formatted text
    bool handleLive = false;       // the handle was one log_initialize gave and not yet released
};

struct LoggedValue {
    std::u16string key;
    bool isNumber = false;
    int number = 0;       // when isNumber
    std::u16string text;  // otherwise
};

struct LoggedEvent {
    DWORD eventId = 0;
    int reserved = 0;
    std::vector<LoggedValue> values;
};

std::vector<LoggedLine> LoggedLines();
std::vector<LoggedEvent> LoggedEvents();
// The feature id of every log_initialize call, failed ones included, in order.
std::vector<std::u16string> LoggerInitializations();
int LoggerDeinitializations();
size_t LiveLoggerHandles();
// The severity that handles made from now on start with (6, info, by default). Existing handles keep
// theirs: a caller sees a change only through a fresh handle.
void SetNewHandleSeverity(uint32_t severity);
// Makes log_initialize return null from now on (or again succeed).
void FailLoggerInitialize(bool fail);
void ClearLoggerRecords();

// --- switches and component state (shared through the root) --------------------------------------------

enum class Switch { GuiRunning, FipsMode, FirewallRunning, ClientMonitorRunning, StrictServerCertValidation,
                    VnicInsteadOfRas };

// Each returns false when the settings cannot be stored.
bool SetSwitch(Switch which, bool on);
bool SetComponentState(int componentId, bool installed, bool enabled);
// The component-state questions asked in this process, oldest first: "IsComponentInstalled(1)",
// "IsComponentEnabled(3)", "cfg_is_fw_running()", "cfg_is_kmon_running()".
std::vector<std::string> ComponentQuestions();
void ClearComponentQuestions();
// Windows form, without a trailing backslash.
bool SetInstallDir(const std::u16string& folder);
// Gives a file (Windows-form path) a fixed version, or takes it away: the machine facts' version table,
// which every version reader shares (platform/com/machine_facts.h).
bool SetFileVersion(const std::u16string& path, WORD major, WORD minor, WORD build, WORD revision);
bool RemoveFileVersion(const std::u16string& path);

// --- notices ------------------------------------------------------------------------------------------

struct Notice {
    int kind = 0;  // log_Alert's kind; 0 for tray notifications
    std::u16string text;
    int flags = 0;
};

std::vector<Notice> Alerts();
std::vector<Notice> TrayNotifications();
int ThreadLocaleCalls();
void ClearNotices();

}  // namespace standin::utilsdll
