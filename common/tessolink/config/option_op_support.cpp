/*
 * Checks profile names, builds registry paths from them and reads protected values without leaving
 * clear text behind in the buffers it frees. Callers run IsUsableName before ChildPath, which does
 * not look for backslashes itself, and treat an empty path as a failure. ScopedKey and
 * ThreadIdentityRestorer undo their work in their destructors, so early returns need no clean-up.
 */
#include "common/tessolink/config/option_op_support.h"

#include <cstdlib>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"
#include "platform/win32/token.h"

namespace tessolink::config::options {
namespace {

size_t TextLength(const WCHAR* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// A malloc'd text from the protected reader, wiped and freed at the end of the scope.
class ReadText {
public:
    ReadText() = default;
    ReadText(const ReadText&) = delete;
    ReadText& operator=(const ReadText&) = delete;
    ~ReadText() {
        if (text_ != nullptr) {
            // Wiping has to come before the free, and `length_` counts the terminator, so the
            // whole text is covered.
            standin::WipeMemory(text_, length_ * sizeof(WCHAR));
            std::free(text_);
        }
    }
    bool Read(HKEY key, const WCHAR* name) { return RegQueryProtectedString(key, name, &text_, &length_) != 0 && text_ != nullptr; }
    const WCHAR* Text() const { return text_; }

private:
    WCHAR* text_ = nullptr;
    DWORD length_ = 0;  // characters with the terminator
};

}  // namespace

bool IsUsableName(const WCHAR* name, int minLength, int maxLength) {
    if (name == nullptr) return false;
    const size_t length = TextLength(name);
    if (length < static_cast<size_t>(minLength) || length > static_cast<size_t>(maxLength)) return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == u'\\') return false;
    return true;
}

std::u16string ChildPath(const char16_t* parent, const WCHAR* name) {
    std::u16string path(parent);
    if (name != nullptr && name[0] != 0) path.append(u"\\").append(name);
    // size() leaves out the terminator, so 259 characters still fit and 260 do not.
    return path.size() < kPathChars ? path : std::u16string();
}

std::u16string LegacyPasswordEntry(const WCHAR* name) {
    // "[SV]:%s:[c]" with the profile name.
    std::u16string entry = std::u16string(u"[SV]:") + name + u":[c]";
    // The fixed parts take 9 characters, so profile names of up to 246 fit.
    return entry.size() < kEntryNameChars ? entry : std::u16string();
}

void WipeString(CString& text) {
    const int length = text.GetLength();
    if (length > 0) {
        // Done before Empty, which drops the text without overwriting it.
        standin::WipeMemory(text.GetBuffer(), static_cast<size_t>(length) * sizeof(WCHAR));
        text.ReleaseBuffer(0);
    }
    text.Empty();
}

int ReadProtectedValue(HKEY key, const WCHAR* name, CString& out) {
    WipeString(out);
    ReadText read;
    if (read.Read(key, name)) out = read.Text();
    return 1;
}

bool ReadProtected(HKEY key, const WCHAR* name, SecureWString& out) {
    ReadText read;
    if (!read.Read(key, name)) return false;
    out = read.Text();
    return true;
}

ScopedKey::~ScopedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
}

ThreadIdentityRestorer::ThreadIdentityRestorer() {
    // A thread that does not impersonate has no token to open; the null kept then tells the
    // destructor to revert to the process's identity.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &previous_))
        previous_ = nullptr;
}

ThreadIdentityRestorer::~ThreadIdentityRestorer() {
    if (previous_ != nullptr) {
        // Null addresses the calling thread, so the object must be destroyed on the thread that
        // made it. The thread keeps its own reference to the token, and the handle can be closed.
        SetThreadToken(nullptr, previous_);
        CloseHandle(previous_);
    } else {
        RevertToSelf();
    }
}

}  // namespace tessolink::config::options
