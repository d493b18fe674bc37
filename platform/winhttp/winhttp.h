// The WinHTTP subset the library calls, on libcurl with the OpenSSL back end.
//
// Reproduced: the session -> connect -> request handle tree with reference counting (a closed handle
// stays alive while a child or an operation in flight uses it; closing cancels what is in flight with
// 12017 and the last reference delivers HANDLE_CLOSING with the handle's context); asynchronous mode only,
// every notification it delivers (see below) on a worker thread, in WinHTTP's order, one at a time per
// request, with the body handed over as it arrives; a callback may call back into these functions.
// HTTP/1.1 only; one cookie jar per session shared by all of its requests; no "Accept", "Expect" or "Accept-Encoding" header and no
// decompression; WinHTTP's default time-outs (connect 60 s, send 30 s, receive 30 s, the last two as
// inactivity timers); redirects as WinHTTP's default policy follows them (at most 10, never from HTTPS to
// HTTP, 301/302/303 turn into a GET without body, 307/308 keep the method and body), the raw headers
// being the final response's; one reused connection per connect handle and TLS profile; the proxy from
// the stand-in's own setting (access types 0 and 4), never from proxy environment variables. Server
// certificates are verified by the stand-in itself (tls_check.h) and decided before any request byte is
// written, with WinHTTP's secure-failure flags; the client certificate, the server certificate and its
// chain (options 47, 78 and 147) are CryptoAPI contexts (platform/crypt). SENDREQUEST_COMPLETE is told
// once the final response's headers are in, so a receive time-out before the reply ends the send stage.
//
// Notifications delivered: SECURE_FAILURE, SENDREQUEST_COMPLETE, HEADERS_AVAILABLE, DATA_AVAILABLE,
// READ_COMPLETE, REQUEST_ERROR and HANDLE_CLOSING, the ones a caller waits for. Never delivered: the
// informational ones RESOLVING_NAME, NAME_RESOLVED, CONNECTING_TO_SERVER, CONNECTED_TO_SERVER,
// SENDING_REQUEST, REQUEST_SENT, RECEIVING_RESPONSE, RESPONSE_RECEIVED, CLOSING_CONNECTION,
// CONNECTION_CLOSED, HANDLE_CREATED and REDIRECT, nor WRITE_COMPLETE (no WinHttpWriteData). WinHTTP sends
// the informational ones between the others (resolving to connected, then sending and request-sent, before
// send-complete; receiving and response-received before headers-available; closing and closed as a
// connection ends); a caller that only traces them loses nothing but those trace lines.
//
// Left out: synchronous sessions (WinHttpOpen without WINHTTP_FLAG_ASYNC fails with ERROR_NOT_SUPPORTED),
// named proxies and proxy credentials, WinHttpWriteData, authentication schemes, header queries other than
// the raw CRLF block, HTTP/2.
#pragma once

#include <sys/socket.h>

#include "platform/crypt/cert_chain.h"
#include "platform/crypt/cert_context.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

using HINTERNET = void*;
using LPHINTERNET = HINTERNET*;
using INTERNET_PORT = WORD;

using WINHTTP_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                         DWORD infoLength);
#define WINHTTP_INVALID_STATUS_CALLBACK (reinterpret_cast<WINHTTP_STATUS_CALLBACK>(static_cast<intptr_t>(-1)))

struct WINHTTP_ASYNC_RESULT {
    DWORD_PTR dwResult;  // the API that failed (API_*)
    DWORD dwError;
};

struct WINHTTP_CONNECTION_INFO {
    DWORD cbSize;
    sockaddr_storage LocalAddress;
    sockaddr_storage RemoteAddress;
};
static_assert(sizeof(WINHTTP_CONNECTION_INFO) == 264, "WINHTTP_CONNECTION_INFO is 264 bytes");
static_assert(offsetof(WINHTTP_CONNECTION_INFO, LocalAddress) == 8, "LocalAddress offset");
static_assert(offsetof(WINHTTP_CONNECTION_INFO, RemoteAddress) == 136, "RemoteAddress offset");

// WinHttpOpen access types and flags.
#define WINHTTP_ACCESS_TYPE_DEFAULT_PROXY 0u
#define WINHTTP_ACCESS_TYPE_NO_PROXY 1u
#define WINHTTP_ACCESS_TYPE_NAMED_PROXY 3u
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4u
#define WINHTTP_NO_PROXY_NAME nullptr
#define WINHTTP_NO_PROXY_BYPASS nullptr
#define WINHTTP_FLAG_ASYNC 0x10000000u

#define INTERNET_DEFAULT_PORT 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// WinHttpOpenRequest.
#define WINHTTP_NO_REFERER nullptr
#define WINHTTP_DEFAULT_ACCEPT_TYPES nullptr
#define WINHTTP_FLAG_SECURE 0x00800000u

// WinHttpSendRequest.
#define WINHTTP_NO_ADDITIONAL_HEADERS nullptr
#define WINHTTP_NO_REQUEST_DATA nullptr

// WinHttpAddRequestHeaders modifiers.
#define WINHTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000u
#define WINHTTP_ADDREQ_FLAG_ADD 0x20000000u
#define WINHTTP_ADDREQ_FLAG_REPLACE 0x80000000u

// WinHttpQueryHeaders.
#define WINHTTP_QUERY_RAW_HEADERS_CRLF 22u
#define WINHTTP_HEADER_NAME_BY_INDEX nullptr
#define WINHTTP_NO_OUTPUT_BUFFER nullptr
#define WINHTTP_NO_HEADER_INDEX nullptr

// Options.
#define WINHTTP_OPTION_RESOLVE_TIMEOUT 2u
#define WINHTTP_OPTION_CONNECT_TIMEOUT 3u
#define WINHTTP_OPTION_SEND_TIMEOUT 5u
#define WINHTTP_OPTION_RECEIVE_TIMEOUT 6u
#define WINHTTP_OPTION_SECURITY_FLAGS 31u
#define WINHTTP_OPTION_CLIENT_CERT_CONTEXT 47u
#define WINHTTP_OPTION_SERVER_CERT_CONTEXT 78u
#define WINHTTP_OPTION_ENABLE_FEATURE 79u
#define WINHTTP_OPTION_SECURE_PROTOCOLS 84u
#define WINHTTP_OPTION_CONNECTION_INFO 93u
#define WINHTTP_OPTION_SERVER_CERT_CHAIN_CONTEXT 147u

#define WINHTTP_ENABLE_SSL_REVOCATION 0x00000001u
#define WINHTTP_NO_CLIENT_CERT_CONTEXT nullptr

#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 0x00000080u
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 0x00000200u
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 0x00000800u
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000u

#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100u
#define SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE 0x00000200u
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define SECURITY_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u
#define SECURITY_FLAG_IGNORE_ALL_CERT_ERRORS 0x00003300u

// Status notifications.
#define WINHTTP_CALLBACK_STATUS_RESOLVING_NAME 0x00000001u
#define WINHTTP_CALLBACK_STATUS_NAME_RESOLVED 0x00000002u
#define WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER 0x00000004u
#define WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER 0x00000008u
#define WINHTTP_CALLBACK_STATUS_SENDING_REQUEST 0x00000010u
#define WINHTTP_CALLBACK_STATUS_REQUEST_SENT 0x00000020u
#define WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE 0x00000040u
#define WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED 0x00000080u
#define WINHTTP_CALLBACK_STATUS_CLOSING_CONNECTION 0x00000100u
#define WINHTTP_CALLBACK_STATUS_CONNECTION_CLOSED 0x00000200u
#define WINHTTP_CALLBACK_STATUS_HANDLE_CREATED 0x00000400u
#define WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING 0x00000800u
#define WINHTTP_CALLBACK_STATUS_REDIRECT 0x00004000u
#define WINHTTP_CALLBACK_STATUS_SECURE_FAILURE 0x00010000u
#define WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE 0x00020000u
#define WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE 0x00040000u
#define WINHTTP_CALLBACK_STATUS_READ_COMPLETE 0x00080000u
#define WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE 0x00100000u
#define WINHTTP_CALLBACK_STATUS_REQUEST_ERROR 0x00200000u
#define WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE 0x00400000u
#define WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS 0xFFFFFFFFu

// Secure-failure flags, delivered as the DWORD of SECURE_FAILURE.
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED 0x00000001u
#define WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT 0x00000002u
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED 0x00000004u
#define WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA 0x00000008u
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID 0x00000010u
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID 0x00000020u
#define WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR 0x80000000u

// WINHTTP_ASYNC_RESULT::dwResult.
#define API_RECEIVE_RESPONSE 1u
#define API_QUERY_DATA_AVAILABLE 2u
#define API_READ_DATA 3u
#define API_WRITE_DATA 4u
#define API_SEND_REQUEST 5u

// Error codes.
#define ERROR_WINHTTP_TIMEOUT 12002L
#define ERROR_WINHTTP_INTERNAL_ERROR 12004L
#define ERROR_WINHTTP_INVALID_URL 12005L
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006L
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007L
#define ERROR_WINHTTP_INVALID_OPTION 12009L
#define ERROR_WINHTTP_OPTION_NOT_SETTABLE 12011L
#define ERROR_WINHTTP_OPERATION_CANCELLED 12017L
#define ERROR_WINHTTP_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_WINHTTP_INCORRECT_HANDLE_STATE 12019L
#define ERROR_WINHTTP_CANNOT_CONNECT 12029L
#define ERROR_WINHTTP_CONNECTION_ERROR 12030L
#define ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED 12044L
#define ERROR_WINHTTP_HEADER_NOT_FOUND 12150L
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_WINHTTP_INVALID_HEADER 12153L
#define ERROR_WINHTTP_INVALID_QUERY_REQUEST 12154L
#define ERROR_WINHTTP_HEADER_ALREADY_EXISTS 12155L
#define ERROR_WINHTTP_REDIRECT_FAILED 12156L
#define ERROR_WINHTTP_SECURE_FAILURE 12175L
#define ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY 12185L

extern "C" {

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved);
HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
BOOL WinHttpCloseHandle(HINTERNET handle);

WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
                                                 DWORD notificationFlags, DWORD_PTR reserved);
BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength);

BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers);
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index);
BOOL WinHttpQueryDataAvailable(HINTERNET request, LPDWORD bytesAvailable);
BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);

}  // extern "C"
