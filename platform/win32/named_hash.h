// The file names of named pipes and named objects below the root: a stable hash of the Windows name,
// the same in every process and build, so that any name fits a socket path or a file name.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// 16 lower-case hex digits of the FNV-1a hash of the UTF-16 units; with `foldAscii`, A-Z count as a-z.
std::string NameHashHex(std::u16string_view name, bool foldAscii);

// The name with A-Z as a-z: how pipe names (which compare without case) are keyed.
std::u16string FoldAsciiCase(std::u16string_view name);

}  // namespace standin
