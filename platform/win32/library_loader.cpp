#include "platform/win32/library_loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/com/machine_facts.h"
#include "platform/com/wscapi.h"
#include "platform/win32/errors.h"
#include "platform/win32/module_name.h"
#include "platform/win32/unicode.h"

namespace standin::loader {
namespace {

struct BuiltIn {
    const char* name;
    const Export* exports;
    // For a module that the machine facts decide: whether it is there, and its exports.
    bool (*present)() = nullptr;
    FARPROC (*lookup)(const char* name) = nullptr;
};

const Export kNoExports[] = {{nullptr, nullptr}};

// The first two and wininet (for its message table) are always loaded; the third stands for every module
// the machine facts list as loaded in the process, which exports nothing that could be called here; the
// Security Center API is there when the machine has Security Center.
const BuiltIn kBuiltIns[] = {{"ntdll.dll", kNtdllExports},
                             {"kernel32.dll", kKernel32Exports},
                             {"(loaded by the machine facts)", kNoExports},
                             {"wscapi.dll", kNoExports, &wsc::ModulePresent, &wsc::Export},
                             {"wininet.dll", kNoExports}};
const BuiltIn& kFactModule = kBuiltIns[2];

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// "C:\x\Kernel32" -> "kernel32.dll": the file name, lower case, with ".dll" when it has no extension.
std::string Normalised(std::string_view name) {
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string lower = Lower(name);
    if (lower.find('.') == std::string::npos) lower += ".dll";
    return lower;
}

struct Failures {
    std::mutex lock;
    std::set<std::string> names;
};

Failures& FailureList() {
    static Failures* failures = new Failures;
    return *failures;
}

bool MustFail(const std::string& normalised) {
    Failures& failures = FailureList();
    std::lock_guard<std::mutex> guard(failures.lock);
    return failures.names.count(normalised) != 0;
}

const BuiltIn* FindBuiltIn(const std::string& normalised) {
    for (const BuiltIn& module : kBuiltIns) {
        if (&module != &kFactModule && normalised == module.name) {
            return module.present == nullptr || module.present() ? &module : nullptr;
        }
    }
    return nullptr;
}

const BuiltIn* AsBuiltIn(HMODULE module) {
    for (const BuiltIn& builtIn : kBuiltIns) {
        if (module == static_cast<const void*>(&builtIn)) return &builtIn;
    }
    return nullptr;
}

HMODULE Handle(const BuiltIn* module) { return const_cast<BuiltIn*>(module); }

// The absolute path of "lib<Name>.so" beside the stand-in library, or empty.
std::string SuiteLibraryPath(const std::string& normalised) {
    if (normalised.size() <= 4 || normalised.compare(normalised.size() - 4, 4, ".dll") != 0) return {};
    std::string wanted = "lib" + normalised.substr(0, normalised.size() - 4) + ".so";
    std::string folder = LibraryFolder();
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (Lower(entry->d_name) == wanted) {
                found = folder + "/" + entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

// A bare name, or a name whose folder is the suite's: the only place a suite DLL can be.
bool InSuiteFolder(std::string_view name) {
    const size_t slash = name.find_last_of("\\/");
    if (slash == std::string_view::npos) return true;
    std::string folder = Lower(name.substr(0, slash + 1));
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    return folder == Lower(Utf16ToUtf8(SuiteFolder()));
}

HMODULE MainProgram() { return dlopen(nullptr, RTLD_NOW); }

link_map* MainProgramMap() {
    link_map* map = nullptr;
    void* main = MainProgram();
    return main != nullptr && dlinfo(main, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// "<stand-in folder>/libName.so" is "Name.dll" in the suite's folder; other libraries have no Windows name.
bool SuiteWindowsName(const std::string& linuxPath, std::u16string& path) {
    const size_t slash = linuxPath.find_last_of('/');
    if (slash == std::string::npos || linuxPath.compare(0, slash, LibraryFolder()) != 0) return false;
    const std::string file = linuxPath.substr(slash + 1);
    if (file.size() <= 6 || file.compare(0, 3, "lib") != 0 || file.compare(file.size() - 3, 3, ".so") != 0) {
        return false;
    }
    path = SuiteFolder() + Utf8ToUtf16(file.substr(3, file.size() - 6)) + u".dll";
    return true;
}

// The paths of the process's shared libraries, copied out while the loader's list is held still.
std::vector<std::string> LoadedLibraryPaths() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// GetModuleFileName's answer for a handle of this loader.
bool WindowsNameOf(HMODULE module, std::u16string& path) {
    if (module == Handle(&kFactModule)) return false;  // known only by the name it was asked for
    if (const BuiltIn* builtIn = AsBuiltIn(module)) {
        path = u"C:\\Windows\\System32\\" + Utf8ToUtf16(builtIn->name);
        return true;
    }
    if (module == MainProgram()) {
        path = HostExecutablePath();
        return true;
    }
    // Only a handle that names a loaded library is compared; nothing is read through `module` itself.
    for (const std::string& library : LoadedLibraryPaths()) {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) continue;
        dlclose(handle);
        if (handle == module) return SuiteWindowsName(library, path);
    }
    return false;
}

// Every handle GetModuleFileName is asked about comes from this loader, so the names are in place once it
// has been called.
void InstallWindowsNames() {
    static const bool installed = (SetModuleNameResolver(&WindowsNameOf), true);
    (void)installed;
}

// The module that holds `address`, with a reference when `counted`.
HMODULE ModuleAt(const void* address, bool counted) {
    Dl_info info{};
    link_map* map = nullptr;
    if (address == nullptr || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return nullptr;
    }
    if (map == MainProgramMap()) return MainProgram();
    // The address lies in the library, so it stays loaded while its name is read.
    void* handle = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr && !counted) dlclose(handle);
    return handle;
}

HMODULE Load(std::string_view name, bool counted) {
    InstallWindowsNames();
    std::string normalised = Normalised(name);
    if (normalised == ".dll" || MustFail(normalised)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (const BuiltIn* module = FindBuiltIn(normalised)) return Handle(module);
    if (!InSuiteFolder(name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string path = SuiteLibraryPath(normalised);
    void* handle = nullptr;
    if (!path.empty()) handle = dlopen(path.c_str(), RTLD_NOW | (counted ? 0 : RTLD_NOLOAD));
    if (handle == nullptr && !counted && facts::ModuleLoaded(normalised)) return Handle(&kFactModule);
    if (handle == nullptr) {
        if (!path.empty() && counted) std::fprintf(stderr, "tessolink stand-in: cannot load %s: %s\n", path.c_str(), dlerror());
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // GetModuleHandle takes no reference: the module stays loaded by whoever loaded it.
    if (!counted) dlclose(handle);
    return handle;
}

}  // namespace

void FailLoadOf(std::string_view moduleName) {
    Failures& failures = FailureList();
    std::lock_guard<std::mutex> guard(failures.lock);
    failures.names.insert(Normalised(moduleName));
}

void ClearLoadFailures() {
    Failures& failures = FailureList();
    std::lock_guard<std::mutex> guard(failures.lock);
    failures.names.clear();
}

std::string LibraryFolder() {
    // Any object of this library tells dladdr which file it was loaded from.
    static const char kAnchor = 0;
    Dl_info info{};
    if (dladdr(&kAnchor, &info) == 0 || info.dli_fname == nullptr) return ".";
    std::string path = info.dli_fname;
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace standin::loader

extern "C" HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return standin::loader::Load(fileName, true);
}

extern "C" HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return standin::loader::Load(standin::Utf16ToUtf8(fileName), true);
}

extern "C" HMODULE GetModuleHandleA(LPCSTR moduleName) {
    standin::loader::InstallWindowsNames();
    if (moduleName == nullptr) return standin::loader::MainProgram();
    return standin::loader::Load(moduleName, false);
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    standin::loader::InstallWindowsNames();
    if (moduleName == nullptr) return standin::loader::MainProgram();
    return standin::loader::Load(standin::Utf16ToUtf8(moduleName), false);
}

extern "C" BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
    standin::loader::InstallWindowsNames();
    constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (module != nullptr) *module = nullptr;
    if (module == nullptr || (flags & ~kKnown) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool counted = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0;
    HMODULE found = nullptr;
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0) {
        found = standin::loader::ModuleAt(moduleName, counted);
        if (found == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    } else if (moduleName == nullptr) {
        found = standin::loader::MainProgram();
    } else {
        found = standin::loader::Load(standin::Utf16ToUtf8(moduleName), counted);  // sets the error
    }
    *module = found;
    return found != nullptr ? TRUE : FALSE;
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    // An ordinal (a "name" below 0x10000) is not supported.
    if (module == nullptr || procName == nullptr || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(module == nullptr ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (const standin::loader::BuiltIn* builtIn = standin::loader::AsBuiltIn(module)) {
        if (builtIn->lookup != nullptr) {
            const FARPROC address = builtIn->lookup(procName);
            if (address == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
            return address;
        }
        for (const standin::loader::Export* entry = builtIn->exports; entry->name != nullptr; ++entry) {
            if (std::strcmp(entry->name, procName) == 0) return entry->address;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(module, procName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC address = nullptr;
    static_assert(sizeof address == sizeof symbol);
    std::memcpy(&address, &symbol, sizeof address);
    return address;
}

extern "C" BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (standin::loader::AsBuiltIn(module) != nullptr) return TRUE;
    if (dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
