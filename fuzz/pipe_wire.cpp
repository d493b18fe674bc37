// Records a pipe peer may send: the handshake's hello and welcome, and the message pipes' request and
// reply. Whatever decodes must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/suite/utilsdll/msgpipe_wire.h"
#include "platform/win32/pipe_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(data, data + size);
    if (auto welcome = standin::pipewire::DecodeWelcome(record)) {
        if (standin::pipewire::EncodeWelcome(*welcome) != record) std::abort();
    }
    if (auto hello = standin::pipewire::DecodeHello(record)) {
        if (standin::pipewire::EncodeHello(*hello) != record) std::abort();
    }
    if (auto request = standin::utilsdll::wire::DecodeRequest(data, size)) {
        if (standin::utilsdll::wire::EncodeRequest(*request) != record) std::abort();
    }
    if (auto reply = standin::utilsdll::wire::DecodeReply(data, size)) {
        if (standin::utilsdll::wire::EncodeReply(*reply) != record) std::abort();
    }
    return 0;
}
