/*
 * Puts the double's answer logic behind a message pipe server. Start opens the pipe, and each
 * message then passes through Serve, which turns it into a request and the logic's answer into a
 * pipe answer. Stop drops the server but keeps the logic with its settings.
 */
#include <memory>

#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/waits.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "tests/peers/crypto_service/crypto_service_double.h"

namespace peers::crypto_service {
namespace {

std::optional<standin::utilsdll::PipeAnswer> Serve(CryptoServiceLogic& logic,
                                                   const standin::utilsdll::PipeMessage& message) {
    RecordedRequest request;
    request.id = message.id;
    request.param1 = message.param1;
    request.param2 = message.param2;
    request.data = message.data;
    request.replyCapacity = message.replyCapacity;
    Answer answer = logic.Handle(request);
    // An empty optional means no answer is sent, so the caller runs into its time-out.
    if (!answer.reply) return std::nullopt;
    if (answer.delayMs > 0) Sleep(answer.delayMs);  // on the stand-in clock, like the caller's time-out
    standin::utilsdll::PipeAnswer out;
    out.id = answer.id;
    out.value1 = answer.value1;
    out.value2 = answer.value2;
    out.data = std::move(answer.data);
    return out;
}

}  // namespace

struct CryptoServiceDouble::Server {
    std::unique_ptr<standin::utilsdll::MessagePipeServer> pipe;
};

CryptoServiceDouble::CryptoServiceDouble() = default;
CryptoServiceDouble::~CryptoServiceDouble() { Stop(); }

bool CryptoServiceDouble::Start() {
    if (server_ != nullptr) return true;
    auto server = std::make_unique<Server>();
    // The callback uses logic_ through `this`, so the server must be gone before the double is.
    server->pipe = std::make_unique<standin::utilsdll::MessagePipeServer>(
        kCryptdPipeName, [this](const standin::utilsdll::PipeMessage& message) { return Serve(logic_, message); });
    // server_ is still null here, so a later Start can try again.
    if (!server->pipe->Started()) return false;
    server_ = std::move(server);
    return true;
}

void CryptoServiceDouble::Stop() { server_.reset(); }

}  // namespace peers::crypto_service
