/*
 * Drives the trace log end to end: a test opens it with some flags, writes lines, flushes or
 * closes, and compares the files on disk. The log is one per process, so it must be closed before
 * the next open can take effect, and the fixture sees to that after each test. Ordinary lines are
 * buffered until a flush or close, while error lines also go straight to a second file. With size
 * 0 the file keeps its given name; with a size, _1 is put before the extension.
 */
#include "common/tessolink/runtime/trace_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <regex>
#include <string>

#include "platform/win32/debug_output.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/fsopen.h"
#include "platform/win32/threads.h"
#include "tests/trace/trace_fixture.h"

namespace {

using namespace tessolink::trace;
using tracetest::Exists;
using tracetest::Folder;
using tracetest::Lines;
using tracetest::Read;

// The base set for these tests; the flags that drop a field or change the file names are added to
// it.
constexpr uint64_t kLibraryFlags = 0x1FF;

class TraceLogTest : public testing::Test {
protected:
    // Also runs after a failed ASSERT has left a test early. A log left open would make the next
    // test's open a no-op.
    void TearDown() override { TraceLogClose(); }

    // Returns nothing because ASSERT_EQ needs a void function. A failure here ends this helper,
    // but the calling test goes on.
    static void Open(uint64_t flags, uint64_t sizeMB = 1, const char* name = "t.log") {
        ASSERT_EQ(TraceLogOpen(Folder().c_str(), name, "tessolink", flags, sizeMB), 1);
    }
};

// The time and id fields change from run to run, so a case says just whether they are present and
// spells out the rest.
struct LayoutCase {
    const char* name;
    uint64_t flags;
    std::string fields;  // what follows the time and id fields
    bool time;
    bool ids;
};

TEST_F(TraceLogTest, LineLayoutFollowsTheFlags) {
    const LayoutCase cases[] = {
        {"library flags", kLibraryFlags, "[tessolink  504    info] ", true, true},
        {"no name and line", kLibraryFlags | kTraceNoNameAndLine, "[tessolink    info] ", true, true},
        {"no level", kLibraryFlags | kTraceNoLevel, "[tessolink  504] ", true, true},
        {"no ident", kLibraryFlags | kTraceNoIdent, "[ 504    info] ", true, true},
        {"no field block", kLibraryFlags | kTraceNoFieldBlock, "", false, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.flags, 0, "layout.log");
        TraceWrite(nullptr, 0, 504, kLevelInfo, "value %d of %s", 7, "x");
        // Without the flush the lines would still be in memory and the file would read as empty.
        TraceFlush();
        const std::vector<std::string> lines = Lines(Read("layout.log"));
        ASSERT_EQ(lines.size(), 2u);  // the open header, then the line
        // The brackets of the id and field blocks are escaped, or the regex would take them for
        // character classes: "[tessolink  504]" becomes "\[tessolink  504\]". The time pattern is
        // a regex already.
        std::string pattern =
            std::string(c.time ? tracetest::kTimePattern : "") +
            std::regex_replace(c.ids ? tracetest::IdField() : "", std::regex(R"([\[\]])"), R"(\$&)") +
            std::regex_replace(c.fields, std::regex(R"([\[\]])"), R"(\$&)") + "value 7 of x";
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(pattern))) << lines[1] << "\n" << pattern;
        // Lines accepts a last line without CR LF, so the ending is checked on the raw text.
        EXPECT_EQ(Read("layout.log").substr(Read("layout.log").size() - 2), "\r\n");
        TraceLogClose();
        // A later open appends to an existing file, and the next case expects exactly two lines.
        std::remove(tracetest::LinuxPath("layout.log").c_str());
    }
}

TEST_F(TraceLogTest, IdFieldDropsEachIdByItsBit) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    const std::string tid = std::to_string(GetCurrentThreadId());
    const struct {
        uint64_t flags;
        std::string id;
    } cases[] = {{kTraceNoProcessId, "[:" + tid + "] "},
                 {kTraceNoThreadId, "[" + pid + ":] "},
                 {kTraceNoProcessId | kTraceNoThreadId, ""}};
    // The time is switched off as well, which leaves no varying text but the ids, so the line can
    // be compared for equality. With both ids off the whole bracket goes, not just the numbers.
    for (const auto& c : cases) {
        Open(kLibraryFlags | kTraceNoTime | c.flags, 0, "ids.log");
        TraceWrite(nullptr, 0, 1, kLevelDebug, "m");
        TraceFlush();
        const std::vector<std::string> lines = Lines(Read("ids.log"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.id + "[tessolink  1   debug] m");
        TraceLogClose();
        std::remove(tracetest::LinuxPath("ids.log").c_str());
    }
}

// The header needs no TraceWrite: opening puts it in the buffer and the flush brings it to disk.
TEST_F(TraceLogTest, OpenHeaderShowsFlagsSizeAndNoRing) {
    Open(kLibraryFlags, 1);
    TraceFlush();
    const std::vector<std::string> lines = Lines(Read("t_1.log"));
    ASSERT_EQ(lines.size(), 1u);
    // Zone, build stamp, seconds and clock time are matched by shape, while flags, size and memory
    // must be exact.
    const std::regex header(
        std::string(tracetest::kTimePattern) + R"(\[\d+:\d+\] \[tessolink  1354    info\] )" +
        R"(\(Time Zone: [^)]*\) \([^,]+, \d+s\) \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )" +
        R"(type: 0x1ff size: 1 memory: 0x0000000000000000)");
    EXPECT_TRUE(std::regex_match(lines[0], header)) << lines[0];
}

TEST_F(TraceLogTest, HexDumpRows) {
    Open(kLibraryFlags | kTraceNoFieldBlock, 0, "dump.log");
    unsigned char data[20];
    // The values pass 255 near the end and wrap: i = 18 gives 264, stored as 08, and i = 19 gives
    // 277, stored as 15.
    for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>(i * 13 + 30);
    TraceWrite(data, sizeof data, 9, kLevelDebug, "dump");
    TraceFlush();
    const std::string text = Read("dump.log");
    const std::string expected =
        std::string(
            "dump length=20\r\n"
            "00000000  1E 2B 38 45 52 5F 6C 79 86 93 A0 AD BA C7 D4 E1   .+8ER_ly........\r\n") +
        "00000010  EE FB 08 15 " + std::string(12 * 3 + 2, ' ') + "....\r\n";
    // Must come before the subtraction below, which would wrap around for a shorter text. Just the
    // tail is compared, because the open header stands before it.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

// With the field block off the line is the message alone, so the limit of 16380 characters and
// three dots can be checked exactly.
TEST_F(TraceLogTest, LongMessageIsCutTo16380CharactersAndMark) {
    Open(kLibraryFlags | kTraceNoFieldBlock, 0, "long.log");
    const std::string message(20000, 'a');
    TraceWrite(nullptr, 0, 1, kLevelInfo, "%s", message.c_str());
    TraceFlush();
    const std::vector<std::string> lines = Lines(Read("long.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::string(16380, 'a') + "...");
}

TEST_F(TraceLogTest, ErrorLineGoesToBothFilesAndToTheErrorFileAtOnce) {
    Open(kLibraryFlags, 1);
    TraceWrite(nullptr, 0, 77, kLevelError, "failed with %d", 5);
    // Not flushed: the error file has it already, the log file not yet.
    const std::vector<std::string> errors = Lines(Read("t_1_error.log"));
    // The error file has no open header, so the error is its first and only line.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("[tessolink  77   error] failed with 5"), std::string::npos) << errors[0];
    EXPECT_EQ(Read("t_1.log"), "");
    TraceFlush();
    // Here the header comes first. The second line equals the one in the error file down to the
    // time field.
    const std::vector<std::string> lines = Lines(Read("t_1.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], errors[0]);
    // Only the exact text "  error" marks an error line.
    TraceWrite(nullptr, 0, 78, "error", "not an error line");
    TraceWrite(nullptr, 0, 79, kLevelWarning, "nor this");
    TraceFlush();
    // Still one line after a flush, so the two lines above were not merely waiting in a buffer.
    EXPECT_EQ(Lines(Read("t_1_error.log")).size(), 1u);
}

struct OpenErrorCase {
    const char* name;
    const char* folder;
    const char* ident;
    int result;
    DWORD error;
};

TEST_F(TraceLogTest, OpenErrors) {
    const OpenErrorCase cases[] = {
        {"folder without final backslash", "C:\\trace", "tessolink", 0, ERROR_NOT_READY},
        {"empty ident", "C:\\trace\\", "", 0, ERROR_INVALID_PARAMETER},
        {"null ident", "C:\\trace\\", nullptr, 0, ERROR_INVALID_PARAMETER},
    };
    for (const OpenErrorCase& c : cases) {
        // Clears the code of an earlier case, which could otherwise pass for this one's.
        SetLastError(0);
        EXPECT_EQ(TraceLogOpen(c.folder, "t.log", c.ident, kLibraryFlags, 1), c.result) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        // Flags of 0 mean that the log is closed.
        EXPECT_EQ(TraceFlags.load(), 0u) << c.name;
    }
}

// The second open returns 1 like a success; the last error alone tells the two apart. Its name,
// ident, flags and size are ignored, as the line written afterwards shows by still carrying the
// first ident.
TEST_F(TraceLogTest, SecondOpenReportsAlreadyOpenAndChangesNothing) {
    Open(kLibraryFlags, 1);
    SetLastError(0);
    EXPECT_EQ(TraceLogOpen(Folder().c_str(), "other.log", "other", 0xF0F, 0), 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(TraceFlags.load(), kLibraryFlags);
    TraceWrite(nullptr, 0, 3, kLevelInfo, "still here");
    TraceFlush();
    // Both names are checked, the one for a log with a size and the one for a log without.
    EXPECT_FALSE(Exists("other_1.log"));
    EXPECT_FALSE(Exists("other.log"));
    EXPECT_NE(Read("t_1.log").find("[tessolink  3    info] still here"), std::string::npos);
}

TEST_F(TraceLogTest, FileNameWithSeparatorLeavesTheLogWithoutFiles) {
    for (const char* name : {"sub\\t.log", "../t.log", "a/b.log"}) {
        SCOPED_TRACE(name);
        // The open still succeeds, and the debugger flag gives the line somewhere to go.
        ASSERT_EQ(TraceLogOpen(Folder().c_str(), name, "tessolink", kLibraryFlags | kTraceDebugger, 1), 1);
        TraceWrite(nullptr, 0, 5, kLevelError, "nowhere on disk");
        TraceFlush();
        // Without the close the next round's open would report success without looking at its
        // name.
        TraceLogClose();
    }
    struct stat info {};
    EXPECT_NE(stat(tracetest::LinuxPath("").c_str(), &info), 0) << "the trace folder should not exist";
    // The other sinks still work.
    EXPECT_NE(standin::debug_output::CapturedText().find("nowhere on disk"), std::string::npos);
}

// These flags select no place to write to, so not even the open header creates a file.
TEST_F(TraceLogTest, NothingIsWrittenWithoutASinkBit) {
    Open(0x0F, 0, "quiet.log");
    TraceWrite(nullptr, 0, 1, kLevelInfo, "dropped");
    TraceFlush();
    EXPECT_FALSE(Exists("quiet.log"));
}

TEST_F(TraceLogTest, WritesBeforeOpenAndAfterCloseAreDropped) {
    TraceWrite(nullptr, 0, 1, kLevelInfo, "before");
    Open(kLibraryFlags, 0, "span.log");
    TraceWrite(nullptr, 0, 2, kLevelInfo, "during");
    TraceLogClose();
    TraceWrite(nullptr, 0, 3, kLevelInfo, "after");
    TraceFlush();
    const std::vector<std::string> lines = Lines(Read("span.log"));
    // The header, the line written while open, and the closing line; the writes before and after
    // leave no trace.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("during"), std::string::npos);
    EXPECT_NE(lines[2].find("[tessolink  1413    info] trace stopped"), std::string::npos) << lines[2];
}

TEST_F(TraceLogTest, CloseReleasesTheFilesSoALaterOpenWritesAgain) {
    Open(kLibraryFlags, 1);
    TraceWrite(nullptr, 0, 1, kLevelError, "first");
    TraceLogClose();
    // Nobody holds the files any more: another writer may open them.
    for (const char* name : {"t_1.log", "t_1_error.log"}) {
        // This mode refuses the open while another handle can write to the file, so success shows
        // that the log has let go of it.
        FILE* other = _fsopen((Folder() + name).c_str(), "a+b", _SH_DENYWR);
        ASSERT_NE(other, nullptr) << name;
        std::fclose(other);
    }
    Open(kLibraryFlags, 1);
    TraceWrite(nullptr, 0, 2, kLevelInfo, "second");
    // No flush comes before this, so the close itself must write out the buffered line.
    TraceLogClose();
    const std::string text = Read("t_1.log");
    // The first line is still there: a plain open appends.
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
}

TEST_F(TraceLogTest, AnotherWriterHoldingTheFileMakesLinesDropQuietly) {
    FILE* other = _fsopen((Folder() + "held.log").c_str(), "a+b", _SH_DENYWR);
    // The first try fails when the trace folder does not exist yet. MakeSureDirectoryPathExists
    // creates the folders up to the last backslash and ignores the file name after it.
    if (other == nullptr) {
        MakeSureDirectoryPathExists((Folder() + "held.log").c_str());
        other = _fsopen((Folder() + "held.log").c_str(), "a+b", _SH_DENYWR);
    }
    ASSERT_NE(other, nullptr);
    // The open reports success although the file is held by another writer; the lines are lost
    // without an error, the open header included.
    Open(kLibraryFlags, 0, "held.log");
    TraceWrite(nullptr, 0, 1, kLevelInfo, "dropped");
    TraceFlush();
    std::fclose(other);
    EXPECT_EQ(Read("held.log"), "");
}

TEST_F(TraceLogTest, DeleteAtOpenRemovesEarlierFiles) {
    Open(kLibraryFlags, 1);
    TraceWrite(nullptr, 0, 1, kLevelInfo, "old");
    TraceLogClose();
    // Makes sure that there was something to delete, or the check at the end would pass for no
    // reason.
    ASSERT_TRUE(Exists("t_1.log"));
    Open(kLibraryFlags | kTraceDeleteAtOpen, 1);
    TraceFlush();
    EXPECT_EQ(Read("t_1.log").find("old"), std::string::npos);
}

TEST_F(TraceLogTest, PidInFileNames) {
    Open(kLibraryFlags | kTracePidInNames, 1);
    TraceFlush();
    // The number comes before the process id: t.log becomes t_1_pid_ followed by the id.
    EXPECT_TRUE(Exists("t_1_pid_" + std::to_string(GetCurrentProcessId()) + ".log"));
}

TEST_F(TraceLogTest, NamedLineShowsItsNameAndCutsLongNames) {
    // With time and both ids off, the lines hold fixed text alone and can be compared whole.
    Open(kLibraryFlags | kTraceNoTime | kTraceNoProcessId | kTraceNoThreadId, 0, "named.log");
    TraceWriteNamed(nullptr, 0, "Connect", 12, kLevelWarning, "slow");
    const std::string longName(70, 'n');
    // The name of 70 keeps 61 characters and gets three dots, 64 in all. The level is cut after 16
    // characters, at "a level text lon", with no dots.
    TraceWriteNamed(nullptr, 0, longName.c_str(), 13, "a level text longer than sixteen", "cut");
    TraceFlush();
    const std::vector<std::string> lines = Lines(Read("named.log"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[tessolink Connect 12 warning] slow");
    EXPECT_EQ(lines[2], "[tessolink " + std::string(61, 'n') + "... 13 a level text lon] cut");
}

}  // namespace
