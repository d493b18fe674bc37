/*
 * Checks how module names, paths and addresses are turned into handles, and how handles lead to
 * functions and Windows file names. Built-in modules such as ntdll and kernel32 resolve to
 * functions linked into the program, while the suite's DLLs are real shared libraries that are
 * loaded and counted. Successful loads take a reference that FreeLibrary gives back, whereas
 * GetModuleHandleW takes none. The forced load failures are shared state and must be cleared by
 * the test that sets them.
 */
#include <gtest/gtest.h>

#include "platform/suite/utilsdll/process_lookup.h"
#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_name.h"
#include "platform/win32/registry.h"

namespace {

TEST(LibraryLoader, BuiltInModulesExportTheStandInsOwnFunctions) {
    // Upper case, a missing extension and a full path must all lead to the same module.
    for (const char16_t* name : {u"ntdll.dll", u"NTDLL.DLL", u"ntdll", u"C:\\Windows\\System32\\ntdll.dll"}) {
        HMODULE module = GetModuleHandleW(name);
        ASSERT_NE(module, nullptr);
        // Comparing with the linked function's own address shows that a looked-up call and a
        // direct call run the same code.
        EXPECT_EQ(GetProcAddress(module, "NtQueryKey"), reinterpret_cast<FARPROC>(&NtQueryKey));
    }
    HMODULE kernel32 = LoadLibraryA("kernel32");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetProcAddress(kernel32, "GetProcAddress"), reinterpret_cast<FARPROC>(&GetProcAddress));
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(kernel32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(kernel32));
}

TEST(LibraryLoader, SuiteDllsAreTheSharedLibrariesBesideTheStandIn) {
    HMODULE utils = LoadLibraryA("UtilsDll.dll");
    ASSERT_NE(utils, nullptr);
    EXPECT_EQ(GetProcAddress(utils, "ps_find_process"), reinterpret_cast<FARPROC>(&ps_find_process));
    // This lookup ignores case and adds no reference, so the single FreeLibrary below balances the
    // single load.
    EXPECT_EQ(GetModuleHandleW(u"utilsdll.dll"), utils);
    EXPECT_TRUE(FreeLibrary(utils));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"Wscapi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

std::u16string FileNameOf(HMODULE module) {
    WCHAR path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // The returned length bounds the string, so a failed call, which returns 0, gives an empty
    // string.
    return std::u16string(path, length);
}

// The suite installs its DLLs side by side in its folder: a full path finds one there and nowhere else.
TEST(LibraryLoader, AFullPathLoadsASuiteDllOnlyFromTheSuitesFolder) {
    HMODULE utils = LoadLibraryA("utilsdll.dll");
    ASSERT_NE(utils, nullptr);
    for (const char* path : {"C:\\Program Files\\Talmora\\KesvaClient\\utilsdll.dll",
                             "c:/program files/talmora/kesvaclient/UTILSDLL.DLL"}) {
        HMODULE again = LoadLibraryA(path);
        EXPECT_EQ(again, utils) << path;
        if (again != nullptr) {
            // A repeated load returns the same handle but counts again. Giving that reference back
            // leaves only the first one for the end of the test.
            EXPECT_TRUE(FreeLibrary(again));
        }
    }
    for (const char* path : {"D:\\Tools\\utilsdll.dll", "C:\\Program Files\\Talmora\\utilsdll.dll",
                             "C:\\Program Files\\Talmora\\KesvaClient\\sub\\utilsdll.dll"}) {
        SetLastError(0);
        // The DLL is still loaded at this point, so the refusal shows that a loaded module of the
        // same name does not satisfy a path in another folder, be it the parent or a subfolder.
        EXPECT_EQ(LoadLibraryA(path), nullptr) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << path;
    }
    EXPECT_NE(LoadLibraryA("D:\\Elsewhere\\kernel32.dll"), nullptr) << "the built-in modules are always there";
    EXPECT_TRUE(FreeLibrary(utils));
}

TEST(LibraryLoader, TheModuleOfAnAddressAndItsWindowsName) {
    HMODULE utils = LoadLibraryA("utilsdll.dll");
    ASSERT_NE(utils, nullptr);
    HMODULE found = nullptr;
    // With FROM_ADDRESS the name parameter carries an address inside the module.
    // UNCHANGED_REFCOUNT means no reference is taken, so found is not freed here.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(reinterpret_cast<uintptr_t>(GetProcAddress(utils, "ps_find_process"))), &found));
    EXPECT_EQ(found, utils);
    EXPECT_EQ(FileNameOf(found), standin::SuiteFolder() + u"utilsdll.dll");

    // A static object lies in the program's own image, which is what makes its address resolve to
    // the program. A local variable would not.
    static const char kInThisProgram = 0;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&kInThisProgram), &found));
    EXPECT_EQ(found, GetModuleHandleW(nullptr));
    EXPECT_EQ(FileNameOf(found), standin::HostExecutablePath());
    EXPECT_EQ(FileNameOf(GetModuleHandleW(u"ntdll")), u"C:\\Windows\\System32\\ntdll.dll");

    // By name, with a reference of its own that FreeLibrary gives back.
    ASSERT_TRUE(GetModuleHandleExW(0, u"UtilsDll.dll", &found));
    EXPECT_EQ(found, utils);
    EXPECT_TRUE(FreeLibrary(found));

    int onTheStack = 0;
    int* heap = new int(0);
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(heap), &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // found still held the utils handle from the lookup by name, so null here shows that a failed
    // call clears its output.
    EXPECT_EQ(found, nullptr);
    delete heap;
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, reinterpret_cast<LPCWSTR>(&onTheStack), &found));
    // The last error is not cleared in between, but the previous failure left ERROR_MOD_NOT_FOUND,
    // so this different code must come from the PIN call.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(FreeLibrary(utils));
}

TEST(LibraryLoader, TestsCanMakeAModuleAbsent) {
    // The name is given without extension and in upper case, yet it must hit the lookup of
    // ntdll.dll.
    standin::loader::FailLoadOf("NTDLL");
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("ntdll.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryA("utilsdll.dll") != nullptr, true) << "only the named module fails";
    // The forced failure lasts until it is cleared, and ntdll lookups would go on failing without
    // this call.
    standin::loader::ClearLoadFailures();
    EXPECT_NE(GetModuleHandleA("ntdll.dll"), nullptr);
}

}  // namespace
