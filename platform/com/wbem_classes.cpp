/*
 * Answers WMI connections and class queries by laying the machine's facts over rows built here.
 * QueryClass starts from the built-in adapter or process rows, then lets a matching class in the
 * facts replace the call results and, when it lists instances, the rows too. Text in the facts is
 * UTF-8 and becomes UTF-16 on the way out.
 */
#include "platform/com/wbem_classes.h"

#include <algorithm>

#include "platform/com/machine_facts.h"
#include "platform/com/machine_facts_wmi.h"
#include "platform/com/wbem.h"
#include "platform/win32/toolhelp.h"
#include "platform/win32/unicode.h"

namespace standin::com {
namespace {

constexpr std::u16string_view kCimv2 = u"root\\cimv2";

// Only A to Z are folded; any other unit, accented letters included, must match exactly.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string_view LocalName(std::u16string_view nameSpace) {
    if (nameSpace.starts_with(u"\\\\.\\")) {
        // Drops the four units of "\\.\"; the result still views the caller's text.
        nameSpace.remove_prefix(4);
    }
    return nameSpace;
}

std::vector<WmiRow> NetworkAdapterRows() {
    std::vector<WmiRow> rows;
    for (const auto& fact : facts::Adapters()) {
        WmiRow row;
        row.emplace_back(u"Name", Utf8ToUtf16(fact.name));
        row.emplace_back(u"NetConnectionID", Utf8ToUtf16(fact.name));
        row.emplace_back(u"ServiceName", Utf8ToUtf16(fact.serviceName));
        row.emplace_back(u"NetConnectionStatus", static_cast<int32_t>(fact.netConnectionStatus));
        // An empty address becomes VT_NULL, not an empty string.
        row.emplace_back(u"MACAddress",
                         fact.macAddress.empty() ? PropertyValue{} : PropertyValue{Utf8ToUtf16(fact.macAddress)});
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<WmiRow> ProcessRows() {
    std::vector<WmiRow> rows;
    for (const auto& process : MachineProcesses()) {
        WmiRow row;
        row.emplace_back(u"Name", Utf8ToUtf16(process.name));
        // PropertyValue has no unsigned kind, so the id is stored as a signed VT_I4.
        row.emplace_back(u"ProcessId", static_cast<int32_t>(process.pid));
        row.emplace_back(u"ExecutablePath", process.imagePath.empty() ? PropertyValue{}
                                                                      : PropertyValue{Utf8ToUtf16(process.imagePath)});
        rows.push_back(std::move(row));
    }
    return rows;
}

// The classes this stand-in serves itself, from the machine's adapters and processes.
std::optional<WmiClassAnswer> BuiltInClass(std::u16string_view nameSpace, std::u16string_view className) {
    if (!SameWmiName(LocalName(nameSpace), kCimv2)) {
        return std::nullopt;
    }
    WmiClassAnswer answer;
    if (SameWmiName(className, u"Win32_NetworkAdapter")) {
        answer.className = u"Win32_NetworkAdapter";
        answer.rows = NetworkAdapterRows();
    } else if (SameWmiName(className, u"Win32_Process")) {
        answer.className = u"Win32_Process";
        answer.rows = ProcessRows();
    } else {
        return std::nullopt;
    }
    return answer;
}

// std::visit needs an overload for each kind of fact value, so a new kind must gain one here.
struct ToProperty {
    PropertyValue operator()(std::monostate) const { return {}; }
    PropertyValue operator()(bool flag) const { return flag; }
    PropertyValue operator()(int32_t number) const { return number; }
    PropertyValue operator()(const std::string& text) const { return Utf8ToUtf16(text); }
};

}  // namespace

bool SameWmiName(std::u16string_view a, std::u16string_view b) {
    // The sizes must match first, because std::equal reads b for as long as a runs.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

HRESULT ConnectNamespace(std::u16string_view nameSpace) {
    // A fact decides before the default does, so it can also refuse root\cimv2.
    if (const auto fact = facts::WmiNamespace(Utf16ToUtf8(LocalName(nameSpace)))) {
        return fact->connect;
    }
    return SameWmiName(LocalName(nameSpace), kCimv2) ? S_OK : WBEM_E_INVALID_NAMESPACE;
}

std::optional<WmiClassAnswer> QueryClass(std::u16string_view nameSpace, std::u16string_view className) {
    std::optional<WmiClassAnswer> answer = BuiltInClass(nameSpace, className);
    const auto fact = facts::WmiNamespace(Utf16ToUtf8(LocalName(nameSpace)));
    if (!fact) {
        return answer;
    }
    const auto cls = std::find_if(fact->classes.begin(), fact->classes.end(),
                                  [&](const auto& c) { return SameWmiName(Utf8ToUtf16(c.name), className); });
    if (cls == fact->classes.end()) {
        return answer;
    }
    // A class known only from the facts starts without rows and takes its spelling from there; a
    // built-in class keeps its own.
    if (!answer) {
        answer.emplace();
        answer->className = Utf8ToUtf16(cls->name);
    }
    answer->query = cls->query;
    answer->reset = cls->reset;
    answer->next.assign(cls->next.begin(), cls->next.end());
    // Without an instance list the built-in rows stay; a list that is present but empty leaves no
    // rows at all.
    if (cls->instances) {
        answer->rows.clear();
        for (const auto& instance : *cls->instances) {
            WmiRow row;
            for (const auto& [name, value] : instance) {
                row.emplace_back(Utf8ToUtf16(name), std::visit(ToProperty{}, value));
            }
            answer->rows.push_back(std::move(row));
        }
    }
    return answer;
}

}  // namespace standin::com
