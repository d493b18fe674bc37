/*
 * Brings up the cryptographic library's providers and makes the process's data-key material.
 * InitDataKey drives it: it restores the mask table, runs CryptdInitOpenSsl when the suite is in
 * FIPS mode, then draws a seed and builds the key buffers. CryptdInitOpenSsl picks one of two
 * set-up paths, and both keep the handles they load in one shared state, so a repeated call goes
 * on with what is still missing. That state is used under its lock; the key material has no lock
 * here, so InitDataKey must finish before others use it.
 */
#include "common/tessolink/config/crypto_setup.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "common/tessolink/config/crypto_setup_log.h"
#include "common/tessolink/config/key_material_setting.h"
#include "platform/crt/wipe_memory.h"
#include "platform/suite/kccryptdll/kccryptdll.h"
#include "platform/suite/utilsdll/settings.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"

namespace tessolink::config {
namespace {

// Process-wide state of the set-up, kept for the life of the process.
struct OpenSslState {
    // Held through a whole set-up or release, so two threads cannot load the same provider side by
    // side. SetUpLegacy and SetUpFips expect it to be held and do not take it.
    std::mutex lock;
    OSSL_LIB_CTX* fipsContext = nullptr;
    OSSL_PROVIDER* fipsProvider = nullptr;
    OSSL_PROVIDER* baseProvider = nullptr;
    OSSL_PROVIDER* legacyProvider = nullptr;
    OSSL_PROVIDER* defaultProvider = nullptr;
    // Holds the outcome of the latest attempt to make the context; CryptdFreeOpenSsl leaves it as
    // it is, so it does not tell whether a context exists now.
    bool fipsContextMade = false;
};

OpenSslState& State() {
    static OpenSslState* state = new OpenSslState;  // never freed: the engine may run until the process ends
    return *state;
}

// The cryptographic library's own module folder: the only place providers are loaded from.
std::string ModuleFolder() { return OPENSSL_info(OPENSSL_INFO_MODULES_DIR) != nullptr ? OPENSSL_info(OPENSSL_INFO_MODULES_DIR) : ""; }

std::string FipsConfigPath() {
    const char* folder = OPENSSL_info(OPENSSL_INFO_CONFIG_DIR);
    return std::string(folder != nullptr ? folder : "") + "/fipsmodule.cnf";
}

// The library's error queue as text (emptied).
std::string ErrorQueueText() {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return {};
    ERR_print_errors(bio);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own memory, so the text is copied before BIO_free.
    std::string text = length > 0 && data != nullptr ? std::string(data, static_cast<size_t>(length)) : std::string();
    BIO_free(bio);
    return text;
}

int SetUpLegacy(OpenSslState& state) {
    const std::string folder = ModuleFolder();
    if (folder.empty() || OSSL_PROVIDER_set_default_search_path(nullptr, folder.c_str()) != 1) {
        LogCryptoSetupError("CryptdInitOpenSsl: cannot set the provider search path \"" + folder + "\"");
        return -1;
    }
    if (state.legacyProvider == nullptr) state.legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider by hand switches off the library's automatic loading of "default", so it
    // has to be named here too.
    if (state.defaultProvider == nullptr) state.defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    if (state.legacyProvider == nullptr || state.defaultProvider == nullptr) {
        LogCryptoSetupError(std::string("CryptdInitOpenSsl: failed to load the ") +
                            (state.legacyProvider == nullptr ? "legacy" : "default") + " provider from \"" + folder +
                            "\": " + ErrorQueueText());
    }
    return 0;
}

int SetUpFips(OpenSslState& state) {
    const std::string folder = ModuleFolder();
    if (state.fipsContext == nullptr) {
        state.fipsContext = OSSL_LIB_CTX_new();
        state.fipsContextMade = state.fipsContext != nullptr;
    }
    if (state.fipsContext != nullptr && state.fipsProvider == nullptr) {
        const std::string config = FipsConfigPath();
        // The search path belongs to one library context, so the new context needs its own, set
        // before anything is loaded into it.
        if (!folder.empty()) OSSL_PROVIDER_set_default_search_path(state.fipsContext, folder.c_str());
        OSSL_LIB_CTX_load_config(state.fipsContext, config.c_str());
        state.fipsProvider = OSSL_PROVIDER_load(state.fipsContext, "fips");
    }
    if (state.fipsProvider == nullptr) {
        const std::string queue = ErrorQueueText();
        std::printf("%s\n", queue.c_str());
        std::fputs("Failed to load FIPS provider\n", stdout);
        std::fflush(stdout);
        LogCryptoSetupError("CryptdInitOpenSsl: failed to load the FIPS provider from \"" + folder +
                            "\" with \"" + FipsConfigPath() + "\"; FIPS mode is not in effect: " + queue);
        return -1;
    }
    if (state.baseProvider == nullptr) state.baseProvider = OSSL_PROVIDER_load(nullptr, "base");
    if (state.baseProvider == nullptr) {
        // Dropping the FIPS provider makes CurrentCryptoSetupState report it as not loaded and
        // lets the next call try again; the context stays and is reused.
        OSSL_PROVIDER_unload(state.fipsProvider);
        state.fipsProvider = nullptr;
        std::fputs("Failed to load base provider\n", stdout);
        std::fflush(stdout);
        LogCryptoSetupError("CryptdInitOpenSsl: failed to load the base provider; FIPS mode is not in effect: " +
                            ErrorQueueText());
        return -1;
    }
    if (InstallKvcRngEngine() != 0) {
        LogCryptoSetupError("CryptdInitOpenSsl: the random engine KVC_FIPS_RNG_ENGINE could not be installed");
        return -1;
    }
    return 0;
}

KeyMaterial& DataKeyMaterialStorage() {
    static KeyMaterial* material = new KeyMaterial;  // lives as long as the process, like the engine
    return *material;
}

}  // namespace

KeyMaterial& DataKeyMaterial() { return DataKeyMaterialStorage(); }

CryptoSetupState CurrentCryptoSetupState() {
    OpenSslState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    CryptoSetupState out;
    out.legacyLoaded = state.legacyProvider != nullptr;
    out.defaultLoaded = state.defaultProvider != nullptr;
    out.fipsLoaded = state.fipsProvider != nullptr;
    out.baseLoaded = state.baseProvider != nullptr;
    out.fipsContextMade = state.fipsContextMade;
    out.engineInstalled = KvcRngEngineInstalled();
    return out;
}

// True only when the mask table is ready and the buffers are protected; the outcome of the
// provider set-up is not looked at here.
bool CryptoLibrarySetupStartup() {
    InitDataKey();
    return DataKeyMaterial().maskTableReady && DataKeyMaterial().buffersProtected;
}

}  // namespace tessolink::config

int CryptdInitOpenSsl(void* /*unused*/) {
    using namespace tessolink::config;
    OpenSslState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return KccFipsIsFipsModeEnabled() == 0 ? SetUpLegacy(state) : SetUpFips(state);
}

int KvcRngEngineBytes(unsigned char* buffer, int length) {
    if (CryptdGetRandomBytes(buffer, length, 0, 5000) >= 0) return 1;
    return KccGetRandomBytes(buffer, length) >= 0 ? 1 : 0;
}

int CryptdFreeOpenSsl() {
    using namespace tessolink::config;
    OpenSslState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.baseProvider = nullptr;
    state.fipsProvider = nullptr;
    ForgetKvcRngProvider();
    // The FIPS provider belongs to this context and goes with it, so its handle was cleared first;
    // a later FIPS set-up makes both anew.
    OSSL_LIB_CTX_free(state.fipsContext);
    state.fipsContext = nullptr;
    return 0;
}

void InitDataKey() {
    using namespace tessolink::config;
    KeyMaterial& material = DataKeyMaterial();
    std::string problem;
    if (!RestoreMaskTable(material, kFileMaskTableEntry, problem)) {
        LogCryptoSetupError("InitDataKey: the file mask table is not available, file protection will fail: " + problem);
    }
    const bool fips = cfg_is_fips_mode_enabled() != 0;
    // The set-up comes before the seed and the buffers, so that library calls made for them can
    // find the providers and the random engine in place. Its result is not used: the material is
    // built even when it fails.
    if (fips) CryptdInitOpenSsl(nullptr);

    KeySeed seed{};
    std::optional<KeySeed> drawn;
    if (DrawKeySeed(seed)) drawn = seed;
    // The build stands on the left of && because it has to run in both modes. An empty drawn means
    // that no seed was obtained, and the error mode is entered only under FIPS.
    if (BuildKeyBuffers(material, drawn) == KeyDefaults::NoHmac && fips) {
        CryptdFipsEnterErrorMode(u"FIPS Error: Failed to obtain entropy.");
    }
    standin::WipeMemory(seed.data(), seed.size());
}
