// The request engine's small members: the error texts, the debugger lines and the fixed answers.
#include <cstdarg>
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/format_message.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/security.h"
#include "platform/win32/threads.h"

DWORD CSslvpnBase::GetHttpRequestFlag() { return 0; }

// WinHTTP's codes below 12175 have their texts in wininet's table; the others in the system's.
void CSslvpnBase::GetErrorMessage(DWORD code, CString* text) {
    if (text == nullptr) return;
    LPWSTR message = nullptr;
    const DWORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
    DWORD length = 0;
    // GetModuleHandleW does not load the library, so these texts depend on wininet.dll already
    // being in the process.
    if (code >= 12000 && code <= 12174) {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                GetModuleHandleW(u"wininet.dll"), code, language,
                                reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    } else {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code, language,
                                reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    }
    // A code without a text empties the string, so the caller does not see an earlier message.
    if (length == 0 || message == nullptr) {
        text->Empty();
        return;
    }
    *text = message;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER had the system allocate this buffer, which the caller must
    // free with LocalFree once the text is copied.
    LocalFree(message);
}

// The connection's options stay as the session set them.
void CSslvpnBase::ChangeSessionOpt(HINTERNET, int) {}

int CSslvpnBase::IsAnyPopupDlgVisible() { return m_bProxyDlgVisible != 0 || m_bPinDlgVisible != 0 ? 1 : 0; }

// Formats the arguments first, then puts the process id text and the current thread id before
// them. When formatting yields an empty string, nothing is written, not even the prefix.
void CSslvpnBase::SSLVPNOutputDebugStringArgsA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = SslvpnLogFormat(format, args);
    va_end(args);
    if (text.empty()) return;
    std::string line = "PID:" + m_strProcessIdA + ",TID:" + std::to_string(GetCurrentThreadId()) + " " + text;
    OutputDebugStringA(line.c_str());
}

void CSslvpnBase::SSLVPNOutputDebugStringArgsW(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = SslvpnLogFormatW(format, args);
    va_end(args);
    if (text.empty()) return;
    const std::string thread = std::to_string(GetCurrentThreadId());
    // The thread id consists of decimal digits only, so widening it character by character gives
    // correct UTF-16 without a conversion call.
    std::u16string line = u"PID:" + m_strProcessIdW + u",TID:" + std::u16string(thread.begin(), thread.end()) + u" " + text;
    OutputDebugStringW(line.c_str());
}
