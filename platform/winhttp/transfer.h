// One request's exchange with the server on libcurl, run on a worker: the request line and headers as
// WinHTTP would send them, redirects by WinHTTP's default policy, the final response's headers and body
// handed to the request as they arrive, the inactivity time-outs, and cancellation.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/winhttp/request.h"
#include "platform/winhttp/tls_check.h"

namespace standin::winhttp {

class Transfer {
public:
    // Prepares the easy handle; null with the error code when the request cannot be made.
    static std::unique_ptr<Transfer> Create(Request* request, RequestSetup setup, DWORD* error);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // The whole exchange, on the worker. Releases the transfer's reference on the request at the end.
    void Run();

private:
    Transfer(Request* request, RequestSetup setup);
    bool Configure(DWORD* error);
    bool DriveOnce(CURLM* multi, CURLcode& result, DWORD& abortError);
    int WaitMilliseconds(CURLM* multi) const;
    bool InactivityExpired() const;
    bool FollowRedirect();
    DWORD MapResult(CURLcode code, DWORD& secureFlags) const;
    bool PassesCertificateCheck(standin::crypt::X509* leaf, DWORD ignoredFlags) const;

    void OnHeaderLine(std::string_view line);
    bool SameContentLength(std::string_view line);
    void OnHeaderBlockEnd();

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* user);
    static int PrereqCallback(void* user, char* remoteIp, char* localIp, int remotePort, int localPort);
    static int ProgressCallback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow);

    Request* const request_;
    RequestSetup setup_;
    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::unique_ptr<TlsSetup> tls_;
    std::string url_;
    bool getAfterRedirect_ = false;

    // Per hop.
    std::string block_;
    long status_ = 0;
    std::string location_;
    std::string contentLength_;     // the hop's first Content-Length value
    bool conflictingLength_ = false;
    bool hopIsRedirect_ = false;
    bool finalHeadersSeen_ = false;
    std::string redirectTarget_;
    std::string redirectHost_;
    int redirects_ = 0;
    bool tooManyRedirects_ = false;

    // Set by the check made before the request's first byte.
    DWORD refusedError_ = 0;
    DWORD refusedFlags_ = 0;

    bool going_ = false;
    std::chrono::steady_clock::time_point lastActivity_;
    curl_off_t uploaded_ = 0;
    curl_off_t downloaded_ = 0;
};

}  // namespace standin::winhttp
