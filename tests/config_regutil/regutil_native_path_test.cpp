#include <gtest/gtest.h>

#include "common/tessolink/config/native_key_query.h"
#include "platform/win32/library_loader.h"
#include "tests/config_regutil/regutil_test_support.h"

namespace {

using regutil_test::Key;

struct Split {
    int result;
    std::u16string prefix;
    std::u16string path;
};

// The capacities are passed on unchecked while the buffers are fixed, so callers must stay within
// 64 and 256 characters.
Split NativePath(HKEY key, DWORD prefixCapacity = 64, DWORD pathCapacity = 256) {
    WCHAR prefix[64] = {u'?', 0};
    WCHAR path[256] = {u'?', 0};
    int result = RegUtilGetNativeKeyPath(key, prefix, prefixCapacity, path, pathCapacity);
    return Split{result, prefix, path};
}

TEST(RegUtilNativePath, AMachineKeySplitsAfterTheMachinePrefix) {
    Key key(RegUtilOpenKeyView64(HKEY_LOCAL_MACHINE, u"software\\classes", 1));
    ASSERT_NE(key.Get(), nullptr);
    Split split = NativePath(key);
    EXPECT_EQ(split.result, 1);
    EXPECT_EQ(split.prefix, u"\\REGISTRY\\MACHINE\\");
    EXPECT_EQ(split.path, u"SOFTWARE\\Classes");
}

TEST(RegUtilNativePath, AUserKeySplitsAfterTheSid) {
    Key key(RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\Talmora\\KesvaClient"));
    ASSERT_NE(key.Get(), nullptr);
    Split split = NativePath(key);
    EXPECT_EQ(split.result, 1);
    EXPECT_EQ(split.prefix, u"\\REGISTRY\\USER\\S-1-5-21-1000-1000-1000-1001\\");
    EXPECT_EQ(split.path, u"Software\\Talmora\\KesvaClient");

    // The path has 8 + 1 + 7 + 1 + 11 = 28 characters, so 28 leaves no room for its terminator and
    // 29 is the smallest capacity that works.
    Split small = NativePath(key, 44, 28);
    EXPECT_EQ(small.result, 1) << "1 also when nothing fitted";
    EXPECT_EQ(small.prefix, u"?") << "the prefix has 44 characters: a capacity of 44 is too small";
    EXPECT_EQ(small.path, u"?");
    Split exact = NativePath(key, 45, 29);
    EXPECT_EQ(exact.prefix, u"\\REGISTRY\\USER\\S-1-5-21-1000-1000-1000-1001\\");
    EXPECT_EQ(exact.path, u"Software\\Talmora\\KesvaClient");
    EXPECT_EQ(RegUtilGetNativeKeyPath(key, nullptr, 0, nullptr, 0), 1);
}

TEST(RegUtilNativePath, HiveRootsAndPredefinedHandlesGiveZero) {
    Key hive;
    // The handle is written straight into the Key object, which works only while key_ is its sole
    // data member and the class has no virtual functions.
    ASSERT_EQ(RegOpenCurrentUser(KEY_READ, reinterpret_cast<HKEY*>(&hive)), ERROR_SUCCESS);
    EXPECT_EQ(NativePath(hive).result, 0) << "no \\ after the SID";
    EXPECT_EQ(NativePath(HKEY_LOCAL_MACHINE).result, 0);
    EXPECT_EQ(NativePath(nullptr).result, 0);
}

TEST(RegUtilNativePath, WithoutTheEntryPointTheResultIsZero) {
    Key key(RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\X"));
    ASSERT_NE(tessolink::config::NativeKeyQuery(), nullptr) << "looked up while the library loaded";
    standin::loader::FailLoadOf("ntdll.dll");
    EXPECT_TRUE(tessolink::config::LookUpNativeKeyQuery()) << "an absent entry point is no start-up failure";
    EXPECT_EQ(tessolink::config::NativeKeyQuery(), nullptr);
    EXPECT_EQ(NativePath(key).result, 0);
    // The failure must be cleared before the lookup is repeated, or the lookup would fail again
    // and later tests in this process would find no entry point.
    standin::loader::ClearLoadFailures();
    tessolink::config::LookUpNativeKeyQuery();
    EXPECT_EQ(NativePath(key).result, 1);
}

}  // namespace
