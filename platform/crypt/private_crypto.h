// Where the stand-ins' and the library's own cryptography comes from, apart from whatever the process
// sets up for everyone else.
#pragma once

#include <openssl/types.h>

#include <cstddef>

namespace standin {

// A library context of our own with the "default" provider loaded, made once per process and kept until
// it ends. Algorithms fetched from it neither depend on nor change the provider set-up of the default
// context, which a FIPS set-up may leave with the base provider alone (no AES, HMAC or HKDF). Null when
// the provider cannot be loaded.
OSSL_LIB_CTX* PrivateCryptoContext();

// Bytes from the kernel (never from the cryptographic library's random source, which may be routed through
// the suite's crypto service, which must not be needed to protect data). False when the kernel cannot
// give them.
bool KernelRandom(unsigned char* out, size_t size);

}  // namespace standin
