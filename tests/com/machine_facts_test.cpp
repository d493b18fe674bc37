#include "platform/com/machine_facts.h"

#include <gtest/gtest.h>

#include <fstream>

namespace facts = standin::facts;

TEST(MachineFacts, WriterAddsReplacesAndRemovesAdaptersOfTheFile) {
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "", 2, "00:09:0F:FE:00:01"}));
    ASSERT_TRUE(facts::SetAdapter({"other", "othersvc", 7, ""}));
    auto adapters = facts::FileAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].serviceName, "kvsvnic");  // defaults to the name
    EXPECT_EQ(adapters[0].netConnectionStatus, 2);

    ASSERT_TRUE(facts::SetAdapterStatus("kvsvnic", 7));
    EXPECT_EQ(facts::FindAdapter("kvsvnic")->netConnectionStatus, 7);
    EXPECT_FALSE(facts::SetAdapterStatus("absent", 2));

    ASSERT_TRUE(facts::RemoveAdapter("kvsvnic"));
    EXPECT_FALSE(facts::FindAdapter("kvsvnic").has_value());
    EXPECT_EQ(facts::FileAdapters().size(), 1u);
}

TEST(MachineFacts, WriterKeepsOtherFactsOfTheFile) {
    {
        std::ofstream out(facts::FactsFilePath());
        out << R"({"os": {"major": 10}, "adapters": []})";
    }
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "kvsvnic", 2, ""}));
    std::ifstream in(facts::FactsFilePath());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(R"("os":{"major":10})"), std::string::npos) << text;
}

TEST(MachineFacts, BrokenFileReadsEmptyAndIsNotOverwritten) {
    {
        std::ofstream out(facts::FactsFilePath());
        out << "{not json";
    }
    EXPECT_TRUE(facts::FileAdapters().empty());
    EXPECT_FALSE(facts::SetAdapter({"kvsvnic", "kvsvnic", 2, ""}));
}

TEST(MachineFacts, FileAdapterOverridesLinuxAdapterOfTheSameName) {
    const auto linux = facts::Adapters();
    if (linux.empty()) {
        GTEST_SKIP() << "no /sys/class/net";
    }
    ASSERT_TRUE(facts::SetAdapter({linux[0].name, "svc", 1, ""}));
    const auto fact = facts::FindAdapter(linux[0].name);
    ASSERT_TRUE(fact.has_value());
    EXPECT_EQ(fact->serviceName, "svc");
    EXPECT_EQ(fact->netConnectionStatus, 1);
}

TEST(MachineFacts, LinuxStatusMapping) {
    EXPECT_EQ(facts::LinuxAdapterStatus("up", ""), 2);
    EXPECT_EQ(facts::LinuxAdapterStatus("unknown", "1"), 2);
    EXPECT_EQ(facts::LinuxAdapterStatus("unknown", "0"), 7);
    EXPECT_EQ(facts::LinuxAdapterStatus("down", "0"), 7);
}
