// The suite logger of the utility library, which the library's log bridge loads at run time.
//
// A handle from log_initialize begins with its severity, a 32-bit unsigned number on the syslog scale
// (3 error, 4 warning, 6 info, 7 debug); the log bridge reads and rewrites that field and treats the rest
// as opaque. The *_fmt functions take a wide (UTF-16) printf format in the platform's MSVC dialect, where
// %s takes a wide string. Log records one event: an event id, a number, then pairs of a wide key and a
// value, ended by a null key; the value of a numeric key ("vpnstate") is an int, every other value a wide
// string.
//
// This stand-in writes no log file: it records the calls for the tests (test_control.h), keeping the most
// recent ones (recent_records.h); the tests also set the severity of new handles and make log_initialize
// fail.
#pragma once

#include <cstdarg>

#include "platform/win32/types.h"

struct SuiteLogHandle {
    uint32_t severity;  // read and written by callers; must stay first
};

extern "C" {
SuiteLogHandle* log_initialize(const WCHAR* featureId);
void log_deinitialize(SuiteLogHandle* handle);
void log_SSLVPN_V(SuiteLogHandle* handle, int level, const WCHAR* format, va_list args);
void log_debug_fmt(SuiteLogHandle* handle, const WCHAR* format, ...);
void log_info_fmt(SuiteLogHandle* handle, const WCHAR* format, ...);
void log_warning_fmt(SuiteLogHandle* handle, const WCHAR* format, ...);
void log_error_fmt(SuiteLogHandle* handle, const WCHAR* format, ...);
void Log(DWORD eventId, int reserved, ...);
}

// The entry points' types, for callers that resolve them at run time.
using log_initialize_fn = SuiteLogHandle* (*)(const WCHAR*);
using log_deinitialize_fn = void (*)(SuiteLogHandle*);
using log_SSLVPN_V_fn = void (*)(SuiteLogHandle*, int, const WCHAR*, va_list);
using log_fmt_fn = void (*)(SuiteLogHandle*, const WCHAR*, ...);
using Log_fn = void (*)(DWORD, int, ...);
