// Starting a Linux program for a Windows command line: what CreateProcessW and the service manager share.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace standin {

// True when a Windows-form path maps to a regular file.
bool ProgramFileExists(const std::u16string& windowsPath);

// Spawns `linuxProgram` with `arguments` (argv[0] included) and this process's environment, in
// `workingDirectory` when it is not empty, with standard input and output on /dev/null and in a session
// of its own when `detached`. ERROR_SUCCESS and `pid`, ERROR_FILE_NOT_FOUND for a missing program,
// ERROR_DIRECTORY for a working directory that is not there, else ERROR_ACCESS_DENIED.
DWORD SpawnProgram(const std::string& linuxProgram, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, bool detached, pid_t& pid);

}  // namespace standin
