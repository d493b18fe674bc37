// The steps of one attempt of the request engine that need no engine state: the request handle's life,
// the TLS options of an attempt, and the request target as logs show it.
#pragma once

#include <string>

#include "common/tessolink/session/sslvpn_base.h"

namespace tessolink::session {

// The path without its query string, as UTF-8: what logs and the debugger may show of a request target.
std::string TargetForLog(const WCHAR* path);

// The request handle of the current attempt. Once WinHTTP has accepted the send, the handle carries the
// call's context, and closing it waits for HANDLE_CLOSING so the context outlives every notification.
class RequestHandle {
public:
    RequestHandle(CSslvpnBase& engine, CSslvpnBase::_async_callback_context& context)
        : engine_(engine), context_(context) {}
    ~RequestHandle() { Close(); }
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;

    void Open(HINTERNET connect, const WCHAR* verb, const WCHAR* path);
    void MarkSent() { sent_ = true; }
    void Close();
    HINTERNET Get() const { return handle_; }

private:
    CSslvpnBase& engine_;
    CSslvpnBase::_async_callback_context& context_;
    HINTERNET handle_ = nullptr;
    bool sent_ = false;
};

// Revocation checking (dropped on the third attempt once this call accepted a certificate error) and,
// after an accepted warning, the ignore bits of every certificate error.
void ConfigureAttempt(HINTERNET request, int attempt, DWORD acceptedFlags);
// Answers the server's request for a client certificate: `certificate`, or explicitly none.
void OfferClientCertificate(HINTERNET request, PCCERT_CONTEXT certificate);

}  // namespace tessolink::session
