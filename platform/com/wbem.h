// WMI as far as the library queries it: the locator and the administrative locator, a services object per
// namespace, WQL of the form "SELECT * FROM <class>", an enumerator with Reset and Next, and class objects
// whose properties are read with Get, typed VT_BSTR, VT_BOOL, VT_I4 or VT_NULL. Every object carries the
// system property "__CLASS".
//
// Namespaces and classes (wbem_classes.h): "root\cimv2" with Win32_NetworkAdapter from the machine-facts
// adapters (Name, ServiceName, NetConnectionID, NetConnectionStatus, MACAddress) and Win32_Process from
// the machine's process list (Name, ProcessId, ExecutablePath, VT_NULL when the image path is unknown).
// Further namespaces and classes, and the result of every call, come from the machine's "wmi" fact
// (machine_facts_wmi.h): without it the machine has no Security Center and no "root\SecurityCenter2".
//
// Reproduced: WBEM_E_INVALID_NAMESPACE for a namespace the machine lacks, WBEM_E_INVALID_QUERY for other
// query forms, WBEM_E_INVALID_CLASS for a class the namespace lacks, WBEM_E_NOT_FOUND for a property the
// object lacks; Next gives S_OK when it returned as many objects as asked, S_FALSE when fewer; Reset
// rewinds. The rows are taken when the query runs.
// Left out: WHERE clauses, contexts, asynchronous calls, Put and every method the library does not call.
#pragma once

#include "platform/com/com.h"

#define WBEM_E_FAILED static_cast<HRESULT>(0x80041001u)
#define WBEM_E_NOT_FOUND static_cast<HRESULT>(0x80041002u)
#define WBEM_E_ACCESS_DENIED static_cast<HRESULT>(0x80041003u)
#define WBEM_E_INVALID_PARAMETER static_cast<HRESULT>(0x80041008u)
#define WBEM_E_INVALID_NAMESPACE static_cast<HRESULT>(0x8004100Eu)
#define WBEM_E_INVALID_CLASS static_cast<HRESULT>(0x80041010u)
#define WBEM_E_TRANSPORT_FAILURE static_cast<HRESULT>(0x80041015u)
#define WBEM_E_INVALID_QUERY static_cast<HRESULT>(0x80041017u)
#define WBEM_E_INVALID_QUERY_TYPE static_cast<HRESULT>(0x80041018u)

#define WBEM_FLAG_RETURN_IMMEDIATELY 0x10
#define WBEM_FLAG_FORWARD_ONLY 0x20
#define WBEM_INFINITE static_cast<LONG>(0xFFFFFFFF)
#define WBEM_S_TIMEDOUT static_cast<HRESULT>(0x00040004)

using CIMTYPE = LONG;
struct IWbemContext;

inline constexpr CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
inline constexpr CLSID CLSID_WbemAdministrativeLocator = {
    0xCB8555CC, 0x9128, 0x11D1, {0xAD, 0x9B, 0x00, 0xC0, 0x4F, 0xD8, 0xFD, 0xFF}};
inline constexpr IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
inline constexpr IID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
inline constexpr IID IID_IEnumWbemClassObject = {0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr IID IID_IWbemClassObject = {0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

struct IWbemClassObject : IUnknown {
    virtual HRESULT Get(const WCHAR* name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;
};

struct IEnumWbemClassObject : IUnknown {
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;
};

struct IWbemServices : IUnknown {
    virtual HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                              IEnumWbemClassObject** result) = 0;
};

struct IWbemLocator : IUnknown {
    virtual HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                                  LONG securityFlags, const BSTR authority, IWbemContext* context,
                                  IWbemServices** services) = 0;
};

namespace standin::com {

// A new locator with one reference (CoCreateInstance hands it out).
IUnknown* NewWbemLocator();

}  // namespace standin::com
