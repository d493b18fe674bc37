/*
 * Looks up one network adapter's connection state through WMI. GetAdapterStatus sets up COM,
 * connects to the local CIMV2 namespace and starts a query for all adapters; FindAdapter then
 * walks the results and compares service names. Each step needs the one before it, and each
 * failure returns its own negative code. IsKvsvnicUp reduces the result to a yes or no for one
 * fixed adapter.
 */
#include "common/tessolink/runtime/com_holders.h"
#include "common/tessolink/runtime/trace_log.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "common/tessolink/tunnel/tunnel_layer_text.h"
#include "platform/com/wbem.h"

namespace {

namespace trace = tessolink::trace;
using tessolink::BString;
using tessolink::ComPtr;
using tessolink::Variant;

constexpr unsigned short kAdapterConnected = 2;

bool Tracing(uint64_t levelBit) {
    return (trace::TraceFlags.load(std::memory_order_relaxed) & levelBit) != 0;
}

// Balances a successful CoInitialize on every road out.
class ComScope {
public:
    // `balance` is true only when this call's CoInitialize took a reference that must be given
    // back.
    explicit ComScope(bool balance) : balance_(balance) {}
    ~ComScope() {
        if (balance_) {
            CoUninitialize();
        }
    }
    // A copy would call CoUninitialize a second time for one CoInitialize.
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    const bool balance_;
};


// The walk of step 5: -2 not found, -3 a name unreadable, 0 found.
int FindAdapter(IEnumWbemClassObject* adapters, const char16_t* serviceName, unsigned short* status) {
    for (;;) {
        ComPtr<IWbemClassObject> adapter;
        ULONG returned = 0;
        // Blocks until an object arrives or the enumeration ends. The result code is not examined:
        // a call that delivers nothing ends the walk as not found.
        adapters->Next(WBEM_INFINITE, 1, adapter.Out(), &returned);
        if (returned == 0) {
            return -2;
        }
        Variant name;
        // One unreadable name ends the whole walk, even if a later adapter would match.
        if (FAILED(adapter->Get(u"ServiceName", 0, name.Out(), nullptr, nullptr))) {
            return -3;
        }
        // An adapter without a service name yields a null variant rather than a string, and is
        // passed over.
        if (name.Get().vt != VT_BSTR || name.Get().bstrVal == nullptr || !tessolink::tunnel::SameNameNoCase(name.Get().bstrVal, serviceName)) {
            continue;
        }
        Variant value;
        // A missing or null state still counts as found: 0 is returned and *status keeps the
        // caller's value, so callers should preset it.
        if (SUCCEEDED(adapter->Get(u"NetConnectionStatus", 0, value.Out(), nullptr, nullptr)) &&
            value.Get().vt != VT_NULL && value.Get().vt != VT_EMPTY) {
            *status = value.Get().vt == VT_I4 ? static_cast<unsigned short>(value.Get().lVal) : value.Get().uiVal;
        }
        return 0;
    }
}

}  // namespace

int GetAdapterStatus(const char16_t* serviceName, unsigned short* status) {
    if (Tracing(trace::kTraceDebug)) {
        trace::TraceWriteNamed(nullptr, 0, "GetAdapterStatus", __LINE__, trace::kLevelDebug, "called.");
    }
    // A null `status` gives -10 as well, not just a null name.
    if (serviceName == nullptr || status == nullptr) {
        if (Tracing(trace::kTraceError)) {
        trace::TraceWriteNamed(nullptr, 0, "GetAdapterStatus", __LINE__, trace::kLevelError, "%s() pServiceName NULL", "GetAdapterStatus");
    }
        return -10;
    }
    const HRESULT init = CoInitialize(nullptr);
    // S_FALSE means COM was already initialised on this thread. RPC_E_CHANGED_MODE means the
    // thread is in the other apartment model; COM is usable there, so the lookup goes on.
    if (init != S_OK && init != S_FALSE && init != RPC_E_CHANGED_MODE) {
        if (Tracing(trace::kTraceError)) {
        trace::TraceWriteNamed(nullptr, 0, "GetAdapterStatus", __LINE__, trace::kLevelError, "CoInitialize error, ret=0x%x", init);
    }
        return -11;
    }
    // S_FALSE also took a reference, while RPC_E_CHANGED_MODE took none. The scope is declared
    // before the COM pointers so that it is destroyed after them: they must be released before
    // CoUninitialize.
    ComScope scope(init == S_OK || init == S_FALSE);
    const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // Security is set once per process. RPC_E_TOO_LATE means it is already settled, and the lookup
    // runs with those settings.
    if (FAILED(security) && security != RPC_E_TOO_LATE) {
        if (Tracing(trace::kTraceError)) {
        trace::TraceWriteNamed(nullptr, 0, "GetAdapterStatus", __LINE__, trace::kLevelError, " CoInitializeSecurity() error. hRes=%d", security);
    }
        return -12;
    }
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.Out())))) {
        return -13;
    }
    ComPtr<IWbemServices> services;
    const BString nameSpace(u"\\\\.\\root\\CIMV2");
    const HRESULT connected =
        locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
    if (FAILED(connected)) {
        if (Tracing(trace::kTraceError)) {
        trace::TraceWriteNamed(nullptr, 0, "GetAdapterStatus", __LINE__, trace::kLevelError, "ConnectServer() finally failed. hRes=%d", connected);
    }
        return -14;
    }
    // Set before ExecQuery because the blanket applies to calls made through this proxy from then
    // on, letting WMI impersonate the caller.
    if (FAILED(CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        return -15;
    }
    ComPtr<IEnumWbemClassObject> adapters;
    const BString language(u"WQL");
    const BString query(u"SELECT * FROM Win32_NetworkAdapter");
    // Returns before the results are ready, so the waiting happens in FindAdapter; forward-only
    // results can be walked just once.
    if (FAILED(services->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, adapters.Out()))) {
        return -16;
    }
    return FindAdapter(adapters.Get(), serviceName, status);
}

int IsKvsvnicUp(int* up) {
    if (up == nullptr) {
        return -10;
    }
    *up = 0;
    // A preset other than 2, so an adapter found without a state counts as not up.
    unsigned short status = 65535;
    const int result = GetAdapterStatus(u"kvsvnic", &status);
    if (result == 0) {
        if (Tracing(trace::kTraceDebug)) {
        trace::TraceWriteNamed(nullptr, 0, "IsKvsvnicUp", __LINE__, trace::kLevelDebug, "uStatus=%d", static_cast<int>(status));
    }
        if (status == kAdapterConnected) {
            *up = 1;
        }
    } else {
        if (Tracing(trace::kTraceError)) {
        trace::TraceWriteNamed(nullptr, 0, "IsKvsvnicUp", __LINE__, trace::kLevelError, "%s() error iRet=%d", "IsKvsvnicUp", result);
    }
    }
    // A result of 0 with *up still 0 means the adapter exists but is not connected; a negative
    // result means its state is unknown.
    return result;
}
