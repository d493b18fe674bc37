// The wire under the named-pipe stand-in: AF_UNIX SOCK_SEQPACKET sockets below the root, one per pipe
// name, and the small records the two ends exchange.
//
// Every record on a connection starts with one kind byte, so that a zero-length message of the pipe
// (legal on Windows) is never mistaken for the end of the connection (recv returning 0). The client's
// first record asks for an instance (or only probes for a free one); the server's first record answers
// with its process id, its user, its default time-out and the pipe's type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace standin::pipewire {

inline constexpr uint8_t kData = 'D';
inline constexpr uint8_t kHello = 'H';
inline constexpr uint8_t kWelcome = 'W';

enum class HelloKind : uint8_t { Open = 'O', Probe = 'P' };

struct Welcome {
    bool free = false;  // an instance was free (and, for an open, is now this connection's)
    DWORD serverPid = 0;
    DWORD defaultTimeoutMs = 0;
    bool messageType = false;
    std::string serverSid;
};

// The name after "\\.\pipe\" (case kept), or nullopt when `path` is not a pipe path.
std::optional<std::u16string> PipeNameOf(std::u16string_view path);

// The socket's Linux path for a pipe name (names compare without case): a hash of the name below the
// root. ERROR_FILENAME_EXCED_RANGE when the root is too long for a socket path.
DWORD SocketPathFor(std::u16string_view pipeName, std::string* path);

// A new SOCK_SEQPACKET socket with close-on-exec, or -1 with errno.
int NewSocket();

std::vector<uint8_t> EncodeHello(HelloKind kind);
std::optional<HelloKind> DecodeHello(const std::vector<uint8_t>& record);
std::vector<uint8_t> EncodeWelcome(const Welcome& welcome);
std::optional<Welcome> DecodeWelcome(const std::vector<uint8_t>& record);

// Sends one whole record without ever raising SIGPIPE. Blocks while the socket buffer is full unless
// `dontWait`. Returns 0, or the errno (EAGAIN when `dontWait` and the buffer is full).
int SendRecord(int fd, const uint8_t* data, size_t size, bool dontWait);

// Receives one whole record, sized first with MSG_PEEK|MSG_TRUNC. Returns 0 with the record, ENOTCONN
// when the peer closed the connection, EAGAIN when `dontWait` and none is there, or another errno.
int ReceiveRecord(int fd, std::vector<uint8_t>* record, bool dontWait);

// Waits in real time until `fd` is readable (or hung up) or `wakeFd` is; `limitMs` < 0 waits without end.
// Returns 1 when `fd` is ready, 0 when `wakeFd` fired or the limit passed, -1 on error.
int WaitReadable(int fd, int wakeFd, int limitMs);
int WaitWritable(int fd, int wakeFd, int limitMs);

// The identity a pipe server shows its clients.
std::string ServerSid();

}  // namespace standin::pipewire
