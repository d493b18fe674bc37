// UrlEscapeW of shlwapi, as an encoder of our own: every character that is unsafe in a URL becomes a
// percent escape with two upper-case hex digits.
//
// Escaped: space, the controls (below 0x20 and 0x7F), and " # % < > \ ^ ` { | }; with URL_ESCAPE_AS_UTF8
// every character above 0x7F as the percent escapes of its UTF-8 bytes (an unpaired surrogate as those of
// U+FFFD). Without that flag characters above 0x7F stay as they are. Everything else, host names among
// it, comes out unchanged.
// Reproduced: `*size` is the output's capacity in characters; on success S_OK and the characters written
// without the terminator; an output too small gives E_POINTER with `*size` the capacity needed,
// terminator included; null arguments give E_INVALIDARG. Left out: the other URL_ESCAPE_* flags and the
// special treatment of the query and fragment of a whole URL.
#pragma once

#include "platform/win32/hresult.h"
#include "platform/win32/types.h"

#define URL_ESCAPE_AS_UTF8 0x00040000u

extern "C" HRESULT UrlEscapeW(LPCWSTR url, LPWSTR escaped, DWORD* size, DWORD flags);
