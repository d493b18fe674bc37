// What the test programs share: the per-process root made before anything of the library runs, and small
// helpers to read the files a run leaves.
#pragma once

#include <string>
#include <vector>

namespace testenv {

// The Windows-form path the test program poses as: "C:\Program Files\Talmora\KesvaClient\<name>.exe",
// which the file stand-in maps inside the root.
std::string HostExePath();

// Whole contents of a Linux file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// Every regular file below a Linux folder, recursively.
std::vector<std::string> ListFiles(const std::string& folder);

// Where a Windows-form file path lies on this machine, its folder made, so that a test can put a file
// there before the library first looks ("" when the path is refused).
std::string PreparedHostPath(const std::u16string& windowsPath);

// Runs this test program again as another process of the same root, with only the tests `gtestFilter`
// selects and `variable`=`value` added to its environment: its exit status, -1 when it could not run.
int RunThisProgramAgain(const std::string& gtestFilter, const std::string& variable, const std::string& value);

}  // namespace testenv
