/*
 * Runs the GUI double as a child process and turns its output lines into state a test can wait on.
 * Commands go to the child's input, while a reader thread parses what comes back, hands answers to
 * the sink and stores the rest under one lock. That thread starts only after the constructor has
 * consumed the ready line, so the two never read the channel together.
 */
#include "tests/peers/gui/gui_double.h"

#include <string>

namespace peers::gui {

GuiDouble::GuiDouble(uint32_t session, AnswerSink sink) : sink_(std::move(sink)) {
    process_ = std::make_unique<pipepeer::PeerProcess>(GUI_DOUBLE_PROGRAM, std::vector<std::string>{std::to_string(session)},
                                                       std::vector<std::string>{});
    if (!process_->Started()) return;
    ready_ = process_->ReadLine() == "ready";
    if (ready_) reader_ = std::thread([this] { Read(); });
}

GuiDouble::~GuiDouble() {
    {
        // The flag goes up before Finish: the child's exit gives the reader an empty line, and it
        // returns only if the flag is set.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    process_->Finish();
    if (reader_.joinable()) reader_.join();
}

void GuiDouble::AnswerAfter(int delayMs, const GuiAnswer& answer) {
    std::string line = AnswerLine(answer);
    // Swaps the leading word and keeps the fields: "answer 1 - 616c - 0" with delay 50 becomes
    // "answer-after 50 1 - 616c - 0".
    process_->WriteLine("answer-after " + std::to_string(delayMs) + line.substr(line.find(' ')));
}

void GuiDouble::Never() { process_->WriteLine("never"); }
void GuiDouble::VanishOnNextPrompt() { process_->WriteLine("vanish"); }
void GuiDouble::VanishNow() { process_->WriteLine("vanish-now"); }

// The count is a total since the start, not a number of new prompts; false means the limit passed
// first.
bool GuiDouble::WaitForPrompts(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return prompts_.size() >= count; });
}

bool GuiDouble::WaitForGone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return gone_; });
}

bool GuiDouble::WaitForStatuses(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return statuses_.size() >= count; });
}

std::vector<DecodedPrompt> GuiDouble::Prompts() {
    std::lock_guard<std::mutex> guard(lock_);
    return prompts_;
}

std::vector<uint32_t> GuiDouble::Statuses() {
    std::lock_guard<std::mutex> guard(lock_);
    return statuses_;
}

void GuiDouble::Read() {
    for (;;) {
        std::string line = process_->ReadLine();
        if (line.empty()) {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;  // the read's time limit passed, or the double ended: keep listening until told
        }
        GuiAnswer answer;
        DecodedPrompt prompt;
        if (ParseAnswerLine(line, answer)) {
            // Called without the lock, so the sink may use Prompts() or the waits' data; later
            // lines stay unread until it returns.
            sink_(answer);
            continue;
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (ParsePromptLine(line, prompt)) {
            prompts_.push_back(prompt);
        } else if (line.rfind("status ", 0) == 0) {
            statuses_.push_back(static_cast<uint32_t>(std::stoul(line.substr(7))));
        } else if (line == "gone") {
            gone_ = true;
        }
        changed_.notify_all();
    }
}

}  // namespace peers::gui
