// The host-check policy document the gateway sends: its version, periodic interval, disabled switch and
// the list of top-level policies, and the run of those policies that fills the three pass flags.
//
// The text is the XML itself when it begins with "<", else its base64 form. One object serves one check;
// every operation takes the document's own lock, which the same thread may take again (the caller that
// runs the policies holds it around DoCheckAllPolicies).
#pragma once

#include <mutex>

#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/runtime/export.h"

namespace tessolink::hostcheck {
// Reasons of a failed Parse.
inline constexpr int kPolicyXmlNoRoot = 1001;      // empty text, no root, or a root not "HostCheck"
inline constexpr int kPolicyXmlBadVersion = 1002;  // no accepted "Version"
inline constexpr const char* kPolicyXmlVersions = "1.0";
}  // namespace tessolink::hostcheck

class TESSOLINK_API CHostCheckXml {
public:
    CHostCheckXml();
    virtual ~CHostCheckXml();
    CHostCheckXml(const CHostCheckXml&) = delete;
    CHostCheckXml& operator=(const CHostCheckXml&) = delete;

    // Empties the document; m_nError keeps its value.
    void Clear();
    // 1 when the text is a document of a supported version, else 0 with the reason in m_nError.
    int Parse(const char* text);
    // 1 when the policies ran, 0 when nothing is parsed or `result` is null. Only ever sets flags.
    int DoCheckAllPolicies(CHostCheckResult* result);
    int DoCheckAll(int ignored, CHostCheckResult* result);
    int GetInterval() const { return m_nInterval; }

    // Taken by every operation, and by the caller that runs the policies around DoCheckAllPolicies.
    std::recursive_mutex m_lock;
    int m_nError = 0;
    char m_szVersion[32] = {};
    bool m_bVersionOk = false;
    bool m_bParsed = false;
    bool m_bDisabled = false;
    int m_nInterval = 0;
    CHostCheckPolicy* m_pFirstPolicy = nullptr;

private:
    void DestroyPolicies();
};
