/*
 * Maps a module handle and a string id to text through a process-wide list of tables, which points
 * at the modules' own arrays instead of copying them. Registration changes the list under an
 * exclusive lock, while lookups share the lock and search a table by bisection. The two load
 * functions copy the text they find into the caller's buffer, the narrow one after converting it
 * to UTF-8.
 */
#include "platform/mfc/string_resources.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

struct ModuleTable {
    HMODULE module;
    const StringResource* table;
    size_t count;
};

struct Registry {
    std::shared_mutex lock;
    std::vector<ModuleTable> modules;  // in registration order
};

Registry& Tables() {
    static Registry* registry = new Registry;  // lookups may come from static destructors
    return *registry;
}

// Null covers both an id outside the table and an entry whose text is null; `length` may be null
// and is written only on success.
const char16_t* Lookup(const ModuleTable& entry, UINT id, size_t* length) {
    const StringResource* end = entry.table + entry.count;
    // Bisection needs ascending ids: with 10, 20 and 30 in the table, key 20 stops at the second
    // entry, while key 25 stops at 30, which the id test below rejects.
    const StringResource* at =
        std::lower_bound(entry.table, end, id, [](const StringResource& r, UINT key) { return r.id < key; });
    if (at == end || at->id != id || at->text == nullptr) return nullptr;
    if (length != nullptr) *length = WideLength(at->text);
    return at->text;
}

}  // namespace

void RegisterStringTable(HMODULE module, const StringResource* table, size_t count) {
    Registry& registry = Tables();
    std::unique_lock guard(registry.lock);
    for (ModuleTable& entry : registry.modules) {
        if (entry.module == module) {
            entry.table = table;
            entry.count = count;
            return;
        }
    }
    registry.modules.push_back({module, table, count});
}

void UnregisterStringTable(HMODULE module) {
    Registry& registry = Tables();
    std::unique_lock guard(registry.lock);
    std::erase_if(registry.modules, [module](const ModuleTable& entry) { return entry.module == module; });
}

const char16_t* FindStringResource(HMODULE module, UINT id, size_t* length) {
    Registry& registry = Tables();
    std::shared_lock guard(registry.lock);
    for (const ModuleTable& entry : registry.modules) {
        if (entry.module == module) return Lookup(entry, id, length);
    }
    return nullptr;
}

const char16_t* FindStringResourceAnywhere(UINT id, size_t* length) {
    Registry& registry = Tables();
    std::shared_lock guard(registry.lock);
    for (const ModuleTable& entry : registry.modules) {
        if (const char16_t* text = Lookup(entry, id, length)) return text;
    }
    return nullptr;
}

}  // namespace standin

extern "C" {

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    const char16_t* text = standin::FindStringResource(instance, id, &length);
    if (text == nullptr || length == 0) {
        if (bufferMax > 0) buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // The pointer form stores the text's address in the memory `buffer` points to, so that memory
    // must have room for a pointer.
    if (bufferMax == 0) {
        *reinterpret_cast<const WCHAR**>(buffer) = text;
        return static_cast<int>(length);
    }
    // One unit is held back for the terminator: a buffer of 1 gets no text, only the zero.
    size_t copied = standin::Utf16PrefixThatFits({text, length}, static_cast<size_t>(bufferMax) - 1);
    std::copy_n(text, copied, buffer);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    // Zero is refused here, because the narrow form has no pointer form to offer.
    if (buffer == nullptr || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    const char16_t* text = standin::FindStringResource(instance, id, &length);
    if (text == nullptr || length == 0) {
        buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Conversion comes before truncation, so the limit counts UTF-8 bytes, not UTF-16 units.
    std::string bytes = standin::Utf16ToUtf8({text, length});
    size_t copied = standin::Utf8PrefixThatFits(bytes, static_cast<size_t>(bufferMax) - 1);
    std::copy_n(bytes.data(), copied, buffer);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

}  // extern "C"
