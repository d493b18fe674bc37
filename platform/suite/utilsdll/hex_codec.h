// The suite's hexadecimal codec: bytes to text and back.
//
// The writers produce two upper-case digits per byte, in byte order, and terminate the text; the readers
// accept either case. A reader refuses (and writes nothing it reports) an odd number of digits, a
// character that is not a hex digit, or output that would not fit.
//
// Results: a writer returns the number of digits written (without the terminator), a reader the number
// of bytes written; both give -1 for a null argument, bad text or a buffer too small.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// `capacity` counts characters, the terminator included, so it must be at least 2 * length + 1.
int bin2hexW(const BYTE* data, DWORD length, WCHAR* text, DWORD capacity);
// The TCHAR form of the suite; TCHAR is the wide character here.
int bin2hexT(const BYTE* data, DWORD length, WCHAR* text, DWORD capacity);

// Reads up to the terminator.
int hex2binW(const WCHAR* text, BYTE* data, DWORD capacity);
int hex2binA(const char* text, BYTE* data, DWORD capacity);
// The TCHAR reader of the legacy store; it never yields more than kHex2binMaximum bytes, whatever the
// capacity.
int hex2bin(const WCHAR* text, BYTE* data, DWORD capacity);
}

inline constexpr DWORD kHex2binMaximum = 1024;
