// Writers on many threads, the watcher, and a close racing the writers.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/tessolink/runtime/trace_log.h"
#include "tests/trace/trace_fixture.h"

namespace {

using namespace tessolink::trace;

// Every line whole: a time field, ids, the field block and a message of the writer's form.
void ExpectWholeLines(const std::string& text, size_t& writerLines) {
    const std::regex line(std::string(tracetest::kTimePattern) +
                          R"(\[\d+:\d+\] \[tessolink  (\d+) +(info|debug|error)\] (.*))");
    writerLines = 0;
    for (const std::string& l : tracetest::Lines(text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        if (m[1] == "7") {
            EXPECT_TRUE(std::regex_match(m[3].str(), std::regex(R"(writer \d+ line \d+ x{200})"))) << l;
            ++writerLines;
        }
    }
}

TEST(TraceRaces, ManyWritersLoseNoLine) {
    ASSERT_EQ(TraceLogOpen(tracetest::Folder().c_str(), "many.log", "tessolink", 0x1FF, 0), 1);
    constexpr int kThreads = 8;
    constexpr int kLines = 1500;
    const std::string padding(200, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i) {
                TraceWrite(nullptr, 0, 7, i % 50 == 0 ? kLevelError : kLevelDebug, "writer %d line %d %s", t, i,
                           padding.c_str());
            }
        });
    }
    for (std::thread& w : writers) w.join();
    TraceLogClose();
    size_t writerLines = 0;
    ExpectWholeLines(tracetest::Read("many.log"), writerLines);
    EXPECT_EQ(writerLines, static_cast<size_t>(kThreads * kLines));
}

TEST(TraceRaces, CloseAndOpenWhileOthersWrite) {
    std::atomic<bool> stop{false};
    const std::string padding(200, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t, &stop, &padding] {
            for (int i = 0; !stop.load(); ++i) {
                TraceWrite(nullptr, 0, 7, kLevelInfo, "writer %d line %d %s", t, i, padding.c_str());
            }
        });
    }
    for (int round = 0; round < 30; ++round) {
        ASSERT_EQ(TraceLogOpen(tracetest::Folder().c_str(), "cycle.log", "tessolink", 0x1FF, 0), 1);
        std::this_thread::yield();
        TraceLogClose();
    }
    stop.store(true);
    for (std::thread& w : writers) w.join();
    size_t writerLines = 0;
    ExpectWholeLines(tracetest::Read("cycle.log"), writerLines);
}

}  // namespace
