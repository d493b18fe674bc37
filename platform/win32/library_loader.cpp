#include "platform/win32/library_loader.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

namespace standin::loader {
namespace {

struct BuiltIn {
    const char* name;
    const Export* exports;
};

const BuiltIn kBuiltIns[] = {{"ntdll.dll", kNtdllExports}, {"kernel32.dll", kKernel32Exports}};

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
        if (normalised == module.name) return &module;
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

HMODULE Load(std::string_view name, bool counted) {
    std::string normalised = Normalised(name);
    if (normalised == ".dll" || MustFail(normalised)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (const BuiltIn* module = FindBuiltIn(normalised)) return Handle(module);
    std::string path = SuiteLibraryPath(normalised);
    void* handle = nullptr;
    if (!path.empty()) handle = dlopen(path.c_str(), RTLD_NOW | (counted ? 0 : RTLD_NOLOAD));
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
    if (moduleName == nullptr) return dlopen(nullptr, RTLD_NOW);
    return standin::loader::Load(moduleName, false);
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName == nullptr) return dlopen(nullptr, RTLD_NOW);
    return standin::loader::Load(standin::Utf16ToUtf8(moduleName), false);
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    // An ordinal (a "name" below 0x10000) is not supported.
    if (module == nullptr || procName == nullptr || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(module == nullptr ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (const standin::loader::BuiltIn* builtIn = standin::loader::AsBuiltIn(module)) {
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
