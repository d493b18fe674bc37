// Loopback sockets for the connect probes: a listening port, a refused one, and a port whose connects
// stay pending (its backlog is full and nobody accepts).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace probetest {

class LoopbackPort {
public:
    enum class Kind { Listening, Refused, Pending };

    LoopbackPort(int family, Kind kind) : family_(family) {
        fd_ = ::socket(family, SOCK_STREAM, 0);
        if (fd_ < 0) {
            return;
        }
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof(*v6);
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(*v4);
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Close();
            return;
        }
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (kind == Kind::Refused) {
            Close();  // the port was free a moment ago and nobody listens on it now
            return;
        }
        if (::listen(fd_, kind == Kind::Pending ? 0 : 8) != 0) {
            Close();
            port_ = 0;
            return;
        }
        if (kind == Kind::Pending) {
            // Fill the accept queue so that further handshakes are not answered.
            for (int i = 0; i < 4; ++i) {
                const int filler = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
                fillers_.push_back(filler);
            }
            ::usleep(50 * 1000);
        }
    }
    ~LoopbackPort() {
        Close();
        for (int filler : fillers_) {
            ::close(filler);
        }
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    unsigned Port() const { return port_; }
    bool Ok() const { return port_ != 0; }

private:
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int family_;
    int fd_ = -1;
    unsigned port_ = 0;
    std::vector<int> fillers_;
};

// True when an IPv6 loopback socket can be bound here.
inline bool Ipv6LoopbackAvailable() {
    LoopbackPort probe(AF_INET6, LoopbackPort::Kind::Refused);
    return probe.Ok();
}

}  // namespace probetest
