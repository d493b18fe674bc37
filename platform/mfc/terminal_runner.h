// A runner that shows each dialog on the controlling terminal: the title and text, then each field
// (secret ones without echo; an empty line keeps a field as it is), then the buttons by number. A press
// the dialog refuses (a missing entry, passwords that differ) asks again. The end of the terminal's input,
// or Close() from another thread, ends the dialog with its closed result; without a controlling terminal
// the dialog ends so at once, as with the headless runner.
//
// Only a program that talks to a user installs it (the demo host); the library's default stays headless,
// so nothing ever waits on a terminal by accident.
#pragma once

#include <mutex>
#include <set>

#include "platform/mfc/dialog_runner.h"

namespace standin::mfc {

class ControllingTerminal;

class TerminalRunner : public ModalRunner {
public:
    INT_PTR Run(DialogModel& model) override;
    void Close() override;

private:
    // False when the user's input ended or the run was closed.
    bool AskFields(ControllingTerminal& terminal, DialogModel& model);
    bool AskButton(ControllingTerminal& terminal, DialogModel& model, int& button);

    std::mutex mutex_;
    std::set<ControllingTerminal*> running_;  // the terminals of the runs in progress
};

}  // namespace standin::mfc
