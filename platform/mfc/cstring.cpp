/*
 * Implements the string class for narrow and wide characters over one vector, buffer_, which holds
 * the text plus a closing NUL, or nothing at all for an empty string. Most changes go through a
 * few primitives: Assign and AppendRaw copy text in, GetBuffer makes room for direct writing, and
 * ReleaseBuffer fixes the length again. Text that is dropped or replaced is overwritten with
 * zeros, so it does not linger in memory. Sources that point into the string itself are copied
 * first, since the buffer may move or be wiped.
 */
#include "platform/mfc/cstring.h"

#include <algorithm>
#include <ostream>

#include "platform/crt/printf.h"
#include "platform/mfc/resource_module.h"
#include "platform/mfc/string_resources.h"
#include "platform/win32/codepage.h"
#include "platform/win32/unicode.h"

namespace {

// Folds only A to Z and leaves other characters alone, so the result does not depend on the
// locale: 'Q' becomes 'q', while accented letters stay as they are.
template <class Char>
Char FoldLower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <class Char>
Char FoldUpper(Char c) {
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

// The overloads let the templates below pick the narrow or wide printf family by character type.
int Measure(const char* format, va_list args) { return _vscprintf(format, args); }
int Measure(const char16_t* format, va_list args) { return _vscwprintf(format, args); }
int Print(char* buffer, size_t count, const char* format, va_list args) {
    return _vsnprintf(buffer, count, format, args);
}
int Print(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
    return _vsnwprintf(buffer, count, format, args);
}

// Conversions write straight into the string's own buffer, so no unwiped copy of the text is left.
int ConvertInto(const char* text, char16_t* out, int room) { return MultiByteToWideChar(CP_ACP, 0, text, -1, out, room); }
int ConvertInto(const char16_t* text, char* out, int room) {
    return WideCharToMultiByte(CP_ACP, 0, text, -1, out, room, nullptr, nullptr);
}

int ClampedInt(size_t value) { return static_cast<int>(std::min<size_t>(value, INT32_MAX)); }

}  // namespace

template <class Char>
CStringT<Char>::CStringT(const YCHAR* text) {
    if (text == nullptr) return;
    int needed = ConvertInto(text, nullptr, 0);  // with the NUL
    // 0 means the conversion failed and 1 means there is only the NUL; either way the string stays
    // empty.
    if (needed <= 1) return;
    // For a result of three characters needed is 4: GetBuffer(3) provides 4 elements, the NUL
    // included, and ReleaseBuffer(3) sets the length.
    ConvertInto(text, GetBuffer(needed - 1), needed);
    ReleaseBuffer(needed - 1);
}

template <class Char>
void CStringT<Char>::Assign(const Char* text, size_t length) {
    if (length == 0) {
        Empty();
        return;
    }
    // The wipe below would destroy such a source before it was copied.
    if (text >= buffer_.data() && text < buffer_.data() + buffer_.size()) {  // a part of ourselves
        CStringT copy(text, ClampedInt(length));
        *this = std::move(copy);
        return;
    }
    // Zeroed before the new text goes in, because a shorter text would leave the end of the old
    // one behind in the vector's spare capacity.
    Wipe();
    buffer_.assign(text, text + length);
    buffer_.push_back(0);
}

template <class Char>
void CStringT<Char>::AppendRaw(const Char* text, size_t length) {
    if (length == 0) return;
    // An empty buffer has no NUL to take off, so the text is assigned instead.
    if (buffer_.empty()) {
        Assign(text, length);
        return;
    }
    // The insertion could move the buffer away from under the source. The copy lies outside it, so
    // the inner call does not come back here.
    if (text >= buffer_.data() && text < buffer_.data() + buffer_.size()) {
        CStringT copy(text, ClampedInt(length));
        AppendRaw(copy.GetString(), length);
        return;
    }
    // The NUL is taken off, the text added and a new NUL put on; otherwise the old NUL would end
    // up in the middle.
    buffer_.pop_back();
    buffer_.insert(buffer_.end(), text, text + length);
    buffer_.push_back(0);
}

// Zeroes the elements but keeps their number, so the caller must then set new contents.
template <class Char>
void CStringT<Char>::Wipe() {
    standin::WipeMemory(buffer_.data(), buffer_.size() * sizeof(Char));
}

// Never shortens the text: a smaller minLength leaves the present length as it is. With 3
// characters and minLength 10 the buffer grows to 11 elements, the new ones zero. The pointer
// holds until the buffer is next resized, and ReleaseBuffer must follow to set the real length.
template <class Char>
Char* CStringT<Char>::GetBuffer(int minLength) {
    size_t length = static_cast<size_t>(GetLength());
    size_t size = std::max(length, minLength > 0 ? static_cast<size_t>(minLength) : 0);
    buffer_.resize(size + 1, 0);
    return buffer_.data();
}

template <class Char>
Char* CStringT<Char>::GetBufferSetLength(int length) {
    // GetBuffer runs first so that ReleaseBuffer finds enough room; it clamps to the room there
    // is. Asking for 5 on "abc" gives five characters, the last two being NULs to write over.
    Char* data = GetBuffer(length);
    ReleaseBuffer(length);
    return data;
}

// A negative length means up to the first NUL; the closing element is left out of the search, so
// text that fills the buffer keeps its full length. Any other length is cut to the room available.
// An 11-element buffer holding "abc" ends up with 4 elements.
template <class Char>
void CStringT<Char>::ReleaseBuffer(int newLength) {
    if (buffer_.empty()) return;
    size_t room = buffer_.size() - 1;
    size_t length = newLength < 0
                        ? static_cast<size_t>(std::find(buffer_.begin(), buffer_.end() - 1, Char(0)) - buffer_.begin())
                        : std::min(room, static_cast<size_t>(newLength));
    // Shrinking a vector does not clear what it drops, so the tail is zeroed first.
    std::fill(buffer_.begin() + static_cast<ptrdiff_t>(length), buffer_.end(), Char(0));
    buffer_.resize(length + 1);
    if (length == 0) Empty();
}

template <class Char>
int CStringT<Char>::Compare(const Char* text) const {
    // Null compares as the empty string.
    std::basic_string_view<Char> other(text != nullptr ? text : EmptyText());
    int order = View().compare(other);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

template <class Char>
int CStringT<Char>::CompareNoCase(const Char* text) const {
    const Char* left = GetString();
    const Char* right = text != nullptr ? text : EmptyText();
    for (size_t i = 0;; ++i) {
        // Compared as unsigned, so that narrow bytes above 0x7F sort after ASCII even where char
        // is signed.
        auto a = static_cast<std::make_unsigned_t<Char>>(FoldLower(left[i]));
        auto b = static_cast<std::make_unsigned_t<Char>>(FoldLower(right[i]));
        if (a != b) return a < b ? -1 : 1;
        // Where one text is shorter, its NUL differs from the other's character and the loop
        // returns above; equal texts end here. Neither is read past its NUL.
        if (a == 0) return 0;
    }
}

template <class Char>
int CStringT<Char>::Find(Char c, int start) const {
    // Here start must lie on a character, whereas the text search below also accepts the position
    // just after the last one, where only an empty text can match.
    if (start < 0 || start >= GetLength()) return -1;
    size_t at = View().find(c, static_cast<size_t>(start));
    return at == std::basic_string_view<Char>::npos ? -1 : static_cast<int>(at);
}

template <class Char>
int CStringT<Char>::Find(const Char* text, int start) const {
    if (text == nullptr || start < 0 || start > GetLength()) return -1;
    size_t at = View().find(text, static_cast<size_t>(start));
    return at == std::basic_string_view<Char>::npos ? -1 : static_cast<int>(at);
}

template <class Char>
int CStringT<Char>::ReverseFind(Char c) const {
    size_t at = View().rfind(c);
    return at == std::basic_string_view<Char>::npos ? -1 : static_cast<int>(at);
}

template <class Char>
int CStringT<Char>::FindOneOf(const Char* set) const {
    if (set == nullptr) return -1;
    size_t at = View().find_first_of(set);
    return at == std::basic_string_view<Char>::npos ? -1 : static_cast<int>(at);
}

template <class Char>
CStringT<Char> CStringT<Char>::Mid(int first, int count) const {
    int length = GetLength();
    // Out-of-range arguments are clamped, not refused: Mid(3, 10) on "hello" gives "lo", and
    // Mid(9, 1) gives an empty string.
    first = std::clamp(first, 0, length);
    count = std::clamp(count, 0, length - first);
    return CStringT(GetString() + first, count);
}

template <class Char>
CStringT<Char> CStringT<Char>::Right(int count) const {
    int length = GetLength();
    count = std::clamp(count, 0, length);
    return CStringT(GetString() + (length - count), count);
}

template <class Char>
CStringT<Char>& CStringT<Char>::MakeLower() {
    // Writing i + 1 < size leaves out the NUL and also copes with an empty buffer, where size - 1
    // would wrap around.
    for (size_t i = 0; i + 1 < buffer_.size(); ++i) buffer_[i] = FoldLower(buffer_[i]);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::MakeUpper() {
    for (size_t i = 0; i + 1 < buffer_.size(); ++i) buffer_[i] = FoldUpper(buffer_[i]);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimLeft(const Char* set) {
    if (set == nullptr || IsEmpty()) return *this;
    // When every character belongs to the set the whole text goes; otherwise Delete shifts the
    // rest down and zeroes the gap.
    size_t first = View().find_first_not_of(set);
    if (first == std::basic_string_view<Char>::npos) {
        Empty();
    } else if (first > 0) {
        Delete(0, static_cast<int>(first));
    }
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimRight(const Char* set) {
    if (set == nullptr || IsEmpty()) return *this;
    size_t last = View().find_last_not_of(set);
    if (last == std::basic_string_view<Char>::npos) {
        Empty();
    } else {
        // The last kept index plus one is the new length: trimming the spaces off "ab  " finds
        // index 1 and keeps 2 characters.
        ReleaseBuffer(static_cast<int>(last + 1));
    }
    return *this;
}

template <class Char>
int CStringT<Char>::Replace(const Char* from, const Char* to) {
    size_t fromLength = Length(from);
    if (fromLength == 0 || IsEmpty()) return 0;
    std::basic_string_view<Char> replacement(to != nullptr ? to : EmptyText());
    // The result is built apart from the buffer, so the views, and a from or to that points into
    // this string, stay valid until Assign.
    std::basic_string<Char, std::char_traits<Char>, standin::ZeroingAllocator<Char>> result;
    std::basic_string_view<Char> text = View();
    int count = 0;
    size_t done = 0;
    // The search goes on behind each match, so matches do not overlap and replacements are not
    // searched again: replacing "aa" by "b" in "aaa" gives "ba" and returns 1.
    for (size_t at = text.find(from, 0, fromLength); at != text.npos; at = text.find(from, done, fromLength)) {
        result.append(text.substr(done, at - done));
        result.append(replacement);
        done = at + fromLength;
        ++count;
    }
    if (count == 0) return 0;
    result.append(text.substr(done));
    Assign(result.data(), result.size());
    // A short text can sit inside the string object itself, where its allocator never sees it, so
    // it is wiped by hand.
    standin::WipeMemory(result.data(), result.size() * sizeof(Char));
    return count;
}

template <class Char>
int CStringT<Char>::Replace(Char from, Char to) {
    int count = 0;
    for (size_t i = 0; i + 1 < buffer_.size(); ++i) {
        if (buffer_[i] == from) {
            buffer_[i] = to;
            ++count;
        }
    }
    return count;
}

template <class Char>
int CStringT<Char>::Remove(Char c) {
    if (IsEmpty()) return 0;
    // The closing NUL is kept out of the range. std::remove leaves old characters behind the new
    // end, which ReleaseBuffer zeroes: removing 'a' from "banana" keeps "bnn" and returns 3.
    auto end = std::remove(buffer_.begin(), buffer_.end() - 1, c);
    int removed = static_cast<int>(buffer_.end() - 1 - end);
    ReleaseBuffer(static_cast<int>(end - buffer_.begin()));
    return removed;
}

template <class Char>
int CStringT<Char>::Insert(int index, const Char* text) {
    size_t length = Length(text);
    if (length == 0) return GetLength();
    CStringT inserted(text, ClampedInt(length));  // `text` may point into this string
    // A negative index inserts at the front, one past the end appends.
    size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
    // An empty buffer gets its NUL first, so that the text is inserted in front of it and ends up
    // terminated.
    if (buffer_.empty()) buffer_.push_back(0);
    buffer_.insert(buffer_.begin() + static_cast<ptrdiff_t>(at), inserted.GetString(), inserted.GetString() + length);
    return GetLength();
}

template <class Char>
int CStringT<Char>::Delete(int index, int count) {
    int length = GetLength();
    // A bad index or count changes nothing and returns the present length.
    if (index < 0 || index >= length || count <= 0) return length;
    count = std::min(count, length - index);
    // Shift the rest down and zero the vacated tail, so no deleted character stays in the buffer.
    auto first = buffer_.begin() + index;
    // Deleting 2 characters at index 1 of "abcdef" moves "def" and its NUL down by 2, zeroes the
    // last 2 of 7 elements and leaves 5, holding "adef". A forward copy is right because the
    // target lies before the source.
    std::copy(first + count, buffer_.end(), first);
    std::fill(buffer_.end() - count, buffer_.end(), Char(0));
    buffer_.resize(buffer_.size() - static_cast<size_t>(count));
    if (GetLength() == 0) Empty();
    return GetLength();
}

template <class Char>
void CStringT<Char>::FormatV(const Char* format, va_list args) {
    // The old text is gone before the arguments are read, so none of them may point into this
    // string.
    Empty();
    AppendFormatV(format, args);
}

template <class Char>
void CStringT<Char>::AppendFormatV(const Char* format, va_list args) {
    // Walking through a va_list uses it up, so measuring and printing each get a copy and the
    // caller's own list is not consumed.
    va_list measuring;
    va_copy(measuring, args);
    int length = Measure(format, measuring);
    va_end(measuring);
    // Empty output or a formatting error leaves the string as it was.
    if (length <= 0) return;
    size_t old = static_cast<size_t>(GetLength());
    // The new text starts on the old NUL. Adding 3 characters to "ab" makes 6 elements and prints
    // at index 2, with room for 3 characters and the NUL.
    Char* at = GetBuffer(static_cast<int>(old + static_cast<size_t>(length))) + old;
    va_list printing;
    va_copy(printing, args);
    Print(at, static_cast<size_t>(length) + 1, format, printing);
    va_end(printing);
    ReleaseBuffer(static_cast<int>(old + static_cast<size_t>(length)));
}

template <class Char>
void CStringT<Char>::FormatArgs(const Char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

template <class Char>
void CStringT<Char>::AppendFormatArgs(const Char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

// A missing resource empties the string and returns false, so no old text passes for the loaded
// one. The narrow variant first copies the counted text into a wide string, because the conversion
// reads up to a NUL.
template <class Char>
bool CStringT<Char>::AssignResource(const char16_t* text, size_t length) {
    if (text == nullptr) {
        Empty();
        return false;
    }
    if constexpr (std::is_same_v<Char, char16_t>) {
        Assign(text, length);
    } else {
        *this = CStringT(CStringT<char16_t>(text, ClampedInt(length)));
    }
    return true;
}

template <class Char>
bool CStringT<Char>::LoadString(UINT id) {
    size_t length = 0;
    const HINSTANCE resources = AfxGetResourceHandle();
    const char16_t* text = resources != nullptr ? standin::FindStringResource(resources, id, &length) : nullptr;
    // The current resource module is asked first, so its text wins over the same id elsewhere.
    if (text == nullptr) text = standin::FindStringResourceAnywhere(id, &length);
    return AssignResource(text, length);
}

template <class Char>
bool CStringT<Char>::LoadString(HINSTANCE module, UINT id) {
    size_t length = 0;
    // Looks in the given module only, without the wider search of the other overload.
    const char16_t* text = standin::FindStringResource(module, id, &length);
    return AssignResource(text, length);
}

// The member bodies are defined here and not in a header, so these two instantiations provide the
// code that other sources link to.
template class CStringT<WCHAR>;
template class CStringT<char>;

// The u prefix tells wide from narrow strings in the printed text, and the wide text is converted
// because the stream takes bytes.
void PrintTo(const CStringW& text, std::ostream* out) { *out << "u\"" << standin::Utf16ToUtf8(text.View()) << '"'; }
void PrintTo(const CStringA& text, std::ostream* out) { *out << '"' << text.GetString() << '"'; }
