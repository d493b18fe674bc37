// Trust in the gateway's server certificate, as plain decisions over a small state value, so that every
// combination can be tested without TLS. The engine copies its trust members into a TrustState, runs a
// decision and copies them back; the question to the user is a callback.
//
// Acceptance is bound to certificates: an error accepted in a login (by the user, by an earlier login to
// the same connection and host, or by the administrator's no-warning flag) covers only the certificates
// whose SHA-1 fingerprints the key's list holds. A different certificate with an error is asked about
// again, and refused without a question under strict validation. The lists only grow, and never hold a
// fingerprint that could not be taken.
#pragma once

#include <array>
#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace tessolink::session {

inline constexpr size_t kFingerprintSize = 20;
using CertFingerprint = std::array<unsigned char, kFingerprintSize>;

// The connection name and the gateway host, kept apart so that "ab" + "c.example" and "a" + "bc.example"
// are two keys.
struct FingerprintKey {
    std::u16string connectionName;
    std::u16string host;
    friend auto operator<=>(const FingerprintKey&, const FingerprintKey&) = default;
};
using FingerprintLists = std::map<FingerprintKey, std::vector<CertFingerprint>>;

// Secure-failure flags.
inline constexpr DWORD kCertRevFailed = 0x1;
inline constexpr DWORD kCertInvalid = 0x2;
inline constexpr DWORD kCertRevoked = 0x4;
inline constexpr DWORD kCertInvalidCa = 0x8;
inline constexpr DWORD kCertCnInvalid = 0x10;
inline constexpr DWORD kCertDateInvalid = 0x20;
// The flags the user may accept.
inline constexpr DWORD kCertWarningMask = 0x39;

// The engine's trust members for one decision.
struct TrustState {
    int trustServerCert = 1;   // 0 once the user refused in this connection
    int acceptServerCert = 0;  // certificate errors of this login count as accepted
    int firstRequest = 0;      // the next request is the first of the login
    CertFingerprint gatewayFingerprint{};
    DWORD certWarningAccepted = 0;  // the secure-failure flags accepted in the current request
    bool strict = false;            // strict validation: nothing is ever accepted
};

// Asks the user; 1 accepted, 0 refused. The asker marks an explicit refusal as a cancel itself.
using TrustQuestion = std::function<int()>;

// The start of a login. `profileNoWarn` is the profile's no-warning flag when a named profile was read.
// The fingerprint is zeroed, so a login that cannot take one never compares an earlier login's bytes.
void StartLoginTrust(TrustState& state, std::optional<int> profileNoWarn, bool keyKnown, bool strict);

enum class CertificateStanding {
    Known,    // nothing to record: the list holds it, or no fingerprint and no error accepted
    Record,   // goes on, and its fingerprint enters the list (a first contact or a trusted new one)
    Unknown,  // an accepted error on a certificate the list does not hold: ask or refuse
};
// `list` is the key's list, null when the key has none.
CertificateStanding JudgeCertificate(const std::vector<CertFingerprint>* list,
                                     const std::optional<CertFingerprint>& fingerprint, bool errorAccepted);

enum class SecureFailureOutcome {
    Accepted,     // retry ignoring certificate errors
    Refused,      // the request fails; trustServerCert is 0
    Revoked,      // the revocation message, then the request fails; never offered for acceptance
    NotAWarning,  // no flag the user may accept: the request's own retries decide
};
// A request failed on the server's certificate with `secureFlags`.
SecureFailureOutcome DecideSecureFailure(TrustState& state, DWORD secureFlags, const TrustQuestion& ask);

// An accepted error on a certificate the key's list does not hold (`fingerprint` null when none could
// be taken): asks unless strict validation is on or the user already refused in this connection. On
// Yes the fingerprint enters the list; 1 accepted, 0 refused (trustServerCert is then 0).
int ResolveUnknownCertificate(TrustState& state, FingerprintLists& lists, const FingerprintKey& key,
                              const std::optional<CertFingerprint>& fingerprint, const TrustQuestion& ask);

// The first request of a login has the server's certificate at hand (`fingerprint` null when none could
// be taken): records it as the gateway's and in the key's list, or asks. 1 the request goes on and
// firstRequest is cleared; 0 refused, firstRequest stays set.
int CheckFirstRequest(TrustState& state, FingerprintLists& lists, const FingerprintKey& key,
                      const std::optional<CertFingerprint>& fingerprint, const TrustQuestion& ask);

bool IsFingerprintInList(const std::vector<CertFingerprint>& list, const CertFingerprint& fingerprint);

}  // namespace tessolink::session
