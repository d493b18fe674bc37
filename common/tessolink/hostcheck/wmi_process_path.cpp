/*
 * Finds the executable path of a running process by its image name through WMI. Both public
 * functions go through FindProcessPath and differ only in the locator class and its activation
 * context. The search connects to root\cimv2, lists all processes and compares names here, so the
 * image name never becomes part of the query text. COM must be initialized on the calling thread.
 */
#include <string>

#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/security_center_query.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"

namespace {

using tessolink::BString;
using tessolink::ComPtr;
using tessolink::Variant;

// Copies at most 259 bytes and the NUL, never cutting a multi-byte character.
void CopyPath(const std::string& text, char* path) {
    // text[length] is the first byte left out. If it has the form 10xxxxxx it continues a
    // character, so the cut moves back to that character's start. With a two-byte character at 258
    // and 259, length goes from 259 to 258 and the NUL lands at 258.
    size_t length = text.size() < tessolink::hostcheck::kPathBytes - 1 ? text.size() : tessolink::hostcheck::kPathBytes - 1;
    while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    text.copy(path, length);
    path[length] = '\0';
}

// The search through the given locator class.
int FindProcessPath(const char* imageName, char* path, REFCLSID locatorClass, DWORD context) {
    // A negative result tells which step failed: -1 arguments, -10 security set-up, -20 locator,
    // -30 connection, -40 query. 0 means only that the search ran; `path` is then empty if no name
    // matched. The buffer must hold kPathBytes.
    if (imageName == nullptr || path == nullptr) {
        return -1;
    }
    *path = '\0';
    if (HostCheckInitializeSecurity() != 1) {
        return -10;
    }
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(locatorClass, nullptr, context, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.Out())))) {
        return -20;
    }
    ComPtr<IWbemServices> services;
    const BString nameSpace(u"root\\cimv2");
    if (FAILED(locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out())) ||
        !services) {
        return -30;
    }
    // The blanket's result decides nothing: the query below fails on its own when it matters.
    const HRESULT blanket = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                              RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    tessolink::hostcheck::ProbeLog("CoSetProxyBlanket()=0x%08X\n", blanket);
    const BString language(u"WQL");
    const BString query(u"SELECT * FROM Win32_Process");
    ComPtr<IEnumWbemClassObject> processes;
    if (FAILED(services->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   processes.Out())) ||
        !processes) {
        return -40;
    }
    tessolink::hostcheck::WalkInstances(processes.Get(), [&](const ComPtr<IWbemClassObject>& process) {
        Variant name;
        // An instance without a readable name is passed over like one with another name. The
        // comparison ignores case.
        if (!tessolink::hostcheck::ReadText(process.Get(), u"Name", name) ||
            _stricmp(WStringToAnsiString(name.Text()).c_str(), imageName) != 0) {
            return false;
        }
        // "*" is stored first, so a process that was found but whose ExecutablePath can't be read
        // is told apart from one that wasn't found, where `path` stays empty.
        path[0] = '*';
        path[1] = '\0';
        Variant executable;
        if (tessolink::hostcheck::ReadText(process.Get(), u"ExecutablePath", executable)) {
            CopyPath(WStringToAnsiString(executable.Text()), path);
        }
        return true;
    });
    return 0;
}

}  // namespace

int GetProcessPathByNameWmi(const char* imageName, char* path) {
    return FindProcessPath(imageName, path, CLSID_WbemLocator, CLSCTX_INPROC_SERVER);
}

// The administrative locator may also be served from a separate local process, hence the wider
// context.
int GetProcessPathByNameWmiAdministrative(const char* imageName, char* path) {
    return FindProcessPath(imageName, path, CLSID_WbemAdministrativeLocator, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
}
