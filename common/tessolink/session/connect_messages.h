// What a failed connection tells the user: the message chosen for an error code, the suffix that carries
// the code, the text for tunnel result codes, and who gets told. Plain functions, so that every code of
// the table can be tried, also those that no step of the library produces yet; the connect driver and the
// reconnect without login share them.
//
// A message is never used as a format: the gateway's own text can become the message, so the suffix is
// formatted alone and appended.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace tessolink::session {

// The message texts of the library's string table that the connect driver uses.
namespace message_id {
inline constexpr UINT kCertificateRequested = 16962;
inline constexpr UINT kInvalidAddress = 16964;
inline constexpr UINT kUnreachable = 16966;
inline constexpr UINT kHostCheckFailed = 16967;
inline constexpr UINT kLogonFailed = 16969;
inline constexpr UINT kTooManyAttempts = 16970;
inline constexpr UINT kWarningCaption = 16976;
inline constexpr UINT kRebootNeeded = 16979;
inline constexpr UINT kNoTunnelAddress = 16981;
inline constexpr UINT kTlsVersionMismatch = 16982;
inline constexpr UINT kTokenDenied = 16985;
inline constexpr UINT kCredentialOrConfiguration = 16989;
inline constexpr UINT kRsaNewPinWrong = 16990;
inline constexpr UINT kNewPasswordPolicy = 16991;
inline constexpr UINT kTokenCodeWrong = 16992;
inline constexpr UINT kQorRegistration = 16994;
inline constexpr UINT kNoDualStack = 16995;
inline constexpr UINT kEnhancedSecurityOn = 16996;
inline constexpr UINT kQorTenantId = 16997;
inline constexpr UINT kNoCookie = 16998;
inline constexpr UINT kCredentialsRequired = 16999;
inline constexpr UINT kFingerprintUnavailable = 17000;
}  // namespace message_id

// A text of the library's string table (empty when it has none).
CString LoadMessage(UINT messageId);

// The gateway's error code whose message is the gateway's own text.
inline constexpr int kGatewayErrorCode = -455;

struct FailureMessageChoice {
    UINT messageId = 0;        // 0: the gateway's error text is the message
    bool stopReconnect = false;  // the failure forbids the automatic reconnect
};

// The message for the code of a failed login. `hasGatewayText`: the gateway sent an error text, which
// -7006 prefers to its own message; -455 always takes the gateway's text, empty or not.
FailureMessageChoice ChooseFailureMessage(int code, bool hasGatewayText);

// " [n]" with the gateway's error number for -455 when that number is nonzero, else " (code)".
std::u16string FailureSuffix(int code, DWORD gatewayErrno);

// `rebootText` (message 16979) followed by the tunnel service's result codes, Rcode first.
std::u16string TunnelResultMessage(const std::u16string& rebootText, uint32_t rcode, uint32_t hcode);

struct FailureReportInputs {
    bool cancelled = false;         // the user cancelled the login
    bool redundant = false;         // the host is trying the gateways of one connection in turn
    bool noAutoReconnect = false;   // after the choice of the message
    bool muted = false;             // the host asked for no message boxes
    bool allowPrompts = false;      // the host allows the box for the errors below
    bool promptableError = false;   // a credential, host-check or QOR-serial error
};

struct FailureReport {
    bool alert = false;  // log_Alert with the message and its suffix
    bool box = false;    // the message box with the message and its suffix
};

// Only a failure that ends the reconnecting is reported, and never while cancelled or redundant.
FailureReport DecideFailureReport(const FailureReportInputs& inputs);

}  // namespace tessolink::session
