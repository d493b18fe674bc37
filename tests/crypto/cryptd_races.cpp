// Overlapping exchanges and log writes from several threads: each exchange gets its own reply, and lines
// of different writers never interleave inside a line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/paths.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "tests/peers/crypto_service/crypto_service_double.h"
#include "tests/support/test_environment.h"

namespace {

// Runs four threads at once against the library, first for random bytes from one service double,
// then for log lines in one shared file. Threads only record or write; the results are checked
// after the joins, when nothing else is running.
TEST(CryptdRaces, OverlappingExchangesEachGetTheirBytes) {
    peers::crypto_service::CryptoServiceDouble service;
    ASSERT_TRUE(service.Start());
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<std::thread> threads;
    // One slot per thread, so the counters need no lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread asks for a different length, 512 to 515, so a reply of another thread's
            // length shows up as a wrong count.
            std::vector<uint8_t> buffer(512 + t);
            for (int i = 0; i < kRounds; ++i) {
                if (CryptdGetRandomBytes(buffer.data(), static_cast<int>(buffer.size()), 0, 5000) !=
                    static_cast<int>(buffer.size())) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    // 4 threads of 20 rounds make 80 entries, one for each call.
    EXPECT_EQ(service.Logic().ChunkSizes().size(), static_cast<size_t>(kThreads * kRounds));
}

TEST(CryptdRaces, ConcurrentLinesStayWhole) {
    ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, true));
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each writer has its own letter, so a mixed line is seen by comparing it with its
            // first character.
            const std::string line = "~" + std::string(200, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) CryptdMsgA(line.c_str());
        });
    }
    for (auto& thread : threads) thread.join();
    std::string path;
    ASSERT_EQ(standin::MapWindowsPath(tessolink::cryptd::LogFilePath(), path), 0u);
    const std::string text = testenv::ReadFile(path);
    size_t lines = 0;
    for (size_t start = 0; start < text.size(); ++lines) {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        ASSERT_EQ(line, std::string(200, line[0])) << "a line was interleaved";
        start = end + 1;
    }
    // All 200 lines must be there. At 201 bytes each they take 40200 bytes, far below the rotation
    // limit, so none can have moved to the backup.
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

}  // namespace
