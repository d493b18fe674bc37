// The memory ring, the debugger and the console.
#include "common/tessolink/runtime/trace_sinks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/root.h"
#include "tests/support/test_environment.h"
#include "tests/trace/trace_fixture.h"

namespace {

using namespace tessolink::trace;

TEST(TraceMemoryRing, KeepsTheLastLinesInSlotsAfterItsHead) {
    auto ring = MemoryRing::Create();
    ASSERT_TRUE(ring.has_value());
    EXPECT_STREQ(static_cast<const char*>(ring->Address()), "TraceMemLogHead");
    for (int i = 0; i < 1030; ++i) {
        const std::string prefix = "[" + std::to_string(i) + "] ";
        ring->Add(prefix.data(), prefix.size(), "line", 4);
    }
    EXPECT_EQ(ring->Count(), 1030u);
    EXPECT_STREQ(ring->Slot(0), "[1024] line");
    EXPECT_STREQ(ring->Slot(5), "[1029] line");
    EXPECT_STREQ(ring->Slot(6), "[6] line");
    const char* base = static_cast<const char*>(ring->Address());
    // Pins the memory layout: the name "TraceMemLogHead" with its terminator fills 16 bytes, 8
    // more follow, then slots of 1024 bytes each. Slot 6 thus starts at offset 6168.
    EXPECT_EQ(ring->Slot(6), base + 16 + 8 + 6 * 1024);

    const std::string longLine(2000, 'x');
    ring->Add("p:", 2, longLine.data(), longLine.size());
    EXPECT_EQ(std::strlen(ring->Slot(1030)), 1023u);
    EXPECT_EQ(std::string(ring->Slot(1030)).substr(0, 3), "p:x");
}

// Sends stdout to a file from construction until Finish, working on the descriptor so that output
// is caught however it is written. Finish must be called once per object, because no destructor
// restores stdout.
class ConsoleCapture {
public:
    ConsoleCapture() : path_(standin::RootPath("console.txt")) {
        // Text still buffered from earlier belongs to the real stdout and must leave before the
        // descriptor is switched.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        FILE* file = std::fopen(path_.c_str(), "wb");
        dup2(fileno(file), STDOUT_FILENO);
        // Descriptor 1 is a duplicate and stays open on the file after this close.
        std::fclose(file);
    }
    std::string Finish() {
        // The flush must come before the descriptor is restored, or the captured text would go to
        // the real stdout.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        std::string text = testenv::ReadFile(path_);
        std::remove(path_.c_str());
        return text;
    }

private:
    std::string path_;
    int saved_ = -1;
};

TEST(TraceSinks, ConsoleColoursTheFirstRowByLevel) {
    // The colour spans the first row with its line end, and the reset comes before the second row.
    // Level names are padded on the left to seven characters.
    const struct {
        const char* level;
        uint64_t extraFlags;
        bool first;
        std::string want;
    } cases[] = {
        {"  debug", 0, true, "\x1b[1;32mrow\r\n\x1b[0mmore\r\n"},
        {"  error", 0, true, "\x1b[1;31mrow\r\n\x1b[0mmore\r\n"},
        {"warning", 0, true, "\x1b[1;33mrow\r\n\x1b[0mmore\r\n"},
        {"   info", 0, true, "row\r\nmore\r\n"},
        {"  error", kTraceNoColours, true, "row\r\nmore\r\n"},
        {"  error", 0, false, "row\r\nmore\r\n"},
    };
    for (const auto& c : cases) {
        ConsoleCapture capture;
        const char text[] = "row\r\nmore\r\n";
        // The size leaves out the terminator of the literal: 11 bytes for the two rows.
        TraceSinkLine(kTraceConsole | c.extraFlags, c.level, text, sizeof text - 1, c.first);
        EXPECT_EQ(capture.Finish(), c.want) << c.level;
    }
}

TEST(TraceSinks, DebuggerGetsPlainTextAndDumpsInPieces) {
    standin::debug_output::Clear();
    ASSERT_EQ(TraceLogOpen(tracetest::Folder().c_str(), "dbg.log", "tessolink", 0x40F | kTraceNoTime, 0), 1);
    std::string dump(1000, 'z');
    TraceWrite(dump.data(), dump.size(), 3, kLevelError, "with dump");
    // The close comes before the pieces are fetched, so that the stop line is among them.
    TraceLogClose();
    const std::vector<std::string> pieces = standin::debug_output::Captured();
    ASSERT_GE(pieces.size(), 3u);  // the open header, the dumped line in pieces of about 2 KiB, the stop
    size_t dumpPieces = 0;
    // The pieces are joined because a searched text may lie across the border between two of them.
    std::string joined;
    for (const std::string& piece : pieces) {
        EXPECT_EQ(piece.find('\x1b'), std::string::npos) << "no colour codes for the debugger";
        // Every row offset of this dump, 00000000 to 000003E0, begins with five zeros, so the text
        // marks a piece that holds dump rows.
        if (piece.find("00000") != std::string::npos) ++dumpPieces;
        joined += piece;
    }
    EXPECT_GE(dumpPieces, 2u) << "a dump of 1000 bytes is 63 rows, more than 2 KiB";
    EXPECT_NE(joined.find("[tessolink  3   error] with dump length=1000\r\n00000000  7A"), std::string::npos);
    // The last row: 62 full rows of 16 bytes cover 992 = 0x3E0 bytes, which leaves 8 of the 1000.
    EXPECT_NE(joined.find("000003E0  7A 7A 7A 7A 7A 7A 7A 7A"), std::string::npos);
    EXPECT_NE(joined.find("trace stopped\r\n"), std::string::npos);
    // Also written to the file although the file-sink bit is clear: the log has a file name.
    EXPECT_NE(tracetest::Read("dbg.log").find("with dump"), std::string::npos);
}

TEST(TraceSinks, MemoryRingAddressShowsInTheOpenHeader) {
    ASSERT_EQ(TraceLogOpen(tracetest::Folder().c_str(), "ring.log", "tessolink", 0x30F, 0), 1);
    TraceLogClose();
    const std::string text = tracetest::Read("ring.log");
    EXPECT_NE(text.find("type: 0x30f size: 0 memory: 0x"), std::string::npos) << text;
    // An all-zero address is what the header shows for a log without the ring, as with flag 0x1FF
    // in the rotation tests.
    EXPECT_EQ(text.find("memory: 0x0000000000000000"), std::string::npos) << text;
}

}  // namespace
