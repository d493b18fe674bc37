/*
 * Checks that the test process has a real root directory under /tmp with its template letters
 * replaced, that the environment carries the same path for children, and that RootPath creates
 * missing parent folders when its second argument is true.
 */
#include "platform/win32/root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

TEST(StandinRoot, EveryTestProcessGetsAFreshRootThatChildrenInherit) {
    const std::string& root = standin::Root();
    EXPECT_EQ(root.rfind("/tmp/tessolink-test-", 0), 0u) << root;
    EXPECT_EQ(root.find("XXXXXX"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(root.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(standin::EnvironmentValue(standin::kRootVariable), root);
}

TEST(StandinRoot, RootPathCreatesParents) {
    std::string path = standin::RootPath("a/b/c.txt", true);
    EXPECT_EQ(path, standin::Root() + "/a/b/c.txt");
    struct stat info {};
    EXPECT_EQ(stat((standin::Root() + "/a/b").c_str(), &info), 0);
}

}  // namespace
