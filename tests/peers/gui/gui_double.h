// The test's host side of the GUI double (gui_double_main.cpp): starts the double in the user's session,
// scripts its answers, and collects what it decoded. Each answer the double sends is handed to the sink,
// which does what the tray does with the GUI's answer: the bridge's setters, then signalResult.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/peers/gui/gui_prompt_decoder.h"
#include "tests/peers/pipe_peer/peer_process.h"

namespace peers::gui {

class GuiDouble {
public:
    using AnswerSink = std::function<void(const GuiAnswer&)>;

    GuiDouble(uint32_t session, AnswerSink sink);
    ~GuiDouble();
    GuiDouble(const GuiDouble&) = delete;
    GuiDouble& operator=(const GuiDouble&) = delete;

    // True once the double serves the pipe.
    bool Ready() const { return ready_; }

    // Every coming prompt is answered with `answer`, `delayMs` (real time) after it arrived.
    void AnswerAfter(int delayMs, const GuiAnswer& answer);
    void Never();
    // The double disappears when the next prompt comes, or at once.
    void VanishOnNextPrompt();
    void VanishNow();

    // Block (real time, bounded) until `count` prompts, or the double's disappearance, were reported.
    bool WaitForPrompts(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool WaitForGone(std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool WaitForStatuses(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));

    std::vector<DecodedPrompt> Prompts();
    std::vector<uint32_t> Statuses();

private:
    void Read();

    AnswerSink sink_;
    std::unique_ptr<pipepeer::PeerProcess> process_;
    bool ready_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<DecodedPrompt> prompts_;
    std::vector<uint32_t> statuses_;
    bool gone_ = false;
    bool stopping_ = false;
    std::thread reader_;
};

}  // namespace peers::gui
