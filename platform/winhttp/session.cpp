/*
 * Holds what requests have in common beyond a single transfer. A session sets up one libcurl share
 * object for cookies and DNS results, guarded by one mutex per kind of data, and fixes its proxy
 * and settings at construction. A connect lends out multi handles, each with its own connection
 * cache, and takes them back under the same profile key. Connections are not part of the share, so
 * they stay with the handles of their profile.
 */
#include "platform/winhttp/session.h"

namespace standin::winhttp {
namespace {

constexpr DWORD kDefaultProtocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
constexpr size_t kIdleMultisPerProfile = 4;

}  // namespace

// proxy_ is declared before settings_, so it copies settings.proxy before the move empties
// settings. Swapping the two members in the header would break that.
Session::Session(std::string agent, bool useProxySetting, Settings settings)
    : InternetObject(ObjectKind::Session, nullptr),
      agent_(std::move(agent)),
      proxy_(useProxySetting ? settings.proxy : std::string()),
      settings_(std::move(settings)),
      secureProtocols_(kDefaultProtocols) {
    share_ = curl_share_init();
    if (share_ != nullptr) {
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Session::LockShare);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Session::UnlockShare);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
}

// Cleanup may call the lock functions, so it has to run while shareLocks_ still exists, as it does
// in the destructor body.
Session::~Session() {
    if (share_ != nullptr) curl_share_cleanup(share_);
}

void Session::LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<Session*>(user)->shareLocks_[data].lock();
}

void Session::UnlockShare(CURL*, curl_lock_data data, void* user) {
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<Session*>(user)->shareLocks_[data].unlock();
}

DWORD Session::SecureProtocols() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return secureProtocols_;
}

void Session::SetSecureProtocols(DWORD protocols) {
    std::lock_guard<std::mutex> lock(mutex_);
    secureProtocols_ = protocols;
}

Connect::Connect(Session* session, std::string host, INTERNET_PORT port)
    : InternetObject(ObjectKind::Connect, session), host_(std::move(host)), port_(port) {}

Connect::~Connect() {
    for (auto& [key, multis] : idle_) {
        for (CURLM* multi : multis) curl_multi_cleanup(multi);
    }
}

CURLM* Connect::AcquireMulti(const std::string& profileKey) {
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        auto found = idle_.find(profileKey);
        if (found != idle_.end() && !found->second.empty()) {
            CURLM* multi = found->second.back();
            found->second.pop_back();
            return multi;
        }
    }
    return curl_multi_init();
}

void Connect::ReturnMulti(const std::string& profileKey, CURLM* multi) {
    if (multi == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        std::vector<CURLM*>& multis = idle_[profileKey];
        // With four handles of this key already idle, a fifth one coming back is closed together
        // with its connections.
        if (multis.size() < kIdleMultisPerProfile) {
            multis.push_back(multi);
            return;
        }
    }
    curl_multi_cleanup(multi);
}

}  // namespace standin::winhttp
