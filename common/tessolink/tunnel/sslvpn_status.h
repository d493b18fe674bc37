// Reading the service's status record out of a reply. A reply may be shorter than 800 bytes (the rest
// reads as zeros) and its texts may fill their span without a NUL: every text reader stops at its
// field's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"

namespace tessolink::tunnel {

// The status record of a reply of `length` bytes (at most 800 are looked at; missing bytes are zero).
_STATUS StatusFromReply(const uint8_t* reply, size_t length);

// The texts of a record, each bounded by its field.
std::string StatusAdapterName(const _STATUS& status);
std::string StatusMessage(const _STATUS& status);
std::string StatusConnectionName(const _STATUS& status);

// The text of a fixed field of `size` bytes: up to the first NUL or the field's end.
std::string BoundedFieldText(const char* field, size_t size);

}  // namespace tessolink::tunnel
