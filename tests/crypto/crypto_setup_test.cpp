// The cryptographic library set-up at load, for each position of the two FIPS switches. Providers and
// the engine are process-wide and cannot be undone, so each position is applied by a fresh child process
// (this program again, loading the library with the switches the parent set in the shared root).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/tessolink/config/crypto_setup.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/crypt/protect_memory.h"
#include "platform/suite/kccryptdll/test_control.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/root.h"
#include "tests/crypto/child_process.h"
#include "tests/support/test_environment.h"

extern char** environ;

namespace {

using tessolink::config::CurrentCryptoSetupState;
using tessolink::config::DataKeyMaterial;
using tessolink::config::KeyBuffer;

constexpr const char* kPositionVariable = "TESSOLINK_CRYPTO_SETUP_POSITION";
constexpr const char* kEnvironmentVariable = "TESSOLINK_CRYPTO_SETUP_ENVIRONMENT";

// The process environment as one text, without the variables the parent uses to talk to the child.
std::string EnvironmentText() {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind(kPositionVariable, 0) == 0 || entry.rfind(kEnvironmentVariable, 0) == 0) continue;
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& entry : entries) text += entry + '\n';
    return text;
}

std::string EnvironmentDigest() { return std::to_string(std::hash<std::string>{}(EnvironmentText())); }

bool IsZero(KeyBuffer buffer) {
    if (!CryptUnprotectMemory(buffer.data(), static_cast<DWORD>(buffer.size()), CRYPTPROTECTMEMORY_SAME_PROCESS)) {
        return true;
    }
    return std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; });
}

std::string TraceText() {
    tessolink::trace::TraceFlush();
    std::string text;
    for (const std::string& file : testenv::ListFiles(standin::Root())) {
        if (file.find("/logs/trace/") != std::string::npos) text += testenv::ReadFile(file);
    }
    return text;
}

void ExpectCommonOutcome() {
    EXPECT_EQ(cryptotest::ChildValue(kEnvironmentVariable), EnvironmentDigest()) << "the load changed the environment";
    EXPECT_EQ(std::getenv("OPENSSL_MODULES"), nullptr);
    EXPECT_EQ(std::getenv("OPENSSL_CONF"), nullptr);
    EXPECT_TRUE(DataKeyMaterial().maskTableReady);
    EXPECT_TRUE(DataKeyMaterial().buffersProtected);
    // Defaults drawn from RAND_bytes: not zero.
    EXPECT_FALSE(IsZero(DataKeyMaterial().userSalt));
    EXPECT_FALSE(IsZero(DataKeyMaterial().machineKey));
    // Whatever the set-up, the algorithms the library uses stay available in the default context.
    for (const char* name : {"SHA3-512", "SHA3-256", "SHA256", "MD5"}) {
        EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
        EXPECT_NE(md, nullptr) << name;
        EVP_MD_free(md);
    }
}

TEST(CryptoSetupChild, ReportsTheSetUp) {
    const std::string position = cryptotest::ChildValue(kPositionVariable);
    if (position.empty()) GTEST_SKIP() << "runs only as the child of CryptoSetup tests";
    ExpectCommonOutcome();
    const auto state = CurrentCryptoSetupState();
    EXPECT_FALSE(state.engineInstalled);
    EXPECT_FALSE(state.baseLoaded);
    EXPECT_FALSE(state.fipsLoaded);
    if (position == "suite-off") {
        EXPECT_FALSE(state.legacyLoaded);
        EXPECT_FALSE(state.defaultLoaded);
        EXPECT_FALSE(state.fipsContextMade);
        EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
    } else if (position == "crypt-off") {
        EXPECT_TRUE(state.legacyLoaded);
        EXPECT_TRUE(state.defaultLoaded);
        EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 1);
        EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "default"), 1);
        EVP_MD* md4 = EVP_MD_fetch(nullptr, "MD4", nullptr);  // a legacy-only digest
        EXPECT_NE(md4, nullptr);
        EVP_MD_free(md4);
    } else if (position == "both-on") {
        // No FIPS module on this system: the set-up says so and claims nothing.
        EXPECT_TRUE(state.fipsContextMade);
        EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "base"), 0);
        EXPECT_EQ(CryptdInitOpenSsl(nullptr), -1);
        EXPECT_NE(TraceText().find("failed to load the FIPS provider"), std::string::npos);
        // Freeing forgets the handles and the FIPS context; a later set-up starts afresh and fails alike.
        EXPECT_EQ(CryptdFreeOpenSsl(), 0);
        EXPECT_EQ(CryptdInitOpenSsl(nullptr), -1);
        EXPECT_FALSE(CurrentCryptoSetupState().engineInstalled);
    } else {
        FAIL() << "unknown position " << position;
    }
}

struct Position {
    const char* name;
    bool suiteFips;
    bool cryptFips;
};

class CryptoSetup : public testing::TestWithParam<Position> {};

TEST_P(CryptoSetup, SetsUpProvidersAsTheSwitchesSay) {
    ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, GetParam().suiteFips));
    ASSERT_TRUE(standin::kccryptdll::SetFipsMode(GetParam().cryptFips));
    // The child's environment, as the parent hands it over, without the cryptographic library's variables.
    setenv(kPositionVariable, GetParam().name, 1);
    unsetenv("OPENSSL_MODULES");
    unsetenv("OPENSSL_CONF");
    setenv(standin::kRootVariable, standin::Root().c_str(), 1);
    const std::string digest = EnvironmentDigest();
    const cryptotest::ChildResult child = cryptotest::RunChildTest(
        "CryptoSetupChild.ReportsTheSetUp", {{kPositionVariable, GetParam().name}, {kEnvironmentVariable, digest}});
    EXPECT_TRUE(child.Passed()) << child.output;
    const bool fipsAttempted = GetParam().suiteFips && GetParam().cryptFips;
    EXPECT_EQ(child.output.find("Failed to load FIPS provider\n") != std::string::npos, fipsAttempted) << child.output;
}

INSTANTIATE_TEST_SUITE_P(Switches, CryptoSetup,
                         testing::Values(Position{"suite-off", false, true}, Position{"crypt-off", true, false},
                                         Position{"both-on", true, true}),
                         [](const testing::TestParamInfo<Position>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
