#include "platform/suite/utilsdll/msgpipe_routes.h"

#include <map>
#include <mutex>

#include "platform/win32/named_hash.h"

namespace standin::utilsdll {
namespace {

struct Routes {
    std::mutex mutex;
    std::map<std::u16string, detail::Route> byPipe;
    std::map<std::u16string, int> guiStates;
    std::vector<MessageCall> calls;
};

Routes& TheRoutes() {
    static auto* routes = new Routes();
    return *routes;
}

std::u16string Key(std::u16string_view pipe) { return FoldAsciiCase(pipe); }

}  // namespace

void RouteMessagePipe(const std::u16string& pipe, PipeHandler handler) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    TheRoutes().byPipe[Key(pipe)] = detail::Route{std::move(handler), std::nullopt};
}

void FailMessagePipe(const std::u16string& pipe, int result) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    TheRoutes().byPipe[Key(pipe)] = detail::Route{nullptr, result};
}

void ClearMessagePipe(const std::u16string& pipe) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    TheRoutes().byPipe.erase(Key(pipe));
}

std::vector<MessageCall> MessageCalls() {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    return TheRoutes().calls;
}

void ClearMessageCalls() {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    TheRoutes().calls.clear();
}

void SetGuiPipeState(const std::u16string& pipe, std::optional<int> state) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    if (state) {
        TheRoutes().guiStates[Key(pipe)] = *state;
    } else {
        TheRoutes().guiStates.erase(Key(pipe));
    }
}

namespace detail {

std::optional<Route> FindRoute(std::u16string_view pipe) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    auto it = TheRoutes().byPipe.find(Key(pipe));
    if (it == TheRoutes().byPipe.end()) return std::nullopt;
    return it->second;
}

std::optional<int> GuiPipeOverride(std::u16string_view pipe) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    auto it = TheRoutes().guiStates.find(Key(pipe));
    if (it == TheRoutes().guiStates.end()) return std::nullopt;
    return it->second;
}

void RecordCall(MessageCall call) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    TheRoutes().calls.push_back(std::move(call));
}

}  // namespace detail
}  // namespace standin::utilsdll
