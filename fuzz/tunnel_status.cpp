// A reply from the tunnel pipe reaches the status readers through one exchange: whatever its length and
// contents, the record holds exactly the bytes that came (the rest zero) and every text stays inside its
// field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/tessolink/tunnel/sslvpn_pipe_exchange.h"
#include "common/tessolink/tunnel/sslvpn_status.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// Platform calls that answer every request with the fuzzer's bytes as one message.
class ReplayCalls : public tessolink::tunnel::PipeCalls {
public:
    ReplayCalls(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    HANDLE CreateIoEvent() override { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x100)); }
    BOOL Close(HANDLE) override { return TRUE; }
    BOOL Write(HANDLE, const void*, DWORD size, DWORD* done, OVERLAPPED*) override {
        *done = size;
        return TRUE;
    }
    BOOL Read(HANDLE, void* buffer, DWORD size, DWORD* done, OVERLAPPED*) override {
        const size_t count = size_ < size ? size_ : size;
        if (count != 0) std::memcpy(buffer, data_, count);
        *done = static_cast<DWORD>(count);
        return TRUE;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kSslvpnReplySize) size = kSslvpnReplySize;
    ReplayCalls calls(data, size);
    SSL_VPN_PIPE_REQUEST request{};
    SSL_VPN_PIPE_REPLY reply;
    const tessolink::tunnel::ExchangeOutcome outcome =
        tessolink::tunnel::RunExchange(calls, reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x200)), request, true,
                                       reply);
    Check(outcome.ok && outcome.replyRead, "a whole reply was not taken");

    const _STATUS status = tessolink::tunnel::StatusFromReply(data, size);
    Check(std::memcmp(&status, &reply.status, sizeof status) == 0, "the exchange and the reader disagree");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&status);
    for (size_t i = 0; i < sizeof status; ++i) {
        const size_t at = i + kSslvpnReplyHeaderSize;
        Check(bytes[i] == (at < size ? data[at] : 0), "a status byte is not the reply's");
    }
    Check(tessolink::tunnel::StatusAdapterName(status).size() <= sizeof status.szAdapterName, "adapter name overran");
    Check(tessolink::tunnel::StatusMessage(status).size() <= sizeof status.szMessage, "message overran");
    Check(tessolink::tunnel::StatusConnectionName(status).size() <= sizeof status.szConnectionName,
          "connection name overran");
    return 0;
}
