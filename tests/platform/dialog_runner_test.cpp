/*
 * Runs modal dialogs without a screen and checks how each one ends. With no runner set, a box ends
 * at once with the result of being closed. With a ScriptedRunner, each dialog shown takes the next
 * step from a queue: the step fills fields through SetField, then tries its buttons through Press
 * until one ends the dialog, and the runner records what was shown. Message boxes and the
 * NameDialog model go through the same runner, so steps must be added in the order the dialogs
 * appear. The runner is shared by all threads, which is why the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/mfc/dialog_runner.h"
#include "platform/mfc/message_box.h"
#include "platform/win32/debug_output.h"

namespace {

using standin::mfc::ScriptedRunner;

// A dialog with a field that must not be empty for OK.
class NameDialog : public standin::mfc::DialogModel {
public:
    std::u16string Kind() const override { return u"Name"; }
    std::u16string Title() const override { return u"Who"; }
    std::u16string Text() const override { return u"Your name"; }
    std::vector<standin::mfc::DialogButton> Buttons() const override { return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}; }
    std::vector<standin::mfc::DialogField> Fields() const override {
        return {{u"name", name, false}, {u"password", password, true}};
    }
    // An unknown field name is reported with false, and neither stored value changes.
    bool SetField(const std::u16string& field, const std::u16string& value) override {
        if (field == u"name") name = value;
        else if (field == u"password") password = value;
        else return false;
        return true;
    }
    // The return value says whether the dialog ends. OK with an empty name is refused before
    // result is touched, so the dialog stays open for the next button.
    bool Press(int button, INT_PTR& result) override {
        if (button == IDOK && name.empty()) return false;
        result = button;
        return button == IDOK || button == IDCANCEL;
    }
    INT_PTR ClosedResult() const override { return IDCANCEL; }

    std::u16string name;
    std::u16string password;
};

class DialogRunner : public ::testing::Test {
protected:
    void TearDown() override { standin::mfc::SetModalRunner(nullptr); }
};

TEST_F(DialogRunner, HeadlessEveryBoxEndsAsClosedWithALine) {
    struct Case {
        UINT style;
        int result;
    };
    standin::debug_output::Clear();
    // A box with a Cancel button ends as IDCANCEL. Those without one end as OK, No or Abort,
    // depending on the style.
    for (const Case& c : {Case{MB_OK | MB_ICONEXCLAMATION, IDOK}, Case{MB_OKCANCEL, IDCANCEL}, Case{MB_YESNO, IDNO},
                          Case{MB_YESNOCANCEL, IDCANCEL}, Case{MB_ABORTRETRYIGNORE, IDABORT},
                          Case{MB_RETRYCANCEL, IDCANCEL}, Case{MB_CANCELTRYCONTINUE, IDCANCEL}}) {
        EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.style), c.result) << c.style;
    }
    // One line for each of the seven boxes; the Clear above makes the count exact.
    EXPECT_EQ(standin::debug_output::Captured().size(), 7u);
    EXPECT_NE(standin::debug_output::CapturedText().find("MessageBox \"caption\" ends as closed (7)"), std::string::npos);
}

TEST_F(DialogRunner, ScriptedStepsFillFieldsPressButtonsAndRecordWithoutSecrets) {
    auto runner = std::make_shared<ScriptedRunner>();
    standin::mfc::SetModalRunner(runner);
    // After the refusal the step goes on to IDCANCEL, which ends the first dialog.
    runner->Add(ScriptedRunner::Step{{{u"password", u"hunter2"}}, {IDOK, IDCANCEL}, false});  // OK refused: no name
    runner->Add(ScriptedRunner::Step{{{u"name", u"alice"}}, {IDOK}, false});
    runner->Add(ScriptedRunner::Press(IDYES));
    NameDialog first;
    NameDialog second;
    EXPECT_EQ(standin::mfc::RunModal(first), IDCANCEL);
    EXPECT_EQ(standin::mfc::RunModal(second), IDOK);
    EXPECT_EQ(second.name, u"alice");
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDYES);
    // The three steps are used up by now, so this box ends as it would without a runner.
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDNO) << "no step left: closed";

    const std::vector<ScriptedRunner::Shown> shown = runner->ShownDialogs();
    ASSERT_EQ(shown.size(), 4u);
    // The first dialog returned IDCANCEL because the button was pressed, so it does not count as
    // closed. The last one, which had no step, does.
    EXPECT_FALSE(shown[0].closed);
    // Index 1 follows the order of Fields(), where the password is second and has its last member
    // set to true. The script did supply a value for it.
    EXPECT_EQ(shown[0].fields[1].value, u"") << "a secret field is recorded without its value";
    EXPECT_EQ(shown[1].fields[0].value, u"alice");
    EXPECT_EQ(shown[2].kind, u"MessageBox");
    EXPECT_EQ(shown[2].buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_TRUE(shown[3].closed);
}

TEST_F(DialogRunner, CloseFromAnotherThreadEndsARunningDialog) {
    auto runner = std::make_shared<ScriptedRunner>();
    standin::mfc::SetModalRunner(runner);
    runner->Add(ScriptedRunner::WaitForClose());
    INT_PTR result = 0;
    std::thread dialog([&] { result = MessageBoxW(nullptr, u"Wait", u"W", MB_OKCANCEL); });
    // Close must not come before the box is up, so the test waits until one dialog has been shown.
    ASSERT_TRUE(runner->WaitForDialogs(1));
    standin::mfc::CurrentModalRunner()->Close();
    // The join comes before result is read, because the other thread writes it without a lock.
    dialog.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(runner->ShownDialogs()[0].closed);
}

}  // namespace
