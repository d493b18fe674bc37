// The client of the suite's crypto service: single request/reply exchanges over the service's pipe, and
// the two Cryptd text logs ("CryptdLog.txt", "CryptdMsg.txt" in the host executable's folder + "\logs\fips"),
// written only while the suite configuration's FIPS switch is on.
//
// Results: -1 for a null request, -100 for a reply with the wrong id (100 for the FIPS error mode),
// -200 for a short or empty reply, or the transport's own negative value unchanged.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/crt/format_args.h"
#include "platform/win32/types.h"

// The service's pipe.
inline constexpr char16_t kCryptdPipeName[] = u"\\\\.\\pipe\\KC_{A8690EB5-B40F-4438-A4EF-5D5132FC73FE}";

// Request ids; each reply carries its request's id + 1.
enum CryptdRequestId : uint32_t {
    CRYPTD_REQ_CONTROL = 2,
    CRYPTD_REQ_RANDOM_BYTES = 4,
    CRYPTD_REQ_RECEIVE_TEXT = 6,
    CRYPTD_REQ_FIPS_ERROR_MODE = 8,
    CRYPTD_REQ_CONFIGURATION_MUTATE_STATE = 10,
    CRYPTD_REQ_CONFIGURATION_COMMIT_MUTATION_STATE = 12,
    CRYPTD_REQ_CONFIGURATION_STATE_VERIFY = 14,
};

// The most bytes one random-byte request asks for.
inline constexpr uint32_t kCryptdRandomChunk = 101376;

struct CryptdRequest {
    uint32_t id;
    uint32_t param1;
    uint32_t param2;
    const void* data;  // null when there is no data
    uint32_t dataLength;
};

struct CryptdReply {
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
    void* data;            // null when no reply data is wanted
    uint64_t* dataLength;  // in: the capacity in bytes; out: the length received (null with no data)
};

// One exchange. `timeoutMs` 0 means 5000 ms, -1 no limit. >= 0 when a reply came.
int CryptdCallPipeServer(const CryptdRequest* request, CryptdReply* reply, int timeoutMs);

int CryptdGetRandomBytes(uint8_t* buffer, int length, unsigned options, unsigned timeoutMs);
int CryptdGetEntropyBytes(uint8_t* buffer, unsigned length);
int CryptdControl(int control, uint64_t parameter, const void* data, DWORD length, DWORD* out1, DWORD* out2,
                  void* replyData, uint64_t replyCapacity);
// `length` is the buffer's capacity in characters; the text is always terminated within it.
int CryptdReceiveText(WCHAR* buffer, DWORD length);

// The FIPS error mode; the format is formatted (at most 8191 characters) and the formatted text is sent.
int CryptdFipsEnterErrorModeArgs(const WCHAR* format, ...);
template <class... Args>
int CryptdFipsEnterErrorMode(const WCHAR* format, const Args&... args) {
    return CryptdFipsEnterErrorModeArgs(format, standin::crt::FormatArg(args)...);
}

// --- logs ---------------------------------------------------------------------------------------------

int CryptdLogInit();
// Clean-up at unload: closes the two lock handles.
void CryptdLogRelease();

int CryptdLogA(const char* text);
int CryptdLogW(const WCHAR* text);
// A message line: to "CryptdMsg.txt", then to "CryptdLog.txt".
int CryptdMsgA(const char* text);
int CryptdMsgW(const WCHAR* text);

int CryptdLogPrintfAArgs(const char* format, ...);
int CryptdLogPrintfWArgs(const WCHAR* format, ...);
int CryptdMsgPrintfAArgs(const char* format, ...);
int CryptdMsgPrintfWArgs(const WCHAR* format, ...);

template <class... Args>
int CryptdLogPrintfA(const char* format, const Args&... args) {
    return CryptdLogPrintfAArgs(format, standin::crt::FormatArg(args)...);
}
template <class... Args>
int CryptdLogPrintfW(const WCHAR* format, const Args&... args) {
    return CryptdLogPrintfWArgs(format, standin::crt::FormatArg(args)...);
}
template <class... Args>
int CryptdMsgPrintfA(const char* format, const Args&... args) {
    return CryptdMsgPrintfAArgs(format, standin::crt::FormatArg(args)...);
}
template <class... Args>
int CryptdMsgPrintfW(const WCHAR* format, const Args&... args) {
    return CryptdMsgPrintfWArgs(format, standin::crt::FormatArg(args)...);
}

int CryptdLogDelete();
int CryptdMsgDelete();
int CryptdLogCopy(const WCHAR* destination);
int CryptdLogSeparator(int extra);
int CryptdMsgSeparator(int extra);
int IsCryptdDebugMode();

// "DrbgState" under HKLM "software\Talmora\KesvaClient\KA_KCCRYPTD", REG_BINARY holding the 128 bytes as a
// machine-scope DPAPI blob. Read: 0, -2 not binary, -1 missing, unreadable or not 128 bytes. Write: 0 or -1.
int ReadDrbgState(uint8_t* state128);
int WriteDrbgState(const uint8_t* state128);

namespace tessolink::cryptd {

// The two log files and the log folder (Windows form), as CryptdLogInit made them ("" before).
std::u16string LogFilePath();
std::u16string MsgFilePath();
std::u16string LogFolder();

// The longest wait for the logs' cross-process lock; a line that cannot get it is dropped.
inline constexpr DWORD kLogLockWaitMs = 5000;

// Start-up slot.
bool CryptoServiceLogStartup();

}  // namespace tessolink::cryptd
