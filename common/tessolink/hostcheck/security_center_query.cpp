/*
 * Runs a WQL query against Security Center over WMI and hands the resulting objects to a callback.
 * QuerySecurityCenter is the main path: it settles COM security, lets ConnectSecurityCenter open
 * the namespace, starts the query and passes the enumerator to WalkInstances. A new connection is
 * made for each query and dropped on return. The callback keeps whatever result it wants through
 * its captures, usually with the help of ReadText and ReadTrue.
 */
#include "common/tessolink/hostcheck/security_center_query.h"

#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "platform/crt/printf.h"

namespace tessolink::hostcheck {
namespace {

constexpr int kLogLevel = 3;
constexpr DWORD kLocatorContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

}  // namespace

void ProbeLog(const char* format) {
    SslvpnLogWrite(kLogLevel, format);
}

void ProbeLog(const char* format, HRESULT result) {
    char line[128] = {};
    // _TRUNCATE cuts a long line to 127 characters plus the NUL instead of treating it as an
    // error. The format must hold exactly one 32-bit integer conversion.
    _snprintf_s(line, sizeof line, _TRUNCATE, format, static_cast<uint32_t>(result));
    SslvpnLogWrite(kLogLevel, line);
}

bool ConnectSecurityCenter(ComPtr<IWbemServices>& services, ConnectLog log) {
    ComPtr<IWbemLocator> locator;
    const HRESULT created = CoCreateInstance(CLSID_WbemAdministrativeLocator, nullptr, kLocatorContext,
                                             IID_IWbemLocator, reinterpret_cast<void**>(locator.Out()));
    if (FAILED(created)) {
        if (log == ConnectLog::kEvery) {
            ProbeLog("CoCreateInstance(0)=0x%08X\n", created);
        }
        return false;
    }
    const BString nameSpace(u"root\\SecurityCenter2");
    if (nameSpace.Get() == nullptr) {
        if (log != ConnectLog::kNone) {
            ProbeLog("SysAllocString failed\n");
        }
        return false;
    }
    const HRESULT connected =
        locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
    // A success code with no interface also counts as failure, so the logged value can be
    // 0x00000000.
    if (FAILED(connected) || !services) {
        if (log == ConnectLog::kEvery) {
            ProbeLog("ConnectServer(0)=0x%08X\n", connected);
        }
        services.Reset();
        return false;
    }
    return true;
}

bool QuerySecurityCenter(const char16_t* query, const std::function<bool(const ComPtr<IWbemClassObject>&)>& visit,
                         ConnectLog log) {
    // COM security has to be settled before the first WMI connection, because the process can set
    // it only once.
    if (HostCheckInitializeSecurity() != 1) {
        return false;
    }
    ComPtr<IWbemServices> services;
    if (!ConnectSecurityCenter(services, log)) {
        return false;
    }
    const BString language(u"WQL");
    const BString text(query);
    ComPtr<IEnumWbemClassObject> instances;
    // With WBEM_FLAG_RETURN_IMMEDIATELY the call returns before the results are ready, so some
    // query errors surface only in Next, where they end the walk.
    if (FAILED(services->ExecQuery(language.Get(), text.Get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   instances.Out())) ||
        !instances) {
        return false;
    }
    return WalkInstances(instances.Get(), visit);
}

bool WalkInstances(IEnumWbemClassObject* instances,
                   const std::function<bool(const ComPtr<IWbemClassObject>&)>& visit) {
    const HRESULT reset = instances->Reset();
    if (FAILED(reset)) {
        return false;
    }
    if (reset != S_OK) {
        return true;  // no instances
    }
    for (;;) {
        // A new holder for each round releases the previous object before Next fills the pointer
        // again.
        ComPtr<IWbemClassObject> instance;
        ULONG returned = 0;
        const HRESULT next = instances->Next(WBEM_INFINITE, 1, instance.Out(), &returned);
        if (next == S_FALSE) {
            break;
        }
        // The object is visited before other codes are judged, so one delivered with an unusual
        // success code is still seen once.
        if (instance && visit(instance)) {
            break;
        }
        if (next != S_OK) {
            break;
        }
    }
    return true;
}

bool ReadText(IWbemClassObject* object, const char16_t* name, Variant& value) {
    return SUCCEEDED(object->Get(name, 0, value.Out(), nullptr, nullptr)) && value.Text() != nullptr;
}

bool ReadTrue(IWbemClassObject* object, const char16_t* name) {
    Variant value;
    // The type is tested before boolVal is read, since a VARIANT is a union and another type would
    // leave unrelated bits there.
    return name != nullptr && SUCCEEDED(object->Get(name, 0, value.Out(), nullptr, nullptr)) &&
           value.Get().vt == VT_BOOL && value.Get().boolVal == VARIANT_TRUE;
}

}  // namespace tessolink::hostcheck
