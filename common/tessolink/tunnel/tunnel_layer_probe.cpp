/*
 * Resolves a host to its first IPv4 address and probes a TCP connection to it; bad arguments and a
 * failed look-up give 0.
 */
#include <memory>

#include "common/tessolink/runtime/connect_probe.h"
#include "common/tessolink/tunnel/tunnel_layer.h"

int ProbeTcpConnect(const char* host, int port, int seconds) {
    if (host == nullptr || port < 0 || port > 65535) {
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return 0;
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
    // The AF_INET hint is what makes this cast valid. The look-up had no service name, so the port
    // is set on the copy.
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return tessolink::net::ProbeConnect(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address, seconds);
}
