// The fixed text of the login-request encoding.
//
// Every first keystream block of an encoded login request digests 35 bytes of fixed text that the gateway
// must know as well. It is a shared key, so it is a setting rather than a constant of the code: one
// machine-wide setting, "login_encoding_fixed_text.bin" in the machine's application data
// (runtime/machine_setting.h), readable by every local account. When the file is missing it is created from
// the project's shipped default (resources/login_encoding_fixed_text.bin) with an atomic create, so two
// processes starting at once never see a half-written setting. The gateway double reads the same file.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tessolink::session {

inline constexpr size_t kLoginEncodingFixedTextSize = 35;
using LoginEncodingFixedText = std::array<unsigned char, kLoginEncodingFixedTextSize>;

// The shipped default (generated from the resource file at build time).
extern const unsigned char kLoginEncodingFixedTextDefault[];
extern const size_t kLoginEncodingFixedTextDefaultSize;

// The shipped default as a value; false when the resource does not hold exactly 35 bytes.
bool LoginEncodingFixedTextDefault(LoginEncodingFixedText& out);

// The setting's Windows-form path; "" when the machine's application-data folder is not known.
std::u16string LoginEncodingFixedTextPath();

// Reads the setting, creating it from the default when it does not exist yet. Once read, the value is
// kept for the life of the process. False when the setting cannot be created or read or does not hold
// exactly 35 bytes; `problem` then says why.
bool LoadLoginEncodingFixedText(LoginEncodingFixedText& out, std::string* problem = nullptr);

}  // namespace tessolink::session
