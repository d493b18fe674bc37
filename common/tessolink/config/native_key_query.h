// The native key-name query that RegUtilGetNativeKeyPath uses: ntdll's NtQueryKey, looked up once while
// the library loads (its slot of the start-up table) and absent when ntdll does not export it.
#pragma once

#include "platform/win32/registry.h"

namespace tessolink::config {

using NtQueryKeyFunction = NTSTATUS (*)(HANDLE key, KEY_INFORMATION_CLASS informationClass, PVOID information,
                                        ULONG length, ULONG* resultLength);

// The start-up slot: looks the entry point up (never fails: an absent entry point is a valid outcome).
bool LookUpNativeKeyQuery();
// Its clean-up.
void ForgetNativeKeyQuery();

// The entry point found, or null.
NtQueryKeyFunction NativeKeyQuery();

// Sets the entry point the utilities call: the look-up's own store, also used by tests and the fuzz
// harness to hand the path splitter key names the stand-in registry would never produce.
void UseNativeKeyQuery(NtQueryKeyFunction function);

}  // namespace tessolink::config
