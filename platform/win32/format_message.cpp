/*
 * Looks up a fixed English text for an error number and delivers it as a UTF-16 line, either into
 * the caller's buffer or into a block allocated for it. The wininet table is asked first when that
 * module is named as the source, then the system table if the flags allow it. Arguments are never
 * inserted, and the language is ignored.
 */
#include "platform/win32/format_message.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/security.h"

namespace {

// The text is held without its line break, which FormatMessageW adds.
struct MessageText {
    DWORD id;
    const char16_t* text;
};

// Sorted by id.
constexpr MessageText kSystemTexts[] = {
    {0, u"The operation completed successfully."},
    {2, u"The system cannot find the file specified."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {87, u"The parameter is incorrect."},
    {109, u"The pipe has been ended."},
    {122, u"The data area passed to a system call is too small."},
    {258, u"The wait operation timed out."},
    {1460, u"This operation returned because the timeout period expired."},
};

// The WinHTTP range of wininet's table, sorted by id.
constexpr MessageText kWininetTexts[] = {
    {12002, u"The operation timed out."},
    {12004, u"An internal error occurred."},
    {12005, u"The URL is invalid."},
    {12006, u"The URL does not use a recognized protocol."},
    {12007, u"The server name or address could not be resolved."},
    {12009, u"The option is not valid."},
    {12011, u"The option cannot be set."},
    {12017, u"The operation was cancelled."},
    {12018, u"The handle is of the wrong type for this operation."},
    {12019, u"The handle is not in the right state for this operation."},
    {12029, u"No connection could be made to the server."},
    {12030, u"The connection to the server ended abnormally."},
    {12044, u"The server asks for a client certificate."},
    {12150, u"The header was not found."},
    {12152, u"The server's response could not be understood."},
    {12153, u"The header is not valid."},
    {12154, u"The header query is not valid."},
    {12155, u"The header is already present."},
    {12156, u"The redirection failed."},
};

// A binary search, so an entry out of order could be missed. It stops at the first id not below
// the wanted one, which need not be equal: 12010 lands on 12011 and yields null.
template <size_t N>
const char16_t* Find(const MessageText (&table)[N], DWORD id) {
    auto found = std::lower_bound(std::begin(table), std::end(table), id,
                                  [](const MessageText& entry, DWORD wanted) { return entry.id < wanted; });
    return found != std::end(table) && found->id == id ? found->text : nullptr;
}

}  // namespace

extern "C" DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                                va_list*) {
    if (buffer == nullptr || (flags & FORMAT_MESSAGE_FROM_STRING) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = nullptr;
    // Another module, or a null source, is no error here: the search simply moves on to the system
    // table.
    if ((flags & FORMAT_MESSAGE_FROM_HMODULE) != 0 && source != nullptr &&
        source == static_cast<LPCVOID>(GetModuleHandleW(u"wininet.dll"))) {
        text = Find(kWininetTexts, messageId);
    }
    if (text == nullptr && (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0) text = Find(kSystemTexts, messageId);
    if (text == nullptr) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::u16string line = std::u16string(text) + u"\r\n";
    // Counts the terminating zero, which the returned length leaves out.
    const size_t bytes = (line.size() + 1) * sizeof(char16_t);
    // In this mode buffer is really the address of a pointer, which receives the new block, and
    // size is not looked at.
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        void* copy = standin::security::LocalCopy(line.c_str(), bytes);
        if (copy == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<LPWSTR*>(buffer) = static_cast<LPWSTR>(copy);
    } else {
        // Sizes are in characters, not bytes. "Access is denied." has 17, so with the line break
        // and the zero it needs 20; on success 19 is returned. Nothing is written when the room is
        // short.
        if (size < line.size() + 1) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, line.c_str(), bytes);
    }
    return static_cast<DWORD>(line.size());
}
