// Where this library was installed: the folder the suite keeps its DLLs in, side by side.
#pragma once

#include <string>

namespace tessolink::runtime {

// The library's own folder in Windows form with its trailing "\" (UTF-8), found from the module that
// holds this code, whichever program loaded it; "" when it cannot be told.
std::string LibraryFolder();

}  // namespace tessolink::runtime
