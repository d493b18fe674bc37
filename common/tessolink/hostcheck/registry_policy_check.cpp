// The Registry check: a key, a value, a version held in a string value, or a comparison of a value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/registry_target.h"
#include "common/tessolink/hostcheck/version_text.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/registry.h"

namespace {

using namespace tessolink::hostcheck;

class OpenKey {
public:
    OpenKey(HKEY hive, const char* path, REGSAM view) {
        if (RegOpenKeyExA(hive, path, 0, KEY_QUERY_VALUE | view, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~OpenKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

struct MallocFree {
    void operator()(BYTE* data) const { std::free(data); }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An optional sign, blanks or tabs, then decimal digits only or "0x" and hexadecimal digits only; the
// empty rest counts.
bool IsNumeric(const char* text, const char** digits, bool* negative, bool* hex) {
    *negative = false;
    if (*text == '+' || *text == '-') *negative = *text++ == '-';
    while (IsBlank(*text)) ++text;
    *hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* rest = *hex ? text + 2 : text;
    *digits = rest;
    for (; *rest != '\0'; ++rest) {
        if (*hex ? !IsHexDigit(*rest) : !IsDigit(*rest)) return false;
    }
    return true;
}

// A number of the numeric form above read in its base, hexadecimal as the 32 bits of a DWORD, decimal
// clamped as atoi clamps; any other text converted as atoi does.
int32_t ToNumber(const char* text) {
    const char* digits = nullptr;
    bool negative = false;
    bool hex = false;
    if (!IsNumeric(text, &digits, &negative, &hex)) return crt::atoi(text);
    if (hex) {
        uint64_t value = 0;
        for (; *digits != '\0' && value <= 0xFFFFFFFFu; ++digits) {
            const char c = *digits;
            const unsigned digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value * 16 + digit;
        }
        const auto word = static_cast<uint32_t>(value > 0xFFFFFFFFu ? 0xFFFFFFFFu : value);
        return static_cast<int32_t>(negative ? 0u - word : word);
    }
    return crt::atoi((std::string(negative ? "-" : "") + digits).c_str());
}

bool Holds(int op, int comparison) {
    switch (op) {
        case kRegistryOpEqual: return comparison == 0;
        case kRegistryOpNotEqual: return comparison != 0;
        case kRegistryOpLess: return comparison < 0;
        case kRegistryOpGreater: return comparison > 0;
        case kRegistryOpLessEqual: return comparison <= 0;
        case kRegistryOpGreaterEqual: return comparison >= 0;
        default: return false;
    }
}

int Compare(int32_t left, int32_t right) {
    return left < right ? -1 : (left > right ? 1 : 0);
}

// The outcome for a condition that holds (or not): Required passes on it, Denied fails with `deniedBit`.
bool Outcome(bool holds, bool denied, HostCheckErrorBits requiredBit, HostCheckErrorBits* errorBits) {
    if (holds && denied) *errorBits |= kBitAbsentOrDenied;
    if (!holds && !denied) *errorBits |= requiredBit;
    return holds != denied;
}

}  // namespace

bool DoCheckRegistry(CHostCheckPolicy* policy, BOOL view32, HostCheckErrorBits* errorBits) {
    HostCheckErrorBits scratch = 0;
    if (errorBits == nullptr) errorBits = &scratch;
    *errorBits = 0;
    if (policy == nullptr || *policy->m_pszTarget == '\0') return true;
    HKEY hive = nullptr;
    char keyPath[kRegistryKeyPathBytes] = {};
    char valueName[kRegistryValueNameBytes] = {};
    char comparisonValue[kRegistryValueBytes] = {};
    int op = kRegistryOpInvalid;
    if (ParseRegistryTarget(policy->m_pszTarget, &hive, keyPath, valueName, &op, comparisonValue) != 1) {
        *errorBits |= kBitNoTarget;
        return false;
    }
    const bool denied = policy->IsDenied();
    const char* version = policy->m_pszVersion;
    const OpenKey key(hive, keyPath, view32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
    if (key.Get() == nullptr) return Outcome(false, denied, kBitKeyUnreadable, errorBits);
    if (*valueName == '\0' && *version == '\0') return Outcome(true, denied, 0, errorBits);

    const char* name = _stricmp(valueName, "default") == 0 ? "" : valueName;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return Outcome(false, denied, kBitKeyUnreadable, errorBits);
    }
    if (*version == '\0' && *comparisonValue == '\0') return Outcome(true, denied, 0, errorBits);
    if (size == 0) return Outcome(false, denied, kBitNoDigest, errorBits);

    // Four zero bytes more than the data and one fewer offered to the read, so a string always ends.
    const std::unique_ptr<BYTE, MallocFree> data(static_cast<BYTE*>(std::calloc(size + 4u, 1)));
    if (!data) {
        *errorBits |= kBitNoMemory;
        return false;
    }
    DWORD room = size + 3u;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, data.get(), &room) != ERROR_SUCCESS) {
        return Outcome(false, denied, kBitValueUnreadable, errorBits);
    }
    const auto* text = reinterpret_cast<const char*>(data.get());
    if (*version != '\0') {
        return Outcome(type == REG_SZ && CompareVersions(text, version) >= 0, denied, kBitVersionLower, errorBits);
    }
    int comparison = 0;
    if (type == REG_SZ) {
        const char* digits = nullptr;
        bool negative = false;
        bool hex = false;
        comparison = IsNumeric(comparisonValue, &digits, &negative, &hex)
                         ? Compare(ToNumber(text), ToNumber(comparisonValue))
                         : _stricmp(text, comparisonValue);
    } else if (type == REG_DWORD) {
        int32_t number = 0;
        std::memcpy(&number, data.get(), sizeof number);
        comparison = Compare(number, ToNumber(comparisonValue));
    } else {
        *errorBits |= kBitWrongValueType;
        return false;
    }
    return Outcome(Holds(op, comparison), denied, kBitComparisonFails, errorBits);
}

bool DoCheckRegistryBothViews(CHostCheckPolicy* policy, HostCheckErrorBits* errorBits) {
    HostCheckErrorBits scratch = 0;
    if (errorBits == nullptr) errorBits = &scratch;
    *errorBits = 0;
    const bool in32 = DoCheckRegistry(policy, TRUE, errorBits);
    // A Denied condition must be absent from both views: native software writes HKLM\SOFTWARE keys that
    // the 32-bit view never shows, so one view passing proves nothing.
    if (policy != nullptr && policy->IsDenied()) return in32 && DoCheckRegistry(policy, FALSE, errorBits);
    return in32 || DoCheckRegistry(policy, FALSE, errorBits);
}
