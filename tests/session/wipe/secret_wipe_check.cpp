#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/tessolink/session/memory_wipe.h"
#include "tests/session/support/recording_engine.h"
#include "tests/support/freed_buffer_scan.h"

namespace {

constexpr char16_t kSecret[] = u"Sentinel-Password-4711";
constexpr char kSecretUtf8[] = "Sentinel-Password-4711";

void ScanWide() { freedscan::Begin(kSecret, sizeof kSecret - sizeof(char16_t)); }
void ScanNarrow() { freedscan::Begin(kSecretUtf8, sizeof kSecretUtf8 - 1); }

// Every field that holds a credential or a login body gets the sentinel, each in a text long enough to
// live on the heap.
void Plant(sessiontest::RecordingEngine& engine) {
    const CString wide = CString(kSecret) + CString(u'.', 40);
    SecureString narrow(kSecretUtf8);  // the test's own copies must not leave the sentinel behind either
    narrow.append(40, '.');
    SecureString body("credential=");
    body += narrow;
    engine.m_strPass = wide;
    engine.m_strSavedPass = wide;
    engine.m_strProxyPass = wide;
    engine.m_strTokenCode = wide;
    engine.SetVPNCookie(wide);
    engine.SetSAMLFormData(wide);
    engine.m_strPassUtf8 = narrow.c_str();
    engine.m_strUserUtf8 = narrow.c_str();
    engine.m_strLoginBody = body.c_str();
    engine.m_strEncodedBody = narrow.c_str();
}

// The control: without it the checks below could pass because the scan sees nothing.
TEST(EngineSecrets, ThePlainStringControlIsFound) {
    ScanWide();
    { std::u16string plain = std::u16string(kSecret) + std::u16string(40, u'.'); }
    EXPECT_GT(freedscan::End(), 0);
}

TEST(EngineSecrets, NoPlantedPasswordOutlivesTheEngineInFreedMemory) {
    ScanWide();
    {
        sessiontest::RecordingEngine engine;
        Plant(engine);
    }
    EXPECT_EQ(freedscan::End(), 0);
    ScanNarrow();
    {
        sessiontest::RecordingEngine engine;
        Plant(engine);
        engine.BaseInit();
        EXPECT_TRUE(engine.m_strPass.IsEmpty() && engine.m_strPassUtf8.empty() && engine.m_strLoginBody.empty());
    }
    EXPECT_EQ(freedscan::End(), 0);
}

TEST(EngineSecrets, TheScratchBufferZeroesWhatItFrees) {
    ScanNarrow();
    {
        HeapByteBuffer buffer;
        for (int round = 0; round < 3; ++round) {  // each Alloc frees the buffer before
            BYTE* data = buffer.Alloc(static_cast<int>(sizeof kSecretUtf8) + round);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data[0], 0);
            std::memcpy(data, kSecretUtf8, sizeof kSecretUtf8);
        }
    }
    std::string text;
    text.reserve(100);  // no growth: only the wipe decides what the freed buffer holds
    text = kSecretUtf8;
    WipeStdString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(freedscan::End(), 0);
    HeapByteBuffer empty;
    EXPECT_EQ(empty.Alloc(0), nullptr);
    EXPECT_EQ(empty.size, 0);
}

}  // namespace
