// GetComputerNameW: the registry's name when Windows' value is there, else a NetBIOS name made from the
// Linux host name; the buffer protocol callers rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/win32/computer_name.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"
#include "platform/win32/unicode.h"

namespace {

// Windows keeps the name where only administrators write.
void SetRegisteredName(const std::u16string& name) {
    // The write below runs as this administrator. The impersonation lasts from
    // ImpersonateLoggedOnUser to RevertToSelf, so the test reads the name back under the process's
    // own identity.
    const char* admin = "S-1-5-21-1000-1000-1000-500";
    standin::identity::control::AddUser(admin, "admin", standin::identity::Role::Administrator);
    HANDLE token = standin::identity::control::CreateUserToken(admin);
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, standin::kComputerNameKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, standin::kComputerNameValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<DWORD>((name.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    RevertToSelf();
    CloseHandle(token);
}

std::u16string ComputerName() {
    char16_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // The size goes in as a capacity with room for the terminator and comes back as the length
    // without it, which is what the check after the call compares.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buffer, &size)) return u"(failed)";
    EXPECT_EQ(size, standin::WideLength(buffer));
    return buffer;
}

TEST(ComputerName, MadeFromTheHostNameWithoutItsDomainInUpperCase) {
    // One byte is held back from gethostname, so the zeroed buffer stays terminated even when the
    // name fills it.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string expected(host);
    // The domain goes first, then the length limit applies: "build-agent-0001.lan" becomes
    // "build-agent-0001" and then the 15 characters "build-agent-000". Without a dot, find gives
    // npos and the whole name stays.
    expected = expected.substr(0, expected.find('.')).substr(0, MAX_COMPUTERNAME_LENGTH);
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : expected) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ComputerName(), standin::Utf8ToUtf16(expected));
}

TEST(ComputerName, TheRegisteredNameWinsAndTheBufferProtocolHolds) {
    SetRegisteredName(u"B\u00DCRO-7");
    EXPECT_EQ(ComputerName(), u"B\u00DCRO-7");

    char16_t small[4] = {};
    DWORD size = 4;
    // Six characters and a terminator do not fit into four, so the call fails and size is
    // overwritten with 7.
    EXPECT_FALSE(GetComputerNameW(small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 7u) << "the capacity needed, terminator included";
    EXPECT_FALSE(GetComputerNameW(small, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
