// The built-in random provider "kvc_rng": a DRBG type whose output comes from the same source as the
// random engine. The library carries it but never registers it.
#include <openssl/core.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <mutex>

#include "common/tessolink/config/crypto_setup.h"

namespace {

// The provider, its one algorithm and the DRBG type share this name; the library finds the
// generator by it, so the algorithm entry and the RAND_set_DRBG_type call must use the same text.
constexpr const char* kProviderName = "kvc_rng";

struct RngState {
    int state;  // 0 uninstantiated, 1 instantiated
};

void* RngNew(void* /*providerContext*/, void* /*parent*/, const OSSL_DISPATCH* /*parentCalls*/) {
    auto* context = static_cast<RngState*>(CRYPTO_malloc(sizeof(RngState), __FILE__, __LINE__));
    if (context != nullptr) context->state = 0;
    return context;
}

void RngFree(void* context) { CRYPTO_free(context, __FILE__, __LINE__); }

// No seed is taken, and strength and personalisation are ignored, because the output comes from
// KvcRngEngineBytes and the context holds nothing but its state.
int RngInstantiate(void* context, unsigned int /*strength*/, int /*predictionResistance*/,
                   const unsigned char* /*personalisation*/, size_t /*length*/, const OSSL_PARAM* /*params*/) {
    static_cast<RngState*>(context)->state = 1;
    return 1;
}

int RngUninstantiate(void* context) {
    static_cast<RngState*>(context)->state = 0;
    return 1;
}

int RngGenerate(void* /*context*/, unsigned char* out, size_t length, unsigned int /*strength*/,
                int /*predictionResistance*/, const unsigned char* /*extra*/, size_t /*extraLength*/) {
    // Requests never exceed max_request, so the length fits the byte source's int.
    return KvcRngEngineBytes(out, static_cast<int>(length));
}

// RngGenerate uses nothing from the context, so parallel draws share no data here and no lock is
// made.
int RngEnableLocking(void* /*context*/) { return 1; }

// Must list the same parameters that RngGetParams answers.
const OSSL_PARAM* RngGettableParams(void* /*context*/, void* /*providerContext*/) {
    static const OSSL_PARAM gettable[] = {
        OSSL_PARAM_int(OSSL_RAND_PARAM_STATE, nullptr),
        OSSL_PARAM_uint(OSSL_RAND_PARAM_STRENGTH, nullptr),
        OSSL_PARAM_size_t(OSSL_RAND_PARAM_MAX_REQUEST, nullptr),
        OSSL_PARAM_END,
    };
    return gettable;
}

// A parameter the caller did not ask for is skipped; 0 is returned only when a requested one
// cannot be stored.
int RngGetParams(void* context, OSSL_PARAM params[]) {
    OSSL_PARAM* found = OSSL_PARAM_locate(params, OSSL_RAND_PARAM_STATE);
    if (found != nullptr && !OSSL_PARAM_set_int(found, static_cast<RngState*>(context)->state)) return 0;
    found = OSSL_PARAM_locate(params, OSSL_RAND_PARAM_STRENGTH);
    if (found != nullptr && !OSSL_PARAM_set_int(found, 500)) return 0;
    found = OSSL_PARAM_locate(params, OSSL_RAND_PARAM_MAX_REQUEST);
    // 0x7FFFFFFF is 2147483647, the largest int: a longer request would not fit the cast in
    // RngGenerate.
    if (found != nullptr && !OSSL_PARAM_set_size_t(found, 0x7FFFFFFF)) return 0;
    return 1;
}

// Dispatch tables hold untyped function pointers and the library casts each back to the type its
// id stands for, so the compiler cannot catch a signature that does not match the id.
template <class F>
void (*Slot(F function))() {
    return reinterpret_cast<void (*)()>(function);
}

const OSSL_DISPATCH kRngFunctions[] = {
    {OSSL_FUNC_RAND_NEWCTX, Slot(RngNew)},
    {OSSL_FUNC_RAND_FREECTX, Slot(RngFree)},
    {OSSL_FUNC_RAND_INSTANTIATE, Slot(RngInstantiate)},
    {OSSL_FUNC_RAND_UNINSTANTIATE, Slot(RngUninstantiate)},
    {OSSL_FUNC_RAND_GENERATE, Slot(RngGenerate)},
    {OSSL_FUNC_RAND_ENABLE_LOCKING, Slot(RngEnableLocking)},
    {OSSL_FUNC_RAND_GETTABLE_CTX_PARAMS, Slot(RngGettableParams)},
    {OSSL_FUNC_RAND_GET_CTX_PARAMS, Slot(RngGetParams)},
    {0, nullptr},
};

// The properties let a fetch that asks for "fips=yes" choose this generator.
const OSSL_ALGORITHM kRngAlgorithms[] = {
    {kProviderName, "provider=kvc_rng,fips=yes", kRngFunctions, "the suite's random source"},
    {nullptr, nullptr, nullptr, nullptr},
};

const OSSL_ALGORITHM* QueryOperation(void* /*providerContext*/, int operation, int* noCache) {
    *noCache = 0;
    return operation == OSSL_OP_RAND ? kRngAlgorithms : nullptr;
}

const OSSL_DISPATCH kProviderFunctions[] = {
    {OSSL_FUNC_PROVIDER_QUERY_OPERATION, Slot(QueryOperation)},
    {0, nullptr},
};

int ProviderInit(const OSSL_CORE_HANDLE* /*handle*/, const OSSL_DISPATCH* /*in*/, const OSSL_DISPATCH** out,
                 void** providerContext) {
    *out = kProviderFunctions;
    *providerContext = nullptr;
    return 1;
}

std::mutex g_providerLock;
OSSL_PROVIDER* g_provider = nullptr;

}  // namespace

// One handle serves the process: while it is set, another call returns 1 and leaves its context
// unchanged.
int KvcRngProviderAdd(OSSL_LIB_CTX* context) {
    std::lock_guard<std::mutex> guard(g_providerLock);
    if (g_provider != nullptr) return 1;
    if (OSSL_PROVIDER_add_builtin(context, kProviderName, ProviderInit) != 1) return 0;
    // The last argument keeps the fallback loading of the default provider on, which a plain
    // OSSL_PROVIDER_load would switch off.
    g_provider = OSSL_PROVIDER_try_load(context, kProviderName, 1);
    if (g_provider == nullptr) return 0;
    RAND_set_DRBG_type(context, kProviderName, nullptr, nullptr, nullptr);
    return 1;
}

void KvcRngProviderRemove() {
    std::lock_guard<std::mutex> guard(g_providerLock);
    if (g_provider != nullptr) OSSL_PROVIDER_unload(g_provider);
    g_provider = nullptr;
}

namespace tessolink::config {

// Needed when the context the provider lives in is about to be freed: a handle kept past that
// point would dangle, and a later KvcRngProviderRemove would unload through it.
void ForgetKvcRngProvider() {
    std::lock_guard<std::mutex> guard(g_providerLock);
    g_provider = nullptr;
}

}  // namespace tessolink::config
