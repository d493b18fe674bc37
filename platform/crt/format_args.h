// The argument gate of every printf-style entry of ours.
//
// A C variadic call accepts any trivially copyable object and, without -Werror=conditionally-supported,
// even a CString or a std::u16string, which the formatter then reads as garbage. Our entries are variadic
// templates that pass each argument through FormatArg first: scalars and pointers go through unchanged
// (floating-point as double, enumerations as their underlying integer), string objects are handed over as
// their NUL-terminated text, and any other class object stops the build.
//
// A string class joins by specialising FormatTextArg with a static Pass(const T&) returning its text.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

namespace standin::crt {

template <class T>
struct FormatTextArg {
    static constexpr bool kIsText = false;
};

template <class Char, class Traits, class Alloc>
struct FormatTextArg<std::basic_string<Char, Traits, Alloc>> {
    static constexpr bool kIsText = true;
    static const Char* Pass(const std::basic_string<Char, Traits, Alloc>& text) { return text.c_str(); }
};

template <class T>
inline constexpr bool kIsFormatScalar = std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                                        std::is_pointer_v<T> || std::is_null_pointer_v<T>;

template <class T>
auto FormatArg(const T& value) {
    if constexpr (FormatTextArg<T>::kIsText) {
        return FormatTextArg<T>::Pass(value);
    } else if constexpr (std::is_array_v<T>) {
        return static_cast<const std::remove_extent_t<T>*>(value);
    } else {
        static_assert(kIsFormatScalar<T>,
                      "printf-style argument must be a number, a pointer or a string object "
                      "(CString, std::string, std::u16string); pass other objects' text explicitly");
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<double>(value);
        } else if constexpr (std::is_enum_v<T>) {
            return +static_cast<std::underlying_type_t<T>>(value);
        } else if constexpr (std::is_null_pointer_v<T>) {
            return static_cast<const void*>(nullptr);
        } else {
            return value;
        }
    }
}

}  // namespace standin::crt
