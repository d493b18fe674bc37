/*
 * Tells which file a module handle stands for. Both entry points ask PathOf, which answers the
 * null module from the stored host path and passes other handles to the installed resolver. The
 * host path is worked out on first use and kept under a mutex, while the resolver is a lone atomic
 * pointer. The path is UTF-16 throughout; the narrow call converts it and then measures and cuts
 * in bytes.
 */
#include "platform/win32/module_name.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/win32/errors.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

// The trailing backslash is needed: DefaultHostPath appends the file name directly.
constexpr char16_t kInstallFolder[] = u"C:\\Program Files\\Talmora\\KesvaClient\\";

std::u16string DefaultHostPath() {
    std::string fromEnvironment = EnvironmentValue(kHostExeVariable);
    if (!fromEnvironment.empty()) return Utf8ToUtf16(fromEnvironment);
    char buffer[4096];
    // readlink writes no terminator, so one byte is held back for it. If it fails, the fixed name
    // above stays.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string name = "tessolink-host";
    if (n > 0) {
        buffer[n] = '\0';
        // Only the file name is kept: "/opt/x/agent" becomes "agent" in the suite's folder.
        const char* slash = std::strrchr(buffer, '/');
        name = slash != nullptr ? slash + 1 : buffer;
    }
    return SuiteFolder() + Utf8ToUtf16(name);
}

struct HostPathState {
    std::mutex mutex;
    std::u16string path = DefaultHostPath();  // guarded by mutex
};

// Never freed, so the path can still be asked for while the process exits.
HostPathState& State() {
    static auto* state = new HostPathState();
    return *state;
}

std::atomic<ModuleNameResolver> g_resolver{nullptr};

bool PathOf(HMODULE module, std::u16string& path) {
    if (module == nullptr) {
        path = HostExecutablePath();
        return true;
    }
    // The acquire pairs with the release in SetModuleNameResolver: a thread that sees the pointer
    // also sees what the installing thread wrote before it.
    ModuleNameResolver resolver = g_resolver.load(std::memory_order_acquire);
    return resolver != nullptr && resolver(module, path);
}

}  // namespace

std::u16string SuiteFolder() { return kInstallFolder; }

// Returns a copy made under the lock, as SetHostExecutablePath may replace the string at any
// moment.
std::u16string HostExecutablePath() {
    HostPathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.path;
}

void SetHostExecutablePath(std::u16string path) {
    HostPathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.path = std::move(path);
}

void SetModuleNameResolver(ModuleNameResolver resolver) { g_resolver.store(resolver, std::memory_order_release); }

}  // namespace standin

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::u16string path;
    if (!standin::PathOf(module, path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Strictly less, to leave room for the terminator: 20 characters fit a size of 21, while a
    // size of 20 keeps 19 and returns 20.
    if (path.size() < size) {
        std::memcpy(fileName, path.data(), path.size() * sizeof(WCHAR));
        fileName[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(fileName, path.data(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

extern "C" DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::u16string wide;
    if (!standin::PathOf(module, wide)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string path = standin::Utf16ToUtf8(wide);
    if (path.size() < size) {
        std::memcpy(fileName, path.data(), path.size());
        fileName[path.size()] = '\0';
        return static_cast<DWORD>(path.size());
    }
    // Cut before a whole character, never inside one.
    size_t keep = size - 1;
    while (keep > 0 && (static_cast<unsigned char>(path[keep]) & 0xC0) == 0x80) --keep;
    // `keep` can be below size - 1, though the result is still `size`. For "C:\é", five bytes in
    // UTF-8, a size of 5 starts at byte 4, inside the "é", and steps back to 3, leaving "C:\".
    std::memcpy(fileName, path.data(), keep);
    fileName[keep] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
