// The debugger channel: OutputDebugStringA/W into a capture sink that tests read.
//
// Without a debugger, Windows drops the text; here it is kept, in order, so a test can see what reached
// the debugger. The sink keeps a window of the most recent texts (recent_records.h: at most 4096 texts
// and 1 MiB of text; older texts are dropped first).
// The wide form is stored as UTF-8. With the setting TESSOLINK_DEBUG_STDERR=1 (read once, at first use),
// or after SetCopyToStandardError(true), every text is also written to standard error, so a person running
// a program here sees what a debugger on Windows would show.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace standin::debug_output {

// Every text captured so far, one entry per call, oldest first.
std::vector<std::string> Captured();

// Everything captured, joined.
std::string CapturedText();

void Clear();

// Whether texts are also copied to standard error (the setting's value until changed here).
void SetCopyToStandardError(bool copy);
bool CopiesToStandardError();

}  // namespace standin::debug_output

extern "C" {
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);
}
