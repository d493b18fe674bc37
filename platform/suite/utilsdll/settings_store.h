// The utility library's own settings: a small text file under the stand-in root, shared by every process
// of the root ("suite/utilsdll/settings.txt", one "name=value" line each, UTF-8).
//
// Reads see a whole file (writers replace it with a rename); changes are read-modify-write under an
// exclusive lock on a companion lock file, so two processes never lose each other's change and a value
// made on first use (the client GUID) is made once.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace standin::utilsdll {

using SettingsMap = std::map<std::string, std::string>;

// The current value of a setting, or nothing when it is not set (or the file cannot be read).
std::optional<std::string> ReadSetting(const std::string& name);

// Runs `change` on the current settings under the lock and stores the result. False (with a line on
// standard error naming the reason) when the file cannot be written; names and values holding a line
// break or a NUL, and names holding "=", are refused.
bool ChangeSettings(const std::function<void(SettingsMap&)>& change);

bool WriteSetting(const std::string& name, const std::string& value);
bool EraseSetting(const std::string& name);

}  // namespace standin::utilsdll
