#include <gtest/gtest.h>

#include "platform/suite/utilsdll/process_lookup.h"
#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/registry.h"

namespace {

TEST(LibraryLoader, BuiltInModulesExportTheStandInsOwnFunctions) {
    for (const char16_t* name : {u"ntdll.dll", u"NTDLL.DLL", u"ntdll", u"C:\\Windows\\System32\\ntdll.dll"}) {
        HMODULE module = GetModuleHandleW(name);
        ASSERT_NE(module, nullptr);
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
    EXPECT_EQ(GetModuleHandleW(u"utilsdll.dll"), utils);
    EXPECT_TRUE(FreeLibrary(utils));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"Wscapi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(LibraryLoader, TestsCanMakeAModuleAbsent) {
    standin::loader::FailLoadOf("NTDLL");
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("ntdll.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryA("utilsdll.dll") != nullptr, true) << "only the named module fails";
    standin::loader::ClearLoadFailures();
    EXPECT_NE(GetModuleHandleA("ntdll.dll"), nullptr);
}

}  // namespace
