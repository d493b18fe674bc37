// The cryptographic library's set-up and the data-key material, made once by the last start-up step.
//
// Nothing is set up unless the suite configuration's FIPS switch is on. Then the crypt library's own FIPS
// switch chooses: off, the "legacy" provider beside "default" in the default library context (so HMAC, HKDF
// and SHA3 stay available); on, the "fips" provider in a library context of its own with the suite's FIPS
// configuration, "base" in the default context, and the random engine KVC_FIPS_RNG_ENGINE, which draws
// every RAND_bytes of the process from the crypto service and, failing that, from the crypt library.
// Providers are loaded by name from the cryptographic library's own module folder, never from the
// current directory, and the process environment is left alone.
#pragma once

#include <openssl/types.h>

#include "common/tessolink/config/key_material.h"

// The data-key initialiser (start-up slot CryptoLibrarySetup).
void InitDataKey();

// The provider set-up; the argument is ignored. 0, or -1 when a step failed (a missing FIPS or base
// provider included: nothing then claims FIPS).
int CryptdInitOpenSsl(void* unused);

// The engine's byte source: the crypto service (options 0, 5000 ms), else KccGetRandomBytes. 1 or 0.
int KvcRngEngineBytes(unsigned char* buffer, int length);

// Forgets the provider handles and frees the FIPS library context. 0.
int CryptdFreeOpenSsl();

// Installs KVC_FIPS_RNG_ENGINE as the random engine, at most once per process. 0, or -1 on failure.
int InstallKvcRngEngine();

// The built-in random provider "kvc_rng", made the DRBG type of `context`. 1 or 0.
int KvcRngProviderAdd(OSSL_LIB_CTX* context);
void KvcRngProviderRemove();

namespace tessolink::config {

// The data-key material InitDataKey made (file mask table and the four buffers, all protected).
KeyMaterial& DataKeyMaterial();

// Start-up slot functions.
bool CryptoLibrarySetupStartup();

// What the set-up did, for the tests' inspection of a child process.
struct CryptoSetupState {
    bool legacyLoaded = false;
    bool defaultLoaded = false;
    bool fipsLoaded = false;
    bool baseLoaded = false;
    bool engineInstalled = false;
    bool fipsContextMade = false;
};
CryptoSetupState CurrentCryptoSetupState();

// True once InstallKvcRngEngine succeeded in this process.
bool KvcRngEngineInstalled();
// Forgets the kvc_rng provider handle without unloading it.
void ForgetKvcRngProvider();

}  // namespace tessolink::config
