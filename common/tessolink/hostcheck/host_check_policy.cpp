/*
 * Builds the policy tree from TinyXML elements and owns its memory. Read drops what the policy
 * held, copies the attributes through GetPolicyAttribute and calls itself for nested Policy
 * elements, which AppendSibling links in document order. A text member is either a heap copy or
 * the shared empty text, and FreeText tells the two apart by address, so new code must keep to
 * those two forms.
 */
#include "common/tessolink/hostcheck/host_check_policy.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/crt/string_functions.h"

namespace tessolink::hostcheck {
const char kEmptyPolicyText[1] = "";
}  // namespace tessolink::hostcheck

namespace {

using tessolink::hostcheck::kEmptyPolicyText;

char* EmptyText() {
    // Shared and never written: the const cast only lets it sit in the char* members.
    return const_cast<char*>(kEmptyPolicyText);
}

// Setting the member back to the shared text lets Read fill it again and lets the destructor run
// later without a double free.
void FreeText(char*& text) {
    if (text != kEmptyPolicyText) std::free(text);
    text = EmptyText();
}

}  // namespace

CHostCheckResult::~CHostCheckResult() = default;

CHostCheckPolicy::CHostCheckPolicy()
    : m_pszId(EmptyText()),
      m_pszName(EmptyText()),
      m_pszType(EmptyText()),
      m_pszTarget(EmptyText()),
      m_pszVersion(EmptyText()),
      m_pszChecksums(EmptyText()),
      m_pszCheckType(EmptyText()) {}

CHostCheckPolicy::~CHostCheckPolicy() {
    // Children are freed one after another, not by a chain of destructors along the sibling list.
    for (CHostCheckPolicy* child = m_pFirstChild; child != nullptr;) {
        // The link is read before the delete, since it lives in the child. Each child's destructor
        // frees its own children, so recursion goes only as deep as the policies nest.
        CHostCheckPolicy* next = child->m_pNext;
        delete child;
        child = next;
    }
    FreeTexts();
}

void CHostCheckPolicy::FreeTexts() {
    FreeText(m_pszId);
    FreeText(m_pszName);
    FreeText(m_pszType);
    FreeText(m_pszTarget);
    FreeText(m_pszVersion);
    FreeText(m_pszChecksums);
    FreeText(m_pszCheckType);
}

char* CHostCheckPolicy::GetPolicyAttribute(const TiXmlElement* element, const char* name, bool lowerCase) {
    const char* value = element != nullptr && name != nullptr ? element->Attribute(name) : nullptr;
    if (value == nullptr || *value == '\0') return EmptyText();
    char* copy = _strdup(value);
    if (copy == nullptr) return EmptyText();
    if (lowerCase) {
        for (char* c = copy; *c != '\0'; ++c) {
            // Only ASCII letters change, whatever the locale: "9AF0" becomes "9af0", the form in
            // which ComputeFileMd5 writes its digits.
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        }
    }
    return copy;
}

// A null element leaves an empty policy without children. The parent and sibling links are not
// touched, so a policy already in a list stays linked.
CHostCheckPolicy* CHostCheckPolicy::Read(const TiXmlElement* element) {
    for (CHostCheckPolicy* child = m_pFirstChild; child != nullptr;) {
        CHostCheckPolicy* next = child->m_pNext;
        delete child;
        child = next;
    }
    m_pFirstChild = nullptr;
    FreeTexts();
    if (element == nullptr) return this;
    m_pszId = GetPolicyAttribute(element, "Id", false);
    m_pszName = GetPolicyAttribute(element, "Name", false);
    m_pszType = GetPolicyAttribute(element, "Type", false);
    m_pszTarget = GetPolicyAttribute(element, "Target", false);
    m_pszVersion = GetPolicyAttribute(element, "Version", false);
    m_pszChecksums = GetPolicyAttribute(element, "Checksums", true);
    m_pszCheckType = GetPolicyAttribute(element, "CheckType", false);

    CHostCheckPolicy* last = nullptr;
    for (const TiXmlElement* node = element->FirstChildElement(); node != nullptr; node = node->NextSiblingElement()) {
        if (node->ValueStr() != "Policy") continue;
        auto* child = new (std::nothrow) CHostCheckPolicy();
        if (child == nullptr) break;
        child->Read(node);
        child->m_pParent = this;
        AppendSibling(m_pFirstChild, last, child);
    }
    return this;
}

// `last` must be null exactly when the list is empty, or `first` would be overwritten. With A and
// B linked, adding C sets C's previous to B and B's next to C. The new policy's own next link is
// not reset, so it must already be null.
void CHostCheckPolicy::AppendSibling(CHostCheckPolicy*& first, CHostCheckPolicy*& last, CHostCheckPolicy* policy) {
    policy->m_pPrev = last;
    if (last == nullptr) {
        first = policy;
    } else {
        last->m_pNext = policy;
    }
    last = policy;
}

bool CHostCheckPolicy::IsDenied() const {
    return _stricmp(m_pszCheckType, "Denied") == 0;
}

// Unlike the CheckType test, this one is case-sensitive: "file" is not "File".
bool CHostCheckPolicy::IsType(const char* type) const {
    return type != nullptr && std::strcmp(m_pszType, type) == 0;
}
