// The encoder keeps working whatever provider set-up the cryptographic library gets in FIPS mode. The
// provider state is process-wide and cannot be undone, so each set-up runs in a child process (this same
// program, started again for one test) that applies it before anything else touches the library.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/tessolink/session/sslvpn_info_xml.h"
#include "tests/peers/login_encoding/login_encoding_decoder.h"

extern char** environ;

namespace {

constexpr const char* kSetupVariable = "TESSOLINK_INFOXML_PROVIDER_SETUP";

// Starts this program again for the child test alone, with the set-up named in its environment.
int RunChild(const std::string& setup) {
    std::string filter = "--gtest_filter=ProviderSetupChild.EncodesAfterTheSetup";
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {program.data(), filter.data(), nullptr};
    std::string variable = std::string(kSetupVariable) + "=" + setup;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The set-ups of the suite's FIPS switch: "legacy" alone in the default context (the crypt library's
// FIPS switch off), or a FIPS context of its own and "base" in the default context (switch on). The
// handles are released when the test ends, after the encoder has run under the set-up.
class ProviderSetup {
public:
    explicit ProviderSetup(const std::string& setup) {
        if (setup == "legacy") {
            defaultProvider_ = OSSL_PROVIDER_load(nullptr, "legacy");
        } else if (setup == "fips-and-base") {
            fipsContext_ = OSSL_LIB_CTX_new();
            fipsProvider_ = OSSL_PROVIDER_load(fipsContext_, "fips");  // absent on Debian: the set-up goes on
            defaultProvider_ = OSSL_PROVIDER_load(nullptr, "base");
        }
    }
    ~ProviderSetup() {
        if (defaultProvider_ != nullptr) OSSL_PROVIDER_unload(defaultProvider_);
        if (fipsProvider_ != nullptr) OSSL_PROVIDER_unload(fipsProvider_);
        OSSL_LIB_CTX_free(fipsContext_);
    }
    ProviderSetup(const ProviderSetup&) = delete;
    ProviderSetup& operator=(const ProviderSetup&) = delete;
    bool Applied() const { return defaultProvider_ != nullptr; }

private:
    OSSL_LIB_CTX* fipsContext_ = nullptr;
    OSSL_PROVIDER* fipsProvider_ = nullptr;
    OSSL_PROVIDER* defaultProvider_ = nullptr;
};

TEST(ProviderSetupChild, EncodesAfterTheSetup) {
    const char* setup = std::getenv(kSetupVariable);
    if (setup == nullptr) GTEST_SKIP() << "runs only as the child of ProviderSetup tests";
    ProviderSetup applied(setup);
    ASSERT_TRUE(applied.Applied()) << setup;
    // The caveat itself: an implicit fetch from the default context no longer finds SHA3-256.
    EVP_MD* implicit = EVP_MD_fetch(nullptr, "SHA3-256", nullptr);
    EXPECT_EQ(implicit, nullptr) << "the default context still has SHA3-256; the set-up did not apply";
    EVP_MD_free(implicit);

    CSslvpnInfoXml info;
    ASSERT_EQ(info.ParseXml("<info><api salt=\"c0ffee\" f=\"2000\"/></info>"), 0);
    const std::string request = "ajax=1&username=alice&realm=&credential=secret-value-long-enough-to-renew";
    for (bool sha3 : {true, false}) {
        std::vector<unsigned char> out(400, 0);
        int written =
            sha3 ? info.EncodeReqEx(out.data(), 400, request) : info.EncodeReq(out.data(), 400, request);
        ASSERT_GT(written, 0) << (sha3 ? "EncodeReqEx" : "EncodeReq");
        peers::login_encoding::DecodedLoginRequest decoded;
        std::string text(reinterpret_cast<char*>(out.data()), written - 1);
        ASSERT_EQ(peers::login_encoding::DecodeLoginRequest(text, "c0ffee", decoded),
                  peers::login_encoding::DecodeStatus::Ok);
        EXPECT_EQ(decoded.request, request);
    }
}

TEST(ProviderSetup, EncoderWorksWithLegacyProviderAlone) {
    EXPECT_EQ(RunChild("legacy"), 0);
}

TEST(ProviderSetup, EncoderWorksWithFipsContextAndBaseProvider) {
    EXPECT_EQ(RunChild("fips-and-base"), 0);
}

}  // namespace
