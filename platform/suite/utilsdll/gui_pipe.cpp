/*
 * Tells whether the GUI's pipe is there and posts to it, leaving a record of each check. The
 * answer comes from the first source that has one: an override, then a registered route, then the
 * availability of the named pipe itself.
 */
#include "platform/suite/utilsdll/gui_pipe.h"

#include "platform/suite/utilsdll/msgpipe_routes.h"
#include "platform/suite/utilsdll/msgpipe_transport.h"
#include "platform/win32/pipes.h"

namespace {

int Look(const WCHAR* pipe) {
    if (pipe == nullptr) return kGuiPipeGone;
    if (std::optional<int> state = standin::utilsdll::detail::GuiPipeOverride(pipe)) return *state;
    // A route marked as failing counts as a missing GUI, and the named pipe is then not consulted.
    if (auto route = standin::utilsdll::detail::FindRoute(pipe)) return route->failure ? kGuiPipeGone : kGuiPipeReady;
    DWORD availability = standin::NamedPipeAvailability(pipe);
    return availability == ERROR_SUCCESS || availability == ERROR_PIPE_BUSY ? kGuiPipeReady : kGuiPipeGone;
}

}  // namespace

extern "C" int CheckGuiPipe(const WCHAR* pipe) {
    int result = Look(pipe);
    standin::utilsdll::MessageCall call;
    call.function = "CheckGuiPipe";
    // A check with a null name is recorded too, with the pipe field left at its default.
    if (pipe != nullptr) call.pipe = pipe;
    call.result = result;
    standin::utilsdll::detail::RecordCall(std::move(call));
    return result;
}

extern "C" int PostMessageGui(const WCHAR* pipe, DWORD message, DWORD param1, DWORD param2, const void* data,
                              DWORD size) {
    return standin::utilsdll::detail::PostRecorded("PostMessageGui", pipe, message, param1, param2, data, size);
}
