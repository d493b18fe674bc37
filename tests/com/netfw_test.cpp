/*
 * Checks the firewall COM classes, whose existence, results and values come from the "firewall"
 * member of the facts file. Each test writes the JSON, creates objects through CoCreateInstance
 * and calls them, partly rewriting the JSON while an object lives. The fixture ends each test by
 * requiring zero live references, so a test must release whatever it obtained.
 */
#include "platform/com/netfw.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/com/machine_facts.h"

namespace {

class Firewall : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override {
        CoUninitialize();
        EXPECT_EQ(standin::com::LiveReferences(), 0);
    }
    // The temporary stream closes at the end of the statement, so the next COM call reads a
    // complete file.
    static void Facts(const std::string& json) { std::ofstream(standin::facts::FactsFilePath()) << json; }
    template <class Interface>
    static HRESULT Create(const CLSID& clsid, const IID& iid, Interface** object, DWORD context = CLSCTX_INPROC_SERVER) {
        return CoCreateInstance(clsid, nullptr, context, iid, reinterpret_cast<void**>(object));
    }
};

TEST_F(Firewall, ClassesExistOnlyWithTheirFactAndInProcess) {
    INetFwPolicy2* policy = nullptr;
    INetFwMgr* manager = nullptr;
    Facts("{}");
    EXPECT_EQ(Create(CLSID_NetFwPolicy2, IID_INetFwPolicy2, &policy), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Create(CLSID_NetFwMgr, IID_INetFwMgr, &manager), REGDB_E_CLASSNOTREG);
    // A "create" entry makes creation fail with that HRESULT, given as hexadecimal text, while an
    // empty "manager" object is enough for that class to exist.
    Facts(R"({"firewall": {"policy2": {"create": "0x80070005"}, "manager": {}}})");
    EXPECT_EQ(Create(CLSID_NetFwPolicy2, IID_INetFwPolicy2, &policy), static_cast<HRESULT>(0x80070005u));
    EXPECT_EQ(policy, nullptr);
    EXPECT_EQ(Create(CLSID_NetFwMgr, IID_INetFwMgr, &manager, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Create(CLSID_NetFwMgr, IID_INetFwPolicy2, &policy), E_NOINTERFACE);
    ASSERT_EQ(Create(CLSID_NetFwMgr, IID_INetFwMgr, &manager), S_OK);
    manager->Release();
}

TEST_F(Firewall, AnswersComeFromTheFactAtEachCall) {
    Facts(R"({"firewall": {"policy2": {"domain": true, "private": 1, "public": "0x80004005"},)"
          R"( "manager": {"currentProfile": "0x8007000E", "enabled": true}}})");
    INetFwPolicy2* policy = nullptr;
    ASSERT_EQ(Create(CLSID_NetFwPolicy2, IID_INetFwPolicy2, &policy), S_OK);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below proves that the
    // call wrote its answer.
    VARIANT_BOOL on = 7;
    EXPECT_EQ(policy->get_FirewallEnabled(NET_FW_PROFILE2_DOMAIN, &on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    EXPECT_EQ(policy->get_FirewallEnabled(NET_FW_PROFILE2_PRIVATE, &on), S_OK);
    // JSON true becomes VARIANT_TRUE, but a number passes through as it stands: 1 is not turned
    // into -1.
    EXPECT_EQ(on, 1);
    EXPECT_EQ(policy->get_FirewallEnabled(NET_FW_PROFILE2_PUBLIC, &on), static_cast<HRESULT>(0x80004005u));
    EXPECT_EQ(policy->get_FirewallEnabled(NET_FW_PROFILE2_DOMAIN, nullptr), E_POINTER);
    // The policy object created before this rewrite stays in use, so the new answer shows that it
    // holds no copy of the old facts.
    Facts(R"({"firewall": {"policy2": {}}})");
    EXPECT_EQ(policy->get_FirewallEnabled(NET_FW_PROFILE2_DOMAIN, &on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE) << "a missing answer is off";
    policy->Release();

    Facts(R"({"firewall": {"manager": {"currentProfile": "0x8007000E", "enabled": true}}})");
    INetFwMgr* manager = nullptr;
    ASSERT_EQ(Create(CLSID_NetFwMgr, IID_INetFwMgr, &manager), S_OK);
    INetFwPolicy* local = nullptr;
    ASSERT_EQ(manager->get_LocalPolicy(&local), S_OK);
    INetFwProfile* profile = nullptr;
    EXPECT_EQ(local->get_CurrentProfile(&profile), static_cast<HRESULT>(0x8007000Eu));
    EXPECT_EQ(profile, nullptr);
    // With the scripted error gone, the same local policy object now hands out a profile.
    Facts(R"({"firewall": {"manager": {"enabled": true}}})");
    ASSERT_EQ(local->get_CurrentProfile(&profile), S_OK);
    EXPECT_EQ(profile->get_FirewallEnabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    profile->Release();
    local->Release();
    manager->Release();
}

}  // namespace
