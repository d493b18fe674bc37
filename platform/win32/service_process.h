// The processes the service manager stand-in starts: spawned detached, recorded below the root by pid and
// start time (so a recycled pid never passes for the service), stopped with SIGTERM.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace standin::services {

// Starts the program of a Windows command line (ImagePath) with the extra arguments; records it.
// ERROR_FILE_NOT_FOUND when no program can be found in the command line.
DWORD StartServiceProcess(const std::u16string& name, const std::u16string& commandLine,
                          const std::vector<std::u16string>& extraArguments);
// True while the recorded process lives (a zombie does not count; a child of this process is reaped).
bool IsServiceProcessRunning(const std::u16string& name);
// True once a stop was sent to the recorded process.
bool StopWasRequested(const std::u16string& name);
// Sends SIGTERM to the recorded process and notes it.
DWORD StopServiceProcess(const std::u16string& name);
// Drops the record.
void ForgetServiceProcess(const std::u16string& name);

// The program and arguments of a Windows command line, as the service manager reads ImagePath: a quoted
// program, or else the shortest space-separated prefix naming an existing file (`exists` decides).
bool SplitCommandLine(const std::u16string& commandLine, bool (*exists)(const std::u16string& windowsPath),
                      std::u16string& program, std::vector<std::u16string>& arguments);

}  // namespace standin::services
