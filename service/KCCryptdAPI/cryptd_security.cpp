/*
 * The constructor builds the attributes from an SDDL string and the destructor frees the
 * descriptor, so the object must outlive the create call that uses it.
 */
#include "service/KCCryptdAPI/cryptd_security.h"

#include "platform/win32/security.h"

namespace tessolink::cryptd {

// Everyone (WD): SYNCHRONIZE | MUTEX_MODIFY_STATE.
EveryoneSynchronizeAttributes::EveryoneSynchronizeAttributes() {
    attributes_.nLength = sizeof attributes_;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;0x00100001;;;WD)", SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
        attributes_.lpSecurityDescriptor = descriptor;
    }
}

EveryoneSynchronizeAttributes::~EveryoneSynchronizeAttributes() {
    // The conversion allocates the descriptor on the local heap, so LocalFree is its matching
    // release.
    if (attributes_.lpSecurityDescriptor != nullptr) LocalFree(attributes_.lpSecurityDescriptor);
}

}  // namespace tessolink::cryptd
