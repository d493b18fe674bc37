// COM basics as far as the library's WMI callers need them: IUnknown, per-thread CoInitialize(Ex) with
// its balance, process-wide CoInitializeSecurity, CoCreateInstance of the classes this stand-in serves
// (the WMI locator and the administrative locator, and the Windows Firewall objects of netfw.h),
// CoSetProxyBlanket, BSTR and VARIANT.
//
// Reproduced: CoInitialize gives S_OK first and S_FALSE when the thread is already initialised in the same
// mode, RPC_E_CHANGED_MODE in the other mode; CoUninitialize balances each success; calls that need COM
// fail with CO_E_NOTINITIALIZED on a thread without it; CoInitializeSecurity succeeds once per process and
// then gives RPC_E_TOO_LATE, unless the machine's "com" fact gives its result, which also can make creating
// a locator fail (machine_facts_wmi.h); BSTR carries its byte length before the text; VariantClear frees a BSTR.
// Every object this stand-in hands out is counted: LiveReferences is the sum of their reference counts, so
// a test can prove that a caller released everything it took on every road.
// Left out: apartments and marshalling (objects are plain in-process objects, safe on any thread),
// aggregation, class factories and registration, security blankets beyond accepting the call.
#pragma once

#include "platform/win32/hresult.h"
#include "platform/win32/types.h"

#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106u)
#define RPC_E_TOO_LATE static_cast<HRESULT>(0x80010119u)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0u)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154u)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)

#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_MULTITHREADED 0x0u
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_LOCAL_SERVER 0x4u
#define RPC_C_AUTHN_DEFAULT static_cast<DWORD>(-1)
#define RPC_C_AUTHZ_DEFAULT static_cast<DWORD>(-1)
#define RPC_C_AUTHN_LEVEL_DEFAULT 0u
#define RPC_C_AUTHN_LEVEL_CALL 3u
#define RPC_C_AUTHN_LEVEL_PKT 4u
#define RPC_C_IMP_LEVEL_IMPERSONATE 3u
#define RPC_C_AUTHN_WINNT 10u
#define RPC_C_AUTHZ_NONE 0u
#define EOAC_NONE 0u

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           __builtin_memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// BSTR: wide text with its byte length in the 4 bytes before it.
using BSTR = WCHAR*;
extern "C" {
BSTR SysAllocString(const WCHAR* text);
BSTR SysAllocStringLen(const WCHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
}

using VARTYPE = uint16_t;
enum : VARTYPE { VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_BSTR = 8, VT_BOOL = 11, VT_UI1 = 17, VT_UI2 = 18,
                 VT_UI4 = 19 };
using VARIANT_BOOL = int16_t;
#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1, wReserved2, wReserved3;
    union {
        int32_t lVal;
        uint32_t ulVal;
        int16_t iVal;
        uint16_t uiVal;
        uint8_t bVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        int64_t llVal;
    };
};
extern "C" {
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
}

extern "C" {
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
HRESULT CoInitializeSecurity(void* securityDescriptor, LONG authServices, void* authServiceList, void* reserved1,
                             DWORD authnLevel, DWORD impLevel, void* authList, DWORD capabilities, void* reserved3);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, WCHAR* serverPrincipal,
                          DWORD authnLevel, DWORD impLevel, void* authInfo, DWORD capabilities);
}

namespace standin::com {

// True when the calling thread has COM initialised.
bool ThreadInitialised();
// The calling thread's count of unbalanced CoInitialize successes (test support).
int ThreadInitCount();
// The references held on every object of this stand-in that is still alive (test support).
long LiveReferences();
// Test support: forgets that the process set its COM security, so the next CoInitializeSecurity succeeds.
void ResetSecurityForTests();

}  // namespace standin::com
