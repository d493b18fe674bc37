/*
 * Finds out which account must serve the tunnel pipe, and compares two accounts. The default is
 * replaced only by non-empty registry text, so a missing key and a failed query end alike. The
 * setting is read again on each call.
 */
#include "common/tessolink/tunnel/tunnel_service_account.h"

#include <cctype>

#include "common/tessolink/config/reg_util.h"

namespace tessolink::tunnel {

std::string TunnelServiceAccount() {
    std::string account = kDefaultTunnelServiceAccount;
    HKEY key = RegUtilOpenKeyView64A(HKEY_LOCAL_MACHINE, kTunnelServiceAccountKey, 1);
    if (key == nullptr) return account;
    char* text = nullptr;
    DWORD length = 0;
    if (RegUtilQueryStringA(key, kTunnelServiceAccountValue, &text, &length) && text != nullptr && text[0] != '\0') {
        account = text;
    }
    RegUtilFree(text);
    RegUtilCloseKey(key);
    return account;
}

bool SameAccount(const std::string& left, const std::string& right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        // The casts matter: toupper is undefined for negative char values.
        if (std::toupper(static_cast<unsigned char>(left[i])) != std::toupper(static_cast<unsigned char>(right[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace tessolink::tunnel
