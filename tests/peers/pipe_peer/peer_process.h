// Runs a peer program as a second process in the test's root: the pipe peer (pipe_peer_main.cpp) unless
// another program is named.
//
// The peer reports "ready" on its standard output once its pipe or object exists, and ends when its
// standard input closes (the destructor closes it and reaps the process) or when it is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace pipepeer {

class PeerProcess {
public:
    // `arguments` follow the program name; `environment` entries ("NAME=value") replace or add to this
    // process's environment. The peer's root is this process's root.
    PeerProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {});
    // Runs `program` (a path) instead of the pipe peer.
    PeerProcess(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Waits (real time, bounded) for the next line of the peer's output; empty when it ended instead.
    std::string ReadLine();
    // Sends a line to the peer's input.
    void WriteLine(const std::string& line);
    // Kills the peer with SIGKILL and reaps it.
    void Kill();
    // Closes the peer's input and waits for it; its exit status (-1 when it did not exit normally).
    int Finish();

private:
    pid_t pid_ = -1;
    int input_ = -1;   // our end of the peer's standard input
    int output_ = -1;  // our end of the peer's standard output
    std::string buffered_;
};

}  // namespace pipepeer
