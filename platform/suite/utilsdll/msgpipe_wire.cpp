/*
 * Turns requests and replies into flat byte records and back. The client side encodes requests and
 * decodes replies, and the serving side does the reverse, so a change to a field has to be made in
 * both halves of a pair and in the header size. Numbers are written byte by byte, which keeps the
 * format independent of the machine's byte order. A decoder returns nothing unless the magic and
 * the exact length match, and its callers treat that as a peer that does not speak this framing.
 */
#include "platform/suite/utilsdll/msgpipe_wire.h"

#include <cstring>

namespace standin::utilsdll::wire {
namespace {

// The two magics differ, so a reply is never taken for a request or the other way round.
constexpr uint8_t kRequestMagic[4] = {'K', 'M', 'P', 'Q'};
constexpr uint8_t kReplyMagic[4] = {'K', 'M', 'P', 'A'};
constexpr uint32_t kSendReceive = 1;
constexpr uint32_t kPost = 2;

// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t Get32(const uint8_t* in) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

uint64_t Get64(const uint8_t* in) { return static_cast<uint64_t>(Get32(in)) | static_cast<uint64_t>(Get32(in + 4)) << 32; }

}  // namespace

// The fixed part is 4 bytes of magic, five 32-bit fields and one 64-bit field, 4 + 20 + 8 = 32,
// which must stay equal to kRequestHeader.
std::vector<uint8_t> EncodeRequest(const PipeMessage& message) {
    std::vector<uint8_t> out(kRequestMagic, kRequestMagic + 4);
    out.reserve(kRequestHeader + message.data.size());
    Put32(out, message.expectsReply ? kSendReceive : kPost);
    Put32(out, message.id);
    Put32(out, message.param1);
    Put32(out, message.param2);
    Put32(out, static_cast<uint32_t>(message.data.size()));
    Put64(out, message.replyCapacity);
    out.insert(out.end(), message.data.begin(), message.data.end());
    return out;
}

std::optional<PipeMessage> DecodeRequest(const uint8_t* record, size_t size) {
    // The size is tested first, so the fixed offsets read below all lie within the record.
    if (size < kRequestHeader || std::memcmp(record, kRequestMagic, 4) != 0) return std::nullopt;
    uint32_t kind = Get32(record + 4);
    if (kind != kSendReceive && kind != kPost) return std::nullopt;
    uint32_t length = Get32(record + 20);
    // The subtraction cannot wrap after the check above. A record of 37 bytes must declare exactly
    // 5; both cut-off data and extra bytes are refused.
    if (length != size - kRequestHeader) return std::nullopt;
    PipeMessage message;
    message.expectsReply = kind == kSendReceive;
    message.id = Get32(record + 8);
    message.param1 = Get32(record + 12);
    message.param2 = Get32(record + 16);
    message.replyCapacity = Get64(record + 24);
    message.data.assign(record + kRequestHeader, record + size);
    return message;
}

// The fixed part is the magic and four 32-bit fields, 4 + 16 = 20 bytes, matching kReplyHeader.
// The data is not limited to the request's replyCapacity here; MsgPipe_SendRecv compares the sizes
// after decoding.
std::vector<uint8_t> EncodeReply(const PipeAnswer& answer) {
    std::vector<uint8_t> out(kReplyMagic, kReplyMagic + 4);
    out.reserve(kReplyHeader + answer.data.size());
    Put32(out, answer.id);
    Put32(out, answer.value1);
    Put32(out, answer.value2);
    Put32(out, static_cast<uint32_t>(answer.data.size()));
    out.insert(out.end(), answer.data.begin(), answer.data.end());
    return out;
}

std::optional<PipeAnswer> DecodeReply(const uint8_t* record, size_t size) {
    if (size < kReplyHeader || std::memcmp(record, kReplyMagic, 4) != 0) return std::nullopt;
    uint32_t length = Get32(record + 16);
    // The same exact match as for requests: a record of 20 bytes must declare 0 and yields an
    // answer with empty data.
    if (length != size - kReplyHeader) return std::nullopt;
    PipeAnswer answer;
    answer.id = Get32(record + 4);
    answer.value1 = Get32(record + 8);
    answer.value2 = Get32(record + 12);
    answer.data.assign(record + kReplyHeader, record + size);
    return answer;
}

}  // namespace standin::utilsdll::wire
