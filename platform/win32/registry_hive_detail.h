// Internals shared by the files of the hive (registry_hive*.cpp): the row and walk types and small helpers.
#pragma once

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/registry_hive.h"

namespace standin::registry {

// Windows refuses keys deeper than this.
inline constexpr size_t kMaxDepth = 512;

inline int64_t NowFileTime() {
    // 100-ns intervals since 1601-01-01, as FILETIME counts.
    auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return since1970.count() / 100 + 116444736000000000LL;
}

inline std::u16string Join(const std::u16string& parent, std::u16string_view name) {
    if (parent.empty()) return std::u16string(name);
    std::u16string joined = parent;
    joined += u'\\';
    joined += name;
    return joined;
}

inline std::u16string ParentOf(const std::u16string& path) {
    size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

inline std::vector<std::u16string> SplitPath(const std::u16string& path) {
    std::vector<std::u16string> parts;
    if (path.empty()) return parts;
    size_t start = 0;
    while (true) {
        size_t slash = path.find(u'\\', start);
        parts.push_back(path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
        if (slash == std::u16string::npos) return parts;
        start = slash + 1;
    }
}

inline int64_t RandomSerial() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return static_cast<int64_t>(generator() >> 1);
}

inline const char* Schema(bool isVolatile) { return isVolatile ? "vol" : "main"; }

inline DWORD Failed(const sqlite::Statement& statement) { return sqlite::ToWin32(statement.Result()); }

struct Hive::Row {
    std::u16string path;
    std::u16string parent;
    std::u16string name;
    std::u16string display;
    int64_t serial = 0;
    bool isVolatile = false;
    std::optional<security::Descriptor> sd;
    int64_t written = 0;

    KeyRef Ref() const { return KeyRef{path, display, serial, isVolatile}; }
};

// The keys from the root down to a target, with the effective DACL of the deepest one found.
class Hive::Walk {
public:
    std::vector<std::u16string> folded;   // every component from the root to the target
    std::vector<std::u16string> names;    // the same in the caller's case (stored case above the base)
    std::vector<Row> chain;               // rows found, from the root
    std::vector<security::Acl> effective;  // effective DACL of each row of the chain
    bool Complete() const { return chain.size() == folded.size() + 1; }
    const Row& Deepest() const { return chain.back(); }
    const security::Acl& DeepestAcl() const { return effective.back(); }
};

}  // namespace standin::registry
