/*
 * Implements the COM entry points on two pieces of state: an initialisation count and mode for
 * each thread, and one security flag for the process. CoInitializeSecurity, CoCreateInstance and
 * CoSetProxyBlanket ask ThreadInitialised, so the calling thread must have initialised COM itself.
 * CoCreateInstance hands firewall classes to their own factory and otherwise makes a WMI locator,
 * whose result a machine fact can replace with a failure. The BSTR and VARIANT helpers share one
 * memory layout and stand apart from that state.
 */
#include "platform/com/com.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/com/com_object.h"
#include "platform/com/machine_facts_wmi.h"
#include "platform/com/netfw.h"
#include "platform/com/wbem.h"

namespace standin::com {
namespace {

// The mode counts only while count is above zero; once balanced, a thread may initialise again in
// the other mode.
struct ThreadCom {
    int count = 0;
    DWORD mode = 0;
};
thread_local ThreadCom tlsCom;

std::mutex securityLock;
bool securityDone = false;

std::atomic<long> liveReferences{0};

}  // namespace

void CountReferences(long delta) {
    // Relaxed order is enough because the counter is only a sum and publishes no other data.
    liveReferences.fetch_add(delta, std::memory_order_relaxed);
}

long LiveReferences() {
    return liveReferences.load(std::memory_order_relaxed);
}

void ResetSecurityForTests() {
    std::lock_guard<std::mutex> guard(securityLock);
    securityDone = false;
}

bool ThreadInitialised() {
    return tlsCom.count > 0;
}

int ThreadInitCount() {
    return tlsCom.count;
}

}  // namespace standin::com

extern "C" {

// The block holds a 4-byte length, the text and a terminator, and the caller gets a pointer to the
// text. "ab" takes 4 + 3 * 2 = 10 bytes with 4 stored as its length. Only SysFreeString may free
// it, since it steps back to the start of the block.
BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
    auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + (static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
    if (block == nullptr) {
        return nullptr;
    }
    const uint32_t bytes = length * static_cast<uint32_t>(sizeof(WCHAR));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<WCHAR*>(block + sizeof(uint32_t));
    if (text != nullptr) {
        std::memcpy(chars, text, length * sizeof(WCHAR));
    } else {
        std::memset(chars, 0, length * sizeof(WCHAR));
    }
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const WCHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    UINT length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text != nullptr) {
        std::free(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
    }
}

UINT SysStringLen(BSTR text) {
    if (text == nullptr) {
        return 0;
    }
    uint32_t bytes = 0;
    // Read from the prefix, so zeros inside the text are counted.
    std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(WCHAR);
}

void VariantInit(VARIANT* value) {
    if (value != nullptr) {
        std::memset(value, 0, sizeof *value);
        value->vt = VT_EMPTY;
    }
}

// Reads vt, so the value must have been set up by VariantInit first. Resetting it to VT_EMPTY
// means a second clear does not free the text again.
HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    }
    VariantInit(value);
    return S_OK;
}

HRESULT CoInitializeEx(void*, DWORD coInit) {
    auto& com = standin::com::tlsCom;
    // Only the apartment bit decides the mode; other flags are ignored in the comparison.
    const DWORD mode = coInit & COINIT_APARTMENTTHREADED;
    if (com.count > 0 && com.mode != mode) {
        return RPC_E_CHANGED_MODE;
    }
    com.mode = mode;
    // S_FALSE raises the count too, so it needs its own CoUninitialize.
    return com.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    auto& com = standin::com::tlsCom;
    if (com.count > 0) {
        --com.count;
    }
}

HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD, DWORD, void*, DWORD, void*) {
    if (!standin::com::ThreadInitialised()) {
        return CO_E_NOTINITIALIZED;
    }
    // A scripted result leaves securityDone alone, so it is repeated on every call.
    if (const auto scripted = standin::facts::ComResults().initializeSecurity) {
        return *scripted;
    }
    std::lock_guard<std::mutex> guard(standin::com::securityLock);
    if (standin::com::securityDone) {
        return RPC_E_TOO_LATE;
    }
    standin::com::securityDone = true;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!standin::com::ThreadInitialised()) {
        return CO_E_NOTINITIALIZED;
    }
    if (outer != nullptr) {
        return static_cast<HRESULT>(0x80040110u);  // CLASS_E_NOAGGREGATION
    }
    if (standin::com::IsFirewallClass(clsid)) {
        return standin::com::CreateFirewallObject(clsid, context, iid, object);
    }
    // Both locators serve every namespace here; Windows differs only in who may use the administrative one.
    const bool locator = clsid == CLSID_WbemLocator || clsid == CLSID_WbemAdministrativeLocator;
    if (!locator || (context & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    // Only a scripted failure ends the call here; a scripted success still creates the locator.
    if (const auto scripted = standin::facts::ComResults().createLocator; scripted && FAILED(*scripted)) {
        return *scripted;
    }
    IUnknown* created = standin::com::NewWbemLocator();
    // QueryInterface takes the caller's reference and Release drops the one from creation. If the
    // interface is refused, that Release gives up the only reference.
    const HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, WCHAR*, DWORD, DWORD, void*, DWORD) {
    if (proxy == nullptr) {
        return E_INVALIDARG;
    }
    return standin::com::ThreadInitialised() ? S_OK : CO_E_NOTINITIALIZED;
}

}  // extern "C"
