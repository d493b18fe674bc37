// The codes of the login conversation: the connecting-status codes it reports through
// UpdateConnectingStatus, in the order they can occur, and the error codes it leaves for the connect
// driver, which turns them into user messages.
#pragma once

namespace tessolink::session {

enum LoginStatus : unsigned {
    kStatusLoginStarted = 30,         // before the argument checks
    kStatusSessionOpen = 31,          // session open, secure protocols set
    kStatusGatewayInfo = 40,          // connection open, the gateway information about to be asked for
    kStatusLoginPageDone = 41,        // then 42: the login body is about to be built
    kStatusBuildingBody = 42,
    kStatusPassStarted = 45,          // before each pass's POST, or before a held reply is analysed
    kStatusAnalysingReply = 48,
    kStatusPinOrPasswordAnswered = 50,
    kStatusTokenAnswered = 51,
    kStatusHostCheckPage = 55,
    kStatusHostCheckQueryTaken = 57,
    kStatusHostCheckPosting = 59,
    kStatusPassPostFailed = 68,
    kStatusLoggedIn = 70,             // the session cookie is present
    kStatusTunnelPage = 80,
    kStatusTunnelParameters = 85,
    kStatusTunnelXml = 89,
};

enum LoginError : int {
    kLoginNullArgument = -1,
    kLoginBadArgument = -2,
    kLoginSessionOpenFailed = -3,
    kLoginPageFailed = -5,
    kLoginPassPostFailed = -8,
    kLoginTunnelPageFailed = -11,
    kLoginNoTunnelCookie = -14,
    kLoginTunnelCookieUnterminated = -15,
    kLoginNoText6 = -16,
    kLoginText6Unterminated = -17,
    kLoginTooManyBadAttempts = -18,
    kLoginNoMemory = -19,
    kLoginAddressAssignment = -30,
    kLoginTokenPromptLeft = -1,      // the token prompt returned no code
    kLoginTokenPageEnded = -100,
    kLoginGatewayMessage = -455,
    kLoginCancelledAfterInfo = -1111,
    kLoginProxyConnect = -4007,
    kLoginTlsVersionRefused = -5029,  // the session refused both sets of secure protocols
    kLoginInfoFailed = -5010,
    kLoginInfoXmlBad = -5050,
    kLoginAuthSessionXmlBad = -5051,
    kLoginNoTunnelXmlPath = -5052,
    kLoginTunnelXmlFileFailed = -5053,
    kLoginImpersonationFailed = -5054,
    kLoginDualStackRefused = -5100,
    kLoginHostCheckNoEnd = -7005,
    kLoginHostCheckRefused = -7006,
    kLoginPermissionDenied = -7105,
    kLoginNoCookie = -7200,
    kLoginRsaPinRefused = -7201,       // the new PIN does not fit what the gateway takes
    kLoginNewPasswordRefused = -7202,  // the new password is longer than the gateway takes
    kLoginNoCookieAfterPush = -7203,
    kLoginTokenCodeRefused = -7203,    // a token code that does not fit; told as a wrong code
    kLoginHostCheckFailed = -7999,
    kLoginPassLimit = -7210,          // the gateway kept the conversation going past the pass limit
    kLoginHandoverBase = -20000,      // added to the handover's own code
    kLoginPkiHostCheckBase = -50000,  // added to the PKI host check's code
};

}  // namespace tessolink::session
