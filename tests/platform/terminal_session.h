// Runs a program with a pseudo-terminal as its controlling terminal, so a test can type to it and read
// what it shows, as a user at the terminal would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace platformtest {

class TerminalSession {
public:
    explicit TerminalSession(std::vector<std::string> argv);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool Started() const { return pid_ > 0; }
    void Type(const std::string& text);
    // Everything the terminal showed until `marker` appeared (included), or "" when the program ended
    // or `limit` (real time) passed first.
    std::string ReadUntil(const std::string& marker, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits for the program's end; its exit status, -1 when it did not exit normally.
    int Finish();

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
};

}  // namespace platformtest
