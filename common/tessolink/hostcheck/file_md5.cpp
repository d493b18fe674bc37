/*
 * Computes the MD5 of a file as 32 lower-case hexadecimal digits, reading it in blocks so that its
 * size does not matter for memory. RunFileTests searches the policy's checksum list for this text.
 * The smart pointers release the block and the digest context on each early return.
 */
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/scoped_system.h"
#include "common/tessolink/hostcheck/wow64.h"
#include "common/tessolink/session/login_encoding_keystream.h"
#include "platform/win32/files.h"

namespace {

using tessolink::hostcheck::FsRedirectionOff;
using tessolink::hostcheck::OwnedHandle;

constexpr DWORD kBlockBytes = 32768;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct MallocFree {
    void operator()(unsigned char* block) const { std::free(block); }
};

// Sharing only reads makes the open fail while another process holds the file open for writing.
HANDLE OpenForReading(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Returns 0 on success, -1 for a null argument, -2 when the file cannot be opened, -3 without
// memory and -4 when reading or hashing fails. `out` is written only on success.
int ComputeFileMd5(const char* path, char out[33], bool disableRedirection) {
    if (path == nullptr || out == nullptr) return -1;
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (disableRedirection && IsWow64()) {
        // Redirection matters just for resolving the path. The object's scope ends after the open,
        // and the handle keeps reading the same file afterwards.
        const FsRedirectionOff redirection;
        if (!redirection.IsOff()) return -2;
        opened = OpenForReading(path);
    } else {
        opened = OpenForReading(path);
    }
    const OwnedHandle file(opened);
    if (!file.Valid()) return -2;

    const std::unique_ptr<unsigned char, MallocFree> block(static_cast<unsigned char*>(std::malloc(kBlockBytes)));
    // MD5 comes through the login encoder's own library context, which keeps it whatever provider the
    // cryptographic set-up chose for the default context.
    const EVP_MD* md5 = tessolink::session::LoginEncodingDigests::Process().Get(tessolink::session::LoginEncodingForm::Md5);
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!block || !context) return -3;
    if (md5 == nullptr || EVP_DigestInit_ex(context.get(), md5, nullptr) != 1) return -4;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), block.get(), kBlockBytes, &read, nullptr)) return -4;
        if (read > 0 && EVP_DigestUpdate(context.get(), block.get(), read) != 1) return -4;
        // A short read marks the end of the file. A file of exactly 65536 bytes takes two full
        // reads and a third of 0 bytes.
        if (read < kBlockBytes) break;
    }
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1 || size != 16) return -4;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < 16; ++i) {
        // High half first: the byte 0x4F becomes "4f". The case matters, since RunFileTests
        // compares with strstr.
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    out[32] = '\0';
    return 0;
}
