/*
 * Builds OpenSSL trust stores from the configured anchors and CRL files and keeps them in a
 * process-wide cache. TrustStore makes a key from the paths, time stamps and sizes of the files,
 * so a changed file leads to a new key and a fresh load. On a miss, Build loads the anchors, then
 * the CRLs, then runs the store once before anyone else sees it. A CRL file that could not be used
 * leaves a mark on the store, which VerifyError reads later to tell a missing CRL from an
 * unreadable one.
 */
#include "platform/crypt/cert_trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/debug_output.h"

namespace standin::crypt {
namespace {

struct Cache {
    // Guards the map, and is held during a build as well.
    std::mutex mutex;
    std::map<std::string, X509_STORE*> stores;  // each holds the cache's reference
};

Cache& TheCache() {
    // Never deleted, so threads still running while the process exits can go on using the cache.
    static Cache* cache = new Cache;
    return *cache;
}

// Set on a store whose CRL files were not all read; the value is only ever compared with null.
int UnreadableCrlIndex() {
    static const int index = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}
char g_unreadableMark;

void Report(const std::string& text) { OutputDebugStringA(("crypt trust store: " + text + "\n").c_str()); }

// Reads the newest error and empties the thread's queue, so a second call for the same failure
// would find nothing left to tell.
std::string OpensslReason() {
    unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    if (error == 0) return "no PEM data";
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The regular files of an anchor folder, in name order; a hashed folder's links lead to the same files.
std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kind;
        if (entry.is_regular_file(kind)) files.push_back(entry.path().string());
    }
    // Directory order is not fixed. Without sorting, the stamp of an unchanged folder could differ
    // between calls and force a needless reload.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Stamp(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return path + "@missing";
    std::string stamp = path + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec) + "/" + std::to_string(info.st_size);
    // A folder's own time stamp misses a file rewritten in place.
    if (S_ISDIR(info.st_mode)) {
        // The recursion ends one level down, since FolderFiles returns regular files only.
        for (const std::string& file : FolderFiles(path)) stamp += ";" + Stamp(file);
    }
    return stamp;
}

// False (with the reason reported) unless the file holds at least one CRL and nothing unreadable.
bool LoadCrls(X509_STORE* store, const std::string& path) {
    // The verdict below rests on the last queued error, and one left over from earlier work would
    // make a good file look damaged.
    ERR_clear_error();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Report("cannot open the CRL file " + path + "; certificates it may cover get no revocation answer");
        return false;
    }
    int loaded = 0;
    while (X509_CRL* crl = PEM_read_X509_CRL(file, nullptr, nullptr, nullptr)) {
        X509_STORE_add_crl(store, crl);
        // The store took its own reference, so the one from the reader is dropped.
        X509_CRL_free(crl);
        ++loaded;
    }
    std::fclose(file);
    // The read ends with "no start line" at the end of the file; any other error is a damaged entry.
    unsigned long last = ERR_peek_last_error();
    bool cleanEnd = ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
    // Two good CRLs followed by a damaged entry give false, although loaded is 2. Those two stay
    // in the store and are used; the result only tells that the file was not read in full.
    if (loaded > 0 && (last == 0 || cleanEnd)) {
        ERR_clear_error();
        return true;
    }
    Report("cannot parse the CRL file " + path + " (" + (loaded == 0 && cleanEnd ? "no CRL in it" : OpensslReason()) +
           "); certificates it may cover get no revocation answer");
    ERR_clear_error();
    return false;
}

// One usable file is enough. The others are reported and skipped, so a stray file in the folder
// does not take away all trust.
bool LoadAnchorFolder(X509_STORE* store, const std::string& folder) {
    bool any = false;
    for (const std::string& file : FolderFiles(folder)) {
        ERR_clear_error();
        if (X509_STORE_load_file(store, file.c_str()) == 1) {
            any = true;
        } else {
            Report("skipped " + file + " in the trust anchor folder (" + OpensslReason() + ")");
        }
    }
    if (!any) Report("no certificate in the trust anchor folder " + folder);
    return any;
}

bool LoadAnchors(X509_STORE* store, const std::string& anchors) {
    if (anchors.empty()) return X509_STORE_set_default_paths(store) == 1;
    if (IsDirectory(anchors)) return LoadAnchorFolder(store, anchors);
    ERR_clear_error();
    if (X509_STORE_load_file(store, anchors.c_str()) == 1) return true;
    Report("cannot read the trust anchors " + anchors + " (" + OpensslReason() + ")");
    return false;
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
            // The outcome does not matter, and an expired anchor is no obstacle: the call is made
            // for the look-ups it sets off.
            X509_verify_cert(context);
        }
        X509_STORE_CTX_free(context);
    }
    // The list came with a reference on each certificate, so both the list and its entries are
    // released.
    sk_X509_pop_free(anchors, X509_free);
    ERR_clear_error();
}

X509_STORE* Build(const standin::winhttp::Settings& settings, bool withCrls) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    if (!LoadAnchors(store, settings.trustAnchors)) {
        X509_STORE_free(store);
        return nullptr;
    }
    if (withCrls) {
        bool allRead = true;
        // LoadCrls stands first in the condition so that it runs for every file. The other way
        // round, a failure in the first file would keep the rest from being loaded.
        for (const std::string& crl : settings.crlFiles) allRead = LoadCrls(store, crl) && allRead;
        // Unusable CRL files do not fail the build, as unusable anchors do; they only leave this
        // mark, set before the store is shared.
        if (!allRead) X509_STORE_set_ex_data(store, UnreadableCrlIndex(), &g_unreadableMark);
    }
    WarmUp(store, withCrls);
    return store;
}

}  // namespace

bool HasRevocationSource(const standin::winhttp::Settings& settings) { return !settings.crlFiles.empty(); }

int VerifyError(X509_STORE_CTX* context) {
    int error = X509_STORE_CTX_get_error(context);
    // Every other error passes through unchanged; the mark matters only when no CRL was found for
    // the issuer.
    if (error != X509_V_ERR_UNABLE_TO_GET_CRL) return error;
    X509_STORE* store = X509_STORE_CTX_get0_store(context);
    bool unreadable = store != nullptr && X509_STORE_get_ex_data(store, UnreadableCrlIndex()) != nullptr;
    return unreadable ? kVerifyErrorCrlUnreadable : error;
}

X509_STORE* TrustStore(const standin::winhttp::Settings& settings, bool withCrls) {
    // Done before the key is made, so a request for CRLs with none configured shares the store of
    // a plain request.
    withCrls = withCrls && HasRevocationSource(settings);
    // The system bundle gets a fixed key instead of a stamp, so its part of the key stays the same
    // while the process runs.
    std::string key = (settings.trustAnchors.empty() ? std::string("<system>") : Stamp(settings.trustAnchors));
    if (withCrls) {
        for (const std::string& crl : settings.crlFiles) key += "|" + Stamp(crl);
    }
    Cache& cache = TheCache();
    // Building under the lock makes a second caller with the same key wait and then find the
    // finished store, rather than load it again.
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.stores.find(key);
    if (found == cache.stores.end()) {
        X509_STORE* store = Build(settings, withCrls);
        // A failure is not cached, so the next call tries the files again.
        if (store == nullptr) return nullptr;
        found = cache.stores.emplace(key, store).first;
    }
    // The cache keeps its own reference, and the caller's is added while the lock is still held.
    X509_STORE_up_ref(found->second);
    return found->second;
}

}  // namespace standin::crypt
