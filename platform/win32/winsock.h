// Winsock names over POSIX sockets: the calls the tunnel layer's and the address helpers' probes use.
//
// Reproduced: SOCKET and INVALID_SOCKET/SOCKET_ERROR, ioctlsocket(FIONBIO) switching blocking mode,
// closesocket, WSAGetLastError with Winsock's codes (a connect in progress is WSAEWOULDBLOCK, 10035),
// shutdown with SD_BOTH, WSAStringToAddressW (below), WSAAddressToStringA (IPv4 "a.b.c.d[:port]", IPv6
// "addr" or "[addr%scope]:port" as Winsock writes them, WSAEFAULT with the needed length, terminator
// included, for a short buffer). The POSIX calls whose Winsock twins have the same shape (socket, connect,
// select, getsockopt, shutdown, getaddrinfo, freeaddrinfo, inet_addr, inet_pton, gethostname) are used directly, with
// the platform's own address-family constants (AF_INET6 is 10 here, 23 on Windows). Callers pass
// select the highest socket + 1, which Winsock ignores and POSIX needs.
// Left out: WSAStartup/WSACleanup (the host's business; the library never calls them), the WSA*
// overlapped calls, and gethostbyname, which is not thread-safe (callers use getaddrinfo).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win32/types.h"

using SOCKET = int;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// Winsock's FIONBIO request code; the Linux one is accepted as well.
#define WINSOCK_FIONBIO static_cast<LONG>(0x8004667Eu)

#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSAHOST_NOT_FOUND 11001

struct WSAPROTOCOL_INFOW;  // never used: the family is passed
struct WSAPROTOCOL_INFOA;  // never used: the family comes from the address

extern "C" {
// A numeric address text into `address` (*length bytes; on success *length is the address's size).
// AF_INET: "a.b.c.d" with an optional ":port". AF_INET6: "addr", "addr%scope" or the bracketed
// "[addr]", "[addr%scope]", each with an optional ":port" after the bracket; a scope is a decimal
// interface index. Ports are decimal, 0..65535. Host names and Winsock's shorthand IPv4 forms ("127.1",
// octal, hexadecimal) are not accepted. SOCKET_ERROR with WSAEINVAL for any other text or family,
// WSAEFAULT (and the size needed) when the buffer is short.
int WSAStringToAddressW(LPWSTR text, int family, WSAPROTOCOL_INFOW* protocolInfo, sockaddr* address, int* length);
int WSAAddressToStringA(sockaddr* address, DWORD addressLength, WSAPROTOCOL_INFOA* protocolInfo, LPSTR text,
                        LPDWORD textLength);
int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);
int closesocket(SOCKET s);
int WSAGetLastError();
void WSASetLastError(int error);
}

namespace standin {

// The Winsock code of a POSIX errno value (EINPROGRESS and EAGAIN give WSAEWOULDBLOCK).
int WinsockErrorOf(int posixError);

}  // namespace standin
