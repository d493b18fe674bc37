// Rotation between the "_1" and "_2" files with a size limit of 1 MiB.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <regex>
#include <string>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/root.h"
#include "tests/trace/trace_fixture.h"

namespace {

using namespace tessolink::trace;
using tracetest::Exists;
using tracetest::Folder;
using tracetest::LinuxPath;
using tracetest::Read;

constexpr size_t kMiB = 1 << 20;

uint64_t SizeOf(const std::string& name) {
    struct stat info {};
    // A missing file counts as 0 bytes, so a lower bound fails for it while an upper bound alone
    // would pass.
    return stat(LinuxPath(name).c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// A file of `size` bytes whose last write lies `ageSeconds` in the past.
void MakeFile(const std::string& name, size_t size, int ageSeconds, char fill) {
    const std::string path = LinuxPath(name);
    standin::MakeDirectories(path.substr(0, path.find_last_of('/')));
    {
        // The inner scope closes the stream before utimes runs; a later flush of the buffered
        // bytes would set the modification time back to now.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(size, fill);
    }
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // The first entry is the access time, the second the modification time. Microseconds are
    // dropped so that two files made with the same age within one second get equal times.
    const struct timeval times[2] = {{now.tv_sec - ageSeconds, 0}, {now.tv_sec - ageSeconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Writes lines until at least `bytes` have gone out.
void WriteBytes(size_t bytes, char fill) {
    const std::string message(4000, fill);
    // Only message bytes are counted, not the fields in front or the line ends, so the log grows
    // by more than `bytes`. For kMiB + 200000 = 1248576 the loop writes 313 lines, 1252000 message
    // bytes.
    for (size_t written = 0; written < bytes; written += message.size()) {
        TraceWrite(nullptr, 0, 1, kLevelInfo, "%s", message.c_str());
    }
    TraceFlush();
}

// Unlike an ordinary line, this header starts without a time field or ids. The flag and size
// values in the pattern tie it to logs opened with 0x1FF and a limit of 1.
const std::regex kRotatedHeader(
    R"(\(Time Zone: [^)]*\) \([^,]+, \d+s\) log rotated at \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )"
    R"(type: 0x1ff size: 1 memory: 0x0000000000000000\r\n)");

class TraceRotationTest : public testing::Test {
protected:
    // Closes the log also when an ASSERT leaves a test early, so that the next test can open its
    // own.
    void TearDown() override { TraceLogClose(); }
};

TEST_F(TraceRotationTest, FullFileContinuesInAFreshOtherFileThatStartsWithTheHeader) {
    ASSERT_EQ(TraceLogOpen(Folder().c_str(), "r.log", "tessolink", 0x1FF, 1), 1);
    // The extra 200000 bytes exceed the overshoot allowed below, 0x18000 + 16384 + 512 = 115200,
    // so some lines must land in "_2".
    WriteBytes(kMiB + 200000, 'a');
    ASSERT_TRUE(Exists("r_2.log"));
    EXPECT_GE(SizeOf("r_1.log"), kMiB);
    EXPECT_LT(SizeOf("r_1.log"), kMiB + 0x18000 + 16384 + 512) << "a file overshoots by at most one flush";
    const std::string second = Read("r_2.log");
    // The header is taken with its line end. Were there none, npos + 2 would wrap to 1 and the
    // single character would fail the match.
    const size_t headerEnd = second.find("\r\n") + 2;
    EXPECT_TRUE(std::regex_match(second.substr(0, headerEnd), kRotatedHeader)) << second.substr(0, headerEnd);
    EXPECT_NE(second.find(std::string(4000, 'a')), std::string::npos);

    // The next rotation deletes "_1" and starts it again.
    WriteBytes(kMiB, 'b');
    const std::string first = Read("r_1.log");
    const size_t firstHeaderEnd = first.find("\r\n") + 2;
    EXPECT_TRUE(std::regex_match(first.substr(0, firstHeaderEnd), kRotatedHeader));
    // After about 1052000 more bytes "_2" is full in its turn. The 'a' lines were the old content
    // of "_1", so none may be left there.
    EXPECT_EQ(first.find(std::string(4000, 'a')), std::string::npos) << "the old _1 was deleted";
    EXPECT_LT(SizeOf("r_1.log"), kMiB);
    EXPECT_GE(SizeOf("r_2.log"), kMiB);
}

TEST_F(TraceRotationTest, RotatedFileIsReopenedWithoutHeaderWhenTheFileSinkBitIsClear) {
    ASSERT_EQ(TraceLogOpen(Folder().c_str(), "n.log", "tessolink", 0x20F, 1), 1);
    WriteBytes(kMiB + 200000, 'a');
    const std::string second = Read("n_2.log");
    // The header check below looks for something absent and would pass on an empty file, so
    // content is required first.
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.find("log rotated at"), std::string::npos);
    EXPECT_NE(second.find(std::string(4000, 'a')), std::string::npos) << "lines still reach the file";
}

// One start-up situation: the size and age in seconds of each file before the open. A larger age
// means an older file, and a negative age means that the file does not exist.
struct ChoiceCase {
    const char* name;
    size_t size1;
    int age1;
    size_t size2;
    int age2;
    const char* chosen;   // the file the open header goes to
    const char* deleted;  // the chosen file when its old content had to go, or null
};

TEST_F(TraceRotationTest, StartUpChoosesTheNewerFileUnlessItIsFull) {
    const ChoiceCase cases[] = {
        {"_1 newer and full: _2 deleted and used", kMiB + 100, 10, 5000, 100, "c_2.log", "c_2.log"},
        {"_1 newer with room: _1 continued", kMiB / 2, 10, 5000, 100, "c_1.log", nullptr},
        {"_2 newer with room: _2 continued", 5000, 100, kMiB / 2, 10, "c_2.log", nullptr},
        {"_2 newer and full: _1 deleted and used", 5000, 100, kMiB + 100, 10, "c_1.log", "c_1.log"},
        {"equal times: _1 continued", 5000, 10, 5000, 10, "c_1.log", nullptr},
        {"no files: _1", 0, -1, 0, -1, "c_1.log", nullptr},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go before each case, since the log of the previous case would otherwise take
        // part in the choice.
        std::remove(LinuxPath("c_1.log").c_str());
        std::remove(LinuxPath("c_2.log").c_str());
        if (c.age1 >= 0) MakeFile("c_1.log", c.size1, c.age1, '1');
        if (c.age2 >= 0) MakeFile("c_2.log", c.size2, c.age2, '2');
        ASSERT_EQ(TraceLogOpen(Folder().c_str(), "c.log", "tessolink", 0x1FF, 1), 1);
        TraceFlush();
        const std::string chosen = Read(c.chosen);
        // The open header is an ordinary trace line with fields in front, which tells it apart
        // from the header of a rotated file.
        EXPECT_NE(chosen.find("[tessolink  1354    info] (Time Zone:"), std::string::npos);
        const std::string other = std::string(c.chosen) == "c_1.log" ? "c_2.log" : "c_1.log";
        // The filler is only '1' or '2' characters, so any "tessolink" in the other file would
        // come from the log.
        EXPECT_EQ(Read(other).find("tessolink"), std::string::npos) << "nothing written to " << other;
        const bool chosenFirst = std::string(c.chosen) == "c_1.log";
        const bool chosenExisted = chosenFirst ? c.age1 >= 0 : c.age2 >= 0;
        // A run of ten fill characters is longer than the seven-digit fraction of a time field, so
        // a time cannot pass for old content.
        const bool keepsOldContent =
            chosen.find(std::string(10, chosenFirst ? '1' : '2')) != std::string::npos;
        EXPECT_EQ(keepsOldContent, chosenExisted && c.deleted == nullptr);
        if (keepsOldContent) {
            // The old content occupies offsets 0 to size - 1, so the byte at index size is the
            // first one appended: the bracket that opens the time field. For kMiB / 2 that is
            // offset 524288.
            EXPECT_EQ(chosen.at(chosenFirst ? c.size1 : c.size2), '[') << "appended after the old content";
        }
        TraceLogClose();
    }
}

TEST_F(TraceRotationTest, ErrorFileRotatesByItsOwnCount) {
    ASSERT_EQ(TraceLogOpen(Folder().c_str(), "e.log", "tessolink", 0x1FF, 1), 1);
    const std::string message(16000, 'e');
    // 69 messages of 16000 bytes go out, 1104000 in all, which is enough to pass 1 MiB once but
    // not twice.
    for (size_t written = 0; written < kMiB + 50000; written += message.size()) {
        TraceWrite(nullptr, 0, 2, kLevelError, "%s", message.c_str());
    }
    // No TraceFlush comes first: the check relies on error lines reaching the file without one.
    EXPECT_GE(SizeOf("e_1_error.log"), kMiB);
    EXPECT_TRUE(Exists("e_2_error.log"));
    // The dot does not match line ends, so "log rotated at" must stand on the line that begins
    // with the time zone.
    EXPECT_TRUE(
        std::regex_search(Read("e_2_error.log"), std::regex("^\\(Time Zone: [^)]*\\) .* log rotated at ")));
}

}  // namespace
