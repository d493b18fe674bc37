#include "common/tessolink/hostcheck/registry_target.h"

#include <cstring>
#include <string_view>

namespace {

using namespace tessolink::hostcheck;

struct HiveName {
    const char* name;
    HKEY hive;
};
// In the order of the expression's alternatives.
const HiveName kHives[] = {
    {"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKU", HKEY_USERS},          {"HKEY_USERS", HKEY_USERS},
};

struct Operator {
    const char* text;
    int op;
};
// In the order of the expression's alternatives: the first one present at a place is taken.
const Operator kOperators[] = {
    {"==", kRegistryOpEqual}, {"=", kRegistryOpEqual},     {"!=", kRegistryOpNotEqual},  {"<=", kRegistryOpLessEqual},
    {">=", kRegistryOpGreaterEqual}, {"<>", kRegistryOpNotEqual}, {"<", kRegistryOpLess}, {">", kRegistryOpGreater},
};

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// "." of the expressions stops at these.
bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

struct Parsed {
    HKEY hive = nullptr;
    std::string_view keyPath;
    std::string_view valueName;
    int op = kRegistryOpPresence;
    std::string_view value;
};

// The hive whose name, followed by a backslash, stands at `at`; its name's length in `length`.
const HiveName* HiveAt(std::string_view text, size_t at, size_t& length) {
    for (const HiveName& hive : kHives) {
        const size_t n = std::strlen(hive.name);
        if (at + n >= text.size() || text[at + n] != '\\') continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = Upper(text[at + i]) == hive.name[i];
        if (same) {
            length = n;
            return &hive;
        }
    }
    return nullptr;
}

const Operator* OperatorAt(std::string_view text, size_t at) {
    for (const Operator& candidate : kOperators) {
        if (text.substr(at).rfind(candidate.text, 0) == 0) return &candidate;
    }
    return nullptr;
}

// The last colon in [from, to), or npos.
size_t LastColon(std::string_view text, size_t from, size_t to) {
    for (size_t at = to; at > from; --at) {
        if (text[at - 1] == ':') return at - 1;
    }
    return std::string_view::npos;
}

// Both forms at one place of the text, the key path starting at `key`. With a comparison: the operator is
// the last one that follows a word character with a colon before that character; the key path ends at
// the last colon before it. Without: the key path ends at the last colon of the line.
bool MatchAt(std::string_view text, size_t key, bool withComparison, Parsed& parsed) {
    size_t lineEnd = key;
    while (lineEnd < text.size() && !IsLineEnd(text[lineEnd])) ++lineEnd;
    if (!withComparison) {
        const size_t colon = LastColon(text, key + 1, lineEnd);
        if (colon == std::string_view::npos) return false;
        parsed.keyPath = text.substr(key, colon - key);
        parsed.valueName = text.substr(colon + 1, lineEnd - colon - 1);
        return true;
    }
    for (size_t at = lineEnd; at > key + 2; --at) {
        const size_t place = at - 1;
        if (!IsWordChar(text[place - 1])) continue;
        const Operator* op = OperatorAt(text, place);
        if (op == nullptr) continue;
        // Nothing before this place can do better: an earlier operator would need an earlier colon.
        const size_t colon = LastColon(text, key + 1, place - 1);
        if (colon == std::string_view::npos) return false;
        const size_t valueStart = place + std::strlen(op->text);
        parsed.keyPath = text.substr(key, colon - key);
        parsed.valueName = text.substr(colon + 1, place - colon - 1);
        parsed.op = op->op;
        parsed.value = text.substr(valueStart, lineEnd - valueStart);
        return true;
    }
    return false;
}

bool Parse(std::string_view text, Parsed& parsed) {
    for (const bool withComparison : {true, false}) {
        for (size_t at = 0; at < text.size(); ++at) {
            size_t length = 0;
            const HiveName* hive = HiveAt(text, at, length);
            if (hive != nullptr && MatchAt(text, at + length + 1, withComparison, parsed)) {
                parsed.hive = hive->hive;
                return true;
            }
        }
    }
    return false;
}

void CopyCut(std::string_view text, char* out, size_t room) {
    const size_t n = text.size() < room - 1 ? text.size() : room - 1;
    text.copy(out, n);
    out[n] = '\0';
}

}  // namespace

int ParseRegistryTarget(const char* target, HKEY* hive, char keyPath[256], char valueName[128], int* op,
                        char value[256]) {
    if (target == nullptr) return 0;
    const size_t length = strnlen(target, kRegistryTargetMaxLength + 1);
    if (length > kRegistryTargetMaxLength) return 0;
    Parsed parsed;
    if (!Parse(std::string_view(target, length), parsed)) return 0;
    if (hive != nullptr) *hive = parsed.hive;
    if (keyPath != nullptr) CopyCut(parsed.keyPath, keyPath, kRegistryKeyPathBytes);
    if (valueName != nullptr) CopyCut(parsed.valueName, valueName, kRegistryValueNameBytes);
    if (op != nullptr) *op = parsed.op;
    if (value != nullptr) CopyCut(parsed.value, value, kRegistryValueBytes);
    return 1;
}
