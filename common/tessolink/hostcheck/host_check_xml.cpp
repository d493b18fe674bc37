/*
 * Turns the policy text into a list of policies and later runs that list to set the pass flags.
 * Parse brings the text to plain XML, checks its limits, lets TinyXML build a temporary tree and
 * copies what is needed into the members, so nothing points into the tree afterwards.
 * DoCheckAllPolicies works only after a successful Parse. Both hold the recursive lock throughout
 * their work on the list, and the methods they call may take it again.
 */
#include "common/tessolink/hostcheck/host_check_xml.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/session/info_xml_guard.h"
#include "platform/crt/string_functions.h"

namespace {

using namespace tessolink::hostcheck;

constexpr size_t kResultLineBytes = 256;
constexpr size_t kLoopLineBytes = 128;
// TinyXML 1 can step a few bytes past a multi-byte lead byte at the very end of its text; the copy it
// parses is padded with terminators so that such a step still lands inside the buffer.
constexpr size_t kTerminatorPadding = 4;

// The decode buffer comes from calloc, so it must go back through free and not through delete.
struct MallocFree {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

// The text goes to Write directly, not through HostCheckLogLine, whose fixed buffer would cut a
// long document. The newline is a separate entry so that the text need not be copied to append it.
void LogText(const char* text) {
    g_HostCheckLog.Write(kLogTrace, text, true, "\t");
    g_HostCheckLog.Write(kLogTrace, "\n", false, nullptr);
}

// Parses the XML when it keeps the size and depth limits: TinyXML reads nested elements by recursion,
// so a deep enough document from the gateway would overflow the stack. A refused text reads as empty.
void ParseBounded(const char* xml, TiXmlDocument& document) {
    // Scanning stops one byte past the limit, which is enough to tell a text of exactly the
    // permitted size, which is accepted, from a longer one without walking all of it.
    const size_t size = strnlen(xml, tessolink::session::kInfoXmlMaxSize + 1);
    if (size > tessolink::session::kInfoXmlMaxSize) {
        HostCheckLogLine<kLoopLineBytes>(kLogError, "\tPolicy XML refused: more than %u bytes\n",
                                         static_cast<unsigned>(tessolink::session::kInfoXmlMaxSize));
        return;
    }
    // The depth is measured on the raw text before TinyXML sees it, because the recursion to be
    // avoided happens inside Parse. The same limit bounds the recursion of CHostCheckPolicy::Read
    // and of the policy destructors.
    const int depth = tessolink::session::InfoXmlNestingBound(xml, size);
    if (depth > tessolink::session::kInfoXmlMaxDepth) {
        HostCheckLogLine<kLoopLineBytes>(kLogError, "\tPolicy XML refused: elements nested %d deep, more than %d\n",
                                         depth, tessolink::session::kInfoXmlMaxDepth);
        return;
    }
    std::string padded(xml, size);
    padded.append(kTerminatorPadding, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
}

// Case does not matter. Other texts, such as "0", "No" or an empty one, leave the document
// enabled.
bool IsDisabledText(const char* text) {
    return _stricmp(text, "Yes") == 0 || _stricmp(text, "True") == 0 || _stricmp(text, "1") == 0;
}

// The flag a passing policy of a security type sets, or null for the other types.
bool* FlagOf(const CHostCheckPolicy& policy, CHostCheckResult& result) {
    if (policy.IsType("Firewall")) return &result.m_bFirewall;
    if (policy.IsType("AntiVirus")) return &result.m_bAntiVirus;
    if (policy.IsType("AntiSpyware")) return &result.m_bAntiSpyware;
    return nullptr;
}

}  // namespace

CHostCheckXml::CHostCheckXml() = default;

CHostCheckXml::~CHostCheckXml() {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    Clear();
}

// Takes no lock itself; Clear calls it with the lock held. Deleting a top-level policy also frees
// its children.
void CHostCheckXml::DestroyPolicies() {
    for (CHostCheckPolicy* policy = m_pFirstPolicy; policy != nullptr;) {
        CHostCheckPolicy* next = policy->m_pNext;
        delete policy;
        policy = next;
    }
    m_pFirstPolicy = nullptr;
}

void CHostCheckXml::Clear() {
    // Parse calls this with the lock already held, which works only because the mutex is
    // recursive.
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    DestroyPolicies();
    m_szVersion[0] = '\0';
    m_bVersionOk = false;
    m_bParsed = false;
    m_bDisabled = false;
    m_nInterval = 0;
}

int CHostCheckXml::Parse(const char* text) {
    g_HostCheckLog.Write(kLogTrace, "Parsing HostCheckXml ...\n", true, nullptr);
    LogText(text != nullptr ? text : "NULL");
    if (text == nullptr || *text == '\0') {
        Clear();
        m_nError = kPolicyXmlNoRoot;
        g_HostCheckLog.Write(kLogTrace, "Parsing Result: Null/Blank XML.\n", true, nullptr);
        return 0;
    }

    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The earlier document is dropped before the new text is looked at, so a failed Parse never
    // leaves old policies to be run.
    Clear();
    m_nError = 0;
    TiXmlDocument document;
    // The first character alone decides, so XML with a blank before "<" is taken for base64.
    if (*text == '<') {
        ParseBounded(text, document);
    } else {
        // The zero fill ends the decoded bytes with a terminator, which the logging and the size
        // scan below rely on.
        const std::unique_ptr<unsigned char, MallocFree> decoded(
            static_cast<unsigned char*>(std::calloc(Base64DecodedRoom(text) + 9, 1)));
        if (decoded) {
            Base64DecodeString(decoded.get(), text);
            LogText(reinterpret_cast<const char*>(decoded.get()));
            ParseBounded(reinterpret_cast<const char*>(decoded.get()), document);
        } else {
            // The document stays empty here, so the root test below fails and Parse reports
            // kPolicyXmlNoRoot.
            g_HostCheckLog.Write(kLogError, "\tNot enough memory to decode XML!\n", true, nullptr);
        }
    }

    int elements = 0;
    int policies = 0;
    // The lambda gives each early return the same way out, through the result line and the cleanup
    // below.
    const bool parsed = [&] {
        const TiXmlElement* root = document.FirstChildElement();
        if (root == nullptr || root->ValueStr() != "HostCheck") {
            m_nError = kPolicyXmlNoRoot;
            return false;
        }
        if (const char* version = root->Attribute("Version"); version != nullptr) {
            // At most 31 characters are copied, which leaves room for the terminator; a longer
            // version is cut.
            strncpy_s(m_szVersion, version, sizeof m_szVersion - 1);
            m_bVersionOk = std::strstr(kPolicyXmlVersions, m_szVersion) != nullptr;
        }
        if (!m_bVersionOk) {
            m_nError = kPolicyXmlBadVersion;
            return false;
        }
        if (const char* interval = root->Attribute("Interval"); interval != nullptr) {
            // An interval of 30 becomes 60, as does a negative one; 300 is kept, and 0 stays 0.
            m_nInterval = crt::atoi(interval);
            // Fewer than 60 seconds between checks would flood the gateway.
            if (m_nInterval != 0 && m_nInterval < 60) m_nInterval = 60;
        }
        if (const char* disabled = root->Attribute("Disabled"); disabled != nullptr) {
            m_bDisabled = IsDisabledText(disabled);
        }
        // A disabled document counts as parsed but has no policies, so DoCheckAllPolicies returns
        // 1 and leaves the flags as they were.
        if (m_bDisabled) return true;
        CHostCheckPolicy* last = nullptr;
        for (const TiXmlElement* node = root->FirstChildElement(); node != nullptr; node = node->NextSiblingElement()) {
            ++elements;
            if (node->ValueStr() != "Policy") continue;
            ++policies;
            auto* policy = new (std::nothrow) CHostCheckPolicy();
            if (policy == nullptr) break;
            policy->Read(node);
            // Document order is kept because it decides which policy of a security type is tried
            // first.
            CHostCheckPolicy::AppendSibling(m_pFirstPolicy, last, policy);
        }
        return true;
    }();

    // Logged before the cleanup, which would reset the values shown here.
    HostCheckLogLine<kResultLineBytes>(
        kLogTrace, "Parsing Result: bRC=%d, Version=%s, VerOk=%d, Interval=%d, Disabled=%d, nElement=%d, nPolicy=%d\n\n",
        parsed ? 1 : 0, m_szVersion, m_bVersionOk ? 1 : 0, m_nInterval, m_bDisabled ? 1 : 0, elements, policies);
    if (parsed) {
        m_bParsed = true;
    } else {
        // Clear leaves m_nError alone, so the reason set above reaches the caller.
        Clear();
    }
    return parsed ? 1 : 0;
}

int CHostCheckXml::DoCheckAllPolicies(CHostCheckResult* result) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    g_HostCheckLog.Write(kLogTrace, ">>>>DoCheckAllPolicies() ...\n", true, nullptr);
    if (!m_bParsed || result == nullptr) {
        g_HostCheckLog.Write(kLogTrace, "<<<<DoCheckAllPolicies() end.\n\n", true, nullptr);
        return 0;
    }
    for (CHostCheckPolicy* policy = m_pFirstPolicy; policy != nullptr; policy = policy->m_pNext) {
        // If the first of three AntiVirus policies fails and the second passes, the third is
        // skipped. A flag already set on entry skips its type altogether. File, Process, Registry
        // and Service policies have no flag: they are checked and logged, but a failure changes
        // neither the flags nor the return value.
        bool* flag = FlagOf(*policy, *result);
        // Among the policies of one security type the first that passes decides.
        if (flag != nullptr && *flag) {
            HostCheckLogLine<kLoopLineBytes>(kLogTrace, "\tSkip Checking: Id=%s\n", policy->m_pszId);
            continue;
        }
        HostCheckLogLine<kLoopLineBytes>(kLogTrace, "\tDoCheck(): Id=%s -->\n", policy->m_pszId);
        HostCheckErrorBits bits = 0;
        const bool passed = policy->DoCheck(result, &bits);
        if (passed && flag != nullptr) *flag = true;
        HostCheckLogLine<kLoopLineBytes>(kLogTrace, "\tDoCheck(): Id=%s, Result=%d, ErrorCode=0x%.8X, FW/AV/AS=%d%d%d\n",
                                         policy->m_pszId, passed ? 1 : 0, bits, result->m_bFirewall ? 1 : 0,
                                         result->m_bAntiVirus ? 1 : 0, result->m_bAntiSpyware ? 1 : 0);
    }
    g_HostCheckLog.Write(kLogTrace, "<<<<DoCheckAllPolicies() end.\n\n", true, nullptr);
    return 1;
}

int CHostCheckXml::DoCheckAll(int, CHostCheckResult* result) {
    // Holding the lock across both steps keeps another thread from clearing the document between
    // the test and the run.
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_bParsed ? DoCheckAllPolicies(result) : 0;
}
