// What the two expressions of a Registry Target give, read with the standard library's engine: the
// reference the hand-written reader is held to. Only for short texts (the engine recurses per character).
#pragma once

#include <regex>
#include <string>

namespace hostchecktest {

struct TargetGroups {
    bool found = false;
    bool compared = false;  // the form with an operator matched
    std::string hive, keyPath, valueName, op, value;
};

inline TargetGroups ReadTargetByExpression(const std::string& target) {
    static const std::string hives =
        "(HKLM|HKEY_LOCAL_MACHINE|HKCR|HKEY_CLASSES_ROOT|HKCU|HKEY_CURRENT_USER|HKU|HKEY_USERS)";
    static const std::regex withComparison(hives + R"(\\(.+):(.*)\b(==|=|!=|<=|>=|<>|<|>)(.*))",
                                           std::regex::ECMAScript | std::regex::icase);
    static const std::regex presence(hives + R"(\\(.+):(.*))", std::regex::ECMAScript | std::regex::icase);
    std::smatch m;
    TargetGroups groups;
    groups.compared = std::regex_search(target, m, withComparison);
    groups.found = groups.compared || std::regex_search(target, m, presence);
    if (!groups.found) return groups;
    groups.hive = m[1];
    groups.keyPath = m[2].str().substr(0, 255);
    groups.valueName = m[3].str().substr(0, 127);
    if (groups.compared) {
        groups.op = m[4];
        groups.value = m[5].str().substr(0, 255);
    }
    return groups;
}

}  // namespace hostchecktest
