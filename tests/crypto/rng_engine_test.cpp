// The random engine and the built-in random provider. The engine serves every RAND_bytes of the process
// once installed, so each case runs in a child process of its own.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "common/tessolink/config/crypto_setup.h"
#include "platform/suite/kccryptdll/test_control.h"
#include "tests/crypto/child_process.h"
#include "tests/peers/crypto_service/crypto_service_double.h"

namespace {

// Checks which source random bytes come from: the crypto service, the suite's own source behind
// it, or neither. RngEngine starts one child per case name, and the child installs the engine and
// takes the one route that name selects. The suite's call counter, compared before and after a
// draw, tells the sources apart. The provider test stays in this process because it works on a
// library context of its own.
constexpr const char* kCaseVariable = "TESSOLINK_RNG_ENGINE_CASE";

TEST(RngEngineChild, RunsTheCase) {
    const std::string name = cryptotest::ChildValue(kCaseVariable);
    if (name.empty()) GTEST_SKIP() << "runs only as the child of RngEngine tests";
    // The engine must not be there yet, or the first install below would prove nothing.
    ASSERT_FALSE(tessolink::config::KvcRngEngineInstalled());
    ASSERT_EQ(InstallKvcRngEngine(), 0);
    EXPECT_EQ(InstallKvcRngEngine(), 0) << "a second install is a no-op";
    EXPECT_TRUE(tessolink::config::KvcRngEngineInstalled());
    std::vector<unsigned char> bytes(64, 0);
    // Read after the install, so that calls made while installing are not counted.
    const int before = standin::kccryptdll::RandomBytesCalls();
    // Only constructed here; cases that need a running service call Start, and the others leave it
    // absent.
    peers::crypto_service::CryptoServiceDouble service;
    if (name == "service-healthy") {
        ASSERT_TRUE(service.Start());
        ASSERT_EQ(RAND_bytes(bytes.data(), 64), 1);
        for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], peers::crypto_service::StreamByte(i)) << i;
        // The 64 bytes were asked for in one request, not in pieces.
        EXPECT_EQ(service.Logic().ChunkSizes(), (std::vector<uint32_t>{64}));
        EXPECT_EQ(service.Logic().ChunkOptions(), (std::vector<uint32_t>{0}));
        EXPECT_EQ(standin::kccryptdll::RandomBytesCalls(), before) << "the fallback was not needed";
    } else if (name == "service-failing") {
        ASSERT_TRUE(service.Start());
        service.Logic().SetFault(peers::crypto_service::Fault::WrongReplyId);
        ASSERT_EQ(RAND_bytes(bytes.data(), 64), 1);
        // The service did receive the request, but its reply was not accepted. One call to the
        // suite's source then filled the buffer, with no second try at the service.
        EXPECT_EQ(service.Logic().ChunkSizes().size(), 1u);
        EXPECT_EQ(standin::kccryptdll::RandomBytesCalls(), before + 1);
    } else if (name == "service-absent") {
        // No crypto service: the crypt library's source answers, for every library context.
        EXPECT_EQ(RAND_bytes(bytes.data(), 64), 1);
        EXPECT_EQ(RAND_priv_bytes(bytes.data(), 64), 1);
        OSSL_LIB_CTX* other = OSSL_LIB_CTX_new();
        EXPECT_EQ(RAND_bytes_ex(other, bytes.data(), 64, 0), 1);
        OSSL_LIB_CTX_free(other);
        // One call for each of the three draws: public, private and from a separate library
        // context.
        EXPECT_EQ(standin::kccryptdll::RandomBytesCalls(), before + 3);
        EXPECT_NE(bytes, std::vector<unsigned char>(64, 0));
    } else if (name == "both-failing") {
        // The service is not started in this case either, so no source is left. The failed attempt
        // still counts as one call.
        standin::kccryptdll::FailRandomBytes(true);
        EXPECT_NE(RAND_bytes(bytes.data(), 64), 1);
        EXPECT_EQ(standin::kccryptdll::RandomBytesCalls(), before + 1);
    } else {
        // A misspelt case name fails instead of passing with nothing tested.
        FAIL() << "unknown case " << name;
    }
}

class RngEngine : public testing::TestWithParam<const char*> {};

TEST_P(RngEngine, ServesRandBytes) {
    const cryptotest::ChildResult child = cryptotest::RunChildTest("RngEngineChild.RunsTheCase", {{kCaseVariable, GetParam()}});
    EXPECT_TRUE(child.Passed()) << child.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, RngEngine, testing::Values("service-healthy", "service-failing", "service-absent", "both-failing"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             // GoogleTest does not allow hyphens in test names, so service-absent
                             // is shown as service_absent; the parameter sent to the child keeps
                             // its hyphen.
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

TEST(KvcRngProvider, BecomesTheDrbgOfAFreshContextAndDrawsFromTheSuitesSource) {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    ASSERT_NE(context, nullptr);
    // Added before the context's first draw, because OpenSSL creates a context's generators when
    // they are first used.
    ASSERT_EQ(KvcRngProviderAdd(context), 1);
    EXPECT_EQ(KvcRngProviderAdd(context), 1) << "already loaded";

    const int before = standin::kccryptdll::RandomBytesCalls();
    std::vector<unsigned char> bytes(32, 0);
    ASSERT_EQ(RAND_bytes_ex(context, bytes.data(), bytes.size(), 0), 1);
    EXPECT_GT(standin::kccryptdll::RandomBytesCalls(), before) << "the bytes did not come from the suite's source";

    // The context owns this generator, so it is not freed here and must not be used once the
    // context is gone.
    EVP_RAND_CTX* drbg = RAND_get0_public(context);
    ASSERT_NE(drbg, nullptr);
    EXPECT_STREQ(EVP_RAND_get0_name(EVP_RAND_CTX_get0_rand(drbg)), "kvc_rng");
    // The starting values would all fail the checks below, so a parameter the provider leaves
    // unset is noticed.
    int state = -1;
    unsigned int strength = 0;
    size_t maxRequest = 0;
    OSSL_PARAM params[] = {OSSL_PARAM_int(OSSL_RAND_PARAM_STATE, &state),
                           OSSL_PARAM_uint(OSSL_RAND_PARAM_STRENGTH, &strength),
                           OSSL_PARAM_size_t(OSSL_RAND_PARAM_MAX_REQUEST, &maxRequest), OSSL_PARAM_END};
    ASSERT_EQ(EVP_RAND_CTX_get_params(drbg, params), 1);
    // 1 is EVP_RAND_STATE_READY.
    EXPECT_EQ(state, 1);
    EXPECT_EQ(strength, 500u);
    EXPECT_EQ(maxRequest, 0x7FFFFFFFu);

    standin::kccryptdll::FailRandomBytes(true);
    EXPECT_NE(RAND_bytes_ex(context, bytes.data(), bytes.size(), 0), 1) << "no source left";
    // Switched back so that later tests in this process do not inherit the failure.
    standin::kccryptdll::FailRandomBytes(false);

    // The provider goes first, while the context it was added to still exists.
    KvcRngProviderRemove();
    OSSL_LIB_CTX_free(context);
}

}  // namespace
