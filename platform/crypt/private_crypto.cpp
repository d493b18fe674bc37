/*
 * Supplies a library context with its own default provider, and random bytes read straight from
 * the kernel.
 */
#include "platform/crypt/private_crypto.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>
#include <sys/random.h>

#include <cerrno>

namespace standin {

OSSL_LIB_CTX* PrivateCryptoContext() {
    static OSSL_LIB_CTX* context = [] {
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        if (made != nullptr && OSSL_PROVIDER_load(made, "default") == nullptr) {
            // A context without the provider is useless, so it is freed; the null result is kept
            // and not retried.
            OSSL_LIB_CTX_free(made);
            made = nullptr;
        }
        return made;
    }();
    return context;
}

bool KernelRandom(unsigned char* out, size_t size) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal.
    while (size > 0) {
        ssize_t n = getrandom(out, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace standin
