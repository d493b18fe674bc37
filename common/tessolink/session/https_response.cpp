// What the request engine takes from a response: the body, the session cookie and content type, and the
// address of the server that answered.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/gateway_text_scan.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/events.h"
#include "platform/win32/unicode.h"

namespace {

// Room for the longest IPv6 text (45 characters) and its terminator.
constexpr DWORD kAddressTextSize = 46;

// A buffer that held response bytes (cookies, tokens) is overwritten before it is freed.
class WipedBuffer {
public:
    ~WipedBuffer() { Wipe(); }
    void Resize(size_t size) {
        if (size > bytes_.size()) {
            Wipe();
            bytes_.assign(size, 0);
        }
    }
    char* Data() { return bytes_.data(); }
    void Wipe() {
        if (!bytes_.empty()) standin::WipeMemory(bytes_.data(), bytes_.size());
    }

private:
    std::vector<char> bytes_;
};

void Ipv4ToTextA(const void* address4, char* text, DWORD capacity) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, address4, 4);
    WSAAddressToStringA(reinterpret_cast<sockaddr*>(&address), sizeof address, nullptr, text, &capacity);
}

void Ipv6ToTextA(const void* address16, char* text, DWORD capacity) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    std::memcpy(&address.sin6_addr, address16, 16);
    WSAAddressToStringA(reinterpret_cast<sockaddr*>(&address), sizeof address, nullptr, text, &capacity);
}

// The address and port (host order) of a socket address as WinHTTP reports it.
void AddressText(const sockaddr_storage& address, char (&text)[kAddressTextSize], int& port) {
    std::memset(text, 0, sizeof text);
    port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        Ipv4ToTextA(&v4.sin_addr, text, kAddressTextSize);
        port = ntohs(v4.sin_port);
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        Ipv6ToTextA(&v6.sin6_addr, text, kAddressTextSize);
        port = ntohs(v6.sin6_port);
    }
}

}  // namespace

int CSslvpnBase::ReadData(HINTERNET request, _async_callback_context& context, std::string& page) {
    WipedBuffer buffer;
    bool failed = false;
    // No deadline of its own: the receive time-out ends a silent server with a request error, so a slow
    // page is read whole and a stalled one fails instead of passing for complete.
    auto completed = [&] {
        WaitForSingleObjectAsync(context.m_hEvent, INFINITE);
        if (context.m_dwError == 0) return true;
        SslvpnLog(kSslvpnLogError, "%s:%d, the body could not be read, error %u\n", "ReadData", __LINE__,
                  context.m_dwError);
        return false;
    };
    for (;;) {
        SslvpnLog(kSslvpnLogDebug, "%s", "Before calling WinHttpQueryDataAvailable\n");
        ResetEvent(context.m_hEvent);
        if (!WinHttpQueryDataAvailable(request, nullptr)) {
            SslvpnLog(kSslvpnLogDebug, "%s:%d, Error %u in WinHttpQueryDataAvailable.\n", "ReadData", __LINE__,
                      GetLastError());
            failed = true;
            break;
        }
        if (!completed()) {
            failed = true;
            break;
        }
        const DWORD size = context.m_dwBytesAvailable;
        SslvpnLog(kSslvpnLogDebug, "After calling WinHttpQueryDataAvailable, dwSize:%d\n", static_cast<int>(size));
        if (size == 0) break;
        try {
            buffer.Resize(size);
        } catch (const std::bad_alloc&) {
            SslvpnLog(kSslvpnLogError, "%s", "Out of memory\n");
            failed = true;
            break;
        }
        // The buffer stays the caller's until READ_COMPLETE, which brings the count.
        ResetEvent(context.m_hEvent);
        context.m_dwBytesRead = 0;
        if (!WinHttpReadData(request, buffer.Data(), size, nullptr)) {
            SslvpnLog(kSslvpnLogError, "Error %u in WinHttpReadData.\n", GetLastError());
            failed = true;
            break;
        }
        if (!completed()) {
            failed = true;
            break;
        }
        // Every byte read, NULs included.
        page.append(buffer.Data(), std::min(context.m_dwBytesRead, size));
    }
    if (failed) {
        // A cut body is no page: nothing of it may be parsed as if it were whole.
        standin::WipeMemory(page.data(), page.size());
        page.clear();
        return 0;
    }
    return page.empty() ? 0 : 1;
}

int CSslvpnBase::GetCookie(HINTERNET request, std::string& cookie, std::string& contentType) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    const DWORD error = GetLastError();
    SslvpnLog(kSslvpnLogDebug, "%s:%d, dwError:%d", "GetCookie", __LINE__, static_cast<int>(error));
    if (error != ERROR_INSUFFICIENT_BUFFER) return 0;

    std::u16string raw(size / sizeof(char16_t) + 1, u'\0');
    DWORD capacity = static_cast<DWORD>(raw.size() * sizeof(char16_t));
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                             &capacity, WINHTTP_NO_HEADER_INDEX)) {
        SslvpnLog(kSslvpnLogError, "%s:%d, failed to call WinHttpQueryHeaders", "GetCookie", __LINE__);
        return 0;
    }
    raw.resize(capacity / sizeof(char16_t));
    std::string text = standin::Utf16ToUtf8(raw);
    standin::WipeMemory(raw.data(), raw.size() * sizeof(char16_t));
    tessolink::session::HeaderFindings found = tessolink::session::ScanResponseHeaders(text);
    standin::WipeMemory(text.data(), text.size());

    int stored = 0;
    if (!found.cookie.empty()) {
        cookie = found.cookie;
        standin::WipeMemory(found.cookie.data(), found.cookie.size());
        stored = 1;
    }
    if (!found.contentType.empty()) {
        contentType = found.contentType;
        SSLVPNOutputDebugStringA("ContentType:%s\n", contentType.c_str());
        stored = 1;
    }
    return stored;
}

int CSslvpnBase::GetRemoteAddress(HINTERNET request, sockaddr_storage* out) {
    if (out == nullptr) return 0;
    WINHTTP_CONNECTION_INFO info{};
    DWORD size = sizeof info;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size)) return 0;
    std::memcpy(out, &info.RemoteAddress, sizeof info.RemoteAddress);
    char text[kAddressTextSize];
    int port = 0;
    AddressText(info.RemoteAddress, text, port);
    SSLVPNOutputDebugStringA("Remote Address:%s", text);
    AddressText(info.LocalAddress, text, port);
    SSLVPNOutputDebugStringA("Local Address:%s, port:%d", text, port);
    return 1;
}
