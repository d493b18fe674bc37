// What the trace tests share: a trace folder inside the test's root, and reading back what was written.
#pragma once

#include <string>
#include <vector>

namespace tracetest {

// "C:\trace\" in Windows form, and where it lies on this machine.
std::string Folder();
std::string LinuxPath(const std::string& fileName);

// A file's whole contents ("" when missing), and its lines split at CR LF (the last, empty piece after
// the final CR LF dropped).
std::string Read(const std::string& fileName);
std::vector<std::string> Lines(const std::string& text);

bool Exists(const std::string& fileName);

// "[<pid>:<tid>] " of the calling thread.
std::string IdField();

// The pattern of a time field, for std::regex.
extern const char* const kTimePattern;

}  // namespace tracetest
