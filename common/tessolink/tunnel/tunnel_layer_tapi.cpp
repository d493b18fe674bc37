/*
 * Makes sure the Windows telephony service is running or has been asked to start. A stopped
 * service is started; if that fails because it is disabled, it is set to manual start and started
 * once more. 0 means running or start accepted, and -1 to -9 name the step that failed.
 */
#include "common/tessolink/tunnel/tunnel_handles.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/errors.h"
#include "platform/win32/service_manager.h"

namespace {

using tessolink::tunnel::ServiceHandle;

constexpr const char16_t* kTapiService = u"TapiSrv";

}  // namespace

int EnsureTapiSrvRunning() {
    ServiceHandle manager(OpenSCManagerW(
        nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS));
    if (manager.Get() == nullptr) {
        return -1;
    }
    // Asks for the query right alone, so a caller who may not start services still gets 0 when the
    // service is running.
    ServiceHandle service(OpenServiceW(manager.Get(), kTapiService, SERVICE_QUERY_STATUS));
    if (service.Get() == nullptr) {
        return -2;
    }
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service.Get(), &status)) {
        return -3;
    }
    if (status.dwCurrentState == SERVICE_RUNNING) {
        return 0;
    }
    service.Reset(OpenServiceW(manager.Get(), kTapiService, SERVICE_START));
    if (service.Get() == nullptr) {
        return -4;
    }
    if (StartServiceW(service.Get(), 0, nullptr)) {
        return 0;
    }
    // Changing the start type helps against a disabled service only, so other errors end here.
    if (GetLastError() != ERROR_SERVICE_DISABLED) {
        return -5;
    }
    service.Reset(OpenServiceW(manager.Get(), kTapiService, SERVICE_CHANGE_CONFIG));
    if (service.Get() == nullptr) {
        return -6;
    }
    // SERVICE_NO_CHANGE and the null arguments leave the other settings as they are.
    if (!ChangeServiceConfigW(service.Get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        return -7;
    }
    service.Reset(OpenServiceW(manager.Get(), kTapiService, SERVICE_START));
    if (service.Get() == nullptr) {
        return -8;
    }
    return StartServiceW(service.Get(), 0, nullptr) ? 0 : -9;
}

int IsTapiSrvReady() {
    return EnsureTapiSrvRunning() == 0 ? 1 : 0;
}
