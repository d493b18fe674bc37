// Malformed crypto-service replies against the client: any reply id, first and second values, and reply
// data of any length (longer than the caller's buffer, empty), for each request. The replies come from a
// route of the suite messaging stand-in, so the stand-in's own capacity check is exercised as well; the
// client's buffers are sized exactly, so a write past them is caught by the sanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/suite/utilsdll/msgpipe_control.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
};

// The reply the route gives: id relative to the request (0 the right one), two values and the data.
struct ScriptedReply {
    bool answer = true;
    int32_t idOffset = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    bool value1IsLength = false;
    std::vector<uint8_t> data;
};

ScriptedReply g_reply;

std::optional<standin::utilsdll::PipeAnswer> Answer(const standin::utilsdll::PipeMessage& message) {
    if (!g_reply.answer) return std::nullopt;
    standin::utilsdll::PipeAnswer answer;
    answer.id = message.id + 1 + static_cast<uint32_t>(g_reply.idOffset);
    answer.value1 = g_reply.value1IsLength ? message.param1 : g_reply.value1;
    answer.value2 = g_reply.value2;
    answer.data = g_reply.data;
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool routed = [] {
        standin::utilsdll::RouteMessagePipe(kCryptdPipeName, Answer);
        return true;
    }();
    (void)routed;
    Input in{data, size};
    const uint8_t operation = in.Byte();
    const uint8_t flags = in.Byte();
    g_reply.answer = (flags & 1) == 0;
    g_reply.idOffset = (flags & 2) != 0 ? static_cast<int8_t>(in.Byte()) : 0;
    g_reply.value1IsLength = (flags & 4) != 0;
    g_reply.value1 = in.Word();
    g_reply.value2 = in.Word();
    const size_t capacity = 1 + in.Byte() % 64;  // the caller's buffer, in units of its type
    g_reply.data.assign(in.data, in.data + in.size);

    switch (operation % 5) {
        case 0: {
            std::vector<uint8_t> buffer(capacity);
            const int result = CryptdGetRandomBytes(buffer.data(), static_cast<int>(capacity), 0, 5000);
            if (result > 0 && result != static_cast<int>(capacity)) __builtin_trap();
            break;
        }
        case 1: {
            std::vector<uint8_t> buffer(capacity);
            CryptdGetEntropyBytes(buffer.data(), static_cast<unsigned>(capacity));
            break;
        }
        case 2: {
            std::vector<WCHAR> buffer(capacity);
            CryptdReceiveText(buffer.data(), static_cast<DWORD>(capacity));
            // Always terminated within the buffer.
            if (std::find(buffer.begin(), buffer.end(), 0) == buffer.end()) __builtin_trap();
            break;
        }
        case 3: {
            std::vector<uint8_t> replyData(capacity);
            DWORD out1 = 0;
            DWORD out2 = 0;
            CryptdControl(static_cast<int>(flags >> 3), 0, nullptr, 0, &out1, &out2, replyData.data(), capacity);
            break;
        }
        default:
            CryptdFipsEnterErrorMode(u"FIPS Error: %s", u"fuzz");
            break;
    }
    return 0;
}
