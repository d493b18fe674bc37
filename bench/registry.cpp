/*
 * Times two kinds of registry read: querying one DWORD value, and walking all subkeys of a key by
 * index. Each benchmark creates the keys it needs under HKEY_CURRENT_USER before its loop, so the
 * setup stays out of the measured time. main sets the root and identity variables before the first
 * registry call, and removes the root's directory once the runs are over.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/root.h"

namespace {

HKEY CreateKey(const std::u16string& path) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

void BM_QueryOneValue(benchmark::State& state) {
    HKEY key = CreateKey(u"Software\\Bench\\Values");
    DWORD value = 7;
    RegSetValueExW(key, u"InstOpt1", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    for (auto _ : state) {
        DWORD read = 0;
        // The size goes in as the buffer's capacity and comes back as the bytes stored, so it is
        // set again on each pass.
        DWORD size = sizeof read;
        DWORD type = 0;
        RegQueryValueExW(key, u"InstOpt1", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
        benchmark::DoNotOptimize(read);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_QueryOneValue);

// Every subkey by index, from a freshly opened key.
void BM_EnumerateByIndex(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // The thousands digit of count gives each size its own parent: 1000 ends in "Keys1", 10000 in
    // "Keys0" (10 % 10). Creating a key that exists only opens it, so a repeated call with the
    // same count adds nothing.
    std::u16string parent = u"Software\\Bench\\Keys" + std::u16string(1, static_cast<char16_t>(u'0' + count / 1000 % 10));
    HKEY key = CreateKey(parent);
    for (int i = 0; i < count; ++i) {
        std::string name = "profile-" + std::to_string(i);
        HKEY child = nullptr;
        std::u16string wide(name.begin(), name.end());
        RegCreateKeyExW(key, wide.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
        RegCloseKey(child);
    }
    RegCloseKey(key);
    for (auto _ : state) {
        HKEY opened = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_READ, &opened);
        WCHAR name[64];
        DWORD index = 0;
        for (;; ++index) {
            DWORD length = 64;
            if (RegEnumKeyExW(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        }
        // After the loop index equals the number of names read, so an early failure shows as a
        // different count.
        if (static_cast<int>(index) != count) state.SkipWithError("the enumeration ended early");
        RegCloseKey(opened);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_EnumerateByIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A root of its own, removed afterwards: the benchmark leaves nothing in the user's stand-in state.
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
    std::string root = standin::Root();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
