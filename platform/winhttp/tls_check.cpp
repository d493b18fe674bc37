#include "platform/winhttp/tls_check.h"

#include <sys/stat.h>

namespace standin::winhttp {

bool ConfigureTls(CURL* easy, const Settings& settings, const RequestSetup&, DWORD* error) {
    // A resumed session skips the certificate exchange; every connection verifies its server afresh.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.trustAnchors.empty()) {
        struct stat info {};
        if (stat(settings.trustAnchors.c_str(), &info) != 0) {
            *error = ERROR_WINHTTP_SECURE_FAILURE;
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            curl_easy_setopt(easy, CURLOPT_CAPATH, settings.trustAnchors.c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_CAINFO, settings.trustAnchors.c_str());
        }
    }
    return true;
}

DWORD CheckBeforeRequest(CURL*, const RequestSetup&, DWORD* secureFlags) {
    *secureFlags = 0;
    return 0;
}

DWORD HandshakeFailureFlags(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION ? WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA
                                                  : WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR;
}

}  // namespace standin::winhttp
