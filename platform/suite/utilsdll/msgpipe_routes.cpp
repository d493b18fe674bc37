/*
 * Keeps, for the whole process, what tests have set for each pipe and the calls made so far. The
 * control functions write two independent maps, one for routes and failures and one for GUI pipe
 * states, and the detail functions read them when a call is made. All of it sits in one object
 * behind one mutex, and each function takes that mutex once and hands out copies, so no caller
 * works on shared data after the lock is released.
 */
#include "platform/suite/utilsdll/msgpipe_routes.h"

#include <map>
#include <mutex>

#include "platform/win32/named_hash.h"
#include "platform/win32/recent_records.h"

namespace standin::utilsdll {
namespace {

// Counts the parts of a record that vary in length; the fixed-size fields are left out.
size_t CallBytes(const MessageCall& call) {
    return call.function.size() + TextBytes(call.pipe) + call.data.size();
}

struct Routes {
    std::mutex mutex;
    std::map<std::u16string, detail::Route> byPipe;  // guarded by mutex
    std::map<std::u16string, int> guiStates;         // guarded by mutex
    RecentRecords<MessageCall> calls{CallBytes};     // guarded by mutex
};

// The object is created on first use, which C++ makes thread-safe, and is never destroyed, so
// calls made during static destruction still find it.
Routes& TheRoutes() {
    static auto* routes = new Routes();
    return *routes;
}

// Each map access has to go through this, or a route set under one spelling of the name would be
// missed under another.
std::u16string Key(std::u16string_view pipe) { return FoldAsciiCase(pipe); }

}  // namespace

void RouteMessagePipe(const std::u16string& pipe, PipeHandler handler) {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    // Replaces the whole entry, so a handler ends an earlier failure on the pipe, just as
    // FailMessagePipe ends an earlier handler.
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
    return TheRoutes().calls.Snapshot();
}

void ClearMessageCalls() {
    std::lock_guard<std::mutex> lock(TheRoutes().mutex);
    TheRoutes().calls.Clear();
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

// Returns a copy so that the handler runs without the mutex held; a handler may then set routes or
// make pipe calls itself, which would otherwise lock the same mutex twice.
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
    TheRoutes().calls.Add(std::move(call));
}

}  // namespace detail
}  // namespace standin::utilsdll
