/*
 * Maps login error codes to string-table ids and decides how a failure is shown. A choice with id
 * 0 means there is no table text to load, so the gateway's own text takes its place. The
 * stopReconnect flag of the choice matters to the report too, because DecideFailureReport stays
 * silent while reconnecting may go on. No function here keeps state.
 */
#include "common/tessolink/session/connect_messages.h"

#include "common/tessolink/runtime/string_format.h"

namespace tessolink::session {

CString LoadMessage(UINT messageId) {
    CString text;
    text.LoadString(messageId);
    return text;
}

FailureMessageChoice ChooseFailureMessage(int code, bool hasGatewayText) {
    namespace id = message_id;
    switch (code) {
        case -7105: return {id::kTokenDenied, true};
        case -7211: return {id::kQorRegistration, true};
        case -7212: return {id::kQorTenantId, true};
        case -7213: return {id::kNoCookie, true};
        case -7203: return {id::kTokenCodeWrong, true};
        case -7202: return {id::kNewPasswordPolicy, true};
        case -7201: return {id::kRsaNewPinWrong, true};
        case -7200: return {id::kCredentialOrConfiguration, true};
        // Both outcomes stop the reconnect; only the source of the text differs.
        case -7006: return {hasGatewayText ? 0u : id::kHostCheckFailed, true};
        case -5100: return {id::kNoDualStack, true};
        case -4005:
        case -13:
        case -12: return {id::kLogonFailed, true};
        case -4004: return {id::kCertificateRequested, true};
        case -18: return {id::kTooManyAttempts, true};
        case kGatewayErrorCode: return {0u, true};
        // From here down the reconnect is not forbidden, and the same holds for codes without a
        // case of their own.
        case -8000:
        case -8001:
        case -8002:
        case -8003: return {id::kFingerprintUnavailable, false};
        case -5029: return {id::kTlsVersionMismatch, false};
        case -30: return {id::kNoTunnelAddress, false};
        default: return {id::kUnreachable, false};
    }
}

std::u16string FailureSuffix(int code, DWORD gatewayErrno) {
    // The cast restores the sign of a negative number kept in a DWORD: 4294967259 prints as "
    // [-37]".
    if (code == kGatewayErrorCode && gatewayErrno != 0) return FormatWString(u" [%d]", static_cast<int>(gatewayErrno));
    return FormatWString(u" (%d)", code);
}

std::u16string TunnelResultMessage(const std::u16string& rebootText, uint32_t rcode, uint32_t hcode) {
    return rebootText + FormatWString(u"\n(Rcode=%d, Hcode=%d)", static_cast<int>(rcode), static_cast<int>(hcode));
}

FailureReport DecideFailureReport(const FailureReportInputs& inputs) {
    FailureReport report;
    // Both flags default to false, so this return reports nothing; below it, a box never comes
    // without an alert.
    if (inputs.cancelled || inputs.redundant || !inputs.noAutoReconnect) return report;
    report.alert = true;
    report.box = !inputs.muted && inputs.allowPrompts && inputs.promptableError;
    return report;
}

}  // namespace tessolink::session
