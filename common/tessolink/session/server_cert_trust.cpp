/*
 * Decides whether a server certificate may go on, working only on a TrustState, the lists per key
 * and the ask callback. StartLoginTrust prepares the state, DecideSecureFailure notes which errors
 * were accepted, and CheckFirstRequest later combines that note with JudgeCertificate to pass,
 * record or question the certificate. StartLoginTrust leaves trustServerCert alone, so an earlier
 * refusal still stops ResolveUnknownCertificate from asking.
 */
#include "common/tessolink/session/server_cert_trust.h"

#include <algorithm>

namespace tessolink::session {

void StartLoginTrust(TrustState& state, std::optional<int> profileNoWarn, bool keyKnown, bool strict) {
    state.acceptServerCert = profileNoWarn.has_value() && *profileNoWarn != 0 ? 1 : 0;
    if (state.acceptServerCert == 0 && keyKnown) state.acceptServerCert = 1;
    // Comes last so that strict overrides both sources above: profileNoWarn 1 with strict true
    // ends at 0.
    if (strict) state.acceptServerCert = 0;
    state.strict = strict;
    state.gatewayFingerprint.fill(0);
    state.certWarningAccepted = 0;
}

bool IsFingerprintInList(const std::vector<CertFingerprint>& list, const CertFingerprint& fingerprint) {
    return std::find(list.begin(), list.end(), fingerprint) != list.end();
}

CertificateStanding JudgeCertificate(const std::vector<CertFingerprint>* list,
                                     const std::optional<CertFingerprint>& fingerprint, bool errorAccepted) {
    // Without a fingerprint nothing shows which certificate an accepted error belongs to.
    if (!fingerprint.has_value()) return errorAccepted ? CertificateStanding::Unknown : CertificateStanding::Known;
    // Null and empty differ: without a list even an accepted error is recorded, while an empty
    // list falls through to Unknown.
    if (list == nullptr) return CertificateStanding::Record;
    if (IsFingerprintInList(*list, *fingerprint)) return CertificateStanding::Known;
    // A new certificate without an accepted error joins the list, so a plain renewal raises no
    // question.
    return errorAccepted ? CertificateStanding::Unknown : CertificateStanding::Record;
}

SecureFailureOutcome DecideSecureFailure(TrustState& state, DWORD secureFlags, const TrustQuestion& ask) {
    // A revoked certificate is never offered for acceptance, whatever else is wrong with it.
    if ((secureFlags & kCertRevoked) != 0) return SecureFailureOutcome::Revoked;
    // The mask 0x39 is 0x1, 0x8, 0x10 and 0x20. Flags 0x2 alone stop here, while 0x12 goes on
    // because of 0x10.
    if ((secureFlags & kCertWarningMask) == 0) return SecureFailureOutcome::NotAWarning;
    int accepted = 0;
    // Under strict the callback is not called and accepted stays 0; an earlier acceptance answers
    // without asking.
    if (!state.strict) accepted = state.acceptServerCert != 0 ? 1 : ask();
    if (accepted == 0) {
        state.trustServerCert = 0;
        return SecureFailureOutcome::Refused;
    }
    state.certWarningAccepted = secureFlags;
    state.acceptServerCert = 1;
    return SecureFailureOutcome::Accepted;
}

int ResolveUnknownCertificate(TrustState& state, FingerprintLists& lists, const FingerprintKey& key,
                              const std::optional<CertFingerprint>& fingerprint, const TrustQuestion& ask) {
    // A user who refused once in this connection is not asked again, and nothing is accepted for them.
    if (state.strict || state.trustServerCert == 0 || ask() == 0) {
        state.trustServerCert = 0;
        return 0;
    }
    // Without a fingerprint a Yes leaves no entry, so it cannot cover a later certificate.
    if (fingerprint.has_value()) {
        std::vector<CertFingerprint>& list = lists[key];
        if (!IsFingerprintInList(list, *fingerprint)) list.push_back(*fingerprint);
    }
    return 1;
}

int CheckFirstRequest(TrustState& state, FingerprintLists& lists, const FingerprintKey& key,
                      const std::optional<CertFingerprint>& fingerprint, const TrustQuestion& ask) {
    // Set before the verdict, so it is filled in even when the certificate is then refused; all
    // zeros when none could be taken.
    state.gatewayFingerprint = fingerprint.value_or(CertFingerprint{});
    const bool errorAccepted = (state.certWarningAccepted & kCertWarningMask) != 0;
    auto entry = lists.find(key);
    switch (JudgeCertificate(entry == lists.end() ? nullptr : &entry->second, fingerprint, errorAccepted)) {
        case CertificateStanding::Known:
            break;
        case CertificateStanding::Record:
            // Record implies that the fingerprint exists and is not in the list yet, so the
            // dereference is valid and no duplicate is added. The index creates the list on a
            // first contact.
            lists[key].push_back(*fingerprint);
            break;
        case CertificateStanding::Unknown:
            if (ResolveUnknownCertificate(state, lists, key, fingerprint, ask) == 0) return 0;
            break;
    }
    state.firstRequest = 0;
    return 1;
}

}  // namespace tessolink::session
