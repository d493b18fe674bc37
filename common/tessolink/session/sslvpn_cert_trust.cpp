// CSslvpnBase: the gateway certificate's trust state through a login, over the decisions of
// server_cert_trust.h.
#include <optional>
#include <utility>

#include "common/tessolink/config/sslvpn_profile.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/server_cert_fingerprint.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/suite/utilsdll/settings.h"

using tessolink::session::CertificateBinding;
using tessolink::session::CertificateCheckMark;
using tessolink::session::SecureFailureOutcome;
using tessolink::session::TrustState;

// Gathers the trust members into one value for the decision functions. The strict flag is the
// exception: it is read from the settings on each call, so a changed setting counts from the next
// decision on.
TrustState CSslvpnBase::TakeTrustState() const {
    TrustState state;
    state.trustServerCert = m_bTrustServerCert;
    state.acceptServerCert = m_bAcceptServerCert;
    state.firstRequest = m_bFirstRequest;
    state.gatewayFingerprint = m_abGatewayFingerprint;
    state.certWarningAccepted = m_bCertWarningAccepted;
    state.strict = IsSslvpnStrictServerCertValidationEnabled() != 0;
    return state;
}

// Stores what a decision left in the state; a caller that skips this loses the decision's changes.
// Strict is not written back, as it belongs to the settings and not to this object.
void CSslvpnBase::PutTrustState(const TrustState& state) {
    m_bTrustServerCert = state.trustServerCert;
    m_bAcceptServerCert = state.acceptServerCert;
    m_bFirstRequest = state.firstRequest;
    m_abGatewayFingerprint = state.gatewayFingerprint;
    m_bCertWarningAccepted = state.certWarningAccepted;
}

void CSslvpnBase::GetServerCertFingerprint(BYTE* out, const DWORD& capacity, void* const& request) {
    // On a null or too small buffer, or when no fingerprint can be had, the buffer stays untouched
    // and no error is returned, so the caller must fill it beforehand to tell the cases apart.
    if (out == nullptr || capacity < tessolink::session::kFingerprintSize) return;
    std::optional<tessolink::session::CertFingerprint> fingerprint = tessolink::session::TakeServerCertFingerprint(request);
    if (fingerprint.has_value()) std::copy(fingerprint->begin(), fingerprint->end(), out);
}

void CSslvpnBase::ApplyServerCertLoginRule() {
    // The accepted fingerprints are looked up by connection name and host together. The other
    // methods here reuse this key, so it has to be set before they run for a login.
    m_strFingerprintKey = {std::u16string(m_strConnName.View()), std::u16string(m_strHost.View())};
    // Stays empty when the connection has no name or its profile cannot be read, which keeps "no
    // profile" distinct from a profile that says 0.
    std::optional<int> profileNoWarn;
    if (!m_strConnName.IsEmpty()) {
        CSslvpnProfile profile;
        if (m_optionOp.GetProfile(m_dwShadowSessionId, profile, m_strConnName, 0)) {
            profileNoWarn = profile.m_bNoWarnInvalidCert;
        }
    }
    TrustState state = TakeTrustState();
    tessolink::session::StartLoginTrust(state, profileNoWarn, m_acceptedFingerprints.count(m_strFingerprintKey) != 0,
                                        state.strict);
    PutTrustState(state);
    SslvpnLog(kSslvpnLogDebug, "Server certificate errors of this login count as accepted: %d",
              static_cast<int>(m_bAcceptServerCert));
}

SecureFailureOutcome CSslvpnBase::DecideServerCertFailure(void* request, DWORD secureFlags) {
    TrustState state = TakeTrustState();
    // The question runs only if the decision calls for it. It may set m_bConnectingCanceled, which
    // is not part of the state, so writing the state back does not undo that.
    SecureFailureOutcome outcome = tessolink::session::DecideSecureFailure(
        state, secureFlags, [&] { return ShowServerCerttificateWarningMessage(request, secureFlags); });
    PutTrustState(state);
    if (outcome == SecureFailureOutcome::Revoked) ShowServerCertRevokedMessage();
    return outcome;
}

BOOL CSslvpnBase::InstallServerCertCheck(HINTERNET request, std::shared_ptr<CertificateCheckMark> mark) {
    CertificateBinding binding;
    // Uses find, since indexing would add an empty entry that later lookups would count as an
    // accepted list.
    auto entry = m_acceptedFingerprints.find(m_strFingerprintKey);
    if (entry != m_acceptedFingerprints.end()) {
        binding.hasList = true;
        binding.known = entry->second;
    }
    return tessolink::session::InstallCertificateBinding(request, std::move(binding), std::move(mark));
}

int CSslvpnBase::ResolveRefusedServerCert(const CertificateCheckMark& mark) {
    TrustState state = TakeTrustState();
    int accepted = tessolink::session::ResolveUnknownCertificate(
        state, m_acceptedFingerprints, m_strFingerprintKey, mark.Fingerprint(),
        [&] { return AskAboutServerCert(mark.Certificate(), mark.IgnoredFlags()); });
    PutTrustState(state);
    return accepted;
}

int CSslvpnBase::CheckFirstRequestServerCert(void* request) {
    TrustState state = TakeTrustState();
    // Copied before the call, so the question shows the flags as they stood then, whatever the
    // check does to the state.
    const DWORD accepted = state.certWarningAccepted;
    int passed = tessolink::session::CheckFirstRequest(
        state, m_acceptedFingerprints, m_strFingerprintKey, tessolink::session::TakeServerCertFingerprint(request),
        [&] { return ShowServerCerttificateWarningMessage(request, accepted); });
    PutTrustState(state);
    return passed;
}
