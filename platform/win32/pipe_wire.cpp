/*
 * Defines the records that the two ends of a pipe exchange and the socket calls that carry them. A
 * client's hello and the server's welcome are encoded to bytes and checked strictly on decoding,
 * while sending, receiving and waiting retry when a signal interrupts them. Pipe paths are reduced
 * to a name here, and names to a socket path below the root.
 */
#include "platform/win32/pipe_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/identity.h"
#include "platform/win32/named_hash.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin::pipewire {
namespace {

constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Writes the low byte first, whatever the host's byte order: 258 becomes 2, 1, 0, 0. GetU32
// reverses it.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* in) {
    // Each byte is widened before the shift; otherwise it would be promoted to int, and a top byte
    // of 128 or more shifted by 24 would not fit.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

int WaitFor(int fd, short events, int wakeFd, int limitMs) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    nfds_t count = wakeFd >= 0 ? 2 : 1;
    for (;;) {
        int n = poll(fds, count, limitMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return 0;
        // Looked at before wakeFd, so a ready descriptor wins when both fire. poll also reports
        // hang-ups and errors here unasked, and the caller learns of those from its next socket
        // call.
        if (fds[0].revents != 0) return 1;
        return 0;
    }
}

}  // namespace

std::optional<std::u16string> PipeNameOf(std::u16string_view path) {
    // A bare prefix has no name, so at least one character must follow it.
    if (path.size() <= kPipePrefix.size()) return std::nullopt;
    for (size_t i = 0; i < kPipePrefix.size(); ++i) {
        // Slashes and case are relaxed in the prefix alone: "//./PIPE/Log" gives "Log", and
        // whatever follows the prefix is returned unchanged.
        char16_t c = path[i] == u'/' ? u'\\' : path[i];
        if (FoldAscii(c) != kPipePrefix[i]) return std::nullopt;
    }
    return std::u16string(path.substr(kPipePrefix.size()));
}

DWORD SocketPathFor(std::u16string_view pipeName, std::string* path) {
    std::string full = RootPath("pipes/" + NameHashHex(pipeName, true) + ".sock", true);
    if (full.size() >= sizeof(sockaddr_un{}.sun_path)) return ERROR_FILENAME_EXCED_RANGE;
    *path = std::move(full);
    return ERROR_SUCCESS;
}

int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

std::vector<uint8_t> EncodeHello(HelloKind kind) { return {kHello, static_cast<uint8_t>(kind)}; }

std::optional<HelloKind> DecodeHello(const std::vector<uint8_t>& record) {
    if (record.size() != 2 || record[0] != kHello) return std::nullopt;
    if (record[1] == static_cast<uint8_t>(HelloKind::Open)) return HelloKind::Open;
    if (record[1] == static_cast<uint8_t>(HelloKind::Probe)) return HelloKind::Probe;
    return std::nullopt;
}

std::vector<uint8_t> EncodeWelcome(const Welcome& welcome) {
    // Layout: kind byte, free flag, type flag, process id at offset 3, time-out at offset 7, and
    // the SID from offset 11 to the end. The SID needs no length field because the socket keeps
    // record boundaries.
    std::vector<uint8_t> out{kWelcome, static_cast<uint8_t>(welcome.free ? 1 : 0),
                             static_cast<uint8_t>(welcome.messageType ? 1 : 0)};
    PutU32(out, welcome.serverPid);
    PutU32(out, welcome.defaultTimeoutMs);
    out.insert(out.end(), welcome.serverSid.begin(), welcome.serverSid.end());
    return out;
}

std::optional<Welcome> DecodeWelcome(const std::vector<uint8_t>& record) {
    constexpr size_t kFixed = 3 + 4 + 4;
    // The fixed part is 11 bytes; a record of exactly that size decodes to an empty SID. Flag
    // bytes other than 0 and 1 are rejected.
    if (record.size() < kFixed || record[0] != kWelcome || record[1] > 1 || record[2] > 1) return std::nullopt;
    Welcome welcome;
    welcome.free = record[1] == 1;
    welcome.messageType = record[2] == 1;
    welcome.serverPid = GetU32(record.data() + 3);
    welcome.defaultTimeoutMs = GetU32(record.data() + 7);
    welcome.serverSid.assign(record.begin() + kFixed, record.end());
    return welcome;
}

int SendRecord(int fd, const uint8_t* data, size_t size, bool dontWait) {
    int flags = MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0);
    for (;;) {
        // A SOCK_SEQPACKET send takes the record whole or fails, so there is no remainder to send.
        ssize_t sent = send(fd, data, size, flags);
        if (sent >= 0) return 0;
        if (errno == EINTR) continue;
        return errno;
    }
}

int ReceiveRecord(int fd, std::vector<uint8_t>* record, bool dontWait) {
    int flags = dontWait ? MSG_DONTWAIT : 0;
    for (;;) {
        uint8_t probe = 0;
        // MSG_TRUNC returns the record's real length despite the one-byte buffer, and MSG_PEEK
        // leaves it queued. For a hello this yields 2, the vector grows to 2 bytes, and the second
        // recv takes the record.
        ssize_t length = recv(fd, &probe, 1, MSG_PEEK | MSG_TRUNC | flags);
        if (length < 0 && errno == EINTR) continue;
        if (length < 0) return errno == ECONNRESET ? ENOTCONN : errno;
        if (length == 0) return ENOTCONN;  // every record has its kind byte: 0 is the end
        record->resize(static_cast<size_t>(length));
        // Does not wait even for a blocking caller, since the record was just seen in the queue.
        // Should another reader have taken it meanwhile, the caller gets EAGAIN.
        ssize_t got = recv(fd, record->data(), record->size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return ENOTCONN;
        record->resize(static_cast<size_t>(got));
        return 0;
    }
}

int WaitReadable(int fd, int wakeFd, int limitMs) { return WaitFor(fd, POLLIN, wakeFd, limitMs); }
int WaitWritable(int fd, int wakeFd, int limitMs) { return WaitFor(fd, POLLOUT, wakeFd, limitMs); }

std::string ServerSid() { return identity::ProcessSid(); }

}  // namespace standin::pipewire
