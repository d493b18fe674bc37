/*
 * Checks the recursive walk over a registry tree, which calls back for the start key and then for
 * the keys below it, a parent before its children. The fixture builds a small tree, and the
 * callbacks record each path through the context pointer. Paths begin with the text the caller
 * passes for the root, here W, and not with the real key name. The return value tells a completed
 * walk, 1, from one that was stopped or could not start, 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config_regutil/regutil_test_support.h"

namespace {

using regutil_test::Key;

struct Visits {
    std::vector<std::u16string> paths;
    // Left unset, it matches no path these tests walk, so the walk runs to its end.
    std::u16string stopAt;
};

bool Record(HKEY, const WCHAR* path, void* context) {
    auto* visits = static_cast<Visits*>(context);
    // The path is recorded before the decision, so the one that stops the walk is the last entry.
    visits->paths.emplace_back(path);
    return visits->paths.back() != visits->stopAt;
}

bool RecordNarrow(HKEY, const char* path, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(path);
    return true;
}

class RegUtilWalk : public testing::Test {
protected:
    void SetUp() override {
        // Creating a key also creates its missing parents, so these four paths give eight keys,
        // Walk included.
        for (const char16_t* path : {u"Software\\Walk\\a\\a1", u"Software\\Walk\\a\\a2", u"Software\\Walk\\b",
                                     u"Software\\Walk\\c\\c1\\c11"}) {
            RegUtilCloseKey(RegUtilCreateKey(HKEY_CURRENT_USER, path));
        }
        root_ = RegUtilOpenKey(HKEY_CURRENT_USER, u"Software\\Walk");
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override { RegUtilCloseKey(root_); }
    HKEY root_ = nullptr;
};

TEST_F(RegUtilWalk, VisitsEveryKeyFromTheHighestIndexDown) {
    Visits visits;
    EXPECT_EQ(RegUtilWalkTree(root_, u"W", Record, &visits), 1);
    EXPECT_EQ(visits.paths, (std::vector<std::u16string>{u"W", u"W\\c", u"W\\c\\c1", u"W\\c\\c1\\c11", u"W\\b", u"W\\a",
                                                         u"W\\a\\a2", u"W\\a\\a1"}));
}

TEST_F(RegUtilWalk, ACallbackReturningFalseStopsTheWalk) {
    Visits visits;
    visits.stopAt = u"W\\b";
    EXPECT_EQ(RegUtilWalkTree(root_, u"W", Record, &visits), 0);
    EXPECT_EQ(visits.paths.back(), u"W\\b");
    // The five are W, c, c1, c11 and b; a and its children come later and are never reached.
    EXPECT_EQ(visits.paths.size(), 5u);
    EXPECT_EQ(RegUtilWalkTree(nullptr, u"W", Record, &visits), 0);
    EXPECT_EQ(RegUtilWalkTree(root_, u"W", nullptr, &visits), 0);
}

TEST_F(RegUtilWalk, KeysDeletedByTheCallbackAreSimplySkipped) {
    struct Pruner {
        static bool Visit(HKEY key, const WCHAR* path, void* context) {
            static_cast<Visits*>(context)->paths.emplace_back(path);
            // The subtree a is deleted during the visit of W, before the walk gets to anything
            // below it. The callback's handle serves as the parent for the delete.
            if (std::u16string(path) == u"W") RegUtilDeleteTree(key, u"a");
            return true;
        }
    };
    Visits visits;
    EXPECT_EQ(RegUtilWalkTree(root_, u"W", Pruner::Visit, &visits), 1);
    EXPECT_EQ(visits.paths, (std::vector<std::u16string>{u"W", u"W\\c", u"W\\c\\c1", u"W\\c\\c1\\c11", u"W\\b"}));
}

TEST_F(RegUtilWalk, ChildPathsAreCutAt259Characters) {
    std::u16string longName(200, u'n');
    // The full paths would have 2 + 200 = 202 and 202 + 1 + 200 = 403 characters, so only the
    // second is cut. A callback should identify such a deep key by its handle, since the path it
    // gets is incomplete.
    RegUtilCloseKey(RegUtilCreateKey(root_, (longName + u"\\" + longName).c_str()));
    Visits visits;
    EXPECT_EQ(RegUtilWalkTree(root_, u"W", Record, &visits), 1);
    size_t longest = 0;
    for (const auto& path : visits.paths) longest = std::max(longest, path.size());
    EXPECT_EQ(longest, 259u);
    EXPECT_EQ(visits.paths.size(), 10u) << "the keys below are still visited";
}

TEST_F(RegUtilWalk, TheNarrowWalkBuildsUtf8Paths) {
    RegUtilCloseKey(RegUtilCreateKey(root_, u"b\\Ñandú"));
    std::vector<std::string> paths;
    EXPECT_EQ(RegUtilWalkTreeA(root_, "W", RecordNarrow, &paths), 1);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "W\\b\\Ñandú"), paths.end());
    // The eight keys of the fixture and the one added here.
    EXPECT_EQ(paths.size(), 9u);
}

}  // namespace
