/*
 * Sets the answers that the library gives later. Switches, component states and the install folder
 * go to the settings store, while file versions go to the machine facts. Each function returns the
 * result of the call it passes its values to.
 */
#include "platform/suite/utilsdll/test_control.h"

#include "platform/suite/utilsdll/settings_names.h"
#include "platform/suite/utilsdll/settings_store.h"
#include "platform/com/machine_facts.h"
#include "platform/win32/unicode.h"

namespace standin::utilsdll {
namespace {

const char* SwitchName(Switch which) {
    switch (which) {
        case Switch::GuiRunning: return setting::kGuiRunning;
        case Switch::FipsMode: return setting::kFipsMode;
        case Switch::FirewallRunning: return setting::kFirewallRunning;
        case Switch::ClientMonitorRunning: return setting::kClientMonitorRunning;
        case Switch::StrictServerCertValidation: return setting::kStrictServerCert;
        case Switch::VnicInsteadOfRas: return setting::kVnicInsteadOfRas;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new enumerator lacks a case.
    return setting::kGuiRunning;
}

}  // namespace

bool SetSwitch(Switch which, bool on) { return WriteSetting(SwitchName(which), on ? "1" : "0"); }

bool SetComponentState(int componentId, bool installed, bool enabled) {
    // Both flags go into one change under one lock, so the file never holds a new flag beside an
    // old one.
    return ChangeSettings([&](SettingsMap& settings) {
        settings[setting::ComponentInstalled(componentId)] = installed ? "1" : "0";
        settings[setting::ComponentEnabled(componentId)] = enabled ? "1" : "0";
    });
}

bool SetInstallDir(const std::u16string& folder) { return WriteSetting(setting::kInstallDir, Utf16ToUtf8(folder)); }

bool SetFileVersion(const std::u16string& path, WORD major, WORD minor, WORD build, WORD revision) {
    return facts::SetFileVersion(Utf16ToUtf8(path), facts::FileVersion{major, minor, build, revision});
}

bool RemoveFileVersion(const std::u16string& path) { return facts::RemoveFileVersion(Utf16ToUtf8(path)); }

}  // namespace standin::utilsdll
