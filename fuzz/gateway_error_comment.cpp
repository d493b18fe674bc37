// ParseGatewayErrorComment on any page; a message it finds is a comment's own text or built from the
// tables, and the kept wide text never exceeds its limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/tessolink/session/gateway_error_comment.h"

using namespace tessolink::session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string page(reinterpret_cast<const char*>(data), size);
    std::string message = "x";
    DWORD number = 1;
    int found = ParseGatewayErrorComment(page, message, &number);
    if (found == 0 && (!message.empty() || number != 0)) {
        std::fprintf(stderr, "no comment, yet a message or number\n");
        std::abort();
    }
    if (found != 0 && number != 0 && message.empty()) {
        std::fprintf(stderr, "a number without a message\n");
        std::abort();
    }
    if (message.size() > page.size() + 64) {
        std::fprintf(stderr, "message longer than the page allows\n");
        std::abort();
    }
    ParseGatewayErrorComment(page, message, nullptr);
    if (GatewayErrorTextOfUtf8(message).GetLength() > kGatewayErrorMaxLength) std::abort();
    return 0;
}
