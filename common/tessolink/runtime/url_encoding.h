// Form encoding of the values the login conversation sends: every character but "-", ".", "0"-"9",
// "A"-"Z", "_" and "a"-"z" is written as "%" and two upper-case hex digits; "+" is never produced.
//
// The encoders return the characters the encoded text needs with its NUL, or 0 when that exceeds the
// capacity (the output is then untouched) or an argument is null. UrlEncodeW writes a character above
// 0xFF as the escape of its low eight bits: it serves pages that are not UTF-8, where the gateway reads
// Latin-1; UTF-8 pages go through UrlEncodeA with the UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string>

// One flag per character 0x20..0x7F (index c - 0x20); nonzero: copied unchanged.
extern const uint16_t UrlSafeCharTable[96];

bool IsUrlSafeChar(char16_t c);

int UrlEncodeW(const char16_t* input, char16_t* output, int capacity);
int UrlEncodeA(const char* input, char* output, int capacity);
// Bytes in, wide characters out.
int UrlEncodeAToW(const char* input, char16_t* output, int capacity);
// ANSI-code-page text in and out, through UrlEncodeW; the output's last byte is always NUL, and it holds
// the empty text when the encoding does not fit.
int UrlEncodeAnsi(const char* input, char* output, unsigned outputLength);

// "%" and the next two characters become one byte, whose digits are read without a check (a character
// from "a" on counts c - 87, below "A" c - 48, else c - 55); a "%" with fewer than two characters after
// it stays.
std::string PercentDecodeA(const std::string& text);
// Through the ANSI code page; the decoded bytes are read as UTF-8.
std::u16string PercentDecodeW(const std::u16string& text);

// A "%" and two hex digits (either case) become that byte; every other byte is copied, "+" included.
// `out` receives the decoded text; the result is 1.
int UrlDecodeA(const std::string& in, std::string& out);
