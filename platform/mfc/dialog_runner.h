// Dialogs without windows: each dialog of the library (message boxes, the certificate warning, the
// prompts) is a model holding its logic (texts, buttons, fields, validation, result), and one runner per
// process shows it and returns its result, as DoModal would.
//
// Runners:
//   headless  the default. Every dialog ends at once as if it had been closed (Escape, the close box):
//             the model's closed result, with a line on the debugger channel. Nothing ever waits on a
//             terminal unless a program installs a runner that does.
//   scripted  for tests: answers each dialog with the next scripted step and records what it showed.
// Close() may come from any thread while Run() is in progress elsewhere (the WM_CLOSE road): the
// dialog then ends with its closed result.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

namespace standin::mfc {

struct DialogButton {
    int id = 0;  // IDOK, IDNO, ... : what Run returns when it ends the dialog
    std::u16string label;
};

struct DialogField {
    std::u16string name;
    std::u16string value;
    bool secret = false;  // a password field: never logged or recorded
};

class DialogModel {
public:
    virtual ~DialogModel() = default;
    // Which dialog this is ("MessageBox", ...), so runners and tests can tell them apart.
    virtual std::u16string Kind() const = 0;
    virtual std::u16string Title() const = 0;
    virtual std::u16string Text() const = 0;
    virtual std::vector<DialogButton> Buttons() const = 0;
    virtual std::vector<DialogField> Fields() const { return {}; }
    // False for a field the dialog does not have.
    virtual bool SetField(const std::u16string& name, const std::u16string& value);
    // The user pressed `button`: true, with the dialog's result, when that ends the dialog; false when
    // the dialog stays (no such button, or its fields do not validate).
    virtual bool Press(int button, INT_PTR& result) = 0;
    // The result of the dialog closed without an answer.
    virtual INT_PTR ClosedResult() const = 0;
    // True once another thread asked the dialog to close. A runner that starts the dialog afterwards ends
    // it closed at once, so a close that came before the run began is not lost.
    virtual bool CloseRequested() const { return false; }
};

class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual INT_PTR Run(DialogModel& model) = 0;
    // Ends every Run in progress with its dialog's closed result; nothing when none runs.
    virtual void Close() = 0;
};

class HeadlessRunner : public ModalRunner {
public:
    INT_PTR Run(DialogModel& model) override;
    void Close() override {}
};

class ScriptedRunner : public ModalRunner {
public:
    struct Step {
        std::vector<std::pair<std::u16string, std::u16string>> fields;  // set first, in order
        std::vector<int> presses;  // pressed in order until one ends the dialog; then it is closed
        bool waitForClose = false;  // blocks until Close() instead
    };
    static Step Press(int button) { return Step{{}, {button}, false}; }
    static Step Closed() { return Step{}; }
    static Step WaitForClose() { return Step{{}, {}, true}; }

    // What a dialog showed and how it ended. Secret fields are recorded without their values.
    struct Shown {
        std::u16string kind;
        std::u16string title;
        std::u16string text;
        std::vector<int> buttons;
        std::vector<DialogField> fields;
        INT_PTR result = 0;
        bool closed = false;  // ended with its closed result
    };

    // Steps are used in order; a dialog that finds none left is closed.
    void Add(Step step);
    INT_PTR Run(DialogModel& model) override;
    void Close() override;

    std::vector<Shown> ShownDialogs() const;
    // Blocks in real time until `count` dialogs have started; false when `realLimitMs` passed first.
    bool WaitForDialogs(size_t count, int realLimitMs = 10000) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Step> steps_;
    std::vector<Shown> shown_;
    size_t started_ = 0;
    unsigned closeGeneration_ = 0;
};

// The process's runner: headless until a program or test installs another. Installing null goes back to
// headless. A dialog keeps the runner it started with.
void SetModalRunner(std::shared_ptr<ModalRunner> runner);
std::shared_ptr<ModalRunner> CurrentModalRunner();
// Runs `model` on the current runner.
INT_PTR RunModal(DialogModel& model);

}  // namespace standin::mfc
