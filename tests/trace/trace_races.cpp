// Writers on many threads, the watcher, and a close racing the writers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/tessolink/runtime/trace_log.h"
#include "tests/trace/trace_fixture.h"

namespace {

using namespace tessolink::trace;

// Every line whole: a time field, ids, the field block and, for the writers' lines, a whole message.
// (Checked by hand: a regular expression per line is too slow for this many lines.)
void ExpectWholeLines(const std::string& text, size_t& writerLines) {
    // Built once here and reused for each line, because compiling a std::regex costs far more than
    // matching 40 characters.
    const std::regex timeField(tracetest::kTimePattern);
    const std::string padding(200, 'x');
    writerLines = 0;
    for (const std::string& l : tracetest::Lines(text)) {
        // The time field with its trailing space takes 40 characters, as in "[2024-01-02
        // 03:04:05.0000006 UTC+01:00] ", so a whole line must be longer than that before it is cut
        // up.
        ASSERT_GT(l.size(), 41u) << l;
        ASSERT_TRUE(std::regex_match(l.substr(0, 40), timeField)) << l;
        const size_t block = l.find("] [tessolink  ", 40);
        ASSERT_NE(block, std::string::npos) << l;
        // The search starts behind the "] " that opens the match at block, so it finds the one
        // that closes the field block.
        const size_t message = l.find("] ", block + 2);
        ASSERT_NE(message, std::string::npos) << l;
        // Only lines with id 7, the id the writers pass to TraceWrite, are parsed further. Others,
        // such as the open header, have passed the frame checks and are not counted.
        if (l.compare(block, 16, "] [tessolink  7 ") != 0) continue;
        int writer = -1;
        int line = -1;
        char rest[256] = {};
        // The 255 in the format leaves room for the terminator in rest. A line torn inside the
        // numbers converts fewer than three fields.
        ASSERT_EQ(std::sscanf(l.c_str() + message + 2, "writer %d line %d %255s", &writer, &line, rest), 3)
            << l;
        EXPECT_EQ(rest, padding) << l;
        ++writerLines;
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
                // Every 50th line is an error, 30 per thread, so both levels race and both must
                // show up in the main file.
                TraceWrite(nullptr, 0, 7, i % 50 == 0 ? kLevelError : kLevelDebug, "writer %d line %d %s", t,
                           i, padding.c_str());
            }
        });
    }
    // Joining before the close puts all 8 * 1500 = 12000 lines ahead of it, which makes the exact
    // count below valid.
    for (std::thread& w : writers) w.join();
    TraceLogClose();
    size_t writerLines = 0;
    ExpectWholeLines(tracetest::Read("many.log"), writerLines);
    EXPECT_EQ(writerLines, static_cast<size_t>(kThreads * kLines));
}

// Stops and joins the writers however the test body ends.
struct Writers {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // A failed ASSERT returns from the test early, and destroying a joinable std::thread would
    // terminate the process. Locals the threads use must be declared before this object so that
    // they outlive the join.
    ~Writers() {
        stop.store(true);
        for (std::thread& t : threads) t.join();
    }
};

TEST(TraceRaces, CloseAndOpenWhileOthersWrite) {
    const std::string padding(200, 'x');
    Writers writers;
    std::atomic<bool>& stop = writers.stop;
    for (int t = 0; t < 4; ++t) {
        writers.threads.emplace_back([t, &stop, &padding] {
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
    for (std::thread& w : writers.threads) w.join();
    // The destructor joins whatever is left in the vector, and joining a thread twice throws.
    writers.threads.clear();
    size_t writerLines = 0;
    // The count is not compared: how many writes fall into an open period depends on scheduling.
    // Only the wholeness of the lines is fixed.
    ExpectWholeLines(tracetest::Read("cycle.log"), writerLines);
}

}  // namespace
