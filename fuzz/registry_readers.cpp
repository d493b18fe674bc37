// The registry utilities' readers on whatever a value may hold: odd sizes, texts without terminator or
// with NULs inside, lists without their final empty string, values of other types; and the native key
// path splitter on key names of any length and form. Every text handed back must be terminated inside
// its buffer (AddressSanitizer catches a read past it), and the documented sizes must hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tessolink/config/native_key_query.h"
#include "common/tessolink/config/reg_util.h"

namespace {

#define REGISTRY_FUZZ_CHECK(condition)                                              \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

constexpr DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, REG_QWORD, REG_NONE};

HKEY FuzzKey() {
    static HKEY key = [] {
        setenv("TESSOLINK_ROOT", "/tmp/tessolink-fuzz-XXXXXX", 0);
        setenv("TESSOLINK_SID", "S-1-5-21-1000-1000-1000-1001", 0);
        return RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\Fuzz");
    }();
    return key;
}

size_t WideLengthWithin(const WCHAR* text, size_t units) {
    size_t length = 0;
    while (length < units && text[length] != u'\0') ++length;
    return length;
}

void CheckReaders(HKEY key, DWORD type, const uint8_t* data, size_t size) {
    if (RegSetValueExW(key, u"v", 0, type, data, static_cast<DWORD>(size)) != ERROR_SUCCESS) return;
    size_t rounded = size + (size & 1u);

    WCHAR* text = nullptr;
    DWORD length = 0;
    int isText = (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 1;
    REGISTRY_FUZZ_CHECK(RegUtilQueryString(key, u"v", &text, &length) == isText);
    if (text != nullptr) {
        REGISTRY_FUZZ_CHECK(length == size / 2);
        REGISTRY_FUZZ_CHECK(WideLengthWithin(text, rounded / 2 + 1) <= rounded / 2);
        REGISTRY_FUZZ_CHECK(std::memcmp(text, data, size) == 0);
    }
    RegUtilFree(text);

    char* narrow = nullptr;
    REGISTRY_FUZZ_CHECK(RegUtilQueryStringA(key, "v", &narrow, &length) == isText);
    if (narrow != nullptr) REGISTRY_FUZZ_CHECK(std::strlen(narrow) <= 3 * (rounded / 2));
    RegUtilFree(narrow);

    WCHAR* strings = nullptr;
    DWORD listSize = 0;
    int isList = type == REG_MULTI_SZ && size >= 2;
    REGISTRY_FUZZ_CHECK(RegUtilQueryMultiString(key, u"v", &strings, &listSize) == isList);
    if (strings != nullptr) {
        REGISTRY_FUZZ_CHECK(listSize == size);
        // A reader that walks the list until its empty string stays inside the buffer.
        size_t units = rounded / 2 + 2;
        size_t at = 0;
        while (at < units && strings[at] != u'\0') at += WideLengthWithin(strings + at, units - at) + 1;
        REGISTRY_FUZZ_CHECK(at < units);
    }
    RegUtilFree(strings);

    REGISTRY_FUZZ_CHECK(RegUtilQueryMultiStringA(key, "v", &narrow, &listSize) == (type == REG_MULTI_SZ && size >= 1));
    if (narrow != nullptr) REGISTRY_FUZZ_CHECK(narrow[listSize] == '\0' && narrow[listSize + 1] == '\0');
    RegUtilFree(narrow);

    int isProtected = RegUtilIsProtectedValue(key, u"v");
    REGISTRY_FUZZ_CHECK(isProtected == 0 || isText);

    DWORD number = 0xFFFFFFFF;
    int isDword = RegUtilQueryDword(key, u"v", &number);
    REGISTRY_FUZZ_CHECK(isDword == (type == REG_DWORD && size <= 4));
    if (!isDword) REGISTRY_FUZZ_CHECK(number == 0);

    BYTE* bytes = nullptr;
    DWORD byteCount = 0;
    REGISTRY_FUZZ_CHECK(RegUtilQueryBinary(key, u"v", &bytes, &byteCount) == (type == REG_BINARY));
    if (bytes != nullptr) REGISTRY_FUZZ_CHECK(byteCount == size && std::memcmp(bytes, data, size) == 0);
    RegUtilFree(bytes);
}

// The key name the fake NtQueryKey reports: a 32-bit length the input chooses, then the input's units.
const uint8_t* g_name = nullptr;
size_t g_nameSize = 0;
ULONG g_claimedLength = 0;

NTSTATUS FakeNtQueryKey(HANDLE, KEY_INFORMATION_CLASS, PVOID information, ULONG length, ULONG* resultLength) {
    if (length < 4) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(information, &g_claimedLength, 4);
    size_t copied = g_nameSize < length - 4 ? g_nameSize : length - 4;
    std::memcpy(static_cast<uint8_t*>(information) + 4, g_name, copied);
    *resultLength = static_cast<ULONG>(4 + copied);
    return STATUS_SUCCESS;
}

void CheckNativePath(const uint8_t* data, size_t size) {
    static const std::u16string kUser = u"\\REGISTRY\\USER\\";
    static const std::u16string kMachine = u"\\registry\\machine\\";
    uint8_t selector = size > 0 ? data[0] : 0;
    std::u16string name = (selector & 1) != 0 ? kUser : kMachine;
    for (size_t i = 1; i + 1 < size; i += 2) name += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // Read only by the fake query during this call, and cleared before `name` goes.
    // cppcheck-suppress danglingLifetime
    g_name = reinterpret_cast<const uint8_t*>(name.data());
    g_nameSize = name.size() * 2;
    // Sometimes the real length, sometimes one near the 4088-byte limit.
    g_claimedLength = (selector & 2) != 0 ? static_cast<ULONG>(4080 + (selector >> 2)) : static_cast<ULONG>(g_nameSize);
    if (g_claimedLength > 4092) g_claimedLength = 4092;
    tessolink::config::UseNativeKeyQuery(FakeNtQueryKey);
    WCHAR prefix[64];
    WCHAR path[2100];
    DWORD prefixCapacity = 1 + (selector % 60);
    int result = RegUtilGetNativeKeyPath(reinterpret_cast<HKEY>(1), prefix, prefixCapacity, path, 2100);
    if (result == 1) {
        REGISTRY_FUZZ_CHECK(g_claimedLength < 4088);
        REGISTRY_FUZZ_CHECK(WideLengthWithin(path, 2100) < 2100);
    }
    tessolink::config::UseNativeKeyQuery(nullptr);
    g_name = nullptr;
    g_nameSize = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    HKEY key = FuzzKey();
    if (key == nullptr) return 0;
    CheckReaders(key, kTypes[data[0] % 7], data + 1, size - 1);
    CheckNativePath(data, size);
    return 0;
}
