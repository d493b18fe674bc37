/*
 * Maps Winsock's error, mode, close and address-text calls onto POSIX descriptors. The last error
 * has two per-thread sources: an explicit code in tlsWinsockError, which wins while it is not
 * zero, and errno, which WSAGetLastError translates through WinsockErrorOf. ioctlsocket and
 * closesocket clear the explicit code first and leave their failures in errno, while
 * WSAAddressToStringA stores its failures as explicit codes. A caller must read the error straight
 * after the failing call, before another call changes errno.
 */
#include "platform/win32/winsock.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace standin {
namespace {

// Set by WSASetLastError until the next call of this file; 0 means "take errno", where the POSIX calls
// leave their error.
thread_local int tlsWinsockError = 0;

}  // namespace

int WinsockErrorOf(int posixError) {
    switch (posixError) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    // A closed or invalid descriptor is EBADF in POSIX; Winsock callers expect WSAENOTSOCK for it,
    // so WSAEBADF is not used here.
    case EBADF: return WSAENOTSOCK;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EINPROGRESS: return WSAEWOULDBLOCK;
#if EAGAIN != EWOULDBLOCK
    // Compiled only where the two values differ; where they are equal, a second case label with
    // the same value would not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

}  // namespace standin

extern "C" {

int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
    // Without this reset, an older explicit code would hide the errno that the failures below
    // leave.
    standin::tlsWinsockError = 0;
    if (argp == nullptr) {
        errno = EFAULT;
        return SOCKET_ERROR;
    }
    if (cmd != WINSOCK_FIONBIO && cmd != static_cast<LONG>(FIONBIO)) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) {
        return SOCKET_ERROR;
    }
    // Starts from the current flags so that only O_NONBLOCK changes. Any nonzero *argp selects
    // non-blocking mode, zero selects blocking mode.
    const int wanted = *argp != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(s, F_SETFL, wanted) != 0) {
        return SOCKET_ERROR;
    }
    return 0;
}

int closesocket(SOCKET s) {
    standin::tlsWinsockError = 0;
    if (::close(s) != 0) {
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError() {
    return standin::tlsWinsockError != 0 ? standin::tlsWinsockError : standin::WinsockErrorOf(errno);
}

void WSASetLastError(int error) {
    standin::tlsWinsockError = error;
    // Zero in tlsWinsockError means "take errno", so errno has to be cleared too, or
    // WSAGetLastError would still report the older failure.
    if (error == 0) {
        errno = 0;
    }
}

}  // extern "C"

extern "C" int WSAAddressToStringA(sockaddr* address, DWORD addressLength, WSAPROTOCOL_INFOA*, LPSTR text,
                                   LPDWORD textLength) {
    if (address == nullptr || textLength == nullptr) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    char host[INET6_ADDRSTRLEN] = {};
    std::string out;
    // The length is compared with the family's full record before the cast, so a truncated record
    // ends in WSAEINVAL.
    if (address->sa_family == AF_INET && addressLength >= sizeof(sockaddr_in)) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        out = host;
        if (v4->sin_port != 0) out += ":" + std::to_string(ntohs(v4->sin_port));
    } else if (address->sa_family == AF_INET6 && addressLength >= sizeof(sockaddr_in6)) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
        out = host;
        // The scope is added before the brackets because it belongs inside them: scope 3 and port
        // 443 turn "addr" into "addr%3", then "[addr%3]:443". A zero scope or port is left out.
        if (v6->sin6_scope_id != 0) out += "%" + std::to_string(v6->sin6_scope_id);
        if (v6->sin6_port != 0) out = "[" + out + "]:" + std::to_string(ntohs(v6->sin6_port));
    } else {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    // Counts the terminator, which the memcpy below also copies: a text of 14 characters needs 15.
    const DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (text == nullptr || *textLength < needed) {
        *textLength = needed;
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(text, out.c_str(), needed);
    *textLength = needed;
    return 0;
}
