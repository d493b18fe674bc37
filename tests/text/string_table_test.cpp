/*
 * Registers the library's message table under a module handle and reads it back through
 * LoadStringW, LoadStringA and the CString classes. The fixture adds and removes the table around
 * its tests, while the last test drives the library's own load and unload. Registration is shared
 * by the whole process, so a test that removes the table has to restore it.
 */
#include "common/tessolink/resources/string_table.h"

#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/runtime/startup.h"
#include "platform/mfc/cstring.h"

namespace {

// The address of the static is the same on every call, so set-up, tests and tear-down all name one
// module.
HMODULE LibraryModule() {
    static int anchor;
    return &anchor;
}

class StringTable : public testing::Test {
protected:
    void SetUp() override { tessolink::resources::RegisterStringTable(LibraryModule()); }
    void TearDown() override { tessolink::resources::UnregisterStringTable(LibraryModule()); }
};

TEST_F(StringTable, HoldsTheMessagesInIdOrder) {
    auto table = tessolink::resources::MessageStrings();
    ASSERT_EQ(table.size(), 39u);  // 16961..17001 without 16975 and 16993
    // Strictly rising ids also rule out duplicates.
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].id, table[i].id);
    EXPECT_EQ(table.front().id, 16961u);
    EXPECT_EQ(table.back().id, 17001u);
}

TEST_F(StringTable, LoadStringReadsTheTexts) {
    const char16_t* text = nullptr;
    // With a buffer length of 0, LoadStringW stores a pointer to the resource text in place of
    // copying it, hence the cast. That text need not be terminated, so the returned length bounds
    // it.
    int length = LoadStringW(LibraryModule(), 16976, reinterpret_cast<char16_t*>(&text), 0);
    ASSERT_EQ(length, 7);
    EXPECT_EQ(std::u16string(text, 7), u"Warning");

    char16_t buffer[8];
    EXPECT_EQ(LoadStringW(LibraryModule(), 16984, buffer, 8), 7);  // "Security Alert", cut and terminated
    EXPECT_EQ(std::u16string(buffer), u"Securit");

    // Clearing the last error first shows that the code checked below was set by this lookup.
    SetLastError(0);
    EXPECT_EQ(LoadStringW(LibraryModule(), 16975, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    static int otherModule;
    EXPECT_EQ(LoadStringW(&otherModule, 16976, buffer, 8), 0);  // a module without a table

    char narrow[64];
    // The count of 24 leaves out the terminator.
    EXPECT_EQ(LoadStringA(LibraryModule(), 16985, narrow, sizeof narrow), 24);
    EXPECT_STREQ(narrow, "Token denied or timeout.");
}

TEST_F(StringTable, CStringLoadsAndFormatsMessages) {
    CString message;
    ASSERT_TRUE(message.LoadString(16979));
    message.AppendFormat(u"\n(Rcode=%d, Hcode=%d)", 3, 5);
    EXPECT_EQ(message, u"An abnormal condition is detected.\nYou need to reboot your PC to fix this issue.\n(Rcode=3, Hcode=5)");

    CString proxy;
    ASSERT_TRUE(proxy.LoadString(LibraryModule(), 16965));
    CString shown;
    // The loaded message is itself the format, and its placeholder takes the host name.
    shown.Format(proxy, u"proxy.example");
    EXPECT_EQ(shown.Find(u"server \"proxy.example\", please"), 32);

    CStringA narrow;
    EXPECT_TRUE(narrow.LoadString(16986));
    EXPECT_EQ(narrow, "Click on 'KVT Push' or enter token code");
    // A failed load empties the string, which still held the earlier message.
    EXPECT_FALSE(message.LoadString(16993));
    EXPECT_TRUE(message.IsEmpty());
}

// The library's load registers its table under its own module (here the test program, which holds the
// library's objects); unloading takes it away.
TEST(LibraryStringTable, TheEntryMakesTheTableReachable) {
    ASSERT_TRUE(tessolink::startup::IsLoaded());
    HMODULE library = tessolink::resources::LibraryModule();
    EXPECT_EQ(library, nullptr);
    char16_t buffer[16];
    EXPECT_EQ(LoadStringW(library, 16976, buffer, 16), 7);
    CString caption;
    EXPECT_TRUE(caption.LoadString(16984));
    EXPECT_EQ(caption, u"Security Alert");
    tessolink::startup::LibraryUnload();
    EXPECT_EQ(LoadStringW(library, 16976, buffer, 16), 0);
    EXPECT_FALSE(caption.LoadString(16984));
    // Loading again puts the table back for tests that run later in this process.
    EXPECT_TRUE(tessolink::startup::LibraryLoad());
    EXPECT_TRUE(caption.LoadString(16984));
}

}  // namespace
