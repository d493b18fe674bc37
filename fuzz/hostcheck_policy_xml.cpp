// The policy document reader on any bytes, as XML and as its base64 form, and the tree it builds: every
// child points back to its parent and every sibling to the one before it.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tessolink/hostcheck/host_check_xml.h"

namespace {

void CheckLinks(const CHostCheckPolicy* first, const CHostCheckPolicy* parent) {
    const CHostCheckPolicy* previous = nullptr;
    for (const CHostCheckPolicy* policy = first; policy != nullptr; policy = policy->m_pNext) {
        if (policy->m_pParent != parent || policy->m_pPrev != previous || policy->m_pszId == nullptr ||
            policy->m_pszType == nullptr || policy->m_pszTarget == nullptr || policy->m_pszChecksums == nullptr) {
            std::fprintf(stderr, "policy tree links or texts broken\n");
            std::abort();
        }
        CheckLinks(policy->m_pFirstChild, policy);
        previous = policy;
    }
}

void ParseAndCheck(CHostCheckXml& document, const std::string& text) {
    const int parsed = document.Parse(text.c_str());
    if (parsed == 0 && (document.m_pFirstPolicy != nullptr || document.GetInterval() != 0)) {
        std::fprintf(stderr, "a failed parse kept policies or an interval\n");
        std::abort();
    }
    if (parsed == 1 && document.GetInterval() != 0 && document.GetInterval() < 60) {
        std::fprintf(stderr, "interval %d below 60\n", document.GetInterval());
        std::abort();
    }
    CheckLinks(document.m_pFirstPolicy, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CHostCheckXml document;
    ParseAndCheck(document, text);
    // The same bytes in the base64 form, parsed again by the same object.
    std::vector<unsigned char> encoded(4 * ((size + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(encoded.data(), data, static_cast<int>(size));
    ParseAndCheck(document, std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(n)));
    return 0;
}
