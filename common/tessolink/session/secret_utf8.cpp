/*
 * Measures the UTF-8 form first, then converts into a string of that size; empty text or a failed
 * conversion gives an empty result.
 */
#include "common/tessolink/session/secret_utf8.h"

#include "platform/win32/codepage.h"

namespace tessolink::session {

SecureString SecretToUtf8(const CString& text) {
    SecureString out;
    if (text.IsEmpty()) return out;
    // The explicit length keeps a terminating NUL out of the count: "é1" needs 3 bytes.
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    const int written = WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), out.data(), needed,
                                            nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

}  // namespace tessolink::session
