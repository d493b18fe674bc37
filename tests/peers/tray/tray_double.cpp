/*
 * Plays the tray's end of a message-box exchange: the pipe server's handler decodes each message,
 * records it and queues an answer, and a second thread gives the queued answers by setting named
 * events. Both sides share the box list, the queue and the scripted answer under one mutex, and
 * one condition variable wakes the answering thread as well as callers waiting for boxes. The
 * answer is fixed when a box is queued, so a later Script call leaves queued boxes alone. Start
 * may run once per object, because assigning to a thread that is still joinable ends the program.
 */
#include "tests/peers/tray/tray_double.h"

#include <utility>

#include "platform/suite/utilsdll/global_event.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/waits.h"

namespace peers {
namespace {

// The tray's side of the contract, written from it rather than taken from the library.
constexpr DWORD kMessageBoxMessage = 32999;
// The three fields fill the record without a gap: 512 + 1024 + 4 bytes make 1540. In UTF-16 units
// the caption holds 255 characters and its NUL, the text 511 and its NUL.
constexpr size_t kRecordSize = 1540;
constexpr size_t kCaptionOffset = 0;
constexpr size_t kCaptionSize = 512;
constexpr size_t kTextOffset = 512;
constexpr size_t kTextSize = 1024;
constexpr size_t kOkOnlyOffset = 1536;
constexpr char16_t kPipeBase[] = u"\\\\.\\pipe\\KC_{4F5765F1-F320-4f2f-A7BE-EFED8CA81770}_";
constexpr char16_t kButton1[] = u"Global\\_KCTray_MsgBox_Button1_{F17233B9-FB70-4A44-8599-151E6F86256E}";
constexpr char16_t kButton2[] = u"Global\\_KCTray_MsgBox_Button2_{B6724543-F147-4E5B-81C9-A7C39B49D126}";

// The UTF-16LE text of a field up to its NUL; a problem when there is none or bytes follow it.
std::u16string FieldText(const std::vector<uint8_t>& bytes, size_t offset, size_t size, const char* name,
                         std::string& problem) {
    std::u16string text;
    size_t unit = 0;
    for (; unit < size / 2; ++unit) {
        // Low byte first: the bytes 41 00 give U+0041.
        const char16_t c = static_cast<char16_t>(bytes[offset + 2 * unit] | (bytes[offset + 2 * unit + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    // The characters read so far are still returned, so a caller can show them beside the problem.
    // An earlier problem is kept, not replaced.
    if (unit == size / 2) {
        if (problem.empty()) problem = std::string(name) + " has no terminator";
        return text;
    }
    // For the caption "Hi" the loop above stops at unit 2, so bytes 4 to 511 of the field must be
    // zero.
    for (size_t i = offset + 2 * unit; i < offset + size; ++i) {
        if (bytes[i] != 0 && problem.empty()) problem = std::string(name) + " is not zero after its terminator";
    }
    return text;
}

}  // namespace

TrayBox DecodeTrayBox(DWORD id, const std::vector<uint8_t>& bytes) {
    TrayBox box;
    box.id = id;
    box.bytes = bytes;
    if (id != kMessageBoxMessage) box.problem = "message " + std::to_string(id) + " is not a message box";
    // The fixed offsets below are valid only for a record of exactly this size, so any other size
    // ends the decoding here.
    if (bytes.size() != kRecordSize) {
        if (box.problem.empty()) box.problem = "record of " + std::to_string(bytes.size()) + " bytes";
        return box;
    }
    box.caption = FieldText(bytes, kCaptionOffset, kCaptionSize, "caption", box.problem);
    box.text = FieldText(bytes, kTextOffset, kTextSize, "text", box.problem);
    // The top byte is widened to unsigned before its shift, which keeps it out of the sign bit of
    // an int; FF FF FF FF decodes to -1.
    box.okOnly = static_cast<int32_t>(bytes[kOkOnlyOffset] | (bytes[kOkOnlyOffset + 1] << 8) |
                                      (bytes[kOkOnlyOffset + 2] << 16) |
                                      (static_cast<uint32_t>(bytes[kOkOnlyOffset + 3]) << 24));
    if (box.okOnly != 0 && box.okOnly != 1 && box.problem.empty()) box.problem = "okOnly is neither 0 nor 1";
    return box;
}

TrayDouble::TrayDouble(DWORD session) : session_(session) {}

TrayDouble::~TrayDouble() {
    server_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the answering thread cannot miss the wake-up between testing
        // its condition and going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    if (answering_.joinable()) answering_.join();
}

std::u16string TrayDouble::PipeName(DWORD session) {
    std::u16string name(kPipeBase);
    for (char c : std::to_string(session)) name.push_back(static_cast<char16_t>(c));
    return name;
}

bool TrayDouble::Start() {
    answering_ = std::thread([this] { AnswerLoop(); });
    server_ = std::make_unique<standin::utilsdll::MessagePipeServer>(
        PipeName(session_), [this](const standin::utilsdll::PipeMessage& message) {
            TrayBox box = DecodeTrayBox(message.id, message.data);
            std::lock_guard<std::mutex> lock(mutex_);
            // Read before the move below, which leaves the box's strings unspecified.
            const bool answerable = box.problem.empty();
            boxes_.push_back(std::move(box));
            if (answerable) pending_.emplace_back(answer_, delayMs_);
            changed_.notify_all();
            // No reply goes back through the handler; the answer travels by event.
            return std::optional<standin::utilsdll::PipeAnswer>();
        });
    return server_->Started();
}

void TrayDouble::Script(TrayAnswer answer, DWORD delayMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
    delayMs_ = delayMs;
}

std::vector<TrayBox> TrayDouble::Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

bool TrayDouble::WaitForBoxes(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return boxes_.size() >= count; });
}

void TrayDouble::AnswerLoop() {
    for (;;) {
        std::pair<TrayAnswer, DWORD> next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            // Tested before the queue, so answers still queued at shutdown are dropped.
            if (stopping_) return;
            next = pending_.front();
            pending_.pop_front();
        }
        // Runs without the mutex, so a delay does not hold up incoming boxes. Answers are given
        // one after another: two boxes queued together with a delay of 1000 are answered after
        // about 1000 and 2000 ms.
        Answer(next.first, next.second);
    }
}

void TrayDouble::Answer(TrayAnswer answer, DWORD delayMs) {
    if (answer == TrayAnswer::Never) return;
    if (delayMs > 0) Sleep(delayMs);
    HANDLE event = CreateGlobalEvent(nullptr, TRUE, FALSE, answer == TrayAnswer::Button1 ? kButton1 : kButton2);
    if (event == nullptr) return;
    SetEvent(event);
    CloseHandle(event);
}

}  // namespace peers
