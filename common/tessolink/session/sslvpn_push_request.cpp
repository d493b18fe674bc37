// The token push: one request that the gateway holds until the user approves the login elsewhere, sent
// beside the token prompt, which it closes when the gateway answers. Nothing polls.
#include <memory>
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/kvt_push_run.h"
#include "common/tessolink/session/login_body.h"
#include "common/tessolink/session/login_page_markers.h"
#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"

using namespace tessolink::session;

void CSslvpnBase::StartKvtPushRequest(const LoginRequest& request) {
    if (m_pPushRun) {
        // Each prompt settles its push before the next page is looked at; never leave two running.
        SecureWString body = m_strPushBody;
        SettleKvtPushRequest();
        m_strPushBody = body;
    }
    auto run = std::make_shared<KvtPushRun>();
    run->generation = m_dwKvtPushGeneration;
    if (m_hSession != nullptr)
        run->connect = WinHttpConnect(m_hSession, request.host, static_cast<INTERNET_PORT>(request.port), 0);
    if (run->connect == nullptr) {
        SslvpnLog(kSslvpnLogError, "%s() no connection for the push request (error %u)", "CSslvpnBase::DoConnect",
                  GetLastError());
        m_strPushBody.Wipe();
        return;
    }
    // As long as the gateway may take to authenticate; without a time-out of its own, WinHTTP's default.
    if (m_nRemoteAuthTimeout > 0) {
        DWORD milliseconds = static_cast<DWORD>(m_nRemoteAuthTimeout) * 1000;
        WinHttpSetOption(run->connect, WINHTTP_OPTION_RECEIVE_TIMEOUT, &milliseconds, sizeof milliseconds);
    }
    m_pPushRun = run;
    m_nVPN_KVT_AUTO_PUSH_State = 0;  // pending
    m_hPushThread = CreateThread(nullptr, 0, &CSslvpnBase::sAutoKVTPushRequestThreadFunc, this, 0, nullptr);
    if (m_hPushThread == nullptr) {
        SslvpnLog(kSslvpnLogError, "%s() the push thread did not start (error %u)", "CSslvpnBase::DoConnect",
                  GetLastError());
        WinHttpCloseHandle(run->connect);
        m_pPushRun.reset();
        m_strPushBody.Wipe();
    }
}

DWORD CSslvpnBase::sAutoKVTPushRequestThreadFunc(void* engine) {
    setThreadLocale();
    return static_cast<CSslvpnBase*>(engine)->AutoKVTPushRequestThreadFunc();
}

DWORD CSslvpnBase::AutoKVTPushRequestThreadFunc() {
    SslvpnLog(kSslvpnLogDebug, "%s() Called.", "CSslvpnBase::AutoKVTPushRequestThreadFunc");
    // Set before the thread started and reset only after it was joined.
    const std::shared_ptr<KvtPushRun> run = m_pPushRun;
    HINTERNET connect = nullptr;
    {
        std::lock_guard<std::mutex> lock(run->lock);
        if (!run->cancelled) connect = run->connect;
    }
    std::string page;
    std::string cookie;
    std::string contentType;
    int received = 0;
    if (connect != nullptr) {
        SecureString plain;
        Utf8OfWide(std::u16string_view(m_strPushBody), plain);
        SecureString encoded;
        const SecureString* sent = &plain;
        if (m_infoXml.IsEnabled()) {
            const bool sha3 = (m_infoXml.m_dwFlags & CSslvpnInfoXml::kFlagSha3Encoding) != 0;
            SslvpnLogW(kSslvpnLogDebug,
                       sha3 ? u"%ws %d call EncodeReqEx(SHA3_256) to generate shared key"
                            : u"%ws %d call EncodeReq(MD5) to generate shared key",
                       u"AutoKVTPushRequestThreadFunc", __LINE__);
            if (EncodeLoginBody(m_infoXml, plain, encoded)) sent = &encoded;
        }
        // A cancel closes the connection handle, which ends the request wherever it stands.
        received = GetWebPageEx(connect, u"POST", paths::kLoginCheck, GetHttpRequestFlag(), sent->c_str(),
                                static_cast<DWORD>(sent->size()), page, cookie, contentType, 1, nullptr, 0, nullptr);
    }
    const bool approved =
        received != 0 && !page.empty() && page.find(markers::kPermissionDenied) == std::string::npos;
    int state = 0;
    {
        std::lock_guard<std::mutex> lock(run->lock);
        run->finished = true;
        if (!run->cancelled && run->generation == m_dwKvtPushGeneration.load()) {
            run->outcome = approved ? 1 : 2;
            if (approved) {
                run->page.assign(page);
                run->cookie.assign(cookie);
            }
            m_nVPN_KVT_AUTO_PUSH_State = run->outcome;
        }
        state = m_nVPN_KVT_AUTO_PUSH_State;
    }
    WipeStdString(page);
    WipeStdString(cookie);
    // On every outcome: a prompt still open for this push closes, a cancelled one is already gone.
    CancelGetTokenCode();
    SslvpnLog(kSslvpnLogDebug, "%s:%d exit, m_nVPN_KVT_AUTO_PUSH_State:%d.\n",
              "CSslvpnBase::AutoKVTPushRequestThreadFunc", __LINE__, state);
    return 0;
}

int CSslvpnBase::SettleKvtPushRequest() {
    const std::shared_ptr<KvtPushRun> run = m_pPushRun;
    HINTERNET connect = nullptr;
    bool cancelled = false;
    if (run) {
        std::lock_guard<std::mutex> lock(run->lock);
        if (!run->finished) run->cancelled = cancelled = true;
        connect = run->connect;
        run->connect = nullptr;
    }
    if (cancelled && connect != nullptr) WinHttpCloseHandle(connect);
    if (m_hPushThread != nullptr) {
        WaitForSingleObject(m_hPushThread, INFINITE);
        CloseHandle(m_hPushThread);
        m_hPushThread = nullptr;
    }
    if (run) {
        if (!cancelled && connect != nullptr) WinHttpCloseHandle(connect);
        if (cancelled) {
            SslvpnLog(kSslvpnLogInfo, "%s() the push request was still pending; its answer is dropped",
                      "CSslvpnBase::DoConnect");
        } else if (run->outcome == 1) {
            // The approving reply is the next page; the conversation analyses it without a request.
            m_strPage = PageTextOfBytes(run->page);
            m_strPageA.assign(run->page);
            m_strPushCookie.assign(run->cookie);
        }
        run->page.Wipe();
        run->cookie.Wipe();
        m_pPushRun.reset();
    }
    m_strPushBody.Wipe();
    return m_nVPN_KVT_AUTO_PUSH_State;
}
