#include "common/tessolink/runtime/trace_rotation_header.h"

#include <cinttypes>
#include <cstdio>

namespace tessolink::trace {

std::string FormatRotationHeader(const RotationHeader& header) {
    // The run-time library's "%p" prints 16 upper-case digits without a prefix; the text already holds
    // "0x" before it.
    char text[512];
    const int n = std::snprintf(
        text, sizeof text,
        "(Time Zone: %s) (%s, %ds) log rotated at %04d-%02d-%02d %02d:%02d:%02d.%03d type: 0x%x size: %d "
        "memory: 0x%016" PRIXPTR "\r\n",
        header.zoneName.c_str(), header.buildStamp, header.secondsSinceStart, header.year, header.month, header.day,
        header.hour, header.minute, header.second, header.millisecond, static_cast<unsigned>(header.flags),
        static_cast<int>(header.sizeMB), reinterpret_cast<uintptr_t>(header.memory));
    if (n <= 0) return std::string();
    return std::string(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

}  // namespace tessolink::trace
