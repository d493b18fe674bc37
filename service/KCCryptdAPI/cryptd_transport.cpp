/*
 * Maps a request onto the pipe library's structures, makes one call and copies the answer's header
 * fields back.
 */
#include "service/KCCryptdAPI/cryptd_transport.h"

#include "platform/suite/utilsdll/msgpipe.h"

namespace tessolink::cryptd {

int CryptdTransport(const CryptdRequest& request, CryptdReply& reply, DWORD timeoutMs) {
    const MSGPIPE_REQUEST message{request.id, request.param1, request.param2, request.data, request.dataLength};
    MSGPIPE_REPLY answer{0, 0, 0, reply.data, reply.dataLength};
    // INFINITE becomes -1 for the pipe call; 5000 stays 5000.
    const int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(timeoutMs);
    const int result = MsgPipe_SendRecv(kCryptdPipeName, &message, &answer, timeout);
    // A negative result leaves the reply's id and values as the caller set them.
    if (result >= 0) {
        reply.id = answer.id;
        reply.value1 = answer.value1;
        reply.value2 = answer.value2;
    }
    return result;
}

}  // namespace tessolink::cryptd
