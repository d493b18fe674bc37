// Every recorder the stand-ins keep for tests holds only a window of the most recent records, so a host
// that logs, calls and notifies for weeks does not grow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/suite/utilsdll/logger.h"
#include "platform/suite/utilsdll/msgpipe.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/suite/utilsdll/process_launch.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/recent_records.h"
#include "platform/win32/unicode.h"

namespace {

namespace utils = standin::utilsdll;

constexpr char16_t kPipe[] = u"\\\\.\\pipe\\window_test";
constexpr DWORD kSession = 3;

// Joins prefix and number in UTF-8 and then widens the result, so ("feature", 3) gives
// u"feature3".
std::u16string Numbered(const char* prefix, int i) { return standin::Utf8ToUtf16(prefix + std::to_string(i)); }

// The number a record carries after its prefix, -1 when there is none.
int NumberIn(const std::u16string& text, size_t prefixLength) {
    if (text.size() <= prefixLength) return -1;
    return std::stoi(standin::Utf16ToUtf8(text.substr(prefixLength)));
}

// Puts recorders of different record types behind one interface, so a single loop can test them
// all. Whatever number goes into record must come back out of kept, which lets the test tell which
// records were dropped.
struct Recorder {
    const char* name;
    std::function<void(int)> record;         // makes record number i
    std::function<std::vector<int>()> kept;  // the numbers of the records kept, oldest first
};

// Turns a list of records into their numbers in the same order. Callers name Record explicitly,
// because a lambda does not let the compiler deduce the type inside std::function.
template <typename Record>
std::vector<int> Numbers(const std::vector<Record>& records, const std::function<int(const Record&)>& number) {
    std::vector<int> numbers;
    for (const Record& record : records) numbers.push_back(number(record));
    return numbers;
}

// Each entry hides the number in something its recorder keeps: a numeric field such as flags, id
// or reserved, or the end of a text. For texts the length given to NumberIn or substr must match
// the prefix written, for example 5 for "line ", 7 for "feature" and 8 for "gui.exe ". A new
// recorder is covered by adding an entry here.
std::vector<Recorder> Recorders() {
    return {
        {"suite log lines", [](int i) { log_info_fmt(nullptr, u"line %d", i); },
         [] { return Numbers<utils::LoggedLine>(utils::LoggedLines(), [](const auto& l) { return NumberIn(l.text, 5); }); }},
        {"suite log events", [](int i) { Log(100, i, static_cast<const WCHAR*>(nullptr)); },
         [] { return Numbers<utils::LoggedEvent>(utils::LoggedEvents(), [](const auto& e) { return e.reserved; }); }},
        {"logger initializations",
         [](int i) { log_deinitialize(log_initialize(Numbered("feature", i).c_str())); },
         [] {
             return Numbers<std::u16string>(utils::LoggerInitializations(),
                                            [](const auto& id) { return NumberIn(id, 7); });
         }},
        {"message-pipe calls", [](int i) { MsgPipe_PostMessage(kPipe, static_cast<DWORD>(i), 0, 0, nullptr, 0); },
         [] { return Numbers<utils::MessageCall>(utils::MessageCalls(), [](const auto& c) { return static_cast<int>(c.id); }); }},
        {"alerts", [](int i) { log_Alert(16, u"failed", i); },
         [] { return Numbers<utils::Notice>(utils::Alerts(), [](const auto& n) { return n.flags; }); }},
        {"tray notifications", [](int i) { ShowTrayIconNotification(u"connected", i); },
         [] { return Numbers<utils::Notice>(utils::TrayNotifications(), [](const auto& n) { return n.flags; }); }},
        {"process launches",
         [](int i) {
             // Stays null if the launch fails; otherwise the caller owns the handle and closes it,
             // so the many launches of one test do not pile up open handles.
             HANDLE process = nullptr;
             CreateProcessInSession(kSession, Numbered("gui.exe ", i).c_str(), &process);
             CloseHandle(process);
         },
         [] {
             // The number is read from the command line, after the eight characters of "gui.exe ".
             return Numbers<utils::LaunchedProcess>(utils::LaunchedProcesses(),
                                                    [](const auto& p) { return NumberIn(p.commandLine, 8); });
         }},
        {"debugger texts", [](int i) { OutputDebugStringA(("text " + std::to_string(i)).c_str()); },
         [] {
             // These texts are narrow, so the five characters of "text " are cut off directly,
             // without NumberIn.
             return Numbers<std::string>(standin::debug_output::Captured(),
                                         [](const auto& t) { return std::stoi(t.substr(5)); });
         }},
    };
}

class RecorderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Sets the outcome for this pipe in advance, so the posted messages need no server behind
        // them and are recorded all the same.
        utils::FailMessagePipe(kPipe, kMsgPipeNotServed);
        ASSERT_TRUE(standin::identity::control::AddUser("S-1-5-21-1000-1000-1000-1200", "gui-user",
                                                        standin::identity::Role::User));
        // The launches go into this session, so it needs a user before any recorder runs.
        ASSERT_TRUE(standin::identity::control::AddSession(kSession, "S-1-5-21-1000-1000-1000-1200", false));
    }
};

TEST_F(RecorderWindow, KeepsOnlyTheMostRecentRecords) {
    constexpr int kBeyond = 10;
    // Ten more than fit. Numbers 0 to kTotal - 1 are made, so 0 to 9 must be gone and 10 must be
    // the oldest left.
    constexpr int kTotal = static_cast<int>(standin::kKeptRecords) + kBeyond;
    for (const Recorder& recorder : Recorders()) {
        for (int i = 0; i < kTotal; ++i) recorder.record(i);
        const std::vector<int> kept = recorder.kept();
        // Must stop the test on failure, since front and back are undefined on an empty vector.
        ASSERT_EQ(kept.size(), standin::kKeptRecords) << recorder.name;
        EXPECT_EQ(kept.front(), kBeyond) << recorder.name << ": the oldest go first";
        EXPECT_EQ(kept.back(), kTotal - 1) << recorder.name << ": the newest is kept";
    }
}

TEST_F(RecorderWindow, KeepsAtMostAMebibyteOfTextButAlwaysTheNewest) {
    // Starts from no lines, so only the twelve written here count towards the text limit.
    utils::ClearLoggerRecords();
    const std::u16string line(100000, u'x');  // 200000 bytes as UTF-16
    for (int i = 0; i < 12; ++i) log_info_fmt(nullptr, u"%s%d", line.c_str(), i);
    std::vector<utils::LoggedLine> lines = utils::LoggedLines();
    EXPECT_EQ(lines.size(), 5u) << "five lines of about 200 kB fit in 1 MiB";
    EXPECT_EQ(lines.back().text, line + u"11");

    // As many characters as the limit has bytes, so in UTF-16 this text alone takes twice the
    // limit. It must be kept even so, with all older lines dropped to make room.
    const std::u16string huge(standin::kKeptRecordBytes, u'y');
    log_info_fmt(nullptr, u"%s", huge.c_str());
    lines = utils::LoggedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, huge);
}

}  // namespace
