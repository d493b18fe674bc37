/*
 * Talks to the user through /dev/tty in UTF-8 and turns each typed line into UTF-16. One object
 * owns the terminal descriptor and both ends of a pipe; a read waits on the terminal and the pipe
 * together, so a byte written by another thread ends the wait. Secret lines are read with echo off
 * for the length of the call.
 */
#include "platform/mfc/terminal_io.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/crt/wipe_memory.h"
#include "platform/win32/unicode.h"

namespace standin::mfc {

namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
public:
    explicit EchoOff(int terminal) : terminal_(terminal) {
        // A descriptor of -1 fails here and leaves `active_` false, so the destructor changes
        // nothing.
        if (tcgetattr(terminal_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops input typed before this point, which would otherwise be taken as
        // part of the secret.
        active_ = tcsetattr(terminal_, TCSAFLUSH, &quiet) == 0;
    }
    // Input typed after the secret's Enter belongs to the next question: it is kept, not flushed.
    ~EchoOff() {
        if (active_) tcsetattr(terminal_, TCSADRAIN, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int terminal_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

ControllingTerminal::ControllingTerminal() {
    terminal_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Without the pipe a wait could not be broken off, so the terminal then counts as not open.
    if (terminal_ >= 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(terminal_);
        terminal_ = -1;
    }
}

ControllingTerminal::~ControllingTerminal() {
    if (terminal_ >= 0) ::close(terminal_);
    for (int end : wake_) {
        if (end >= 0) ::close(end);
    }
}

void ControllingTerminal::Write(const std::u16string& text) {
    if (terminal_ < 0) return;
    const std::string utf8 = Utf16ToUtf8(text);
    size_t done = 0;
    while (done < utf8.size()) {
        ssize_t n = ::write(terminal_, utf8.data() + done, utf8.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool ControllingTerminal::ReadLine(SecureWString& line, bool secret, const std::u16string& prompt) {
    line.Wipe();
    if (terminal_ < 0) return false;
    EchoOff quiet = secret ? EchoOff(terminal_) : EchoOff(-1);
    Write(prompt);
    SecureString bytes;
    bool ended = false;
    for (;;) {
        pollfd ready[2] = {{terminal_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            ended = true;
            break;
        }
        // Tested before the terminal, so an interrupt wins over typed input; the byte is never
        // taken out of the pipe, so later calls end here too.
        if (ready[1].revents != 0) {
            ended = true;
            break;
        }
        char c = 0;
        if (::read(terminal_, &c, 1) != 1) {
            ended = true;
            break;
        }
        if (c == '\n') break;
        if (c != '\r') bytes.push_back(c);
        c = 0;
    }
    if (secret) Write(u"\n");  // the user's Enter was not echoed either
    // A line cut short is discarded: `line` stays empty from the wipe at the start.
    if (ended) return false;
    std::u16string wide = Utf8ToUtf16(bytes);
    line.assign(wide);
    WipeMemory(wide.data(), wide.size() * sizeof(char16_t));
    return true;
}

void ControllingTerminal::Interrupt() {
    if (wake_[1] < 0) return;
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
}

}  // namespace standin::mfc
