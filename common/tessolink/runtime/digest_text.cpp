/*
 * Hashes text in one EVP_Digest call and writes the digest as hex; the wide form converts to
 * UTF-8, goes through the narrow one and widens its result.
 */
#include "common/tessolink/runtime/digest_text.h"

#include <openssl/evp.h>

#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/runtime/string_convert.h"

std::string Sha256HexA(const std::string& text) {
    if (text.empty()) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return BytesToHexString(digest, length);
}

std::u16string Sha256HexW(const std::u16string& text) {
    if (text.empty()) return {};
    return Utf8ToWString(Sha256HexA(WStringToUtf8String(text)));
}
