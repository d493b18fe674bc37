// The trace log's own message formatter.
//
// The trace file's message text is formatted by this engine, not by the run-time library's printf. It
// knows a fixed set of conversions and differs from printf where it shows in every trace file:
//   %d %i %u        decimal; "l" has no effect (an int is read), "ll" reads 64 bits
//   %x %X           always "0x" and the digits; a blank-padded width counts the "0x" ("%6x" of 255 is
//                   "  0xff"), zero padding fills the width with digits ("%08X" of 255 is "0x000000FF")
//   %p              "0x" and 16 upper-case digits, whatever the width
//   %c              width - 1 blanks, then the character
//   %s              always right-aligned ("%-5s" is "%5s"); a null string prints nothing
//   %S %ws          a char16_t string, converted to UTF-8; no width; a null string prints nothing
//   %%              "%"
// Flags: one pad character ("0" or a blank), a width of digits, "*" (an int argument) or "-" and digits
// (left alignment with blanks). Any other character after "%" (".", "+", "#", "h", "z", "f", "n", ...)
// is skipped: nothing is printed for it, no argument is taken, and copying goes on after it, so "%.2f"
// prints "2f". A format that ends inside a conversion simply ends.
//
// Choices where the rules are silent: a negative "*" width, and "-*", mean left alignment with the
// width's magnitude; "w" followed by anything but "s" takes its argument and prints nothing, and copying
// goes on at the character after the "w"; "w" at the very end of the format takes nothing.
//
// The argument list is read only for the conversions reached before the output is full, so every format
// given to the trace must use the conversions above with matching arguments: an unknown conversion takes
// no argument, and the arguments after it shift.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace tessolink::trace {

// Formats into `output` (capacity bytes). Stores at most capacity - 1 characters and a NUL, and stops
// once the output position reaches the capacity. Returns the output position, which is at least the
// capacity when the text was cut. Nothing is stored when the capacity is 0.
size_t TraceVsnprintf(char* output, size_t capacity, const char* format, va_list arguments);

// As TraceVsnprintf, but a text that does not fit ends in "..." in place of its last three characters.
// Returns 0 for a null output or format, the length when the text fits, else capacity - 1.
size_t TraceFormatMessage(char* output, size_t capacity, const char* format, va_list arguments);

// TraceFormatMessage with the arguments given directly.
size_t TraceFormatMessageArgs(char* output, size_t capacity, const char* format, ...);

}  // namespace tessolink::trace
