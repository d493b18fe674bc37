// An engine whose WinHTTP session and connection reach the gateway double over TLS, as the login opens
// them, with the test PKI's server certificate and the test CA trusted; dialogs answered as scripted.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/tessolink/session/server_cert_warning.h"
#include "platform/mfc/dialog_runner.h"
#include "platform/mfc/message_box.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"
#include "tests/session/support/recording_engine.h"

namespace requesttest {

struct PageResult {
    int rc = 0;
    std::string page;
    std::string cookie = "kept";
    std::string contentType = "kept";
    std::array<BYTE, 20> fingerprint{};
    sockaddr_storage remote{};
};

class RequestTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testpki::Ensure());
        runner_ = std::make_shared<standin::mfc::ScriptedRunner>();
        standin::mfc::SetModalRunner(runner_);
        engine_ = std::make_unique<sessiontest::RecordingEngine>();
        engine_->m_dwRequestSource = 0;  // boxes of this process, through the runner
        engine_->m_bTrustServerCert = 1;
        engine_->m_strFingerprintKey = {u"conn", u"localhost"};
        Serve("server");
    }

    void TearDown() override {
        CloseHandles();
        if (gateway_) gateway_->Stop();
        standin::winhttp::SetSettingsForTesting(std::nullopt);
        standin::mfc::SetModalRunner(nullptr);
    }

    // The double serving the PKI's `name`.pem, and a fresh session and connection to it.
    void Serve(const std::string& name, peers::ClientCertMode mode = peers::ClientCertMode::None,
               bool withCrl = false) {
        CloseHandles();
        if (gateway_) gateway_->Stop();
        peers::GatewayConfig config;
        config.certFile = testpki::Path(name + ".pem");
        config.keyFile = testpki::Path(name + ".key");
        config.clientCaFile = testpki::Path("ca.pem");
        config.clientCert = mode;
        gateway_ = std::make_unique<peers::GatewayDouble>(config);
        ASSERT_TRUE(gateway_->Start());
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        if (withCrl) settings.crlFiles = {testpki::Path("crl.pem")};
        standin::winhttp::SetSettingsForTesting(settings);
        engine_->m_hSession = WinHttpOpen(u"tessolink-tests", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr,
                                          WINHTTP_FLAG_ASYNC);
        ASSERT_NE(engine_->m_hSession, nullptr);
        engine_->m_hConnect =
            WinHttpConnect(engine_->m_hSession, u"localhost", static_cast<INTERNET_PORT>(gateway_->Port()), 0);
        ASSERT_NE(engine_->m_hConnect, nullptr);
    }

    void CloseHandles() {
        if (!engine_) return;
        if (engine_->m_hConnect != nullptr) WinHttpCloseHandle(engine_->m_hConnect);
        if (engine_->m_hSession != nullptr) WinHttpCloseHandle(engine_->m_hSession);
        engine_->m_hConnect = nullptr;
        engine_->m_hSession = nullptr;
    }

    PageResult Request(const char16_t* verb, const char16_t* path, const std::string& body = {},
                       bool getCookie = true) {
        PageResult result;
        result.rc = engine_->GetWebPageEx(engine_->m_hConnect, verb, path, engine_->GetHttpRequestFlag(),
                                          body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size()),
                                          result.page, result.cookie, result.contentType, getCookie ? 1 : 0,
                                          result.fingerprint.data(), 20, &result.remote);
        return result;
    }
    PageResult Get(const char16_t* path) { return Request(u"GET", path); }

    // The certificate warning's answer; the revocation box needs none.
    void AnswerWarning(bool yes) {
        runner_->Add(standin::mfc::ScriptedRunner::Press(yes ? tessolink::session::kYesButton
                                                             : tessolink::session::kNoButton));
    }

    // The double's count of TLS handshakes once it has seen `expected` of them (or after ten seconds): the
    // server finishes a handshake on its own thread, possibly after the client gave the connection up.
    size_t Handshakes(size_t expected) const {
        for (int i = 0; i < 10000 && gateway_->Handshakes() < expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return gateway_->Handshakes();
    }

    std::vector<standin::mfc::ScriptedRunner::Shown> Shown() const { return runner_->ShownDialogs(); }

    std::shared_ptr<standin::mfc::ScriptedRunner> runner_;
    std::unique_ptr<sessiontest::RecordingEngine> engine_;
    std::unique_ptr<peers::GatewayDouble> gateway_;
};

inline peers::GatewayReply Page(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    peers::GatewayReply reply;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

}  // namespace requesttest
