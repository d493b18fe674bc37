/*
 * Runs dialog models without a screen. RunModal fetches the process-wide runner, kept under its
 * own mutex, and hands it the model. The headless runner returns the closed result at once; the
 * scripted one takes a step from its queue, plays it against the model and records the outcome.
 * One mutex and one condition variable link a scripted Run to Close and WaitForDialogs on other
 * threads.
 */
#include "platform/mfc/dialog_runner.h"

#include <chrono>
#include <string>

#include "platform/win32/debug_output.h"
#include "platform/win32/unicode.h"

namespace standin::mfc {
namespace {

std::mutex runnerMutex;
std::shared_ptr<ModalRunner> installedRunner;  // null: the headless one

std::vector<int> ButtonIds(const DialogModel& model) {
    std::vector<int> ids;
    for (const DialogButton& button : model.Buttons()) ids.push_back(button.id);
    return ids;
}

}  // namespace

bool DialogModel::SetField(const std::u16string&, const std::u16string&) { return false; }

INT_PTR HeadlessRunner::Run(DialogModel& model) {
    const INT_PTR result = model.ClosedResult();
    const std::u16string line = u"No dialogs can be shown here: " + model.Kind() + u" \"" + model.Title() +
                                u"\" ends as closed (" + Utf8ToUtf16(std::to_string(result)) + u")\n";
    OutputDebugStringW(line.c_str());
    return result;
}

void ScriptedRunner::Add(Step step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
}

INT_PTR ScriptedRunner::Run(DialogModel& model) {
    Shown shown{model.Kind(), model.Title(), model.Text(), ButtonIds(model), {}, 0, false};
    Step step;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_;
        changed_.notify_all();
        if (!steps_.empty()) {
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        if (step.waitForClose) {
            // The lock is held from the rise of started_ until the wait begins, so a thread that
            // returns from WaitForDialogs and then calls Close cannot raise the counter before it
            // is sampled. With 3 sampled, the Close that makes it 4 ends the wait. CloseRequested
            // is rechecked only when changed_ is notified.
            const unsigned generation = closeGeneration_;
            changed_.wait(lock, [&] { return closeGeneration_ != generation || model.CloseRequested(); });
        }
    }
    bool ended = false;
    // The model is driven with the lock released, so Close and ShownDialogs on other threads need
    // not wait for it.
    if (!model.CloseRequested()) {
        for (const auto& [name, value] : step.fields) model.SetField(name, value);
        for (int button : step.presses) {
            if (model.Press(button, shown.result)) {
                ended = true;
                break;
            }
        }
    }
    if (!ended) {
        // Overwrites whatever a refused press may have left in shown.result.
        shown.result = model.ClosedResult();
        shown.closed = true;
    }
    for (DialogField field : model.Fields()) {
        // Clears a copy, so the model keeps its own value.
        if (field.secret) field.value.clear();
        shown.fields.push_back(std::move(field));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(shown);
    changed_.notify_all();
    return shown.result;
}

void ScriptedRunner::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++closeGeneration_;
    changed_.notify_all();
}

std::vector<ScriptedRunner::Shown> ScriptedRunner::ShownDialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

bool ScriptedRunner::WaitForDialogs(size_t count, int realLimitMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(realLimitMs), [&] { return started_ >= count; });
}

void SetModalRunner(std::shared_ptr<ModalRunner> runner) {
    std::lock_guard<std::mutex> lock(runnerMutex);
    installedRunner = std::move(runner);
}

std::shared_ptr<ModalRunner> CurrentModalRunner() {
    std::lock_guard<std::mutex> lock(runnerMutex);
    if (!installedRunner) installedRunner = std::make_shared<HeadlessRunner>();
    return installedRunner;
}

// The temporary shared_ptr lives until Run returns, so installing another runner meanwhile cannot
// destroy this one.
INT_PTR RunModal(DialogModel& model) { return CurrentModalRunner()->Run(model); }

}  // namespace standin::mfc
