// A test's machine: its facts file written whole from a small JSON profile, and files made on the mapped
// drives.
#pragma once

#include <fstream>
#include <string>

#include "platform/com/machine_facts.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace hostchecktest {

inline void WriteMachineProfile(const std::string& json) {
    std::ofstream out(standin::facts::FactsFilePath(), std::ios::trunc);
    out << json;
}

// Creates a file (and its folders) at a Windows-form path; true when it exists afterwards.
inline bool MakeFile(const std::string& windowsPath, const std::string& content = "x") {
    if (!MakeSureDirectoryPathExists(windowsPath.c_str())) return false;
    std::ofstream out(standin::HostPath(windowsPath), std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

}  // namespace hostchecktest
