// The random engine KVC_FIPS_RNG_ENGINE. The engine interface is deprecated in OpenSSL 3 but is the one
// that routes every RAND_bytes of the process, in every library context, to the suite's random source;
// its deprecation warnings are silenced in this file only.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/engine.h>
#include <openssl/rand.h>

#include <atomic>
#include <mutex>

#include "common/tessolink/config/crypto_setup.h"

namespace {

constexpr const char* kEngineId = "KVC_FIPS_RNG_ENGINE";

int EngineSeed(const void* /*buffer*/, int /*length*/) { return 1; }
int EngineBytes(unsigned char* buffer, int length) { return KvcRngEngineBytes(buffer, length); }
void EngineCleanup() {}
int EngineAdd(const void* /*buffer*/, int /*length*/, double /*entropy*/) { return 1; }
int EnginePseudoBytes(unsigned char* buffer, int length) { return KvcRngEngineBytes(buffer, length); }
int EngineStatus() { return 1; }

RAND_METHOD g_engineMethod = {EngineSeed, EngineBytes, EngineCleanup, EngineAdd, EnginePseudoBytes, EngineStatus};

std::mutex g_installLock;
std::atomic<bool> g_installed{false};

}  // namespace

int InstallKvcRngEngine() {
    std::lock_guard<std::mutex> guard(g_installLock);
    if (g_installed) return 0;
    ENGINE* engine = ENGINE_new();
    if (engine == nullptr) return -1;
    if (ENGINE_set_id(engine, kEngineId) != 1 || ENGINE_set_name(engine, kEngineId) != 1 ||
        ENGINE_set_RAND(engine, &g_engineMethod) != 1 || RAND_set_rand_engine(engine) != 1) {
        ENGINE_free(engine);
        return -1;
    }
    // RAND_set_rand_engine holds its own reference; the engine stays for the life of the process.
    ENGINE_free(engine);
    g_installed = true;
    return 0;
}

namespace tessolink::config {

bool KvcRngEngineInstalled() { return g_installed; }

}  // namespace tessolink::config
