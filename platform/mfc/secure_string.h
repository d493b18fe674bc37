// Strings for secrets: std::string / std::u16string with the zeroing allocator, which also wipe their
// own characters when they are destroyed or moved from. They never keep text in the string object's
// inline buffer (where no allocator would see it): every one starts on the heap.
#pragma once

#include <string>
#include <string_view>

#include "platform/crt/format_args.h"
#include "platform/mfc/zeroing_allocator.h"

namespace standin {

template <class Char>
class SecureBasicString : public std::basic_string<Char, std::char_traits<Char>, ZeroingAllocator<Char>> {
public:
    using Base = std::basic_string<Char, std::char_traits<Char>, ZeroingAllocator<Char>>;

    SecureBasicString() { LeaveInlineBuffer(); }
    SecureBasicString(const Char* text) {  // NOLINT(google-explicit-constructor): used as a string
        LeaveInlineBuffer();
        if (text != nullptr) Base::assign(text);
    }
    SecureBasicString(const Char* text, size_t length) {
        LeaveInlineBuffer();
        Base::assign(text, length);
    }
    explicit SecureBasicString(std::basic_string_view<Char> text) {
        LeaveInlineBuffer();
        Base::assign(text);
    }
    SecureBasicString(const Base& text) {  // NOLINT(google-explicit-constructor)
        LeaveInlineBuffer();
        Base::assign(text);
    }
    SecureBasicString(const SecureBasicString& other) : Base() {
        LeaveInlineBuffer();
        Base::assign(other);
    }
    // A move copies and wipes the source: taking the source's buffer would leave the source on its
    // inline buffer, where its next short text would escape the wiping.
    SecureBasicString(SecureBasicString&& other) : SecureBasicString(other) { other.Wipe(); }
    ~SecureBasicString() { WipeBuffer(); }

    SecureBasicString& operator=(const SecureBasicString& other) {
        if (this != &other) Base::assign(other);
        return *this;
    }
    SecureBasicString& operator=(SecureBasicString&& other) {
        if (this != &other) {
            Base::assign(other);
            other.Wipe();
        }
        return *this;
    }
    SecureBasicString& operator=(const Char* text) {
        if (text == nullptr) {
            Wipe();
        } else {
            Base::assign(text);
        }
        return *this;
    }
    SecureBasicString& operator=(const Base& text) {
        Base::assign(text);
        return *this;
    }

    // Zeros every character and empties the string; its buffer stays for reuse.
    void Wipe() {
        WipeBuffer();
        Base::clear();
    }

private:
    void LeaveInlineBuffer() { Base::reserve(Base::capacity() + 1); }
    void WipeBuffer() { WipeMemory(Base::data(), (Base::capacity() + 1) * sizeof(Char)); }
};

}  // namespace standin

using SecureString = standin::SecureBasicString<char>;
using SecureWString = standin::SecureBasicString<char16_t>;

template <class Char>
struct standin::crt::FormatTextArg<standin::SecureBasicString<Char>> {
    static constexpr bool kIsText = true;
    static const Char* Pass(const standin::SecureBasicString<Char>& text) { return text.c_str(); }
};
