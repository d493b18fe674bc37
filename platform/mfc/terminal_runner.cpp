/*
 * Runs a dialog as a text conversation: heading, fields, then a numbered choice of buttons, with
 * the questions repeated until the model accepts a press or the run ends. Each run has its own
 * terminal object, listed in a shared set so that Close can interrupt it; the mutex guards that
 * set and is not held while the user is asked.
 */
#include "platform/mfc/terminal_runner.h"

#include <string>
#include <vector>

#include "platform/crt/wipe_memory.h"
#include "platform/mfc/terminal_io.h"
#include "platform/win32/unicode.h"

namespace standin::mfc {

namespace {

// The label without its keyboard marker: "&Login" shows as "Login".
std::u16string Shown(std::u16string label) {
    std::u16string shown;
    for (char16_t c : label) {
        if (c != u'&') shown.push_back(c);
    }
    return shown;
}

std::u16string Number(size_t value) { return Utf8ToUtf16(std::to_string(value)); }

}  // namespace

INT_PTR TerminalRunner::Run(DialogModel& model) {
    ControllingTerminal terminal;
    if (!terminal.IsOpen()) return HeadlessRunner().Run(model);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.insert(&terminal);
    }
    // Every way out of the loop except an accepted press returns this value.
    INT_PTR result = model.ClosedResult();
    terminal.Write(u"\n== " + Shown(model.Title()) + u" ==\n" + model.Text() + u"\n");
    while (!model.CloseRequested()) {
        int button = 0;
        if (!AskFields(terminal, model) || !AskButton(terminal, model, button)) break;
        INT_PTR ended = 0;
        if (model.Press(button, ended)) {
            result = ended;
            break;
        }
        terminal.Write(u"Not accepted; try again.\n");
    }
    // Removal must come before `terminal` is destroyed; Close holds the same mutex while it uses
    // the pointers, so it cannot reach a dead one.
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(&terminal);
    return result;
}

void TerminalRunner::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ControllingTerminal* terminal : running_) terminal->Interrupt();
}

bool TerminalRunner::AskFields(ControllingTerminal& terminal, DialogModel& model) {
    for (const DialogField& field : model.Fields()) {
        std::u16string prompt = Shown(field.name);
        // A field named Port that holds 443 prompts as "Port [443]: "; a secret's current value is
        // left out of the prompt.
        if (!field.secret && !field.value.empty()) prompt += u" [" + field.value + u"]";
        SecureWString typed;
        if (!terminal.ReadLine(typed, field.secret, prompt + u": ")) return false;
        if (typed.empty()) continue;
        std::u16string value(typed.data(), typed.size());
        model.SetField(field.name, value);
        // A plain string does not zero its memory when freed, so this copy is wiped by hand.
        WipeMemory(value.data(), value.size() * sizeof(char16_t));
    }
    return true;
}

bool TerminalRunner::AskButton(ControllingTerminal& terminal, DialogModel& model, int& button) {
    const std::vector<DialogButton> buttons = model.Buttons();
    for (;;) {
        std::u16string line;
        for (size_t i = 0; i < buttons.size(); ++i) line += u"  " + Number(i + 1) + u") " + Shown(buttons[i].label);
        terminal.Write(line + u"\nChoice: ");
        SecureWString typed;
        if (!terminal.ReadLine(typed, false)) return false;
        for (size_t i = 0; i < buttons.size(); ++i) {
            // The text must match exactly: "2" picks the second button, while "02" or an empty
            // line shows the list again.
            if (std::u16string_view(typed.data(), typed.size()) == Number(i + 1)) {
                button = buttons[i].id;
                return true;
            }
        }
    }
}

}  // namespace standin::mfc
