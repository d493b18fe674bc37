#include "common/tessolink/session/login_encoding_nonce.h"

#include <mutex>

#include "platform/win32/system_time.h"

namespace tessolink::session {
namespace {

struct NonceSeed {
    std::once_flag once;
    uint32_t value = 0;
};

NonceSeed& Seed() {
    static NonceSeed seed;
    return seed;
}

}  // namespace

bool InitEncodeNonceSeed() {
    NonceSeed& seed = Seed();
    std::call_once(seed.once, [&seed] { seed.value = GetTickCount() ^ kEncodeNonceSeedConstant; });
    return true;
}

uint32_t EncodeNonceSeed() {
    InitEncodeNonceSeed();
    return Seed().value;
}

uint32_t NextEncodeNonce() {
    return (GetTickCount() * EncodeNonceSeed()) ^ kEncodeNonceMask;
}

}  // namespace tessolink::session
