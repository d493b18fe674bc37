#include "platform/win32/debug_output.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin::debug_output {
namespace {

constexpr size_t kKeptBytes = 1 << 20;

struct Sink {
    std::mutex mutex;
    std::deque<std::string> texts;  // guarded by mutex
    size_t bytes = 0;               // guarded by mutex

    void Add(std::string text) {
        std::lock_guard<std::mutex> lock(mutex);
        bytes += text.size();
        texts.push_back(std::move(text));
        while (bytes > kKeptBytes && texts.size() > 1) {
            bytes -= texts.front().size();
            texts.pop_front();
        }
    }
};

Sink& TheSink() {
    static auto* sink = new Sink();
    return *sink;
}

std::atomic<bool>& CopyFlag() {
    static auto* flag = new std::atomic<bool>(EnvironmentValue("TESSOLINK_DEBUG_STDERR") == "1");
    return *flag;
}

void Emit(std::string text) {
    if (CopyFlag().load(std::memory_order_relaxed)) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    TheSink().Add(std::move(text));
}

}  // namespace

std::vector<std::string> Captured() {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    return {sink.texts.begin(), sink.texts.end()};
}

std::string CapturedText() {
    std::string joined;
    for (const std::string& text : Captured()) joined += text;
    return joined;
}

void Clear() {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.texts.clear();
    sink.bytes = 0;
}

void SetCopyToStandardError(bool copy) { CopyFlag().store(copy, std::memory_order_relaxed); }

bool CopiesToStandardError() { return CopyFlag().load(std::memory_order_relaxed); }

}  // namespace standin::debug_output

extern "C" void OutputDebugStringA(LPCSTR text) {
    if (text != nullptr) standin::debug_output::Emit(text);
}

extern "C" void OutputDebugStringW(LPCWSTR text) {
    if (text != nullptr) standin::debug_output::Emit(standin::Utf16ToUtf8(text));
}
