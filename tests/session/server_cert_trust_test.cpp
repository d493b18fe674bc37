// The server-certificate trust decisions over a run of logins and requests, as the request engine makes
// them: a secure failure is decided first, the certificate is then checked before the request's first
// byte, and the first request of a login records the gateway's fingerprint.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/tessolink/session/server_cert_trust.h"

namespace tessolink::session {
namespace {

// Fills the whole fingerprint with one byte, so equal ids give equal fingerprints and different
// ids differ in every byte. Ids start at 1, because an id of 0 would equal the zeroed fingerprint
// that a login starts with.
CertFingerprint Cert(unsigned char id) {
    CertFingerprint fingerprint{};
    fingerprint.fill(id);
    return fingerprint;
}

// Undelivered gives the same 0 as No to whoever asks; the difference is that it leaves the cancel
// mark alone.
enum class Answer { Yes, No, Undelivered };

// One engine's trust state across logins, with the user's answers scripted.
class TrustFlow {
public:
    explicit TrustFlow(std::vector<Answer> answers) : answers_(std::move(answers)) {}

    // Whether the key is known is looked up at each login, and the lists outlive a login, so a
    // certificate recorded in one login makes the key known to the next. The cancel mark starts
    // afresh here, while the counts of questions and revocation messages run on over the whole
    // flow.
    void Login(std::optional<int> profileNoWarn = std::nullopt, bool strict = false) {
        StartLoginTrust(state_, profileNoWarn, lists_.count(key_) != 0, strict);
        state_.firstRequest = 1;
        canceled_ = false;
    }

    // True when the request reached the gateway.
    bool Request(const CertFingerprint& cert, DWORD secureFlags) {
        // Cleared for each request, because CheckFirstRequest reads it: an error accepted for an
        // earlier request must not count for this one.
        state_.certWarningAccepted = 0;
        DWORD ignored = 0;
        if (secureFlags != 0) {
            // Passing Ask() uses up no scripted answer; one is taken when the callee actually
            // calls the question.
            switch (DecideSecureFailure(state_, secureFlags, Ask())) {
                case SecureFailureOutcome::Accepted:
                    ignored = secureFlags;
                    break;
                case SecureFailureOutcome::Revoked:
                    ++revocationMessages_;
                    return false;
                // Both end the request before the certificate is looked at, so nothing can be
                // recorded. NotAWarning is the outcome for an error that cannot be waved through,
                // as in the kCertInvalid case, which expects no question.
                case SecureFailureOutcome::Refused:
                case SecureFailureOutcome::NotAWarning:
                    return false;
            }
        }
        // A key without a list is passed as a null pointer, which keeps it apart from a key whose
        // list lacks this certificate. The last argument tells whether an error was let through
        // above. An unknown certificate needs its own consent, and 0 stops the request here.
        auto entry = lists_.find(key_);
        if (JudgeCertificate(entry == lists_.end() ? nullptr : &entry->second, cert, ignored != 0) ==
                CertificateStanding::Unknown &&
            ResolveUnknownCertificate(state_, lists_, key_, cert, Ask()) == 0) {
            return false;
        }
        // CheckFirstRequest clears firstRequest when it succeeds and leaves it set after a
        // refusal, so it runs until one request of the login gets through and is skipped from then
        // on.
        return state_.firstRequest == 0 || CheckFirstRequest(state_, lists_, key_, cert, Ask()) == 1;
    }

    // Returns a copy, empty when the key has no entry, so looking never creates one.
    std::vector<CertFingerprint> List() const {
        auto entry = lists_.find(key_);
        return entry == lists_.end() ? std::vector<CertFingerprint>{} : entry->second;
    }
    const TrustState& State() const { return state_; }
    size_t Asked() const { return asked_; }
    bool Canceled() const { return canceled_; }
    int RevocationMessages() const { return revocationMessages_; }

private:
    // The returned question holds a pointer to this flow and must not outlive it. With the script
    // used up it fails the test and answers 0, a refusal, instead of reading past the end.
    TrustQuestion Ask() {
        return [this] {
            if (asked_ >= answers_.size()) {
                ADD_FAILURE() << "an unexpected question";
                return 0;
            }
            Answer answer = answers_[asked_++];
            if (answer == Answer::No) canceled_ = true;
            return answer == Answer::Yes ? 1 : 0;
        };
    }

    std::vector<Answer> answers_;
    size_t asked_ = 0;
    bool canceled_ = false;
    int revocationMessages_ = 0;
    TrustState state_;
    FingerprintLists lists_;
    FingerprintKey key_{u"office", u"vpn.example"};
};

// A login step uses profileNoWarn and strict, a request step uses cert, flags and reaches; the two
// helpers below fill the other fields with neutral values.
struct Step {
    enum Kind { Login, Request } kind;
    std::optional<int> profileNoWarn;
    bool strict;
    unsigned char cert;
    DWORD flags;
    bool reaches;  // a request: whether it reached the gateway
};
Step LoginStep(std::optional<int> profile = std::nullopt, bool strict = false) {
    return {Step::Login, profile, strict, 0, 0, false};
}
Step RequestStep(unsigned char cert, DWORD flags, bool reaches) { return {Step::Request, {}, false, cert, flags, reaches}; }

// The expectations hold after the last step. asked and revocationMessages are totals over all
// logins, canceled speaks of the last login alone, and list gives the ids in the order they were
// recorded.
struct FlowCase {
    const char* name;
    std::vector<Answer> answers;
    std::vector<Step> steps;
    size_t asked;
    bool canceled;
    std::vector<unsigned char> list;
    int revocationMessages = 0;
};

constexpr unsigned char A = 1;
constexpr unsigned char B = 2;
constexpr DWORD kUnknownCa = kCertInvalidCa;

TEST(ServerCertTrust, FlowsOverLoginsAndRequests) {
    // Example, "second login, new untrusted leaf, Yes appends": the first request asks once and
    // records {A}; the second login finds the key known, B is not in its list, so a second
    // question comes and the list becomes {A, B}. With No as the second answer the list stays {A}
    // and the flow is marked cancelled.
    const FlowCase cases[] = {
        {"trusted: no question, recorded", {}, {LoginStep(), RequestStep(A, 0, true)}, 0, false, {A}},
        {"first login untrusted, Yes: later requests silent",
         {Answer::Yes},
         {LoginStep(), RequestStep(A, kUnknownCa, true), RequestStep(A, kUnknownCa, true)},
         1, false, {A}},
        {"first login untrusted, No: cancelled", {Answer::No}, {LoginStep(), RequestStep(A, kUnknownCa, false)}, 1, true, {}},
        {"second login, new untrusted leaf, Yes appends",
         {Answer::Yes, Answer::Yes},
         {LoginStep(), RequestStep(A, kUnknownCa, true), LoginStep(), RequestStep(B, kUnknownCa, true)},
         2, false, {A, B}},
        {"second login, new untrusted leaf, No cancels",
         {Answer::Yes, Answer::No},
         {LoginStep(), RequestStep(A, kUnknownCa, true), LoginStep(), RequestStep(B, kUnknownCa, false)},
         2, true, {A}},
        {"second login, the accepted leaf: no question",
         {Answer::Yes},
         {LoginStep(), RequestStep(A, kUnknownCa, true), LoginStep(), RequestStep(A, kCertDateInvalid, true)},
         1, false, {A}},
        {"profile flag: silent on the first login, a new leaf is still asked about",
         {Answer::Yes},
         {LoginStep(1), RequestStep(A, kUnknownCa, true), LoginStep(1), RequestStep(B, kUnknownCa, true)},
         1, false, {A, B}},
        {"strict: no question, not cancelled", {}, {LoginStep({}, true), RequestStep(A, kUnknownCa, false)}, 0, false, {}},
        {"strict overrides the profile flag and a known key",
         {Answer::Yes},
         {LoginStep(), RequestStep(A, kUnknownCa, true), LoginStep(1, true), RequestStep(A, kUnknownCa, false)},
         1, false, {A}},
        {"revoked: the message, never a question; also with other errors",
         {},
         {LoginStep(1), RequestStep(A, kCertRevoked, false), RequestStep(A, kCertRevoked | kCertDateInvalid, false)},
         0, false, {}, 2},
        {"a leaf that changes within a login is asked about, Yes",
         {Answer::Yes, Answer::Yes},
         {LoginStep(), RequestStep(A, kUnknownCa, true), RequestStep(B, kUnknownCa, true), RequestStep(B, kUnknownCa, true)},
         2, false, {A, B}},
        {"a leaf that changes within a login is asked about, No",
         {Answer::Yes, Answer::No},
         {LoginStep(), RequestStep(A, kUnknownCa, true), RequestStep(B, kCertCnInvalid, false)},
         2, true, {A}},
        {"a trusted new leaf of a known key is recorded silently",
         {Answer::Yes},
         {LoginStep(), RequestStep(A, kUnknownCa, true), LoginStep(), RequestStep(B, 0, true)},
         1, false, {A, B}},
        {"an invalid certificate alone is no warning", {}, {LoginStep(), RequestStep(A, kCertInvalid, false)}, 0, false, {}},
        {"an undelivered question refuses without the cancel mark",
         {Answer::Undelivered},
         {LoginStep(), RequestStep(A, kUnknownCa, false)},
         1, false, {}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new flow for each case, so every case starts with empty lists and an unread script.
        TrustFlow flow(c.answers);
        bool lastReached = true;
        int firstOfLogin = -1;  // the certificate of the login's first request; -1 before it
        for (const Step& step : c.steps) {
            if (step.kind == Step::Login) {
                flow.Login(step.profileNoWarn, step.strict);
                firstOfLogin = -1;
            } else {
                // Taken even if that request is then refused. The ids are unsigned char, so -1
                // cannot be mistaken for one.
                if (firstOfLogin < 0) firstOfLogin = step.cert;
                lastReached = flow.Request(Cert(step.cert), step.flags);
                EXPECT_EQ(lastReached, step.reaches);
            }
        }
        EXPECT_EQ(flow.Asked(), c.asked);
        EXPECT_EQ(flow.Canceled(), c.canceled);
        EXPECT_EQ(flow.RevocationMessages(), c.revocationMessages);
        std::vector<CertFingerprint> expected;
        for (unsigned char id : c.list) expected.push_back(Cert(id));
        EXPECT_EQ(flow.List(), expected);
        // Leaves out refusals in cases that asked nothing, and revocations. The count covers the
        // whole case, so the strict login after an answered one is checked here too, although it
        // asked nothing itself.
        if (!lastReached && c.revocationMessages == 0 && c.asked > 0) {
            EXPECT_EQ(flow.State().trustServerCert, 0) << "a refusal ends the trust of the connection";
        }
        if (lastReached) {
            ASSERT_GE(firstOfLogin, 0);
            // A later certificate of the same login must not replace the first. In the case that
            // changes from A to B and is answered Yes, B is the last one seen and is in the list,
            // yet the state still holds Cert(1).
            EXPECT_EQ(flow.State().gatewayFingerprint, Cert(static_cast<unsigned char>(firstOfLogin)))
                << "the login's first request's";
        }
    }
}

// Runs the first-request check three times with no fingerprint: without an accepted error, with
// one and a refusal, and with one and consent. The list must stay empty throughout.
TEST(ServerCertTrust, AMissingFingerprintIsNeverRecordedAndCountsAsUnknownWithAnAcceptedError) {
    FingerprintLists lists;
    const FingerprintKey key{u"office", u"vpn.example"};
    TrustState state;
    state.gatewayFingerprint = Cert(9);  // an earlier login's
    StartLoginTrust(state, std::nullopt, false, false);
    EXPECT_EQ(state.gatewayFingerprint, CertFingerprint{}) << "zeroed at the start of a login";

    int asked = 0;
    // The comma expression counts the call and then yields 0, the refusal.
    auto refuse = [&] { return ++asked, 0; };
    state.firstRequest = 1;
    EXPECT_EQ(CheckFirstRequest(state, lists, key, std::nullopt, refuse), 1) << "no error accepted: goes on";
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(lists.empty()) << "zeros never enter the list";
    EXPECT_EQ(state.firstRequest, 0);

    state.firstRequest = 1;
    // The one difference from the call before: with an accepted error the missing fingerprint
    // leads to a question.
    state.certWarningAccepted = kCertInvalidCa;
    EXPECT_EQ(CheckFirstRequest(state, lists, key, std::nullopt, refuse), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(state.firstRequest, 1) << "stays set after a refusal";
    EXPECT_EQ(state.trustServerCert, 0);

    // The refusal has just zeroed this, so it is set again. firstRequest and the accepted error
    // are still set from above, so this call meets the same question and now gets a Yes.
    state.trustServerCert = 1;
    EXPECT_EQ(CheckFirstRequest(state, lists, key, std::nullopt, [] { return 1; }), 1);
    EXPECT_TRUE(lists.empty()) << "accepted, still nothing to record";
}

// Both pairs join to "abc.example", so a key made by plain concatenation would find the first
// pair's entry under the second.
TEST(ServerCertTrust, KeysOfConnectionAndHostNeverRunTogether) {
    FingerprintLists lists;
    TrustState state;
    state.firstRequest = 1;
    ASSERT_EQ(CheckFirstRequest(state, lists, {u"ab", u"c.example"}, Cert(A), [] { return 1; }), 1);
    EXPECT_EQ(lists.count({u"a", u"bc.example"}), 0u);
    // No profile flag and no strict mode, so a wrongly matched key is the one input here that
    // could turn acceptance on.
    StartLoginTrust(state, std::nullopt, lists.count({u"a", u"bc.example"}) != 0, false);
    EXPECT_EQ(state.acceptServerCert, 0) << "another connection's key does not make errors accepted";
}

}  // namespace
}  // namespace tessolink::session
