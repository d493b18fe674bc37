// The file-protection functions over the data-key material that the cryptographic set-up builds at load.
#include "common/tessolink/config/crypto_setup.h"
#include "common/tessolink/config/protected_file.h"

// Works only once the set-up has filled the mask table; until then the result is -1.
int MaskFileInPlace(const WCHAR* name) { return tessolink::config::MaskFileWith(tessolink::config::DataKeyMaterial(), name); }

int ProtectFileDpapi(const WCHAR* name, BYTE scope, const DATA_BLOB* entropy) {
    return tessolink::config::ProtectFileWith(tessolink::config::DataKeyMaterial(), name, scope, entropy);
}

// Takes the machine salt and key and stores scope byte 0.
int ProtectFileMachine(const WCHAR* name) {
    return tessolink::config::ProtectFileScopeWith(tessolink::config::DataKeyMaterial(), name, true);
}

// Takes the user salt and key and stores scope byte 1.
int ProtectFileUser(const WCHAR* name) {
    return tessolink::config::ProtectFileScopeWith(tessolink::config::DataKeyMaterial(), name, false);
}

// Serves both scopes, because the file records its own.
int UnprotectFileDpapi(const WCHAR* name) {
    return tessolink::config::UnprotectFileWith(tessolink::config::DataKeyMaterial(), name);
}
