/*
 * Encrypts text with EncryptToEncString and opens it again with UnprotectText, so that writer and
 * reader are held to one format, for non-ASCII, empty and 300-character text alike.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/tunnel/tunnel_layer.h"

namespace {

std::u16string Unprotected(const std::u16string& text) {
    char16_t* plain = nullptr;
    // The plain text arrives in a buffer that the caller releases with free, hence the copy before
    // it. Failure becomes a marker text that equals none of the inputs.
    if (UnprotectText(text.c_str(), &plain) != 1 || plain == nullptr) {
        return u"(undecodable)";
    }
    std::u16string out = plain;
    std::free(plain);
    return out;
}

TEST(EncryptToEncString, WritesTheEncFormThatTheProtectedValueReaderOpens) {
    for (const std::u16string& text :
         {std::u16string(u"proxy p\u00e4ss"), std::u16string(), std::u16string(300, u'x')}) {
        const std::u16string enc = EncryptToEncString(text, 0);
        ASSERT_TRUE(enc.starts_with(u"Enc ")) << enc.size();
        // The search starts at 4 to step over the prefix and its space.
        EXPECT_EQ(enc.find_first_not_of(u"0123456789ABCDEF", 4), std::u16string::npos);
        EXPECT_EQ(Unprotected(enc), text);
        EXPECT_NE(EncryptToEncString(text, 0), enc);  // a fresh nonce each time
    }
}

TEST(EncryptToEncString, TextAlreadyInTheFormIsKept) {
    EXPECT_EQ(EncryptToEncString(u"Enc 0011", 1), u"Enc 0011");
}

}  // namespace
