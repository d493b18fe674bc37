// The framing of the suite's message pipes (one pipe message per record, little-endian):
//   request  "KMPQ", kind u32 (1 send and receive, 2 post), id, param1, param2, data length u32,
//            reply capacity u64, then the data;
//   reply    "KMPA", id, value1, value2, data length u32, then the data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/suite/utilsdll/msgpipe_control.h"

namespace standin::utilsdll::wire {

inline constexpr size_t kRequestHeader = 32;
inline constexpr size_t kReplyHeader = 20;

std::vector<uint8_t> EncodeRequest(const PipeMessage& message);
std::optional<PipeMessage> DecodeRequest(const uint8_t* record, size_t size);
std::vector<uint8_t> EncodeReply(const PipeAnswer& answer);
std::optional<PipeAnswer> DecodeReply(const uint8_t* record, size_t size);

}  // namespace standin::utilsdll::wire
