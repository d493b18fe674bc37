// The gateway-address parser on any text (the input's bytes as UTF-8): an address is either refused
// whole, or its server URL is its host, ":" and its port, with a host, a realm of at most 64 characters
// and a port number in range or 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/tessolink/session/gateway_address.h"
#include "platform/win32/unicode.h"

#define GATEWAY_FUZZ_CHECK(condition) \
    do {                              \
        if (!(condition)) {           \
            __builtin_trap();         \
        }                             \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ts = tessolink::session;
    const std::u16string text = standin::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    const ts::GatewayAddress address = ts::ParseGatewayAddress(text);
    const int port = ts::GatewayPortNumber(address.port);
    GATEWAY_FUZZ_CHECK(port >= 0 && port <= 65535);
    if (address.serverUrl.empty()) {
        GATEWAY_FUZZ_CHECK(address.host.empty() && address.port.empty() && address.realm.empty());
        return 0;
    }
    GATEWAY_FUZZ_CHECK(!address.host.empty());
    GATEWAY_FUZZ_CHECK(address.realm.size() <= ts::kGatewayRealmMax);
    GATEWAY_FUZZ_CHECK(address.serverUrl == address.host + u":" + address.port);
    // The host comes from the text, brackets and all; so does a realm, at its end.
    GATEWAY_FUZZ_CHECK(text.find(address.host) != std::u16string::npos);
    if (!address.realm.empty()) {
        GATEWAY_FUZZ_CHECK(text.size() > address.realm.size());
        GATEWAY_FUZZ_CHECK(text.compare(text.size() - address.realm.size(), address.realm.size(), address.realm) == 0);
    }
    return 0;
}
