// Where the library entry opens its trace: the name comes from the host executable's file name, and the
// tray's trace goes to the user's own folder.
#pragma once

#include <string>

namespace tessolink::trace {

// The host executable's path in Windows form (UTF-8), at most 260 characters.
std::string HostExecutablePathUtf8();

// The executable's path lower-cased (ASCII letters; other bytes of the UTF-8 text stay), at most 260
// characters.
std::string LowerCaseExecutablePath(std::string path);

// "<file name of the lower-cased path>_tessolink.log": the text after the last "\" (the whole path
// when there is none). For "...\KesvaTray.EXE" this is "kesvatray.exe_tessolink.log".
std::string TraceNameForExecutable(const std::string& lowerCasePath);

// "%localappdata%" when the lower-cased path holds "kesvatray.exe", else "" (the executable's folder).
const char* TraceFolderForExecutable(const std::string& lowerCasePath);

}  // namespace tessolink::trace
