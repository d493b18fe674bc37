/*
 * Checks how the engine asks the user something: it either shows the box itself or posts a
 * fixed-size record to the tray's pipe and waits for an answer event. The record tests look at the
 * raw bytes, the MessageBoxes tests replace the modal runner or put a tray double at the pipe, and
 * the last group runs that double in another process. The clock is manual throughout the box
 * tests, so a wait ends only through an answer or an explicit advance. Tests that must move the
 * clock while a box is open run the box on a second thread. An OK box gives 1 in every outcome; a
 * question gives 1 for Yes and 0 otherwise.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/session/tray_message_box_record.h"
#include "platform/mfc/message_box.h"
#include "platform/suite/utilsdll/global_event.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/events.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "tests/options/options_fixture.h"
#include "tests/peers/pipe_peer/peer_process.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/session/support/recording_engine.h"

namespace {

namespace layout = tessolink::config::layout;
using sessiontest::RecordingEngine;

// The full time a box waits for the tray. The last test pins it from both sides: still waiting at
// 299000 ms, over at 300000 ms.
constexpr DWORD kFiveMinutesMs = 300000;

std::u16string Units(size_t count, char16_t c = u'a') { return std::u16string(count, c); }

// Puts each unit together from its low and high byte, so the result depends on neither alignment
// nor the machine's byte order. It stops at the first NUL; a field without one is returned whole,
// 256 units for 512 bytes, and then fails the comparison with at most 255.
std::u16string FieldText(const uint8_t* field, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(field[i] | (field[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// Sizes are in UTF-16 units and written for the caption; the test derives the text field's numbers
// from them.
struct CutCase {
    std::u16string given;
    size_t kept;  // units
};

class RecordCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(RecordCut, CaptionAndTextAreCutOnACharacterBoundaryAndTerminated) {
    const CutCase& c = GetParam();
    for (bool caption : {true, false}) {
        // Sizes in bytes: 512 holds 255 units and a NUL, 1024 holds 511 and a NUL.
        const size_t field = caption ? 512 : 1024;
        // The text field is twice the caption's: scale the case to it.
        std::u16string given = c.given;
        size_t kept = c.kept;
        // Adding 256 units moves a caption case to the same place at the text's limit. 300 units
        // become 556 and keep 255 + 256 = 511; 254 become 510, which fits and is kept whole; 254
        // plus a pair becomes 512 and keeps 510, again dropping the pair. The empty case has no
        // limit to reach and stays as it is.
        if (!caption && given.size() >= 254) {
            given = Units(256) + given;
            kept = given.size() > 511 ? c.kept + 256 : given.size();
        }
        const TrayMessageBoxRequest request = caption ? tessolink::session::BuildTrayMessageBoxRequest(given, u"", true)
                                                      : tessolink::session::BuildTrayMessageBoxRequest(u"", given, false);
        const uint8_t* bytes = caption ? request.caption : request.text;
        EXPECT_EQ(FieldText(bytes, field), given.substr(0, kept)) << (caption ? "caption" : "text");
        for (size_t i = 2 * kept; i < field; ++i) ASSERT_EQ(bytes[i], 0) << "zero-filled from the NUL on, at " << i;
        // okOnly is a four-byte little-endian number, so 1 is the byte 1 followed by three zeros.
        EXPECT_EQ(request.okOnly[0], caption ? 1 : 0);
        EXPECT_EQ(request.okOnly[1] | request.okOnly[2] | request.okOnly[3], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, RecordCut,
    ::testing::Values(CutCase{u"", 0}, CutCase{Units(254), 254}, CutCase{Units(255), 255}, CutCase{Units(256), 255},
                      CutCase{Units(300), 255},
                      // a pair that would straddle the last unit is left out whole
                      CutCase{Units(254) + u"\U0001F600", 254},
                      // a pair that ends on the last unit stays
                      CutCase{Units(253) + u"\U0001F600", 255}));

TEST(RecordLayout, BytesAreLittleEndianUtf16) {
    const TrayMessageBoxRequest request = tessolink::session::BuildTrayMessageBoxRequest(u"\u00e9A", u"\u4e2d", true);
    EXPECT_EQ(request.caption[0], 0xE9);
    EXPECT_EQ(request.caption[1], 0x00);
    EXPECT_EQ(request.caption[2], 'A');
    EXPECT_EQ(request.text[0], 0x2D);
    EXPECT_EQ(request.text[1], 0x4E);
}

// Records the style of every box the library shows itself, and answers as told.
class StyleRecorder : public standin::mfc::ModalRunner {
public:
    explicit StyleRecorder(int answer) : answer_(answer) {}
    INT_PTR Run(standin::mfc::DialogModel& model) override {
        // A dialog of another kind is recorded with style 0 instead of being skipped, which keeps
        // styles and texts in step by index.
        auto* box = dynamic_cast<standin::mfc::MessageBoxModel*>(&model);
        styles.push_back(box != nullptr ? box->Style() : 0);
        texts.push_back(model.Title() + u"|" + model.Text());
        return answer_;
    }
    // Run returns at once, so there is never an open box to end.
    void Close() override {}
    std::vector<UINT> styles;
    std::vector<std::u16string> texts;

private:
    int answer_;
};

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        standin::clock::SetMode(standin::clock::Mode::Manual);  // nothing times out unless a test says so
        // The session id is part of the tray's pipe name, so the tests need it to find or start
        // the tray this process would talk to.
        ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    }
    // The runner is global; left in place it would answer the boxes of later tests.
    void TearDown() override { standin::mfc::SetModalRunner(nullptr); }

    // Runs the box on a thread of its own; the result once it returns.
    std::future<int> Open(RecordingEngine& engine, const char16_t* caption, const char16_t* text, int okOnly) {
        // The engine is captured by reference and has to outlive the thread. A future from
        // std::async waits in its destructor, so declaring the engine before the future is enough.
        // The clock must still be advanced, or the tray must answer, for that wait to end.
        return std::async(std::launch::async,
                          [&engine, caption, text, okOnly] { return engine.OpenMessageBoxFromKesvaTray(caption, text, okOnly); });
    }

    static bool Done(std::future<int>& result) {
        return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }

    // Lets the box's wait for the tray run out on the stand-in clock.
    static void OutwaitTheTray() {
        // The box must have set its deadline before the clock moves. Otherwise it would count its
        // five minutes from the later time and nothing would advance the clock again.
        ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
        standin::clock::Advance(kFiveMinutesMs);
    }

    DWORD session = 0;
};

TEST_F(MessageBoxes, RequestSourceZeroShowsTheBoxItselfWithTheSystemModalStyles) {
    RecordingEngine engine;
    engine.m_dwRequestSource = 0;
    standin::debug_output::Clear();
    EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"Caption", u"Text", 1), 1);
    // No runner is set yet, so the box closes by itself with 7, which is IDNO, and the question
    // becomes 0.
    EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"Caption", u"Disconnect the other one?", 0), 0)
        << "headless, a question is answered No";
    EXPECT_NE(standin::debug_output::CapturedText().find("MessageBox \"Caption\" ends as closed (7)"), std::string::npos);

    for (int answer : {IDYES, IDNO}) {
        // A new recorder for each answer, so its list holds just this pass's question and note.
        auto recorder = std::make_shared<StyleRecorder>(answer);
        standin::mfc::SetModalRunner(recorder);
        EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"C", u"Question", 0), answer == IDYES ? 1 : 0);
        EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"C", u"Note", 1), 1) << "an OK box is always 1";
        // Both styles carry MB_SETFOREGROUND (0x10000), MB_SYSTEMMODAL (0x1000) and the warning
        // icon (0x30). The question adds MB_YESNO (4); the OK box adds nothing, as MB_OK is 0.
        EXPECT_EQ(recorder->styles, (std::vector<UINT>{0x11034, 0x11030}));
        EXPECT_EQ(recorder->texts[0], u"C|Question");
    }
    EXPECT_TRUE(standin::utilsdll::MessageCalls().empty()) << "nothing went to the tray";
}

TEST_F(MessageBoxes, SuppressedBoxesShowNothingAndPostNothing) {
    options_fixture::SetMachineDword(layout::kVpnKey, layout::kSuppressVpnNotification, 1);
    // The runner would answer Yes, so the 0 for the question shows that it was never asked.
    auto recorder = std::make_shared<StyleRecorder>(IDYES);
    standin::mfc::SetModalRunner(recorder);
    for (DWORD source : {0u, 4u}) {
        RecordingEngine engine;
        engine.m_dwRequestSource = source;
        EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"C", u"T", 1), 1);
        EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"C", u"T", 0), 0);
    }
    EXPECT_TRUE(recorder->styles.empty());
    EXPECT_TRUE(standin::utilsdll::MessageCalls().empty());
}

TEST_F(MessageBoxes, WithoutATrayThePostFailsAndTheAnswerIsNegativeAtOnce) {
    RecordingEngine engine;
    // The clock is manual and no one advances it here, so returning at all proves that a failed
    // post skips the wait for an answer.
    EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"C", u"T", 0), 0);
    EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"C", u"T", 1), 1);
    const std::vector<standin::utilsdll::MessageCall> calls = standin::utilsdll::MessageCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].pipe, peers::TrayDouble::PipeName(session));
    EXPECT_EQ(calls[0].id, 32999u);
    EXPECT_LT(calls[0].result, 0);
}

TEST_F(MessageBoxes, TheShadowSessionsTrayGetsTheBoxAndAStaleAnswerIsNotTaken) {
    peers::TrayDouble tray(3);
    ASSERT_TRUE(tray.Start());
    tray.Script(peers::TrayAnswer::Button2);
    RecordingEngine engine;
    engine.m_bInShadowMode = 1;
    engine.m_dwShadowSessionId = 3;
    // A late Yes to an earlier box is still set when this one is posted.
    HANDLE yes = CreateGlobalEvent(nullptr, TRUE, TRUE, kTrayButton1EventName);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"Shadow", u"Question", 0), 0);
    CloseHandle(yes);
    ASSERT_EQ(tray.Boxes().size(), 1u);
    EXPECT_EQ(tray.Boxes()[0].caption, u"Shadow");
    EXPECT_EQ(tray.Boxes()[0].problem, "");
    EXPECT_EQ(peers::TrayDouble::PipeName(3).substr(peers::TrayDouble::PipeName(3).size() - 2), u"_3");
}

// The tray's double in another process, answering as each step says.
class TrayInAnotherProcess : public MessageBoxes {
protected:
    void SetUp() override {
        // The base goes first because it fills in session, which is passed to the tray's process
        // as its argument.
        MessageBoxes::SetUp();
        tray = std::make_unique<pipepeer::PeerProcess>(TRAY_DOUBLE_PROGRAM, std::vector<std::string>{std::to_string(session)},
                                                       std::vector<std::string>{});
        // Waiting for this line keeps a test from posting a box before the tray has reported that
        // it is listening.
        ASSERT_EQ(tray->ReadLine(), "ready");
    }

    // The record of the next box the tray reported.
    std::vector<uint8_t> NextRecord() {
        // Blocks until the tray reports a box, so it also tells a test that the record has
        // arrived. The hex digits lie between the first space at or after index 4 and the last
        // space, and the word after that must be ok.
        const std::string line = tray->ReadLine();
        std::vector<uint8_t> bytes;
        const size_t first = line.find(' ', 4);
        const size_t last = line.rfind(' ');
        EXPECT_EQ(line.substr(last + 1), "ok") << line.substr(0, 40);
        for (size_t i = first + 1; i + 1 < last; i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }

    std::unique_ptr<pipepeer::PeerProcess> tray;
};

TEST_F(TrayInAnotherProcess, TheRecordArrivesAtItsOffsetsAndEachAnswerIsTaken) {
    RecordingEngine engine;
    const std::u16string caption = Units(300, u'c');
    const std::u16string text = Units(600, u't');
    EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(caption.c_str(), text.c_str(), 0), 1);
    const std::vector<uint8_t> record = NextRecord();
    // 512 bytes of caption, 1024 of text and 4 of okOnly. The last caption unit therefore sits at
    // 510, the last text unit at 512 + 1022 = 1534, and okOnly starts at 1536.
    ASSERT_EQ(record.size(), 1540u);
    EXPECT_EQ(FieldText(record.data(), 512), caption.substr(0, 255));
    EXPECT_EQ(record[510] | record[511], 0);
    EXPECT_EQ(FieldText(record.data() + 512, 1024), text.substr(0, 511));
    EXPECT_EQ(record[1534] | record[1535], 0);
    EXPECT_EQ(record[1536] | record[1537] | record[1538] | record[1539], 0) << "a question";

    tray->WriteLine("answer no 20");
    EXPECT_EQ(engine.OpenMessageBoxFromKesvaTray(u"C", u"Question", 0), 0);
    EXPECT_EQ(NextRecord()[1536], 0);

    // An OK box waits for the first button only: the tray's No does not end it.
    auto ok = Open(engine, u"C", u"Note", 1);
    // Taking the record first makes sure that the box has been posted before the test looks
    // whether it is still open.
    EXPECT_EQ(NextRecord()[1536], 1);
    EXPECT_FALSE(Done(ok));
    OutwaitTheTray();
    EXPECT_EQ(ok.get(), 1);
}

TEST_F(TrayInAnotherProcess, ATrayThatNeverAnswersGivesTheNegativeAnswerWhenTheWaitRunsOut) {
    tray->WriteLine("answer never");
    RecordingEngine engine;
    auto question = Open(engine, u"C", u"Question", 0);
    // The bytes don't matter here; the call only waits until the box has reached the tray.
    NextRecord();
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    standin::clock::Advance(kFiveMinutesMs - 1000);
    EXPECT_FALSE(Done(question)) << "the wait is five minutes by default";
    standin::clock::Advance(1000);
    EXPECT_EQ(question.get(), 0);
}

}  // namespace
