// The system's own shell, "<Windows folder>\explorer.exe". Any account can start a process named
// "explorer.exe", so only a process whose image is this file counts as the interactive user's shell.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace tessolink::config {

// "<Windows folder>\explorer.exe"; empty when the Windows folder cannot be read.
std::u16string SystemShellPath();

// True when process `pid` can be queried and its image is `shellPath` (compared without regard to case).
bool IsSystemShell(DWORD pid, const std::u16string& shellPath);

}  // namespace tessolink::config
