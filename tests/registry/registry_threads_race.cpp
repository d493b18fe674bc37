/*
 * Runs several threads against the registry at once and checks that nothing is lost or mixed up
 * between them. The threads count their problems in an atomic, and the main thread looks at the
 * total and the final state after joining them. One test has them share a single key handle, the
 * other gives each thread its own impersonated user.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/identity.h"
#include "tests/registry/registry_test_util.h"

namespace {

using regtest::Key;

// Name("k", 2, 5) is u"k2-5". Thread and round make it unique, so no two threads write the same
// value or key.
std::u16string Name(const char* prefix, int thread, int i) {
    std::string text = std::string(prefix) + std::to_string(thread) + "-" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

TEST(RegistryThreads, ThreadsShareHandlesAndHivesWithoutLosingWrites) {
    Key shared;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Threads", shared), ERROR_SUCCESS);
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it; the captured references stay valid
        // because the threads are joined in this function.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (regtest::SetDword(shared, Name("v", t, i).c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) ++failures;
                // Closed at the end of the round, so the deletion one round later finds no handle
                // of this thread open on the key.
                Key child;
                if (regtest::Create(shared, Name("k", t, i).c_str(), child) != ERROR_SUCCESS) ++failures;
                // Enumerate through the shared handle while others add and delete keys under it.
                WCHAR name[64];
                for (DWORD index = 0; RegEnumKeyW(shared, index, name, 64) == ERROR_SUCCESS; ++index) {
                }
                if (i % 2 == 1 && RegDeleteKeyW(shared, Name("k", t, i - 1).c_str()) != ERROR_SUCCESS) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    DWORD subKeys = 0;
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(shared, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // One value per thread and round, none deleted: 6 * 40 = 240.
    EXPECT_EQ(values, static_cast<DWORD>(kThreads * kRounds));
    // Odd rounds delete the key of the even round before, so 20 of 40 stay per thread, 120 in
    // total.
    EXPECT_EQ(subKeys, static_cast<DWORD>(kThreads * kRounds / 2));
}

TEST(RegistryThreads, EachThreadActsAsItsOwnUser) {
    constexpr int kThreads = 4;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string sid = "S-1-5-21-1000-1000-1000-" + std::to_string(2000 + t);
            regtest::ActAs user(sid.c_str(), regtest::kUser);
            for (int i = 0; i < 20; ++i) {
                if (standin::identity::ThreadSid() != sid) ++failures;
                Key hive;
                if (RegOpenCurrentUser(KEY_ALL_ACCESS, hive.Out()) != ERROR_SUCCESS) {
                    ++failures;
                    // Without a hive handle the remaining steps would just repeat the same
                    // failure.
                    continue;
                }
                Key own;
                if (regtest::Create(hive, u"Software\\Mine", own) != ERROR_SUCCESS) ++failures;
                if (regtest::SetString(own, u"owner", std::u16string(sid.begin(), sid.end())) != ERROR_SUCCESS) ++failures;
                Key processUsers;
                // The process user's hive is not open to another plain user, whatever the other threads do.
                if (regtest::Open(HKEY_CURRENT_USER, u"Software", processUsers) != ERROR_ACCESS_DENIED) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The main thread did not impersonate anyone, so it must still be the process user.
    EXPECT_EQ(standin::identity::ThreadSid(), regtest::kTestSid);
}

}  // namespace
