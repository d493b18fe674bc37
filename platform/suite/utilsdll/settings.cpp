/*
 * Answers configuration questions from the settings store, reading it anew on each call, so a
 * change made by another process shows in the next answer. The yes-or-no functions all decide
 * through SwitchOn. Those about the firewall, the monitor and components also record the question
 * before they read the answer.
 */
#include "platform/suite/utilsdll/settings.h"

#include <string>

#include "platform/suite/utilsdll/component_questions.h"
#include "platform/suite/utilsdll/settings_names.h"
#include "platform/suite/utilsdll/settings_store.h"
#include "platform/win32/unicode.h"

namespace {

constexpr char16_t kDefaultInstallDir[] = u"C:\\Program Files\\Talmora\\KesvaClient";

BOOL SwitchOn(const std::string& name) {
    const auto value = standin::utilsdll::ReadSetting(name);
    // A missing, empty or "0" value is off. All other text is on, so "false" and "00" count as on
    // too.
    return value.has_value() && *value != "0" && !value->empty() ? TRUE : FALSE;
}

}  // namespace

extern "C" int cfg_get_install_dir(WCHAR* buffer, DWORD capacity) {
    if (buffer == nullptr) return -1;
    const auto stored = standin::utilsdll::ReadSetting(standin::utilsdll::setting::kInstallDir);
    // The default applies only when nothing is stored; a stored empty folder is returned as an
    // empty text of length 0.
    const std::u16string folder = stored ? standin::Utf8ToUtf16(*stored) : std::u16string(kDefaultInstallDir);
    // Equality fails as well, because the terminator needs a place: a folder of 3 characters needs
    // a capacity of 4.
    if (folder.size() >= capacity) return -1;
    folder.copy(buffer, folder.size());
    // copy() writes no terminator, so it is added here.
    buffer[folder.size()] = 0;
    return static_cast<int>(folder.size());
}

extern "C" BOOL cfg_is_gui_running() { return SwitchOn(standin::utilsdll::setting::kGuiRunning); }
extern "C" BOOL cfg_is_fips_mode_enabled() { return SwitchOn(standin::utilsdll::setting::kFipsMode); }
extern "C" BOOL cfg_is_fw_running() {
    standin::utilsdll::RecordComponentQuestion("cfg_is_fw_running()");
    return SwitchOn(standin::utilsdll::setting::kFirewallRunning);
}
extern "C" BOOL cfg_is_kmon_running() {
    standin::utilsdll::RecordComponentQuestion("cfg_is_kmon_running()");
    return SwitchOn(standin::utilsdll::setting::kClientMonitorRunning);
}

extern "C" BOOL IsSslvpnStrictServerCertValidationEnabled() {
    return SwitchOn(standin::utilsdll::setting::kStrictServerCert);
}

extern "C" BOOL IsSslvpnVnicInsteadOfRas() { return SwitchOn(standin::utilsdll::setting::kVnicInsteadOfRas); }

extern "C" BOOL IsComponentInstalled(int componentId) {
    standin::utilsdll::RecordComponentQuestion("IsComponentInstalled(" + std::to_string(componentId) + ")");
    return SwitchOn(standin::utilsdll::setting::ComponentInstalled(componentId));
}

extern "C" BOOL IsComponentEnabled(int componentId) {
    standin::utilsdll::RecordComponentQuestion("IsComponentEnabled(" + std::to_string(componentId) + ")");
    return SwitchOn(standin::utilsdll::setting::ComponentEnabled(componentId));
}
