#include "common/tessolink/runtime/trace_rotation_header.h"

#include <cstring>

#include "platform/crt/printf.h"

namespace tessolink::trace {

std::string FormatRotationHeader(const RotationHeader& header) {
    // Written by the run-time library's printf, whose "%p" prints 16 upper-case digits without a prefix.
    char text[512];
    _snprintf_s(
        text, _TRUNCATE,
        "(Time Zone: %s) (%s, %ds) log rotated at %04d-%02d-%02d %02d:%02d:%02d.%03d type: 0x%x size: %d "
        "memory: 0x%p\r\n",
        header.zoneName.c_str(), header.buildStamp, header.secondsSinceStart, header.year, header.month,
        header.day, header.hour, header.minute, header.second, header.millisecond,
        static_cast<unsigned>(header.flags), static_cast<int>(header.sizeMB), header.memory);
    return std::string(text, strnlen(text, sizeof text));
}

}  // namespace tessolink::trace
