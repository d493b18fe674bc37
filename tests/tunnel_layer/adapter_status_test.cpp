/*
 * Checks the adapter status queries against adapter facts that a test sets before it asks.
 * IsKvsvnicUp reduces a status to 1 or 0, while GetAdapterStatus returns the raw number for a
 * named service; both report success as 0 and an absent adapter as -2. The last two tests look at
 * COM on the calling thread, whose initialisation count must be the same after a query as before.
 */
#include <gtest/gtest.h>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/com/com.h"
#include "platform/com/machine_facts.h"

namespace {

namespace facts = standin::facts;

class KvsvnicStatus : public ::testing::TestWithParam<int> {};

TEST_P(KvsvnicStatus, UpOnlyForConnected) {
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "kvsvnic", GetParam(), "00:09:0F:FE:00:01"}));
    int up = -1;
    EXPECT_EQ(IsKvsvnicUp(&up), 0);
    EXPECT_EQ(up, GetParam() == 2 ? 1 : 0);
    // 65535 is none of the tested statuses, so a call that wrote nothing would fail here.
    unsigned short status = 65535;
    EXPECT_EQ(GetAdapterStatus(u"KVSVNIC", &status), 0);  // the service name compares without case
    EXPECT_EQ(status, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Statuses, KvsvnicStatus, ::testing::Values(0, 1, 2, 3, 7, 12));

TEST(KvsvnicStatus, AbsentAdapterIsNotFoundAndNotUp) {
    ASSERT_TRUE(facts::RemoveAdapter("kvsvnic"));
    // Starting from -1 shows that the result is set to 0 even when the call fails with -2.
    int up = -1;
    EXPECT_EQ(IsKvsvnicUp(&up), -2);
    EXPECT_EQ(up, 0);
}

TEST(KvsvnicStatus, TheDoubleDrivesTheStatusAcrossCalls) {
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "", 2, ""}));
    int up = 0;
    ASSERT_EQ(IsKvsvnicUp(&up), 0);
    EXPECT_EQ(up, 1);
    ASSERT_TRUE(facts::SetAdapterStatus("kvsvnic", 7));
    ASSERT_EQ(IsKvsvnicUp(&up), 0);
    EXPECT_EQ(up, 0);
}

TEST(GetAdapterStatus, NullNameAndBalancedCom) {
    unsigned short status = 0;
    EXPECT_EQ(GetAdapterStatus(nullptr, &status), -10);
    // The caller holds one initialisation. A query that forgot its own CoUninitialize would leave
    // 2, one that released too much would leave 0.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(GetAdapterStatus(u"no-such-service", &status), -2);
    EXPECT_EQ(standin::com::ThreadInitCount(), 1);  // left as found
    CoUninitialize();
    EXPECT_EQ(GetAdapterStatus(u"no-such-service", &status), -2);
    EXPECT_EQ(standin::com::ThreadInitCount(), 0);
}

TEST(GetAdapterStatus, ComInAnotherModeIsUsedAsItIs) {
    // COM refuses a second mode on an initialised thread, and that refusal must not be balanced by
    // a CoUninitialize, or the count would drop to 0.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "kvsvnic", 2, ""}));
    unsigned short status = 0;
    EXPECT_EQ(GetAdapterStatus(u"kvsvnic", &status), 0);
    EXPECT_EQ(standin::com::ThreadInitCount(), 1);
    CoUninitialize();
}

}  // namespace
