/*
 * Answers recorded requests with predictable data so a test can work out in advance what its
 * client should receive. Handle logs the request, builds the regular answer from its id and the
 * configured state, then lets the configured fault alter it. Setters, Handle and the log readers
 * share one mutex, so a test may change settings or read the log while requests are being served.
 */
#include "tests/peers/crypto_service/crypto_service_double.h"

#include <algorithm>
#include <cstring>

namespace peers::crypto_service {

// Position 0 gives 7 and position 256 gives 8: the shifted term keeps the pattern from repeating
// every 256 bytes, so a chunk taken from the wrong offset shows up.
uint8_t StreamByte(uint64_t position) { return static_cast<uint8_t>((position * 131 + (position >> 8) + 7) & 0xFF); }

Answer CryptoServiceLogic::Handle(const RecordedRequest& request) {
    std::lock_guard<std::mutex> guard(lock_);
    // Recorded before the id is examined, so unknown requests and ones that a fault leaves
    // unanswered also appear in the log.
    requests_.Add(request);
    Answer answer;
    answer.id = request.id + 1;
    switch (request.id) {
        case 4: {
            // The reply's capacity limits the data and the stream's advance, but not value1:
            // asking for 100 with room for 64 yields 64 bytes, moves the stream by 64 and reports
            // 100.
            const uint64_t length = std::min<uint64_t>(request.param1, request.replyCapacity);
            answer.data.resize(length);
            for (uint64_t i = 0; i < length; ++i) answer.data[i] = StreamByte(streamPosition_ + i);
            streamPosition_ += length;
            answer.value1 = request.param1;
            break;
        }
        case 6: {
            // Counts bytes, not characters, and includes no terminator: three UTF-16 units give 6
            // bytes.
            const size_t bytes = text_.size() * sizeof(char16_t);
            answer.data.resize(bytes);
            if (bytes > 0) std::memcpy(answer.data.data(), text_.data(), bytes);
            answer.value1 = text_.empty() ? 0 : 1;
            break;
        }
        case 8:
            break;
        case 2:
        case 10:
        case 12:
        case 14:
            answer.value1 = control1_;
            answer.value2 = control2_;
            break;
        default:
            answer.id = 0;  // not a request of this service
            break;
    }
    switch (fault_) {
        case Fault::None:
            break;
        case Fault::WrongReplyId:
            // Request 2 normally gets id 3, so it needs a different wrong id; 3 is wrong for the
            // others.
            answer.id = request.id == 2 ? 5 : 3;
            break;
        case Fault::ShortFirstValue:
            if (request.id == 4 && answer.value1 > 0) answer.value1 -= 1;
            break;
        case Fault::Delay:
            answer.delayMs = delayMs_;
            break;
        case Fault::Silent:
            answer.reply = false;
            break;
    }
    return answer;
}

void CryptoServiceLogic::SetFault(Fault fault, uint32_t delayMs) {
    std::lock_guard<std::mutex> guard(lock_);
    fault_ = fault;
    delayMs_ = delayMs;
}

void CryptoServiceLogic::SetControlValues(uint32_t value1, uint32_t value2) {
    std::lock_guard<std::mutex> guard(lock_);
    control1_ = value1;
    control2_ = value2;
}

void CryptoServiceLogic::SetText(const std::u16string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    text_ = text;
}

std::vector<RecordedRequest> CryptoServiceLogic::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.Snapshot();
}

std::vector<uint32_t> CryptoServiceLogic::ChunkSizes() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint32_t> sizes;
    requests_.ForEach([&](const RecordedRequest& r) {
        // Gives the size asked for, even where Handle sent less.
        if (r.id == 4) sizes.push_back(r.param1);
    });
    return sizes;
}

std::vector<uint32_t> CryptoServiceLogic::ChunkOptions() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint32_t> options;
    requests_.ForEach([&](const RecordedRequest& r) {
        if (r.id == 4) options.push_back(r.param2);
    });
    return options;
}

}  // namespace peers::crypto_service
