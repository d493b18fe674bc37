// The header written at the top of a file the trace log rotates into.
#pragma once

#include <cstdint>
#include <string>

namespace tessolink::trace {

struct RotationHeader {
    std::string zoneName;
    const char* buildStamp = "";
    int secondsSinceStart = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    uint64_t flags = 0;
    uint64_t sizeMB = 0;
    const void* memory = nullptr;
};

// "(Time Zone: <zone>) (<build>, <n>s) log rotated at YYYY-MM-DD hh:mm:ss.mmm type: 0x<flags> size: <n>
// memory: 0x<16 upper-case hex digits>" and CR LF, as the run-time library's printf writes it.
std::string FormatRotationHeader(const RotationHeader& header);

}  // namespace tessolink::trace
