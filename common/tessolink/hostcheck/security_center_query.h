// The Security Center walk that the product detection and the probes share: a connection to
// "root\SecurityCenter2", a WQL query and a walk over its instances.
#pragma once

#include <functional>

#include "common/tessolink/runtime/com_holders.h"
#include "platform/com/wbem.h"

namespace tessolink::hostcheck {

enum class ConnectLog {
    kNone,        // the query of the product detection
    kAllocation,  // only a namespace text that cannot be allocated is logged
    kEvery,       // every failing step is logged, as the availability check does
};

// A locator (the administrative one) connected to "root\SecurityCenter2"; false when a step fails.
bool ConnectSecurityCenter(ComPtr<IWbemServices>& services, ConnectLog log);

// Runs the query and hands each instance to `visit`, which answers true to stop there (it may keep a
// reference of its own). False when COM security, the connection, the query or the Reset failed; a Next
// that fails part-way only ends the walk.
bool QuerySecurityCenter(const char16_t* query, const std::function<bool(const ComPtr<IWbemClassObject>&)>& visit,
                         ConnectLog log = ConnectLog::kNone);

// Reset, then each instance in turn to `visit` until it answers true, S_FALSE ends the enumeration or a
// Next fails. False when Reset failed; a Reset with S_FALSE means no instances.
bool WalkInstances(IEnumWbemClassObject* instances,
                   const std::function<bool(const ComPtr<IWbemClassObject>&)>& visit);

// True with the property in `value` when it reads as text (VT_BSTR).
bool ReadText(IWbemClassObject* object, const char16_t* name, Variant& value);

// True when the property reads as a boolean VARIANT_TRUE (no other value counts as true).
bool ReadTrue(IWbemClassObject* object, const char16_t* name);

// A log line of the probes, built in 128 bytes.
void ProbeLog(const char* format);
void ProbeLog(const char* format, HRESULT result);

}  // namespace tessolink::hostcheck
