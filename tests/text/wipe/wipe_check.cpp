/*
 * Looks for a known secret in heap buffers as they are freed, to show that the string classes wipe
 * their memory. A test starts the scan, runs string operations in an inner block and then reads
 * the number of hits. The block matters: its closing brace destroys the strings, so their last
 * buffers are freed before the scan ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"
#include "tests/support/freed_buffer_scan.h"

namespace {

constexpr char16_t kSecret[] = u"Sentinel-Secret-4711";
constexpr char kSecretUtf8[] = "Sentinel-Secret-4711";

// The terminator is left out of the pattern, so the secret is also found where other text follows
// it.
void ScanWide() { freedscan::Begin(kSecret, sizeof kSecret - sizeof(char16_t)); }
void ScanNarrow() { freedscan::Begin(kSecretUtf8, sizeof kSecretUtf8 - 1); }

// The control: a plain std::u16string that grows leaves its old buffer, secret and all, to the heap.
// Without it the checks below could pass because the scan sees nothing.
TEST(Wiping, PlainStringsLeaveTheSecretInFreedMemory) {
    ScanWide();
    {
        std::u16string plain(kSecret);
        // Adding 200 characters outgrows the buffer, which forces a move to a new one.
        plain.append(200, u'x');
    }
    EXPECT_GT(freedscan::End(), 0);
}

TEST(Wiping, CStringsLeaveNoSecretInFreedMemory) {
    ScanWide();
    {
        CString text(kSecret);
        for (int i = 0; i < 8; ++i) text += CString(u'p', 50);  // every growth frees the old buffer
        text.Replace(u"p", u"qq");
        text.Delete(0, 3);
        CString copy = text;
        CString moved = std::move(copy);
        moved = CString(kSecret);
        // The secret passes through the formatter here, so the formatter's own buffers are covered
        // too.
        text.Format(u"%s|%s", kSecret, moved);
        text.GetBuffer(4000);
        text.ReleaseBuffer();
        text.Empty();
        text = kSecret;
        text.Trim(u"S");
    }
    EXPECT_EQ(freedscan::End(), 0);

    ScanNarrow();
    {
        CStringA narrow(kSecret);
        narrow.Append(std::string(500, 'n').c_str());
        CString back(narrow);
    }
    EXPECT_EQ(freedscan::End(), 0);
}

TEST(Wiping, SecureStringsLeaveNoSecretInFreedMemory) {
    ScanNarrow();
    {
        SecureString secret(kSecretUtf8);
        secret.append(300, 'x');
        SecureString moved(std::move(secret));
        SecureString assigned;
        assigned = std::move(moved);
        // Appending a string to itself may free the buffer that is being read from.
        assigned += assigned;
        assigned.Wipe();
        SecureString shortOne("pw");
        shortOne = kSecretUtf8;
    }
    EXPECT_EQ(freedscan::End(), 0);

    ScanWide();
    {
        SecureWString wide(kSecret);
        wide.insert(0, 100, u'w');
        SecureWString copy(wide);
        // Cutting the length leaves the old characters behind in the buffer, and shrinking may
        // then free that buffer.
        copy.resize(2);
        copy.shrink_to_fit();
    }
    EXPECT_EQ(freedscan::End(), 0);
}

}  // namespace
