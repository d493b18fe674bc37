#include "platform/crypt/cert_trust_store.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace standin::crypt {
namespace {

struct Cache {
    std::mutex mutex;
    std::map<std::string, X509_STORE*> stores;  // each holds the cache's reference
};

Cache& TheCache() {
    static Cache* cache = new Cache;
    return *cache;
}

std::string Stamp(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return path + "@missing";
    return path + "@" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "/" +
           std::to_string(info.st_size);
}

bool LoadCrls(X509_STORE* store, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    int loaded = 0;
    while (X509_CRL* crl = PEM_read_X509_CRL(file, nullptr, nullptr, nullptr)) {
        X509_STORE_add_crl(store, crl);
        X509_CRL_free(crl);
        ++loaded;
    }
    std::fclose(file);
    return loaded > 0;
}

// OpenSSL sorts a store's objects and fills its look-up caches on first use; doing that once here, before
// the store is shared, keeps concurrent handshakes from racing on it.
void WarmUp(X509_STORE* store, bool withCrls) {
    STACK_OF(X509)* anchors = X509_STORE_get1_all_certs(store);
    for (int i = 0; anchors != nullptr && i < sk_X509_num(anchors); ++i) {
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        if (context == nullptr) break;
        if (X509_STORE_CTX_init(context, store, sk_X509_value(anchors, i), nullptr) == 1) {
            if (withCrls) X509_STORE_CTX_set_flags(context, X509_V_FLAG_CRL_CHECK);
            X509_verify_cert(context);
        }
        X509_STORE_CTX_free(context);
    }
    sk_X509_pop_free(anchors, X509_free);
}

X509_STORE* Build(const standin::winhttp::Settings& settings, bool withCrls) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    bool ok;
    if (settings.trustAnchors.empty()) {
        ok = X509_STORE_set_default_paths(store) == 1;
    } else {
        struct stat info {};
        ok = stat(settings.trustAnchors.c_str(), &info) == 0;
        if (ok && S_ISDIR(info.st_mode)) {
            ok = X509_STORE_load_locations(store, nullptr, settings.trustAnchors.c_str()) == 1;
        } else if (ok) {
            ok = X509_STORE_load_locations(store, settings.trustAnchors.c_str(), nullptr) == 1;
        }
    }
    if (ok && withCrls) {
        // An unreadable CRL file leaves its issuers without a source; their certificates then get no
        // revocation answer rather than a wrong one.
        for (const std::string& crl : settings.crlFiles) LoadCrls(store, crl);
    }
    if (!ok) {
        X509_STORE_free(store);
        return nullptr;
    }
    WarmUp(store, withCrls);
    return store;
}

}  // namespace

bool HasRevocationSource(const standin::winhttp::Settings& settings) { return !settings.crlFiles.empty(); }

X509_STORE* TrustStore(const standin::winhttp::Settings& settings, bool withCrls) {
    withCrls = withCrls && HasRevocationSource(settings);
    std::string key = (settings.trustAnchors.empty() ? std::string("<system>") : Stamp(settings.trustAnchors));
    if (withCrls) {
        for (const std::string& crl : settings.crlFiles) key += "|" + Stamp(crl);
    }
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.stores.find(key);
    if (found == cache.stores.end()) {
        X509_STORE* store = Build(settings, withCrls);
        if (store == nullptr) return nullptr;
        found = cache.stores.emplace(key, store).first;
    }
    X509_STORE_up_ref(found->second);
    return found->second;
}

}  // namespace standin::crypt
