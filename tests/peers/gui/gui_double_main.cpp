// The GUI process's double: serves the GUI pipe of one Windows session, as the suite's GUI does, decodes
// every prompt record and status posted to it, and answers each prompt as its script says.
//
//   gui_double SESSION
//
// Its channel to the test's host side is its standard input and output, one line each:
//   in   answer-after MS BUTTON TOKEN USER PASSWORD SAVE   answer every coming prompt after MS ms (real
//                                                           time), texts as in gui_prompt_decoder.h
//        never                                             answer nothing (the default)
//        vanish                                            disappear when the next prompt comes
//        vanish-now                                        disappear now
//   out  ready | prompt ... | status CODE | answer ... | gone
// Disappearing stops serving the pipe, so the library sees the GUI gone; the program then waits for its
// input to close.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/suite/utilsdll/msgpipe_control.h"
#include "tests/peers/gui/gui_prompt_decoder.h"

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
bool g_vanishNow = false;
bool g_inputClosed = false;

enum class Script { Never, Answer, Vanish };
Script g_script = Script::Never;
int g_delayMs = 0;
peers::gui::GuiAnswer g_answer;

void Say(const std::string& line) {
    static std::mutex output;
    std::lock_guard<std::mutex> guard(output);
    std::string text = line + "\n";
    (void)!write(1, text.data(), text.size());
}

std::optional<standin::utilsdll::PipeAnswer> OnMessage(const standin::utilsdll::PipeMessage& message) {
    if (message.id == peers::gui::kStatusMessage) {
        Say("status " + std::to_string(message.param2));
        return std::nullopt;
    }
    Say(peers::gui::PromptLine(peers::gui::DecodePrompt(message.id, message.param2, message.data)));
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_script == Script::Vanish) {
        g_vanishNow = true;
        g_changed.notify_all();
    } else if (g_script == Script::Answer) {
        std::thread([delay = g_delayMs, answer = g_answer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            Say(peers::gui::AnswerLine(answer));
        }).detach();
    }
    return std::nullopt;
}

void ReadCommands() {
    std::string pending;
    char chunk[512];
    for (;;) {
        ssize_t n = read(0, chunk, sizeof chunk);
        if (n <= 0) break;
        pending.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::istringstream command(pending.substr(0, end));
            pending.erase(0, end + 1);
            std::string word;
            command >> word;
            std::lock_guard<std::mutex> guard(g_lock);
            if (word == "answer-after") {
                std::string token, user, password;
                command >> g_delayMs >> g_answer.button >> token >> user >> password >> g_answer.save;
                g_answer.token = peers::gui::HexToText(token);
                g_answer.username = peers::gui::HexToText(user);
                g_answer.password = peers::gui::HexToText(password);
                g_script = Script::Answer;
            } else if (word == "never") {
                g_script = Script::Never;
            } else if (word == "vanish") {
                g_script = Script::Vanish;
            } else if (word == "vanish-now") {
                g_vanishNow = true;
            }
            g_changed.notify_all();
        }
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_inputClosed = true;
    g_changed.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        Say("failed usage");
        return 2;
    }
    std::u16string pipe = u"\\\\.\\pipe\\KC_{6D57D5C3-9CEA-4497-BE57-9E544137A437}_";
    for (const char* c = argv[1]; *c != 0; ++c) pipe.push_back(static_cast<char16_t>(*c));
    // One instance: a post waits until the one before it was read, so the statuses arrive in the order
    // they were posted, as the GUI's progress display needs them.
    auto server = std::make_unique<standin::utilsdll::MessagePipeServer>(pipe, OnMessage, 1);
    if (!server->Started()) {
        Say("failed pipe");
        return 2;
    }
    std::thread(ReadCommands).detach();
    Say("ready");
    std::unique_lock<std::mutex> lock(g_lock);
    g_changed.wait(lock, [] { return g_vanishNow || g_inputClosed; });
    if (g_vanishNow) {
        lock.unlock();
        server.reset();
        Say("gone");
        lock.lock();
        g_changed.wait(lock, [] { return g_inputClosed; });
    }
    _exit(0);
}
