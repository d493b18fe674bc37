// Requests to the crypto service. Exchanges keep no shared state, so they may overlap on any thread.
#include <algorithm>
#include <cstdarg>
#include <string>

#include "platform/crt/printf.h"
#include "platform/crt/wipe_memory.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "service/KCCryptdAPI/cryptd_transport.h"

namespace {

constexpr int kDefaultTimeoutMs = 5000;
constexpr int kControlTimeoutMs = 30000;
constexpr int kWrongReplyId = -100;
constexpr int kShortReply = -200;
constexpr size_t kErrorTextUnits = 8192;  // 8191 characters and the terminator

// The request lives on this stack frame and `data` is only borrowed for the call. Callers hand in
// a reply whose id is 0, which matches no request id + 1, so an id nobody filled in counts as a
// wrong reply.
int Exchange(uint32_t id, uint32_t param1, uint32_t param2, const void* data, uint32_t dataLength, CryptdReply& reply,
             int timeoutMs) {
    const CryptdRequest request{id, param1, param2, data, dataLength};
    return CryptdCallPipeServer(&request, &reply, timeoutMs);
}

}  // namespace

int CryptdCallPipeServer(const CryptdRequest* request, CryptdReply* reply, int timeoutMs) {
    if (request == nullptr || reply == nullptr) return -1;
    // 0 becomes 5000, 250 stays 250 and -1 becomes INFINITE. CryptdGetRandomBytes casts its
    // unsigned timeout to int, so 0xFFFFFFFF also ends up as no limit.
    const DWORD timeout = timeoutMs == 0 ? static_cast<DWORD>(kDefaultTimeoutMs)
                          : timeoutMs < 0 ? INFINITE
                                          : static_cast<DWORD>(timeoutMs);
    return tessolink::cryptd::CryptdTransport(*request, *reply, timeout);
}

// Fills the buffer chunk by chunk and returns `length`, or the first failure's negative code. A
// length of 250000 takes three exchanges of 101376, 101376 and 47248 bytes. The timeout applies to
// each exchange, not to the sum. After a failure the earlier chunks remain in the buffer, so a
// negative result means the contents are incomplete.
int CryptdGetRandomBytes(uint8_t* buffer, int length, unsigned options, unsigned timeoutMs) {
    if (buffer == nullptr || length < 0) return -1;
    if (length == 0) return 0;
    int result = length;
    for (int offset = 0; offset < length;) {
        const uint32_t chunk = std::min<uint32_t>(static_cast<uint32_t>(length - offset), kCryptdRandomChunk);
        // Set anew in each round, because the exchange uses it both as the capacity going in and
        // as the received length coming out.
        uint64_t received = chunk;
        CryptdReply reply{0, 0, 0, buffer + offset, &received};
        const int r = Exchange(CRYPTD_REQ_RANDOM_BYTES, chunk, options, nullptr, 0, reply, static_cast<int>(timeoutMs));
        if (r < 0) {
            result = r;
            break;
        }
        if (reply.id != CRYPTD_REQ_RANDOM_BYTES + 1) {
            result = kWrongReplyId;
            break;
        }
        // The service's own count decides here. A partial chunk is not topped up: it ends the
        // call, so `offset` only moves by whole chunks.
        if (reply.value1 != chunk) {
            result = kShortReply;
            break;
        }
        offset += static_cast<int>(chunk);
    }
    // CryptdGetEntropyBytes passes options 1 and writes its own line, so its calls are not logged
    // twice. The line holds the pointer and the counts, not the random bytes.
    if (options != 1 && IsCryptdDebugMode()) {
        CryptdMsgPrintfW(u"%ws()--> buffer=%p, length=%d, options=%u, timeout=%u, r=%d\n", u"CryptdGetRandomBytes",
                         static_cast<const void*>(buffer), length, options, timeoutMs, result);
    }
    return result;
}

int CryptdGetEntropyBytes(uint8_t* buffer, unsigned length) {
    // A length above 2147483647 turns negative in the cast and comes back as -1 without an
    // exchange.
    const int result = CryptdGetRandomBytes(buffer, static_cast<int>(length), 1, kDefaultTimeoutMs);
    if (length >= 2 && IsCryptdDebugMode()) {
        CryptdMsgPrintfW(u"%ws()--> buffer=%p, length=%u, r=%d\n", u"CryptdGetEntropyBytes",
                         static_cast<const void*>(buffer), length, result);
    }
    return result;
}

int CryptdFipsEnterErrorModeArgs(const WCHAR* format, ...) {
    // Zeroed so that a null format still sends a valid text, just the terminator.
    WCHAR text[kErrorTextUnits] = {};
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        _vsnwprintf_s(text, kErrorTextUnits, _TRUNCATE, format, args);
        va_end(args);
    }
    const std::u16string sent(text);
    std::u16string message = sent;
    // Only the logged copy gets the newline, which puts the closing "---" on its own line; the
    // service receives the text as formatted.
    if (message.empty() || message.back() != u'\n') message += u'\n';
    CryptdMsgPrintfW(u"%ws()--> msg =\n%s---\n", u"CryptdFipsEnterErrorMode", message);

    // The formatted text goes to the service, with its terminating zero.
    CryptdReply reply{0, 0, 0, nullptr, nullptr};
    // The length is in bytes and includes the terminator: "abc" goes out as (3 + 1) * 2 = 8 bytes.
    int r = Exchange(CRYPTD_REQ_FIPS_ERROR_MODE, 0, 0, sent.c_str(),
                     static_cast<uint32_t>((sent.size() + 1) * sizeof(WCHAR)), reply, kDefaultTimeoutMs);
    if (r >= 0 && reply.id == CRYPTD_REQ_FIPS_ERROR_MODE + 1) return 0;
    if (r >= 0) r = -kWrongReplyId;  // +100: this request alone reports a wrong reply id as a positive value
    CryptdMsgPrintfW(u"%ws()--> CryptdCallPipeServer() failed. (r=%d)\n", u"CryptdFipsEnterErrorMode", r);
    return r;
}

// Picks the request id from the control code; codes other than 6 to 9 go out as
// CRYPTD_REQ_CONTROL. The code itself travels as param1, so 6 and 9 stay distinguishable although
// they share an id.
int CryptdControl(int control, uint64_t parameter, const void* data, DWORD length, DWORD* out1, DWORD* out2,
                  void* replyData, uint64_t replyCapacity) {
    uint32_t id = CRYPTD_REQ_CONTROL;
    int timeout = kDefaultTimeoutMs;
    const char16_t* name = nullptr;
    bool logResult = false;
    switch (control) {
        case 7:
            id = CRYPTD_REQ_CONFIGURATION_MUTATE_STATE;
            name = u"CRYPTD_CTRL_CMD_ID_CONFIGURATION_MUTATE_STATE_REQ";
            logResult = true;
            break;
        case 8:
            id = CRYPTD_REQ_CONFIGURATION_COMMIT_MUTATION_STATE;
            name = u"CRYPTD_CTRL_CMD_ID_CONFIGURATION_COMMIT_MUTATION_STATE_REQ";
            logResult = true;
            break;
        case 6:
        case 9:
            id = CRYPTD_REQ_CONFIGURATION_STATE_VERIFY;
            name = u"CRYPTD_CTRL_CMD_ID_CONFIGURATION_STATE_VERIFY_REQ";
            break;
        default:
            break;
    }
    if (id != CRYPTD_REQ_CONTROL) timeout = kControlTimeoutMs;
    if (name != nullptr) CryptdMsgPrintfW(u"send %s\n", name);

    // The received length stays in this local, so the caller learns of it only if the service
    // reports it in value1 or value2.
    uint64_t received = replyCapacity;
    CryptdReply reply{0, 0, 0, replyData, replyData != nullptr ? &received : nullptr};
    // The parameter travels in a 32-bit field.
    const int r = Exchange(id, static_cast<uint32_t>(control), static_cast<uint32_t>(parameter), data, length, reply,
                           timeout);
    if (logResult) CryptdMsgPrintfW(u"sent %s res=%d\n", name, r);
    if (r < 0) return r;
    // The outputs are written only after this check, so on any failure the caller's variables keep
    // their old values.
    if (reply.id != id + 1) return kWrongReplyId;
    if (out1 != nullptr) *out1 = reply.value1;
    if (out2 != nullptr) *out2 = reply.value2;
    return 0;
}

int CryptdReceiveText(WCHAR* buffer, DWORD length) {
    if (buffer == nullptr || length == 0) return -1;
    // One character is kept back for the terminator, so a full reply still ends in one.
    uint64_t received = static_cast<uint64_t>(length - 1) * sizeof(WCHAR);
    // The exchange overwrites `received`, so the capacity is kept apart to clamp the terminator's
    // index below.
    const uint64_t capacity = received;
    CryptdReply reply{0, 0, 0, buffer, &received};
    const int r = Exchange(CRYPTD_REQ_RECEIVE_TEXT, 0, 0, nullptr, 0, reply, -1);
    // With a length of 256 the capacity is 510 bytes: a reply of 100 bytes puts the terminator at
    // index 50, a full one at 255, the last character.
    const uint64_t kept = std::min(received, capacity) / sizeof(WCHAR);
    // Done before the id and value checks, so the text is terminated on each return below; a
    // failed exchange leaves it empty.
    buffer[r >= 0 ? kept : 0] = 0;
    if (r < 0) return r;
    if (reply.id != CRYPTD_REQ_RECEIVE_TEXT + 1) return kWrongReplyId;
    return reply.value1 != 0 ? 0 : kShortReply;
}
