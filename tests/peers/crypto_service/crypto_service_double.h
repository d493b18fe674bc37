// A double of the suite's crypto service. It answers each request id with the paired reply id, serves
// random bytes from a deterministic stream with the first value equal to the chunk length, keeps a text
// for the receive-text request, records the requests in order (chunk sizes and options among them; the
// stand-ins' window of the most recent ones, so a soak does not grow), and on request answers wrongly: a
// wrong reply id, a short first value, a reply only after a delay, or nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/recent_records.h"

namespace peers::crypto_service {

enum class Fault {
    None,
    WrongReplyId,     // the reply id is that of another request
    ShortFirstValue,  // a random-byte reply's first value is one less than the chunk
    Delay,            // the reply comes after delayMs (set it past the caller's time-out)
    Silent,           // no reply at all: the caller's time-out ends the exchange
};

struct RecordedRequest {
    uint32_t id = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    std::vector<uint8_t> data;
    uint64_t replyCapacity = 0;
};

struct Answer {
    bool reply = true;  // false: stay silent
    uint32_t delayMs = 0;
    uint32_t id = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    std::vector<uint8_t> data;
};

// Byte `position` of the random stream the double serves.
uint8_t StreamByte(uint64_t position);

class CryptoServiceLogic {
public:
    // Thread-safe: several exchanges may be answered at once.
    Answer Handle(const RecordedRequest& request);

    void SetFault(Fault fault, uint32_t delayMs = 0);
    void SetControlValues(uint32_t value1, uint32_t value2);
    void SetText(const std::u16string& text);

    std::vector<RecordedRequest> Requests() const;
    // The chunk sizes and options of the random-byte requests, in order.
    std::vector<uint32_t> ChunkSizes() const;
    std::vector<uint32_t> ChunkOptions() const;

private:
    static size_t RequestBytes(const RecordedRequest& request) { return request.data.size(); }

    mutable std::mutex lock_;
    Fault fault_ = Fault::None;
    uint32_t delayMs_ = 0;
    uint32_t control1_ = 0;
    uint32_t control2_ = 0;
    std::u16string text_;
    uint64_t streamPosition_ = 0;
    standin::RecentRecords<RecordedRequest> requests_{RequestBytes};
};

}  // namespace peers::crypto_service

namespace peers::crypto_service {

// The double serving the crypto service's pipe over the suite messaging stand-in's real pipe server, so
// clients in any process reach it and time-outs run as they do against the service. Without Start, or
// after Stop, the service is absent.
class CryptoServiceDouble {
public:
    CryptoServiceDouble();
    ~CryptoServiceDouble();
    CryptoServiceDouble(const CryptoServiceDouble&) = delete;
    CryptoServiceDouble& operator=(const CryptoServiceDouble&) = delete;

    bool Start();
    void Stop();
    CryptoServiceLogic& Logic() { return logic_; }

private:
    struct Server;
    CryptoServiceLogic logic_;
    std::unique_ptr<Server> server_;
};

}  // namespace peers::crypto_service
