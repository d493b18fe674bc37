/*
 * Copies a raw reply into a zeroed record and cuts its fixed-size text fields into strings.
 */
#include "common/tessolink/tunnel/sslvpn_status.h"

#include <algorithm>
#include <cstring>

namespace tessolink::tunnel {

_STATUS StatusFromReply(const uint8_t* reply, size_t length) {
    // Zeroed first, so a short or null reply leaves defaults: 100 bytes fill the header and the
    // first 92 status bytes, and the rest stays 0.
    SSL_VPN_PIPE_REPLY whole{};
    if (reply != nullptr) std::memcpy(&whole, reply, std::min(length, sizeof whole));
    return whole.status;
}

std::string BoundedFieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string StatusAdapterName(const _STATUS& status) {
    return BoundedFieldText(status.szAdapterName, sizeof status.szAdapterName);
}

std::string StatusMessage(const _STATUS& status) { return BoundedFieldText(status.szMessage, sizeof status.szMessage); }

std::string StatusConnectionName(const _STATUS& status) {
    return BoundedFieldText(status.szConnectionName, sizeof status.szConnectionName);
}

}  // namespace tessolink::tunnel
