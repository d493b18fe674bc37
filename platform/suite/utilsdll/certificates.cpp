/*
 * Checks the arguments, converts the wide selector to UTF-8 and returns whatever the user store's
 * search finds, so the matching rules live entirely in that search.
 */
#include "platform/suite/utilsdll/certificates.h"

#include "platform/crypt/cert_user_store.h"
#include "platform/win32/unicode.h"

extern "C" PCCERT_CONTEXT Certificates_GetCertificateFromJSON(LPCWSTR selector, DWORD flags) {
    if (selector == nullptr || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string text = standin::Utf16ToUtf8(std::u16string_view(selector, standin::WideLength(selector)));
    return standin::crypt::FindUserCertificate(text);
}
