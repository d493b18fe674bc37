/*
 * Parses a binary SID after checking its header, then writes its text form and reports the length
 * through `size`.
 */
#include "platform/suite/utilsdll/sid_text.h"
#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

extern "C" BOOL get_textual_sidW(PSID sid, LPWSTR text, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A binary SID is at most 8 + 15 * 4 bytes; its header tells how much of that it has.
    const auto* bytes = static_cast<const uint8_t*>(sid);
    std::optional<standin::security::Sid> parsed;
    // The count in byte 1 is limited before it sets the length to parse: a count of 2 gives 8 + 4
    // * 2 = 16 bytes.
    if (bytes != nullptr && bytes[0] == 1 && bytes[1] <= 15) {
        parsed = standin::security::Sid::FromBytes(sid, 8 + 4 * static_cast<size_t>(bytes[1]));
    }
    if (!parsed) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::u16string wide = standin::Utf8ToUtf16(parsed->ToString());
    // Equality is too small because of the terminator: "S-1-5-32-544" has 12 characters and needs
    // 13. A null `text` asks for the size.
    if (text == nullptr || *size <= wide.size()) {
        *size = static_cast<DWORD>(wide.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    wide.copy(text, wide.size());
    text[wide.size()] = u'\0';
    *size = static_cast<DWORD>(wide.size());
    return TRUE;
}
