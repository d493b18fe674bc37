/*
 * Both entry points end in Emit, the narrow one with its bytes unchanged and the wide one after
 * conversion to UTF-8. Emit first writes to standard error if the copy flag is set, then stores
 * the text in one process-wide sink. Readers take the sink's mutex and return their own copies,
 * while the copy flag is a separate atomic read without that mutex.
 */
#include "platform/win32/debug_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/win32/recent_records.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin::debug_output {
namespace {

struct Sink {
    std::mutex mutex;
    RecentRecords<std::string> texts{TextBytes<char>};  // guarded by mutex

    void Add(std::string text) {
        std::lock_guard<std::mutex> lock(mutex);
        texts.Add(std::move(text));
    }
};

Sink& TheSink() {
    // Allocated once and never destroyed, so a text sent by a static destructor at exit still
    // finds a live sink.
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
    return sink.texts.Snapshot();
}

std::string CapturedText() {
    std::string joined;
    // Captured() has released the mutex by the time the joining starts, so a long join holds up no
    // writer.
    for (const std::string& text : Captured()) joined += text;
    return joined;
}

void Clear() {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.texts.Clear();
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
