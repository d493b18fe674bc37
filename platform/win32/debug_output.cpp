#include "platform/win32/debug_output.h"

#include <deque>
#include <mutex>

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

}  // namespace standin::debug_output

extern "C" void OutputDebugStringA(LPCSTR text) {
    if (text != nullptr) standin::debug_output::TheSink().Add(text);
}

extern "C" void OutputDebugStringW(LPCWSTR text) {
    if (text != nullptr) standin::debug_output::TheSink().Add(standin::Utf16ToUtf8(text));
}
