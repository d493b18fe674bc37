// The test-control interface of the Windows Installer stand-in: what is "installed" on this machine.
#pragma once

#include <string>
#include <string_view>

namespace standin::msi::control {

// The data file's Linux path below the root.
std::string DataFilePath();

// Replaces the data file with `json` (written to a temporary name, then renamed); false on failure.
bool WriteData(std::string_view json);

// Removes the data file: nothing is installed.
bool ClearData();

}  // namespace standin::msi::control
