// SHA-256 digests as text: the 64 upper-case hex digits of the digest of the text's bytes (UTF-8 for
// wide text); the empty text gives the empty result, as does a digest the library cannot compute.
// Members of the utility module that nothing in the library calls.
#pragma once

#include <string>

std::u16string Sha256HexW(const std::u16string& text);
std::string Sha256HexA(const std::string& text);
