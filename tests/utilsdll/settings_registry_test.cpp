/*
 * Checks a text setting that is looked up for the user first and for the machine second. The
 * helpers write the same value name under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, and Read
 * fetches it through the library call and turns a null result into a visible marker. Both tests
 * expect no value at their start, so they depend on a registry that does not carry over what
 * another test wrote.
 */
#include "platform/suite/utilsdll/settings_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"

namespace {

constexpr char16_t kTunnelKey[] = u"Software\\Talmora\\KesvaClient\\Sslvpn\\Tunnels\\Office";
constexpr char kAdministrator[] = "S-1-5-21-1000-1000-1000-500";

void WriteText(HKEY root, const std::u16string& text, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, kTunnelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The size is in bytes, so u"user" is stored as 8. The reader has to add the terminator
    // itself.
    ASSERT_EQ(RegSetValueExW(key, u"DATA3", 0, type, reinterpret_cast<const BYTE*>(text.data()),
                             static_cast<DWORD>(text.size() * sizeof(char16_t))),  // stored without terminator
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Writes the machine's value while impersonating an administrator. A failed assertion inside
// WriteText returns only from WriteText, so the revert and the close below still run.
void WriteMachineText(const std::u16string& text) {
    ASSERT_TRUE(standin::identity::control::AddUser(kAdministrator, "admin", standin::identity::Role::Administrator));
    HANDLE token = standin::identity::control::CreateUserToken(kAdministrator);
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    WriteText(HKEY_LOCAL_MACHINE, text);
    // Has to come before any later write, which is meant to be made as the ordinary user.
    RevertToSelf();
    CloseHandle(token);
}

std::u16string Read() {
    // The caller owns the returned text and releases it with std::free, hence the custom deleter.
    std::unique_ptr<WCHAR, decltype(&std::free)> text(reg_get_user_overridable_stringW(kTunnelKey, u"DATA3"),
                                                      &std::free);
    return text ? std::u16string(text.get()) : std::u16string(u"<none>");
}

TEST(UserOverridableSetting, TheUsersTextWinsOverTheMachines) {
    EXPECT_EQ(Read(), u"<none>");
    // Reads the error left by the lookup inside Read; the deleter does not run for a null pointer.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    WriteMachineText(u"machine");
    EXPECT_EQ(Read(), u"machine");
    WriteText(HKEY_CURRENT_USER, u"user");
    EXPECT_EQ(Read(), u"user");
    EXPECT_EQ(reg_get_user_overridable_stringW(nullptr, u"DATA3"), nullptr);
}

TEST(UserOverridableSetting, OnlyTextValuesCount) {
    // The bytes would make a perfectly readable text, so only the value's type can rule it out.
    // There is no machine value to fall back on.
    WriteText(HKEY_CURRENT_USER, u"abcd", REG_BINARY);
    EXPECT_EQ(Read(), u"<none>");
}

}  // namespace
