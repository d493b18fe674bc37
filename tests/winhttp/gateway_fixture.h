// A test with the gateway double serving the test PKI's server certificate, a client session that trusts
// the test CA, and a connect handle to the double.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"
#include "tests/winhttp/winhttp_client.h"

namespace wintest {

// SetUp builds things in the order they depend on each other: PKI files, gateway, settings,
// session, connect handle. Derived fixtures replace these members in place, and TearDown releases
// whatever they hold at the end.
class GatewayTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testpki::Ensure());
        StartGateway(testpki::Path("server.pem"), testpki::Path("server.key"));
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        // Installed before OpenSession, because a session takes the settings in force when it is
        // opened.
        standin::winhttp::SetSettingsForTesting(settings);
        session_ = OpenSession();
        ASSERT_NE(session_, nullptr);
        connect_ = WinHttpConnect(session_, u"localhost", static_cast<INTERNET_PORT>(gateway_->Port()), 0);
        ASSERT_NE(connect_, nullptr);
    }

    // Children close before their parent. The null checks let this run after a SetUp that stopped
    // part way, or after a test that closed its handles itself and cleared the members.
    void TearDown() override {
        if (connect_ != nullptr) WinHttpCloseHandle(connect_);
        if (session_ != nullptr) WinHttpCloseHandle(session_);
        if (gateway_) gateway_->Stop();
        standin::winhttp::SetSettingsForTesting(std::nullopt);
    }

    // Also replaces a running gateway. An open connect_ keeps the port it was made with, so
    // callers reopen it afterwards.
    void StartGateway(const std::string& cert, const std::string& key,
                      peers::ClientCertMode clientCert = peers::ClientCertMode::None) {
        if (gateway_) gateway_->Stop();
        peers::GatewayConfig config;
        config.certFile = cert;
        config.keyFile = key;
        config.clientCaFile = testpki::Path("ca.pem");
        config.clientCert = clientCert;
        gateway_ = std::make_unique<peers::GatewayDouble>(config);
        ASSERT_TRUE(gateway_->Start());
    }

    std::unique_ptr<peers::GatewayDouble> gateway_;
    HINTERNET session_ = nullptr;
    HINTERNET connect_ = nullptr;
};

inline peers::GatewayReply Page(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    peers::GatewayReply reply;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

}  // namespace wintest
