// The process's message-pipe routes, failures and call records behind msgpipe_control.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/suite/utilsdll/msgpipe_control.h"

namespace standin::utilsdll::detail {

struct Route {
    PipeHandler handler;        // set: answer in-process
    std::optional<int> failure;  // set: fail with this result
};

// The route of a pipe, when a test set one.
std::optional<Route> FindRoute(std::u16string_view pipe);
std::optional<int> GuiPipeOverride(std::u16string_view pipe);
void RecordCall(MessageCall call);

}  // namespace standin::utilsdll::detail
