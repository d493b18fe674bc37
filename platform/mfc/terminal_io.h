// The controlling terminal, for a dialog runner that asks the user there: lines out, lines in, typed
// secrets without echo, and a wait that another thread can break off (the dialog closed from outside).
#pragma once

#include "platform/mfc/secure_string.h"

namespace standin::mfc {

class ControllingTerminal {
public:
    // Opens "/dev/tty"; IsOpen() is false when the process has no controlling terminal.
    ControllingTerminal();
    ~ControllingTerminal();
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;

    bool IsOpen() const { return terminal_ >= 0; }
    void Write(const std::u16string& text);
    // Shows `prompt`, then reads one line without its line break. False at the end of the input, on a
    // read error or once Interrupt was called. With `secret` the characters typed are not shown, and every
    // buffer that held them is wiped; echo is off before the prompt shows, so a user who types as soon as
    // it appears never sees the secret echoed nor loses it.
    bool ReadLine(SecureWString& line, bool secret, const std::u16string& prompt = {});
    // For another thread: ends the ReadLine that waits, and every later one.
    void Interrupt();

private:
    int terminal_ = -1;
    int wake_[2] = {-1, -1};  // a self-pipe: written by Interrupt, polled beside the terminal
};

}  // namespace standin::mfc
