// The exported WinHTTP functions: argument checks, handle look-up and the per-thread last error; the work
// is done by the session, connect and request objects.
#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "platform/win32/unicode.h"
#include "platform/winhttp/handle_table.h"
#include "platform/winhttp/request.h"
#include "platform/winhttp/request_text.h"
#include "platform/winhttp/session.h"
#include "platform/winhttp/settings.h"
#include "platform/winhttp/winhttp.h"

using standin::Utf16ToUtf8;
using standin::WideLength;
using namespace standin::winhttp;

namespace {

// Runs curl_global_init once for the process, however many threads open a session at the same
// time. The result is kept in a static, so a failed initialisation is not retried and later calls
// return false as well.
bool CurlReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// Stores the error and returns FALSE, so that a check can set the last error and leave in one
// statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Clears the last error as well, so a code left by an earlier call on this thread is not mistaken
// for this call's result.
BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The length must be exactly four bytes; a longer buffer is refused too. The bytes are copied with
// memcpy because the caller's pointer need not be aligned for a DWORD. On failure value is left
// unchanged.
bool ReadDword(LPVOID buffer, DWORD length, DWORD& value) {
    if (buffer == nullptr || length != sizeof(DWORD)) return false;
    std::memcpy(&value, buffer, sizeof value);
    return true;
}

// Follows the Windows size-query convention: a null or short buffer fails, but length then tells
// the size needed. With length 2 the call sets it to 4 and reports ERROR_INSUFFICIENT_BUFFER; with
// length 8 it writes four bytes and sets length to 4.
BOOL WriteDword(LPVOID buffer, LPDWORD length, DWORD value) {
    if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (buffer == nullptr || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof(DWORD);
    return Succeed();
}

bool IsTimeoutOption(DWORD option) {
    return option == WINHTTP_OPTION_RESOLVE_TIMEOUT || option == WINHTTP_OPTION_CONNECT_TIMEOUT ||
           option == WINHTTP_OPTION_SEND_TIMEOUT || option == WINHTTP_OPTION_RECEIVE_TIMEOUT;
}

// Call only with an option that IsTimeoutOption accepts: the default branch stands for the receive
// time-out, so any other option would return that value as well.
DWORD TimeoutOf(const Timeouts& timeouts, DWORD option) {
    switch (option) {
        case WINHTTP_OPTION_RESOLVE_TIMEOUT: return timeouts.resolve;
        case WINHTTP_OPTION_CONNECT_TIMEOUT: return timeouts.connect;
        case WINHTTP_OPTION_SEND_TIMEOUT: return timeouts.send;
        default: return timeouts.receive;
    }
}

// The four bits combine to 0x2A80. WinHttpSetOption refuses a value with a bit outside this mask,
// so a protocol added to the header must be added here before a caller can select it.
constexpr DWORD kKnownProtocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 |
                                  WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;

}  // namespace

// Both proxy string parameters are ignored, since the access type alone decides whether the proxy
// setting is used. The session is built only after every argument has passed, so the early returns
// have nothing to undo.
extern "C" HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR, LPCWSTR, DWORD flags) {
    if ((flags & WINHTTP_FLAG_ASYNC) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    bool useProxySetting;
    // Types 0 and 4 use the configured proxy and type 1 connects directly. A named proxy (3) is
    // refused rather than silently treated as one of the others.
    switch (accessType) {
        case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY:
        case WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY: useProxySetting = true; break;
        case WINHTTP_ACCESS_TYPE_NO_PROXY: useProxySetting = false; break;
        default: SetLastError(ERROR_NOT_SUPPORTED); return nullptr;
    }
    if (!CurlReady()) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
        return nullptr;
    }
    std::string agentText = agent != nullptr ? Utf16ToUtf8(std::u16string_view(agent, WideLength(agent))) : "";
    // A line break in the agent text would end its header line early and let the rest pass as
    // further headers.
    if (agentText.find_first_of("\r\n") != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* session = new Session(std::move(agentText), useProxySetting, CurrentSettings());
    // The session has no handle yet, so the caller could never close it. It is closed and its
    // reference dropped here instead.
    if (session->Share() == nullptr) {
        session->Close();
        session->Release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HINTERNET handle = RegisterHandle(session);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// A failed look-up returns without setting an error here; the last error is whatever
// LookupHandleAs left. The other functions that take a handle do the same.
extern "C" HINTERNET WinHttpConnect(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT port, DWORD) {
    ObjectRef<Session> session = LookupHandleAs<Session>(sessionHandle, ObjectKind::Session);
    if (!session) return nullptr;
    if (serverName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string host = Utf16ToUtf8(std::u16string_view(serverName, WideLength(serverName)));
    if (!IsValidHostName(host)) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return nullptr;
    }
    // Takes the brackets off an IPv6 literal: "[::1]" has five characters, so substr(1, 3) leaves
    // "::1". It must follow the validity check, because front() needs a non-empty string and the
    // last character is dropped without being looked at.
    if (host.front() == '[') host = host.substr(1, host.size() - 2);
    HINTERNET handle = RegisterHandle(new Connect(session.get(), std::move(host), port));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// A null verb means GET and a null object name means "/". The referrer and the accept types are
// ignored, so a caller that needs those headers has to add them itself.
extern "C" HINTERNET WinHttpOpenRequest(HINTERNET connectHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                        LPCWSTR, LPCWSTR*, DWORD flags) {
    ObjectRef<Connect> connect = LookupHandleAs<Connect>(connectHandle, ObjectKind::Connect);
    if (!connect) return nullptr;
    std::string verbText = verb != nullptr ? Utf16ToUtf8(std::u16string_view(verb, WideLength(verb))) : "GET";
    std::string target = objectName != nullptr ? Utf16ToUtf8(std::u16string_view(objectName, WideLength(objectName))) : "/";
    std::string versionText = version != nullptr ? Utf16ToUtf8(std::u16string_view(version, WideLength(version))) : "";
    std::string encoded;
    if (!IsValidVerb(verbText) || !EncodeRequestTarget(target, encoded)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A null or empty version is accepted and means HTTP/1.1, the only one supported; "HTTP/1.0",
    // for example, fails with ERROR_NOT_SUPPORTED.
    if (!versionText.empty() && versionText != "HTTP/1.1") {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    bool secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    HINTERNET handle = RegisterHandle(new Request(connect.get(), std::move(verbText), std::move(encoded), secure));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WinHttpCloseHandle(HINTERNET handle) {
    // The handle leaves the table before the object is closed, so a second close of the same
    // handle finds nothing and returns FALSE.
    ObjectRef<InternetObject> object = UnregisterHandle(handle);
    if (!object) return FALSE;
    object->Close();
    // release() detaches the pointer from the ObjectRef, so the reference is given up once,
    // through ReleaseFromCaller, and not again by the destructor. The object may be gone after
    // this line and must not be touched.
    object.release()->ReleaseFromCaller();
    return Succeed();
}

extern "C" WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
                                                            DWORD notifications, DWORD_PTR) {
    ObjectRef<InternetObject> object = LookupHandle(handle);
    // Failure is the all-ones pointer, not null, because null is a valid answer when no callback
    // was set before.
    if (!object) return WINHTTP_INVALID_STATUS_CALLBACK;
    SetLastError(ERROR_SUCCESS);
    return object->SetCallback(callback, notifications);
}

// Time-outs are accepted on every kind of handle, the protocol mask only on a session, and the
// remaining options only on a request.
extern "C" BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
    ObjectRef<InternetObject> object = LookupHandle(handle);
    if (!object) return FALSE;
    DWORD value = 0;
    if (IsTimeoutOption(option)) {
        if (!ReadDword(buffer, length, value)) return Fail(ERROR_INVALID_PARAMETER);
        object->SetTimeout(option, value);
        return Succeed();
    }
    if (option == WINHTTP_OPTION_SECURE_PROTOCOLS) {
        if (object->Kind() != ObjectKind::Session) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        if (!ReadDword(buffer, length, value)) return Fail(ERROR_INVALID_PARAMETER);
        // Zero would leave no protocol to negotiate. As an example, 0xA00 (TLS 1.1 and 1.2)
        // passes, while 0xA01 is refused for its lowest bit.
        if (value == 0 || (value & ~kKnownProtocols) != 0) return Fail(ERROR_INVALID_PARAMETER);
        static_cast<Session*>(object.get())->SetSecureProtocols(value);
        return Succeed();
    }
    // An unknown option is refused before the handle kind is looked at: on a session, option 93
    // gives ERROR_WINHTTP_INVALID_OPTION, but option 31 gives ERROR_WINHTTP_INCORRECT_HANDLE_TYPE.
    if (option != WINHTTP_OPTION_SECURITY_FLAGS && option != WINHTTP_OPTION_ENABLE_FEATURE &&
        option != WINHTTP_OPTION_CLIENT_CERT_CONTEXT) {
        return Fail(ERROR_WINHTTP_INVALID_OPTION);
    }
    if (object->Kind() != ObjectKind::Request) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    auto* request = static_cast<Request*>(object.get());
    BOOL ok = FALSE;
    if (option == WINHTTP_OPTION_SECURITY_FLAGS) {
        if (!ReadDword(buffer, length, value)) return Fail(ERROR_INVALID_PARAMETER);
        ok = request->SetSecurityFlags(value);
    } else if (option == WINHTTP_OPTION_ENABLE_FEATURE) {
        if (!ReadDword(buffer, length, value)) return Fail(ERROR_INVALID_PARAMETER);
        if (value != WINHTTP_ENABLE_SSL_REVOCATION) return Fail(ERROR_INVALID_PARAMETER);
        ok = request->SetRevocation(true);
    } else {
        // A null buffer (WINHTTP_NO_CLIENT_CERT_CONTEXT) selects no client certificate, and its
        // length is not checked. Otherwise the buffer is the context itself, not a pointer to one,
        // hence the size test.
        if (buffer == nullptr) {
            ok = request->SetClientCertificate(nullptr);
        } else {
            if (length != sizeof(CERT_CONTEXT)) return Fail(ERROR_INVALID_PARAMETER);
            ok = request->SetClientCertificate(static_cast<PCCERT_CONTEXT>(buffer));
        }
    }
    // On failure the last error is not touched, so the code stored by the request's method reaches
    // the caller.
    return ok ? Succeed() : FALSE;
}

extern "C" BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length) {
    ObjectRef<InternetObject> object = LookupHandle(handle);
    if (!object) return FALSE;
    if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (IsTimeoutOption(option)) return WriteDword(buffer, length, TimeoutOf(object->GetTimeouts(), option));
    if (option == WINHTTP_OPTION_SECURE_PROTOCOLS) {
        if (object->Kind() != ObjectKind::Session) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return WriteDword(buffer, length, static_cast<Session*>(object.get())->SecureProtocols());
    }
    // The options that can be read differ from those that can be set: the client certificate and
    // the revocation feature are write-only here and end in ERROR_WINHTTP_INVALID_OPTION.
    if (option != WINHTTP_OPTION_SECURITY_FLAGS && option != WINHTTP_OPTION_CONNECTION_INFO &&
        option != WINHTTP_OPTION_SERVER_CERT_CONTEXT && option != WINHTTP_OPTION_SERVER_CERT_CHAIN_CONTEXT) {
        return Fail(ERROR_WINHTTP_INVALID_OPTION);
    }
    if (object->Kind() != ObjectKind::Request) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    auto* request = static_cast<Request*>(object.get());
    BOOL ok;
    switch (option) {
        // Returns at once because WriteDword has already set the last error, for success and
        // failure alike.
        case WINHTTP_OPTION_SECURITY_FLAGS: return WriteDword(buffer, length, request->SecurityFlags());
        case WINHTTP_OPTION_SERVER_CERT_CONTEXT: ok = request->QueryServerCertificate(buffer, length); break;
        case WINHTTP_OPTION_SERVER_CERT_CHAIN_CONTEXT: ok = request->QueryServerChain(buffer, length); break;
        // Only WINHTTP_OPTION_CONNECTION_INFO can get here, thanks to the filter above. An option
        // added to that filter needs its own case, or it would be answered with connection data.
        default: ok = request->QueryConnectionInfo(buffer, length); break;
    }
    return ok ? Succeed() : FALSE;
}

// An addition to the WinHTTP functions, with C++ linkage because it takes a C++ object. The check
// is moved into the request.
BOOL standin::winhttp::SetCertificateCheck(HINTERNET handle, CertificateCheck check) {
    ObjectRef<Request> request = LookupHandleAs<Request>(handle, ObjectKind::Request);
    if (!request) return FALSE;
    return request->SetCertificateCheck(std::move(check)) ? Succeed() : FALSE;
}

extern "C" BOOL WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
    ObjectRef<Request> request = LookupHandleAs<Request>(handle, ObjectKind::Request);
    if (!request) return FALSE;
    if (headers == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // A length of -1 means the text is null-terminated; any other value is a count of UTF-16
    // units, not bytes.
    size_t length = headersLength == static_cast<DWORD>(-1) ? WideLength(headers) : headersLength;
    std::u16string_view text(headers, length);
    // An explicit length must not count the terminator: u"A: b" has four units, so passing 5 takes
    // in the null and fails with ERROR_WINHTTP_INVALID_HEADER.
    if (text.find(u'\0') != std::u16string_view::npos) return Fail(ERROR_WINHTTP_INVALID_HEADER);
    std::vector<std::string> lines;
    if (!ParseHeaderText(text, lines) || lines.empty()) return Fail(ERROR_WINHTTP_INVALID_HEADER);
    return request->AddHeaders(lines, modifiers) ? Succeed() : FALSE;
}

extern "C" BOOL WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                                   DWORD optionalLength, DWORD totalLength, DWORD_PTR context) {
    ObjectRef<Request> request = LookupHandleAs<Request>(handle, ObjectKind::Request);
    if (!request) return FALSE;
    // The whole body must come with this call, so the total has to equal the part supplied. A null
    // body is fine with length 0.
    if (totalLength != optionalLength || (optional == nullptr && optionalLength > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);  // WinHttpWriteData is not provided
    }
    std::vector<std::string> lines;
    // Headers are optional here: null leaves lines empty and the length is ignored. Text that
    // parses to no lines is accepted too, unlike in WinHttpAddRequestHeaders.
    if (headers != nullptr) {
        size_t length = headersLength == static_cast<DWORD>(-1) ? WideLength(headers) : headersLength;
        std::u16string_view text(headers, length);
        if (text.find(u'\0') != std::u16string_view::npos || !ParseHeaderText(text, lines)) {
            return Fail(ERROR_WINHTTP_INVALID_HEADER);
        }
    }
    return request->Send(lines, optional, optionalLength, context) ? Succeed() : FALSE;
}

extern "C" BOOL WinHttpReceiveResponse(HINTERNET handle, LPVOID reserved) {
    ObjectRef<Request> request = LookupHandleAs<Request>(handle, ObjectKind::Request);
    if (!request) return FALSE;
    if (reserved != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return request->ReceiveResponse() ? Succeed() : FALSE;
}

// The header name and index are ignored, as only the complete raw block can be queried.
extern "C" BOOL WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR, LPVOID buffer, LPDWORD length,
                                    LPDWORD) {
    ObjectRef<Request> request = LookupHandleAs<Request>(handle, ObjectKind::Request);
    if (!request) return FALSE;
    if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The level must match exactly, so 22 combined with any modifier bit is refused as well.
    if (infoLevel != WINHTTP_QUERY_RAW_HEADERS_CRLF) return Fail(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
    return request->QueryRawHeaders(buffer, length) ? Succeed() : FALSE;
}

// The pointer is passed on unchecked, so any rule about null belongs to the request's method. The
// same holds for the buffer and count in WinHttpReadData.
extern "C" BOOL WinHttpQueryDataAvailable(HINTERNET handle, LPDWORD available) {
    ObjectRef<Request> request = LookupHandleAs<Request>(handle, ObjectKind::Request);
    if (!request) return FALSE;
    return request->QueryDataAvailable(available) ? Succeed() : FALSE;
}

// TRUE means that the request accepted the read. Sessions are asynchronous only, so the outcome is
// told through the callback, as READ_COMPLETE or REQUEST_ERROR.
extern "C" BOOL WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD size, LPDWORD bytesRead) {
    ObjectRef<Request> request = LookupHandleAs<Request>(handle, ObjectKind::Request);
    if (!request) return FALSE;
    return request->ReadData(buffer, size, bytesRead) ? Succeed() : FALSE;
}
