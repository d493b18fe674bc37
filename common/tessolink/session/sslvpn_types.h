// What the session engine shares with its host: the login kind, who asked for the connection, and the
// codes the engine reports while it connects.
#pragma once

#include "platform/win32/types.h"

namespace kesvavpn {

// The kind of login (32 bits on the wire of the host interface).
enum VPNType : DWORD {
    SSL_USER_LOGIN = 0,       // user name and password and/or client certificate
    SSL_SAML_LOGIN = 1,       // SAML: the form data is posted
    SSL_SAML_AUTH_ID = 2,     // SAML: login by authentication id
    IPSEC_VPN = 3,            // not an SSL login; only the prompt bridge uses it
    SSL_AZURE_AUTOLOGIN = 4,  // automatic Azure login
};

// Who asked for the connection. Only the values carry meaning:
//   0        the library shows its own dialogs and message boxes
//   1        no prompts at all; message boxes go to the tray
//   2, 3, 5  the suite's GUI process prompts; message boxes go to the tray
//   4        as 2, and the value when no source was set
enum VPNInitiatorType : DWORD {};

inline constexpr VPNInitiatorType kDefaultRequestSource = static_cast<VPNInitiatorType>(4);

}  // namespace kesvavpn

// True for the two sources whose prompts are not shown by the GUI process.
inline bool IsRequestSourceZeroOrOne(kesvavpn::VPNInitiatorType source) { return source == 0 || source == 1; }

// The codes passed to UpdateConnectingStatus while a connection is made, in the order they occur.
enum SslvpnConnectingStatus : DWORD {
    kConnectingFailed = 0,  // the attempt failed (every failure after the connect lock was taken)
    // the connect driver
    kConnectingAddressAccepted = 10,
    kConnectingGatewayReachable = 20,
    // the login conversation
    kConnectingLoginStarted = 30,
    kConnectingSessionReady = 31,
    kConnectingInfoRequest = 40,
    kConnectingLoginPageHandled = 41,
    kConnectingLoginRequestBuilding = 42,
    kConnectingLoginPass = 45,
    kConnectingLoginReply = 48,
    kConnectingNewPinAnswered = 50,
    kConnectingTokenAnswered = 51,
    kConnectingHostCheckPage = 55,
    kConnectingHostCheckRunning = 57,
    kConnectingHostCheckResult = 59,
    kConnectingLoginFailed = 68,
    kConnectingLoggedIn = 70,
    kConnectingTunnelPage = 80,
    kConnectingTunnelSettings = 85,
    kConnectingTunnelXml = 89,
    // the handover to the tunnel service
    kConnectingHandover = 90,
    kConnectingAgentReady = 91,
    kConnectingAccepted = 95,
    kConnectingTunnelUp = 98,
};
