/*
 * Plays the user's side of a session engine: a prompt is recorded first, then takes the oldest
 * scripted answer of its kind and writes the values to the caller. A test queues its answers
 * before the prompts come and reads the records back as copies. One mutex guards both scripts and
 * records. A token prompt can also stay open until a cancel from another thread wakes it.
 */
#include "tests/session/support/recording_engine.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace sessiontest {

void RecordingEngine::UpdateConnectingStatus(DWORD code) {
    std::lock_guard<std::mutex> lock(mutex_);
    statusCodes_.push_back(code);
}

int RecordingEngine::GetRSANewPin(CString message, CString& pin, CString connectionName) {
    PromptAnswer answer;
    {
        // The lock ends with this block because TakeAnswer locks the same non-recursive mutex.
        // Recording comes first, so a prompt without an answer shows up as well.
        std::lock_guard<std::mutex> lock(mutex_);
        promptCalls_.push_back({Prompt::RsaNewPin, message.GetString(), u"", connectionName.GetString(), 0});
    }
    if (!TakeAnswer(Prompt::RsaNewPin, answer)) return 0;
    if (answer.result != 0) pin = answer.first.c_str();
    return answer.result;
}

int RecordingEngine::GetNewPin(CString message, CString& newPassword, CString connectionName, int allowSkip,
                               int* skipped) {
    PromptAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        promptCalls_.push_back({Prompt::NewPin, message.GetString(), u"", connectionName.GetString(), allowSkip});
    }
    if (!TakeAnswer(Prompt::NewPin, answer)) return 0;
    if (answer.result != 0) {
        newPassword = answer.first.c_str();
        if (skipped != nullptr) *skipped = answer.skipped;
    }
    return answer.result;
}

int RecordingEngine::GetProxyAuthenticationInformation(CString& user, CString& password, const CString& proxyServer,
                                                       int& save, CString connectionName) {
    PromptAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        promptCalls_.push_back(
            {Prompt::ProxyAuthentication, u"", proxyServer.GetString(), connectionName.GetString(), 0});
    }
    if (!TakeAnswer(Prompt::ProxyAuthentication, answer)) return 0;
    if (answer.result != 0) {
        user = answer.first.c_str();
        password = answer.second.c_str();
        save = answer.save;
    }
    return answer.result;
}

int RecordingEngine::GetTokenCode(CString message, CString& code, DWORD* button, CString connectionName) {
    // Read once, so the generation recorded and the one waited for are the same even if it changes
    // while the prompt is open.
    const DWORD generation = GetKvtPushGeneration();
    PromptAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        promptCalls_.push_back(
            {Prompt::TokenCode, message.GetString(), u"", connectionName.GetString(), 0, code.GetString(), generation});
    }
    if (!TakeAnswer(Prompt::TokenCode, answer)) return 0;
    if (answer.waitForCancel) {
        // Bounded only so that a fault fails the test instead of hanging it.
        std::unique_lock<std::mutex> lock(mutex_);
        // Searches all cancels so far instead of relying on the wake-up: a cancel that came before
        // the prompt opened closes it at once, and one for another generation leaves it waiting.
        const bool closed = cancelled_.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(cancelGenerations_.begin(), cancelGenerations_.end(), generation) !=
                   cancelGenerations_.end();
        });
        if (!closed) return 0;
    }
    // Runs with the mutex released, so the callback may use this engine's own methods.
    if (answer.beforeAnswer) answer.beforeAnswer();
    // A refusal may still report a button, but then a scripted 0 leaves the caller's value as it
    // was.
    if (answer.result != 0) {
        code = answer.first.c_str();
        if (button != nullptr) *button = answer.button;
    } else if (button != nullptr && answer.button != 0) {
        *button = answer.button;
    }
    return answer.result;
}

int RecordingEngine::IsProxyAuthDlgCancelClicked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return proxyCancelled_;
}

void RecordingEngine::SetProxyAuthDlgCancelClicked(int cancelled) {
    std::lock_guard<std::mutex> lock(mutex_);
    proxyCancelled_ = cancelled;
}

int RecordingEngine::IsShadowMode(DWORD& sessionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Outside shadow mode the caller's session id is left untouched.
    if (shadow_) sessionId = shadowSession_;
    return shadow_ ? 1 : 0;
}

void RecordingEngine::CancelGetTokenCode() {
    const DWORD generation = GetKvtPushGeneration();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++tokenCancels_;
        cancelGenerations_.push_back(generation);
    }
    // Wakes every waiter, since prompts of different generations may be open and each checks for
    // its own. The generation is stored under the lock beforehand, so none can miss it.
    cancelled_.notify_all();
}

void RecordingEngine::Answer(Prompt prompt, PromptAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.emplace_back(prompt, std::move(answer));
}

void RecordingEngine::SetShadowMode(bool shadow, DWORD session) {
    std::lock_guard<std::mutex> lock(mutex_);
    shadow_ = shadow;
    shadowSession_ = session;
}

std::vector<DWORD> RecordingEngine::StatusCodes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusCodes_;
}

std::vector<PromptCall> RecordingEngine::PromptCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return promptCalls_;
}

int RecordingEngine::TokenCancels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tokenCancels_;
}

std::vector<DWORD> RecordingEngine::TokenCancelGenerations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelGenerations_;
}

// Skips answers of other kinds, so order matters only within a kind: with NewPin and then
// TokenCode queued, a token prompt takes the second and leaves the first. The erase invalidates
// the iterator, hence the immediate return.
bool RecordingEngine::TakeAnswer(Prompt prompt, PromptAnswer& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->first == prompt) {
            answer = std::move(it->second);
            answers_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace sessiontest
