// A request handle: what the caller set before sending, what the transfer has received so far, and the
// caller's one outstanding operation. Notifications are queued under the request's lock and delivered by
// one thread at a time (the transfer's worker while it runs, else a worker task), in order.
#pragma once

#include <curl/curl.h>
#include <sys/socket.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/winhttp/certificate_check.h"
#include "platform/winhttp/internet_object.h"
#include "platform/winhttp/session.h"
#include "platform/winhttp/tls_profile.h"

namespace standin::winhttp {

class Transfer;

// Everything a transfer needs, copied from the request when it is sent.
struct RequestSetup {
    std::string url;
    std::string verb;
    bool secure = false;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    TlsProfile profile;
    PCCERT_CONTEXT clientCert = nullptr;  // the request's own reference; the transfer takes another
    CertificateCheck certificateCheck;
    Timeouts timeouts;
};

class Request : public InternetObject {
public:
    Request(Connect* connect, std::string verb, std::string path, bool secure);

    Connect* GetConnect() const { return static_cast<Connect*>(Parent()); }

    // Before sending.
    BOOL AddHeaders(const std::vector<std::string>& lines, DWORD modifiers);
    BOOL SetSecurityFlags(DWORD flags);
    DWORD SecurityFlags() const;
    BOOL SetRevocation(bool on);
    BOOL SetClientCertificate(PCCERT_CONTEXT certificate);
    BOOL SetCertificateCheck(CertificateCheck check);

    // The caller's operations; each returns FALSE with the last error set when refused.
    BOOL Send(const std::vector<std::string>& extraHeaders, const void* body, DWORD bodyLength, DWORD_PTR context);
    BOOL ReceiveResponse();
    BOOL QueryDataAvailable(LPDWORD available);
    BOOL ReadData(void* buffer, DWORD size, LPDWORD bytesRead);
    BOOL QueryRawHeaders(void* buffer, LPDWORD bufferLength);
    BOOL QueryConnectionInfo(void* buffer, LPDWORD bufferLength);
    // Options 78 and 147: the server's certificate and chain, as the connection carrying the request has
    // them (after send-complete, and after a secure failure that the certificate caused).
    BOOL QueryServerCertificate(void* buffer, LPDWORD bufferLength);
    BOOL QueryServerChain(void* buffer, LPDWORD bufferLength);

    // From the transfer (any thread).
    void OnRequestGoing(const sockaddr_storage& local, const sockaddr_storage& remote);
    void OnServerCertificate(std::vector<standin::crypt::CertificateRef> chain, DWORD chainErrorStatus);
    void OnFinalHeaders(std::string rawHeaders);
    void OnBody(const char* data, size_t size);
    void OnFinished(DWORD error, DWORD secureFlags);
    bool CancelRequested() const;
    // The transfer's worker delivers what is queued while it runs, and gives up the delivery at its end.
    void DeliverQueued();
    void TransferEnded();
    void SetWakeTarget(CURLM* multi);

protected:
    ~Request() override;
    void CancelInFlight() override;

private:
    enum class Operation { None, Receive, QueryData, Read };
    struct Queued {
        DWORD status;
        DWORD value = 0;                   // DATA_AVAILABLE count, SECURE_FAILURE flags
        WINHTTP_ASYNC_RESULT result{};     // REQUEST_ERROR
        void* buffer = nullptr;            // READ_COMPLETE
        DWORD length = 0;
    };

    // Options and headers are fixed once the request is sent; with the lock held.
    bool RefusedAfterSendLocked() const;
    // With the lock held: completes what can be completed and queues its notifications.
    void ProgressLocked();
    void QueueErrorLocked(DWORD api, DWORD error);
    // Starts a delivery unless one is under way; with the lock held.
    bool NeedDeliveryLocked();
    void StartDelivery();
    // The caller's operation completed at once: its callback runs inside the call, as WinHTTP's does.
    void DeliverFromCaller();
    void DrainQueue();
    size_t AvailableLocked() const { return body_.size() - bodyOffset_; }

    const std::string verb_;
    const std::string path_;
    const bool secure_;
    std::vector<std::string> headers_;
    DWORD securityFlags_ = 0;
    bool revocation_ = false;
    ClientCertChoice clientCert_ = ClientCertChoice::NotSet;
    PCCERT_CONTEXT clientCertContext_ = nullptr;
    CertificateCheck certificateCheck_;
    std::vector<standin::crypt::CertificateRef> serverChain_;
    DWORD serverChainStatus_ = 0;

    bool sent_ = false;
    // SENDREQUEST_COMPLETE is due. It is told once the final response's headers are in: the caller cannot
    // see when the bytes left, and WinHttpReceiveResponse then completes at once.
    bool goingReady_ = false;
    bool sendStageDone_ = false;     // SENDREQUEST_COMPLETE (or the send's error) was queued
    bool receiveRequested_ = false;
    bool headersReady_ = false;
    bool headersDelivered_ = false;
    bool errorDelivered_ = false;
    bool finished_ = false;
    DWORD error_ = 0;
    DWORD secureFlags_ = 0;
    std::string rawHeaders_;
    std::string body_;
    size_t bodyOffset_ = 0;
    bool haveConnectionInfo_ = false;
    sockaddr_storage localAddress_{};
    sockaddr_storage remoteAddress_{};

    Operation pending_ = Operation::None;
    void* readBuffer_ = nullptr;
    DWORD readSize_ = 0;

    std::deque<Queued> queue_;
    bool delivering_ = false;
    bool transferRunning_ = false;
    CURLM* wakeTarget_ = nullptr;
    std::atomic<bool> cancel_{false};
};

}  // namespace standin::winhttp
