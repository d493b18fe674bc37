// What the gateway tells the client about its login: the parameters of the "/remote/info" reply (salt,
// feature flags, remote-authentication time-out), the authentication-session options of the tunnel XML,
// and the encoding of login request bodies that the gateway asks for when it sends a salt.
//
// The encoded body is obfuscation, not encryption; TLS is what protects the login.
#pragma once

#include <string>
#include <string_view>

#include "common/tessolink/runtime/export.h"
#include "platform/win32/types.h"

class TESSOLINK_API CSslvpnInfoXml {
public:
    // Bits of m_dwFlags.
    static constexpr DWORD kFlagPushApproval = 0x4;     // the gateway offers push approval of token logins
    static constexpr DWORD kFlagClientUniqueId = 0x80;  // the gateway wants the client's unique id
    static constexpr DWORD kFlagSerialNumber = 0x100;   // the gateway wants the serial-number headers
    static constexpr DWORD kFlagDualStack = 0x200;      // the gateway supports dual-stack tunnels
    static constexpr DWORD kFlagSha3Encoding = 0x2000;  // encode with EncodeReqEx instead of EncodeReq

    // Results of ParseXml and ParseXmlEx.
    static constexpr int kParseOk = 0;
    static constexpr int kParseNoText = -1;
    static constexpr int kParseNoRoot = -2;  // also for text over 1 MiB or nested deeper than 64 elements
    static constexpr int kParseWrongRoot = -3;
    static constexpr int kParseNoSalt = -10;

    CSslvpnInfoXml();
    CSslvpnInfoXml(const CSslvpnInfoXml&) = default;
    CSslvpnInfoXml& operator=(const CSslvpnInfoXml&) = default;
    virtual ~CSslvpnInfoXml();

    // Clears the login parameters; the auth-session options keep their values.
    void Reset();
    // Restores the auth-session options to their defaults.
    void ResetAuthInfo();

    // Reads the "/remote/info" reply: 0, or -1 (no text), -2 (no root element), -3 (root not "info"),
    // -10 (no usable salt; the other fields keep what was read).
    int ParseXml(const char* xml);
    // Reads the "auth-ses" elements of the tunnel XML: 0, -1 or -2.
    int ParseXmlEx(const char* xml);

    // Encode `request` into `out` with MD5 (EncodeReq, version "00") or SHA3-256 (EncodeReqEx, version
    // "01"). Return the bytes written including the terminator, or -1 (null out, or outSize below 16),
    // -2 (request of 65536 bytes or more), -3 (outSize below the encoded size T = 13 + 2 * (length + 2
    // rounded up to the block of 16 or 32)), or -4
    // (no keystream: the digest or the fixed-text setting is not available). Nothing is written for -1 to
    // -3; for -4 the output is left empty.
    int EncodeReq(unsigned char* out, int outSize, const std::string& request);
    int EncodeReqEx(unsigned char* out, int outSize, const std::string& request);
    // The same over a view, for a body kept in a wiping string: passing it to the forms above would copy
    // it into a string that is not wiped. Named apart so that a literal argument stays unambiguous.
    int EncodeReqView(unsigned char* out, int outSize, std::string_view request);
    int EncodeReqExView(unsigned char* out, int outSize, std::string_view request);

    DWORD GetSessionTimeout() const { return m_dwSessionTimeout; }
    bool IsEnabled() const { return m_bEnabled; }
    bool IsTunnelConnectWithoutReauthentication() const { return m_nConnectWithoutReauth == 1; }
    void SetTunnelConnectWithoutReauthentication(int enable) {
        m_nConnectWithoutReauth = enable != 0 ? 1 : 0;
    }

    int m_nEncMethod;             // "encmethod"; kept, not used
    int m_nRemoteAuthTimeout;     // "remoteauthtimeout", seconds
    char m_szSalt[32];            // "salt", taken only when shorter than 32 characters
    DWORD m_dwFlags;              // "f", hexadecimal
    DWORD m_dwSessionTimeout;     // "tun-user-ses-timeout" of "auth-ses"
    int m_nConnectWithoutReauth;  // "tun-connect-without-reauth"
    int m_nCheckSrcIp;            // "check-src-ip"; kept, not used
    bool m_bEnabled;              // a salt was read: login requests are to be encoded
};
