// The saved password after an accepted password change: where it goes for each request source, and
// when it is not written at all.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "tests/session/support/recording_engine.h"

namespace {

namespace layout = tessolink::config::layout;

// Must end in the same connection name that Save passes to the engine, or the tests would read a
// key that is never written.
const std::u16string kKey = std::u16string(layout::kTunnelsKey) + u"\\Office";

// The protected value as text, "(missing)" or "(no key)".
std::u16string Saved(const char16_t* name) {
    // Each way of finding nothing returns its own marker, so a test can tell an absent key from an
    // absent value. The text is copied before it is freed.
    HKEY hive = nullptr;
    if (RegOpenCurrentUser(KEY_READ, &hive) != ERROR_SUCCESS) return u"(no hive)";
    HKEY key = RegUtilOpenKey(hive, kKey.c_str());
    RegCloseKey(hive);
    if (key == nullptr) return u"(no key)";
    WCHAR* text = nullptr;
    std::u16string value = u"(missing)";
    // Here a non-zero return means success, the opposite of the registry calls around it.
    if (RegQueryProtectedString(key, name, &text, nullptr) != 0 && text != nullptr) value = text;
    free(text);
    RegCloseKey(key);
    return value;
}

class ChangedPassword : public testing::Test {
protected:
    void SetUp() override {
        // Session 2 gets the SID of the test process itself, so a write made while impersonating
        // that session lands in the hive that Saved reads.
        ASSERT_TRUE(standin::identity::control::AddSession(2, standin::identity::ProcessSid(), false));
    }
    static void MakeKey() {
        HKEY hive = nullptr;
        ASSERT_EQ(RegOpenCurrentUser(KEY_WRITE, &hive), ERROR_SUCCESS);
        HKEY key = RegUtilCreateKey(hive, kKey.c_str());
        ASSERT_NE(key, nullptr);
        RegCloseKey(key);
        RegCloseKey(hive);
    }
    void Save(DWORD source, DWORD session = 2) {
        // The fields are set again on every call because the engine empties the password each
        // time, even when it wrote nothing, as with the unknown session 77.
        engine_.m_dwRequestSource = source;
        engine_.m_dwShadowSessionId = session;
        engine_.m_strChangedPassword = u"N3w-pw";
        engine_.SaveChangedPassword(CString(u"Office"));
        EXPECT_TRUE(engine_.m_strChangedPassword.empty()) << "kept no longer than the write";
    }
    sessiontest::RecordingEngine engine_;
};

TEST_F(ChangedPassword, GoesToData2AndForSourceZeroAlsoToTheCredentialProvider) {
    MakeKey();
    // Source 1 has to go first. Source 0 writes both values, after which the credential provider's
    // value could no longer be seen missing.
    Save(1);
    EXPECT_EQ(Saved(layout::kPassword), u"N3w-pw");
    EXPECT_EQ(Saved(layout::kCredentialProvider), u"(missing)");
    Save(0);
    EXPECT_EQ(Saved(layout::kCredentialProvider), u"N3w-pw");
}

TEST_F(ChangedPassword, AnotherSourceWritesAsTheSessionUserOrNotAtAll) {
    MakeKey();
    Save(2, 77);  // no such session: no impersonation, so nothing is written
    EXPECT_EQ(Saved(layout::kPassword), u"(missing)");
    Save(2, 2);
    EXPECT_EQ(Saved(layout::kPassword), u"N3w-pw");
    EXPECT_EQ(Saved(layout::kCredentialProvider), u"(missing)");
    EXPECT_FALSE(standin::identity::ThreadIsImpersonating()) << "the impersonation ended with the write";
}

TEST_F(ChangedPassword, NothingIsWrittenWhereSavingIsNotAllowedOrTheConnectionHasNoKey) {
    Save(0);
    EXPECT_EQ(Saved(layout::kPassword), u"(no key)") << "the key is opened, never created";
    MakeKey();
    // Source 0 with an existing key would otherwise write both values, so this flag alone accounts
    // for the missing one.
    engine_.m_bDisableSavePassword = 1;  // the gateway forbids saving
    Save(0);
    EXPECT_EQ(Saved(layout::kPassword), u"(missing)");
}

}  // namespace
