// Session and connect handles: the session owns the cookie jar its requests share and the proxy and
// trust settings taken when it was opened; a connect handle names the server and keeps the idle
// connections of its requests, one pool per TLS profile.
#pragma once

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/winhttp/internet_object.h"
#include "platform/winhttp/settings.h"

namespace standin::winhttp {

class Session : public InternetObject {
public:
    Session(std::string agent, bool useProxySetting, Settings settings);

    CURLSH* Share() const { return share_; }
    const std::string& Agent() const { return agent_; }
    const std::string& Proxy() const { return proxy_; }
    const Settings& GetSettings() const { return settings_; }
    DWORD SecureProtocols() const;
    void SetSecureProtocols(DWORD protocols);

private:
    ~Session() override;
    static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user);
    static void UnlockShare(CURL*, curl_lock_data data, void* user);

    const std::string agent_;
    const std::string proxy_;
    const Settings settings_;
    DWORD secureProtocols_;
    CURLSH* share_ = nullptr;
    std::mutex shareLocks_[CURL_LOCK_DATA_LAST];
};

class Connect : public InternetObject {
public:
    Connect(Session* session, std::string host, INTERNET_PORT port);

    Session* GetSession() const { return static_cast<Session*>(Parent()); }
    const std::string& Host() const { return host_; }
    INTERNET_PORT Port() const { return port_; }

    // A multi handle whose connection cache holds this profile's idle connection; handed back after the
    // transfer so the next request of the profile reuses the connection.
    CURLM* AcquireMulti(const std::string& profileKey);
    void ReturnMulti(const std::string& profileKey, CURLM* multi);

private:
    ~Connect() override;

    const std::string host_;
    const INTERNET_PORT port_;
    std::mutex poolMutex_;
    std::map<std::string, std::vector<CURLM*>> idle_;
};

}  // namespace standin::winhttp
