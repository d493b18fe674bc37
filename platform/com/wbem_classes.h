// What this machine's WMI answers, namespace by namespace: whether a connection is accepted, the result
// of each call on a class's query, and the class's rows. The WMI objects (wbem.cpp) ask here each time a
// connection is made or a query runs, so a change of the machine's facts shows at the next query.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/com/com.h"

namespace standin::com {

// VT_NULL, VT_BOOL, VT_I4, VT_BSTR.
using PropertyValue = std::variant<std::monostate, bool, int32_t, std::u16string>;
using WmiRow = std::vector<std::pair<std::u16string, PropertyValue>>;

struct WmiClassAnswer {
    std::u16string className;  // as the machine spells it: the rows' "__CLASS"
    HRESULT query = S_OK;      // ExecQuery's result; no enumerator when it failed
    HRESULT reset = S_OK;      // every Reset's result
    // The results of the first Next calls in order: S_OK lets the call return what the rows give, any
    // other result is returned as it is, with no object. Later calls return what the rows give.
    std::vector<HRESULT> next;
    std::vector<WmiRow> rows;
};

// S_OK when the namespace ("root\cimv2", with or without "\\.\", case-blind) accepts a connection;
// WBEM_E_INVALID_NAMESPACE when the machine lacks it, or the failure the machine's facts give.
HRESULT ConnectNamespace(std::u16string_view nameSpace);
// The class's answers (name compared case-blind); nothing when the namespace lacks it.
std::optional<WmiClassAnswer> QueryClass(std::u16string_view nameSpace, std::u16string_view className);

// ASCII case-blind equality, as WMI compares names.
bool SameWmiName(std::u16string_view a, std::u16string_view b);

}  // namespace standin::com
