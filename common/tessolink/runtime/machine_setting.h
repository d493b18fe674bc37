// The library's machine-wide settings: small files in the suite's folder of the machine's application
// data ("C:\ProgramData\Talmora\KesvaClient\"), shared by every process and every local account. Each is
// made from the project's shipped default on first use; the library never changes one that exists.
#pragma once

#include <cstddef>
#include <string>

namespace tessolink::runtime {

// The setting's Windows-form path; "" when the machine's application-data folder is not known.
std::u16string MachineSettingPath(const char16_t* fileName);

// Makes the setting hold `data` unless it exists. The bytes are written whole and flushed under a
// temporary name beside it, which is then moved into place without replacing anything, so a reader never
// sees half a setting and, of two processes racing, both go on with the first one's. True when the
// setting exists afterwards; otherwise `problem` says what failed.
bool CreateSettingOnce(const std::u16string& path, const void* data, size_t size, std::string& problem);

}  // namespace tessolink::runtime
