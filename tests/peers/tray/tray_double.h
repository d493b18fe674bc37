// The tray's double: serves the message pipe of one user session ("\\.\pipe\KC_{...}_<session>") through
// the pipe stand-in, takes message 32999, decodes and checks its 1540-byte message-box record, records
// it, and answers as scripted by setting the first (OK, Yes) or second (No) answer event after a delay,
// or never. Usable in-process and as a program of its own (tray_double_main.cpp).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/types.h"

namespace standin::utilsdll {
class MessagePipeServer;
}

namespace peers {

// One message as the tray saw it.
struct TrayBox {
    DWORD id = 0;
    std::vector<uint8_t> bytes;  // the record as it came
    std::u16string caption;
    std::u16string text;
    int32_t okOnly = -1;
    std::string problem;  // empty for a well-formed record; otherwise what is wrong with it
};

enum class TrayAnswer { Button1, Button2, Never };

// Decodes and checks a message-box record: its size, both texts terminated within their fields and
// zero after the terminator, okOnly 0 or 1.
TrayBox DecodeTrayBox(DWORD id, const std::vector<uint8_t>& bytes);

class TrayDouble {
public:
    explicit TrayDouble(DWORD session);
    ~TrayDouble();
    TrayDouble(const TrayDouble&) = delete;
    TrayDouble& operator=(const TrayDouble&) = delete;

    static std::u16string PipeName(DWORD session);

    // Serves the pipe; false when it could not be created.
    bool Start();
    // How the following boxes are answered (Button1 at once until told otherwise); the delay runs on this
    // process's clock.
    void Script(TrayAnswer answer, DWORD delayMs = 0);

    std::vector<TrayBox> Boxes();
    // Blocks in real time until `count` boxes came; false when `limit` passed first.
    bool WaitForBoxes(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void Answer(TrayAnswer answer, DWORD delayMs);
    void AnswerLoop();

    const DWORD session_;
    std::unique_ptr<standin::utilsdll::MessagePipeServer> server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TrayBox> boxes_;
    TrayAnswer answer_ = TrayAnswer::Button1;
    DWORD delayMs_ = 0;
    std::deque<std::pair<TrayAnswer, DWORD>> pending_;  // answers the answering thread still has to give
    bool stopping_ = false;
    std::thread answering_;
};

}  // namespace peers
