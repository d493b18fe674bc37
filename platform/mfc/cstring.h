// CString (wide, over char16_t) and CStringA (narrow, UTF-8): the members of MFC's string class that the
// library uses, with MFC's conventions.
//
// Reproduced: lengths and positions are int; Mid/Left/Right clamp out-of-range arguments; Find and
// ReverseFind give -1 when absent; CompareNoCase, MakeLower and MakeUpper fold A-Z only (the run-time's
// "C" locale); Trim removes white space (space, \t, \n, \v, \f, \r); GetBuffer/ReleaseBuffer hand out
// the buffer to write into; Format and AppendFormat use the CRT's MSVC printf dialect; a CString made
// from a CStringA (or the other way round) converts through UTF-8, the stand-in's ANSI code page;
// LoadString reads the registered string tables.
// Left out: reference counting (every CString owns its buffer), locales, BSTR and resource-id
// constructors. Cross-width constructors are explicit.
//
// Every buffer a CString releases is overwritten with zeros first (the zeroing allocator), so strings
// holding passwords and cookies leave nothing behind when they grow or die.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/crt/format_args.h"
#include "platform/mfc/zeroing_allocator.h"
#include "platform/win32/types.h"

template <class Char>
class CStringT {
public:
    using XCHAR = Char;
    using PXSTR = Char*;
    using PCXSTR = const Char*;
    using YCHAR = std::conditional_t<std::is_same_v<Char, char>, char16_t, char>;  // the other width

    CStringT() = default;
    CStringT(const Char* text) { Assign(text, Length(text)); }  // NOLINT(google-explicit-constructor)
    CStringT(const Char* text, int length) { Assign(text, length > 0 ? static_cast<size_t>(length) : 0); }
    explicit CStringT(Char c, int repeat = 1) {
        if (repeat > 0) {
            buffer_.assign(static_cast<size_t>(repeat), c);
            buffer_.push_back(0);
        }
    }
    explicit CStringT(std::basic_string_view<Char> text) { Assign(text.data(), text.size()); }
    explicit CStringT(const YCHAR* text);
    explicit CStringT(const CStringT<YCHAR>& text) : CStringT(text.GetString()) {}
    CStringT(const CStringT& other) = default;
    CStringT(CStringT&& other) noexcept : buffer_(std::move(other.buffer_)) { other.buffer_.clear(); }
    ~CStringT() = default;

    CStringT& operator=(const CStringT& other) {
        if (this != &other) Assign(other.GetString(), static_cast<size_t>(other.GetLength()));
        return *this;
    }
    CStringT& operator=(CStringT&& other) noexcept {
        if (this != &other) {
            buffer_.swap(other.buffer_);  // our old text dies with the other string, through the allocator
            other.Wipe();
            other.buffer_.clear();
        }
        return *this;
    }
    CStringT& operator=(const Char* text) {
        Assign(text, Length(text));
        return *this;
    }
    CStringT& operator=(Char c) {
        Assign(&c, 1);
        return *this;
    }

    int GetLength() const { return buffer_.empty() ? 0 : static_cast<int>(buffer_.size() - 1); }
    bool IsEmpty() const { return GetLength() == 0; }
    void Empty() {
        Wipe();
        buffer_.clear();
    }
    const Char* GetString() const { return buffer_.empty() ? EmptyText() : buffer_.data(); }
    operator const Char*() const { return GetString(); }  // NOLINT(google-explicit-constructor)
    std::basic_string_view<Char> View() const { return {GetString(), static_cast<size_t>(GetLength())}; }

    Char GetAt(int index) const { return buffer_[static_cast<size_t>(index)]; }
    void SetAt(int index, Char c) { buffer_[static_cast<size_t>(index)] = c; }
    Char operator[](int index) const { return GetAt(index); }

    // A buffer of at least `minLength` characters plus the NUL, holding the current text.
    Char* GetBuffer(int minLength = 0);
    Char* GetBufferSetLength(int length);
    // Ends a GetBuffer: the text is the buffer up to its first NUL, or `newLength` characters.
    void ReleaseBuffer(int newLength = -1);

    CStringT& Append(const Char* text) {
        AppendRaw(text, Length(text));
        return *this;
    }
    CStringT& Append(const Char* text, int length) {
        AppendRaw(text, length > 0 ? static_cast<size_t>(length) : 0);
        return *this;
    }
    CStringT& Append(const CStringT& text) {
        AppendRaw(text.GetString(), static_cast<size_t>(text.GetLength()));
        return *this;
    }
    void AppendChar(Char c) { AppendRaw(&c, 1); }
    CStringT& operator+=(const Char* text) { return Append(text); }
    CStringT& operator+=(const CStringT& text) { return Append(text); }
    CStringT& operator+=(Char c) {
        AppendChar(c);
        return *this;
    }

    int Compare(const Char* text) const;
    int CompareNoCase(const Char* text) const;

    int Find(Char c, int start = 0) const;
    int Find(const Char* text, int start = 0) const;
    int ReverseFind(Char c) const;
    int FindOneOf(const Char* set) const;

    CStringT Mid(int first) const { return Mid(first, GetLength()); }
    CStringT Mid(int first, int count) const;
    CStringT Left(int count) const { return Mid(0, count); }
    CStringT Right(int count) const;

    CStringT& MakeLower();
    CStringT& MakeUpper();
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& Trim(Char c) { return TrimRight(c).TrimLeft(c); }
    CStringT& Trim(const Char* set) { return TrimRight(set).TrimLeft(set); }
    CStringT& TrimLeft() { return TrimLeft(kWhitespace); }
    CStringT& TrimLeft(Char c) {
        const Char set[] = {c, 0};
        return TrimLeft(set);
    }
    CStringT& TrimLeft(const Char* set);
    CStringT& TrimRight() { return TrimRight(kWhitespace); }
    CStringT& TrimRight(Char c) {
        const Char set[] = {c, 0};
        return TrimRight(set);
    }
    CStringT& TrimRight(const Char* set);

    // Replaces every occurrence; the count of replacements.
    int Replace(const Char* from, const Char* to);
    int Replace(Char from, Char to);
    int Remove(Char c);
    int Insert(int index, const Char* text);
    int Insert(int index, Char c) {
        const Char text[] = {c, 0};
        return Insert(index, text);
    }
    int Delete(int index, int count = 1);

    template <class... Args>
    void Format(const Char* format, const Args&... args) {
        FormatArgs(format, standin::crt::FormatArg(args)...);
    }
    template <class... Args>
    void AppendFormat(const Char* format, const Args&... args) {
        AppendFormatArgs(format, standin::crt::FormatArg(args)...);
    }
    // An invalid format leaves the string empty (Format) or unchanged (AppendFormat).
    void FormatV(const Char* format, va_list args);
    void AppendFormatV(const Char* format, va_list args);

    // The string-table text of `id` (false and empty when there is none): the given module's table, or
    // without a module the resource module's (resource_module.h), else the first registered table that
    // holds it.
    bool LoadString(UINT id);
    bool LoadString(HINSTANCE module, UINT id);

private:
    static constexpr Char kWhitespace[] = {' ', '\t', '\n', '\v', '\f', '\r', 0};
    static const Char* EmptyText() {
        static constexpr Char kEmpty[1] = {0};
        return kEmpty;
    }
    static size_t Length(const Char* text) { return text == nullptr ? 0 : std::char_traits<Char>::length(text); }

    void Assign(const Char* text, size_t length);
    void AppendRaw(const Char* text, size_t length);
    void Wipe();
    bool AssignResource(const char16_t* text, size_t length);
    void FormatArgs(const Char* format, ...);
    void AppendFormatArgs(const Char* format, ...);

    // Empty, or the text followed by its NUL.
    std::vector<Char, standin::ZeroingAllocator<Char>> buffer_;
};

using CStringW = CStringT<WCHAR>;
using CString = CStringW;
using CStringA = CStringT<char>;

extern template class CStringT<WCHAR>;
extern template class CStringT<char>;

template <class Char>
CStringT<Char> operator+(const CStringT<Char>& left, const CStringT<Char>& right) {
    CStringT<Char> result(left);
    result += right;
    return result;
}
template <class Char>
CStringT<Char> operator+(const CStringT<Char>& left, const Char* right) {
    CStringT<Char> result(left);
    result += right;
    return result;
}
template <class Char>
CStringT<Char> operator+(const Char* left, const CStringT<Char>& right) {
    CStringT<Char> result(left);
    result += right;
    return result;
}
template <class Char>
CStringT<Char> operator+(const CStringT<Char>& left, Char right) {
    CStringT<Char> result(left);
    result += right;
    return result;
}

template <class Char>
bool operator==(const CStringT<Char>& left, const CStringT<Char>& right) {
    return left.View() == right.View();
}
template <class Char>
bool operator==(const CStringT<Char>& left, const Char* right) {
    return left.Compare(right) == 0;
}
template <class Char>
bool operator==(const Char* left, const CStringT<Char>& right) {
    return right.Compare(left) == 0;
}
template <class Char>
bool operator!=(const CStringT<Char>& left, const CStringT<Char>& right) {
    return !(left == right);
}
template <class Char>
bool operator!=(const CStringT<Char>& left, const Char* right) {
    return !(left == right);
}
template <class Char>
bool operator!=(const Char* left, const CStringT<Char>& right) {
    return !(right == left);
}
template <class Char>
bool operator<(const CStringT<Char>& left, const CStringT<Char>& right) {
    return left.Compare(right.GetString()) < 0;
}
template <class Char>
bool operator>(const CStringT<Char>& left, const CStringT<Char>& right) {
    return left.Compare(right.GetString()) > 0;
}
template <class Char>
bool operator<=(const CStringT<Char>& left, const CStringT<Char>& right) {
    return left.Compare(right.GetString()) <= 0;
}
template <class Char>
bool operator>=(const CStringT<Char>& left, const CStringT<Char>& right) {
    return left.Compare(right.GetString()) >= 0;
}

// GoogleTest prints a CString as its UTF-8 text in quotes.
void PrintTo(const CStringW& text, std::ostream* out);
void PrintTo(const CStringA& text, std::ostream* out);

template <class Char>
struct standin::crt::FormatTextArg<CStringT<Char>> {
    static constexpr bool kIsText = true;
    static const Char* Pass(const CStringT<Char>& text) { return text.GetString(); }
};
