// The recursive key walk, wide and UTF-8.
#include <cstdlib>
#include <string>

#include "common/tessolink/config/reg_util.h"

namespace {

constexpr size_t kPathCapacity = 260;  // characters of a child path, terminator included
constexpr int kMaxDepth = 512;         // Windows keys go no deeper

// The wide and narrow walks differ only in their text type and in the calls they make.
struct WideWalk {
    using Char = WCHAR;
    using Callback = RegUtilWalkCallback;
    static constexpr Char kSeparator = u'\\';
    static size_t NameCapacity(DWORD longestPlusOne) { return longestPlusOne; }
    static int Enumerate(HKEY key, DWORD index, Char* buffer, DWORD capacity) {
        return RegUtilEnumSubKey(key, index, buffer, capacity);
    }
    static HKEY Open(HKEY key, const Char* name) { return RegUtilOpenKey(key, name); }
};

struct NarrowWalk {
    using Char = char;
    using Callback = RegUtilWalkCallbackA;
    static constexpr Char kSeparator = '\\';
    // An ANSI name (UTF-8 here) takes up to three bytes for each wide character.
    static size_t NameCapacity(DWORD longestPlusOne) { return static_cast<size_t>(longestPlusOne) * 3; }
    static int Enumerate(HKEY key, DWORD index, Char* buffer, DWORD capacity) {
        return RegUtilEnumSubKeyA(key, index, buffer, capacity);
    }
    static HKEY Open(HKEY key, const Char* name) { return RegUtilOpenKeyA(key, name); }
};

template <class Walk>
int WalkFrom(HKEY key, const typename Walk::Char* path, typename Walk::Callback callback, void* context, int depth) {
    using Text = std::basic_string<typename Walk::Char>;
    if (key == nullptr || callback == nullptr) return 0;
    if (!callback(key, path, context)) return 0;
    DWORD count = 0;
    DWORD longest = 0;
    if (depth >= kMaxDepth || !RegUtilQuerySubKeyInfo(key, &count, &longest) || count == 0) return 1;
    size_t capacity = Walk::NameCapacity(longest);
    auto* name = static_cast<typename Walk::Char*>(std::calloc(capacity, sizeof(typename Walk::Char)));
    if (name == nullptr) return 0;  // the subtree cannot be walked: the walk is incomplete
    int result = 1;
    for (DWORD index = count; index-- > 0;) {
        if (!Walk::Enumerate(key, index, name, static_cast<DWORD>(capacity))) continue;
        HKEY child = Walk::Open(key, name);
        if (child == nullptr) continue;
        Text childPath(path);
        childPath += Walk::kSeparator;
        childPath += name;
        if (childPath.size() >= kPathCapacity) childPath.resize(kPathCapacity - 1);
        int walked = WalkFrom<Walk>(child, childPath.c_str(), callback, context, depth + 1);
        RegUtilCloseKey(child);
        if (walked == 0) {
            result = 0;
            break;
        }
    }
    std::free(name);
    return result;
}

}  // namespace

int RegUtilWalkTree(HKEY key, const WCHAR* path, RegUtilWalkCallback callback, void* context) {
    return WalkFrom<WideWalk>(key, path != nullptr ? path : u"", callback, context, 0);
}

int RegUtilWalkTreeA(HKEY key, const char* path, RegUtilWalkCallbackA callback, void* context) {
    return WalkFrom<NarrowWalk>(key, path != nullptr ? path : "", callback, context, 0);
}
