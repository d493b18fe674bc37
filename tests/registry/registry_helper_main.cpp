// The second process of the registry contract tests. It shares the test's root and identity through the
// environment it inherits.
//   write <key> <prefix> <count>   writes DWORD values prefix0.. under HKCU\<key>, printing each commit
//   write-forever <key>            writes "v<n>" = n under HKCU\<key> until killed, printing each commit
//   read <key> <name>              prints the DWORD value HKCU\<key>\<name>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/unicode.h"

namespace {

HKEY CreateKey(const char* path) {
    HKEY key = nullptr;
    std::u16string wide = standin::Utf8ToUtf16(path);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) {
        std::fprintf(stderr, "helper: cannot create %s\n", path);
        std::exit(2);
    }
    return key;
}

bool Write(HKEY key, const std::string& name, DWORD value) {
    std::u16string wide = standin::Utf8ToUtf16(name);
    return RegSetValueExW(key, wide.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
        HKEY key = CreateKey(argv[2]);
        int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            if (!Write(key, argv[3] + std::to_string(i), static_cast<DWORD>(i))) return 3;
            std::printf("committed %d\n", i);
            std::fflush(stdout);
        }
        RegCloseKey(key);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "write-forever") == 0) {
        HKEY key = CreateKey(argv[2]);
        for (DWORD i = 0;; ++i) {
            if (!Write(key, "v" + std::to_string(i), i)) return 3;
            std::printf("committed %u\n", i);
            std::fflush(stdout);
        }
    }
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
        HKEY key = CreateKey(argv[2]);
        std::u16string name = standin::Utf8ToUtf16(argv[3]);
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (status != 0) {
            std::printf("error %d\n", status);
            return 4;
        }
        std::printf("%u\n", value);
        return 0;
    }
    std::fprintf(stderr, "helper: unknown command\n");
    return 1;
}
