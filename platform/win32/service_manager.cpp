/*
 * Implements the service control calls on top of the registry and the service process helpers. A
 * handle holds only granted rights and, for a service, its name; each operation checks those
 * rights, reopens the service's registry key by name and works on the values there. Running state
 * is not stored in the handle but asked of the process helpers each time. Deleting a running
 * service only sets DeleteFlag, and the key goes when the service is next opened or created by
 * name after its process has ended. The A entry points widen their strings and join the same paths
 * as the W ones.
 */
#include "platform/win32/service_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/registry.h"
#include "platform/win32/service_process.h"
#include "platform/win32/unicode.h"

namespace standin::services {
namespace {

// What a user who is neither an administrator nor the system may ask of the manager and of a service.
constexpr DWORD kUserManagerRights =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
// Starting, stopping, reconfiguring and deleting are absent, so opening a service with any of
// those rights takes an administrator.
constexpr DWORD kUserServiceRights = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                     SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE |
                                     SERVICE_USER_DEFINED_CONTROL | 0x00020000u /* READ_CONTROL */;
// Counted in UTF-16 units without the terminator.
constexpr DWORD kMaxServiceName = 256;

// What an SC_HANDLE from OpenSCManager refers to. The rights are fixed when it is opened, and
// CreateNamed tests them later instead of asking again who the caller is.
class ManagerObject : public KernelObject {
public:
    explicit ManagerObject(DWORD access) : access_(access) {}
    const char* KindName() const override { return "service manager"; }
    DWORD Access() const { return access_; }

private:
    const DWORD access_;
};

// What a service handle refers to. It keeps the name and not an open key, so after the service is
// deleted, calls that reopen the key through a remaining handle fail with
// ERROR_SERVICE_DOES_NOT_EXIST.
class ServiceObject : public KernelObject {
public:
    ServiceObject(std::u16string name, DWORD access) : name_(std::move(name)), access_(access) {}
    const char* KindName() const override { return "service"; }
    const std::u16string& Name() const { return name_; }
    DWORD Access() const { return access_; }

private:
    const std::u16string name_;
    const DWORD access_;
};

// Judges the calling thread's user, so the answer can differ between threads of one process.
bool CallerIsAdministrator() {
    return identity::IsAdministrator(identity::ThreadSid());
}

// Swaps the two request bits for the full mask and keeps the other bits: 0x02000000 with
// SC_MANAGER_ALL_ACCESS becomes 0x000F003F. It has to run before the rights are compared with the
// user masks, as the stored access is later tested for specific bits.
DWORD MapAll(DWORD access, DWORD all) {
    // MAXIMUM_ALLOWED and GENERIC_ALL ask for everything.
    return (access & 0x12000000u) != 0 ? (access & ~0x12000000u) | all : access;
}

std::u16string ServiceKeyPath(const std::u16string& name) {
    return std::u16string(kServicesKey) + u"\\" + name;
}

// The service's key, opened as the caller.
class ServiceKey {
public:
    ServiceKey() = default;
    ~ServiceKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    // A copy would close the same key twice. Open or Create is meant to be called once per object,
    // since a second call would overwrite key_ and lose the first handle.
    ServiceKey(const ServiceKey&) = delete;
    ServiceKey& operator=(const ServiceKey&) = delete;
    LSTATUS Open(const std::u16string& name, REGSAM access) {
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str(), 0, access, &key_);
    }
    LSTATUS Create(const std::u16string& name, DWORD* disposition) {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str(), 0, nullptr, 0,
                               KEY_ALL_ACCESS, nullptr, &key_, disposition);
    }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A missing value, a value of another type and one of the wrong size all give the fallback. An
// absent DeleteFlag therefore reads as 0, meaning not marked.
DWORD ReadDword(HKEY key, const char16_t* name, DWORD fallback) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return fallback;
    }
    return value;
}

std::u16string ReadText(HKEY key, const char16_t* name) {
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    // The first query gave the size in bytes. One extra unit is added because registry strings
    // need not be stored with a terminator, and the zero fill then supplies it. Six bytes holding
    // "ab" and its terminator give a buffer of 4 units, which is cut to 2 below.
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    // size still holds the first result and serves as the buffer's capacity, so a value that has
    // grown in between makes this call fail and the text come back empty.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    text.resize(std::u16string(text.c_str()).size());
    return text;
}

LSTATUS WriteDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The byte count includes the terminator, as the registry expects for string types: "abc" is
// written as 8 bytes.
LSTATUS WriteText(HKEY key, const char16_t* name, const std::u16string& text, DWORD type = REG_SZ) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// The name becomes one component of a registry path, so a backslash would address a key further
// down: "a\b" would mean key b below a. A name of 256 units passes and one of 257 is refused.
bool ValidName(const char16_t* name) {
    if (name == nullptr || *name == 0) {
        return false;
    }
    DWORD length = 0;
    for (const char16_t* p = name; *p != 0; ++p, ++length) {
        if (*p == u'\\' || *p == u'/' || length >= kMaxServiceName) {
            return false;
        }
    }
    return true;
}

// Removes a service marked for deletion once it no longer runs. True when it was removed.
bool CollectMarked(const std::u16string& name, HKEY key) {
    if (ReadDword(key, u"DeleteFlag", 0) == 0 || IsServiceProcessRunning(name)) {
        return false;
    }
    ForgetServiceProcess(name);
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str()) == ERROR_SUCCESS;
}

// A null result means the last error is already set, so callers return their failure value at once
// without calling Fail.
template <class T>
std::shared_ptr<T> Lookup(SC_HANDLE handle) {
    auto object = LookupHandleAs<T>(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

SC_HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Turns null into an empty string, which loses the difference between the two; OrNull brings it
// back from the original pointer. That matters because a null argument to ChangeConfig means
// unchanged, while an empty one is written.
std::u16string Wide(const char* text) {
    return text != nullptr ? Utf8ToUtf16(text) : std::u16string();
}

// The result points into wide, so the caller must keep that string alive until the call using it
// has returned.
const char16_t* OrNull(const char* text, const std::u16string& wide) {
    return text != nullptr ? wide.c_str() : nullptr;
}

SC_HANDLE OpenManager(const char16_t* machine, const char16_t* database, DWORD access) {
    // Empty strings count as null here; any other machine or database name is refused.
    if ((machine != nullptr && *machine != 0) || (database != nullptr && *database != 0)) {
        return FailHandle(ERROR_INVALID_NAME);
    }
    access = MapAll(access, SC_MANAGER_ALL_ACCESS);
    if ((access & ~kUserManagerRights) != 0 && !CallerIsAdministrator()) {
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    // The connect right is added even when it was not asked for, so a desiredAccess of 0 still
    // gives a usable handle.
    return InsertHandle(std::make_shared<ManagerObject>(access | SC_MANAGER_CONNECT));
}

SC_HANDLE OpenServiceNamed(SC_HANDLE manager, const char16_t* name, DWORD access) {
    if (Lookup<ManagerObject>(manager) == nullptr) {
        return nullptr;
    }
    if (!ValidName(name)) {
        return FailHandle(name == nullptr ? ERROR_INVALID_ADDRESS : ERROR_INVALID_NAME);
    }
    access = MapAll(access, SERVICE_ALL_ACCESS);
    ServiceKey key;
    // Existence is settled before rights, so a missing service is reported as such even to a user
    // who may not have the requested access. A marked service whose process has ended is removed
    // here and then reported as missing.
    if (key.Open(name, KEY_READ) != ERROR_SUCCESS || CollectMarked(name, key.Get())) {
        return FailHandle(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    if ((access & ~kUserServiceRights) != 0 && !CallerIsAdministrator()) {
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    return InsertHandle(std::make_shared<ServiceObject>(name, access));
}

SC_HANDLE CreateNamed(SC_HANDLE manager, const char16_t* name, const char16_t* displayName, DWORD access,
                      DWORD type, DWORD startType, DWORD errorControl, const char16_t* binaryPath,
                      const char16_t* account) {
    const auto scm = Lookup<ManagerObject>(manager);
    if (scm == nullptr) {
        return nullptr;
    }
    // This bit lies outside kUserManagerRights, so OpenManager grants it only to an administrator.
    if ((scm->Access() & SC_MANAGER_CREATE_SERVICE) == 0) {
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    if (!ValidName(name) || binaryPath == nullptr || *binaryPath == 0) {
        return FailHandle(ERROR_INVALID_NAME);
    }
    if ((type & ~0x13Fu) != 0) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    // Start types run from 0 (boot) to SERVICE_DISABLED, 4. Both values are unsigned, so an upper
    // bound is enough.
    if (startType > SERVICE_DISABLED || errorControl > 3) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    {
        // The block closes this key before the new one is created. A name whose marked service has
        // stopped is freed by CollectMarked and can be reused at once; otherwise DeleteFlag
        // decides which of the two errors the caller sees.
        ServiceKey existing;
        if (existing.Open(name, KEY_READ) == ERROR_SUCCESS && !CollectMarked(name, existing.Get())) {
            return FailHandle(ReadDword(existing.Get(), u"DeleteFlag", 0) != 0
                                  ? ERROR_SERVICE_MARKED_FOR_DELETE
                                  : ERROR_SERVICE_EXISTS);
        }
    }
    ServiceKey key;
    DWORD disposition = 0;
    const LSTATUS created = key.Create(name, &disposition);
    if (created != ERROR_SUCCESS) {
        return FailHandle(static_cast<DWORD>(created));
    }
    const std::u16string objectName = account != nullptr && *account != 0 ? account : u"LocalSystem";
    // The chain stops at the first failed write, and the key is then deleted so that no
    // half-configured service stays behind. A null display name falls back to the service name.
    if (WriteDword(key.Get(), u"Type", type) != ERROR_SUCCESS ||
        WriteDword(key.Get(), u"Start", startType) != ERROR_SUCCESS ||
        WriteDword(key.Get(), u"ErrorControl", errorControl) != ERROR_SUCCESS ||
        WriteText(key.Get(), u"ImagePath", binaryPath, REG_EXPAND_SZ) != ERROR_SUCCESS ||
        WriteText(key.Get(), u"DisplayName", displayName != nullptr ? displayName : name) != ERROR_SUCCESS ||
        WriteText(key.Get(), u"ObjectName", objectName) != ERROR_SUCCESS) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str());
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    // The requested rights are granted without another administrator check, because the manager
    // handle's create right already required one.
    return InsertHandle(std::make_shared<ServiceObject>(name, MapAll(access, SERVICE_ALL_ACCESS)));
}

BOOL ChangeConfig(SC_HANDLE service, DWORD type, DWORD startType, DWORD errorControl,
                  const char16_t* binaryPath, const char16_t* account, const char16_t* displayName) {
    const auto object = Lookup<ServiceObject>(service);
    if (object == nullptr) {
        return FALSE;
    }
    if ((object->Access() & SERVICE_CHANGE_CONFIG) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    // SERVICE_NO_CHANGE is 0xFFFFFFFF and would fail the upper bound, so it is exempted first.
    if ((startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) ||
        (errorControl != SERVICE_NO_CHANGE && errorControl > 3)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    ServiceKey key;
    if (key.Open(object->Name(), KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    if (ReadDword(key.Get(), u"DeleteFlag", 0) != 0) {
        return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    }
    // Each argument is written only if it is not the "no change" value or null. After a failed
    // write the remaining ones are skipped, but values already written stay.
    bool ok = true;
    if (type != SERVICE_NO_CHANGE) ok = ok && WriteDword(key.Get(), u"Type", type) == ERROR_SUCCESS;
    if (startType != SERVICE_NO_CHANGE)
        ok = ok && WriteDword(key.Get(), u"Start", startType) == ERROR_SUCCESS;
    if (errorControl != SERVICE_NO_CHANGE)
        ok = ok && WriteDword(key.Get(), u"ErrorControl", errorControl) == ERROR_SUCCESS;
    if (binaryPath != nullptr)
        ok = ok && WriteText(key.Get(), u"ImagePath", binaryPath, REG_EXPAND_SZ) == ERROR_SUCCESS;
    if (account != nullptr) ok = ok && WriteText(key.Get(), u"ObjectName", account) == ERROR_SUCCESS;
    if (displayName != nullptr) ok = ok && WriteText(key.Get(), u"DisplayName", displayName) == ERROR_SUCCESS;
    return ok ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

BOOL SetDescription(SC_HANDLE service, DWORD level, const char16_t* description, bool present) {
    const auto object = Lookup<ServiceObject>(service);
    if (object == nullptr) {
        return FALSE;
    }
    if (level != SERVICE_CONFIG_DESCRIPTION) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if ((object->Access() & SERVICE_CHANGE_CONFIG) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    ServiceKey key;
    if (key.Open(object->Name(), KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    // present is false when the caller passed no info structure at all, which is treated like a
    // null description. The key has been opened by now, so a service that no longer exists is
    // still reported.
    if (!present || description == nullptr) {
        return TRUE;  // a null description leaves it unchanged
    }
    if (*description == 0) {
        // An empty description removes the value. The result is not checked, so removing a
        // description that was never set succeeds too.
        RegDeleteValueW(key.Get(), u"Description");
        return TRUE;
    }
    return WriteText(key.Get(), u"Description", description) == ERROR_SUCCESS ? TRUE
                                                                              : Fail(ERROR_ACCESS_DENIED);
}

// Clears the whole structure first, so the fields not set here, such as the checkpoint and wait
// hint, reach the caller as 0. Stop is listed as accepted only in the running state, not while a
// stop is pending.
void FillStatus(HKEY key, DWORD state, SERVICE_STATUS* status) {
    *status = SERVICE_STATUS{};
    status->dwServiceType = ReadDword(key, u"Type", SERVICE_WIN32_OWN_PROCESS);
    status->dwCurrentState = state;
    status->dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status->dwWin32ExitCode = 0;
}

// Derives the state from the process on each call. It is more than a query: once the process is
// found to be gone, its record is dropped.
DWORD CurrentState(const std::u16string& name) {
    if (IsServiceProcessRunning(name)) {
        return StopWasRequested(name) ? SERVICE_STOP_PENDING : SERVICE_RUNNING;
    }
    ForgetServiceProcess(name);
    return SERVICE_STOPPED;
}

}  // namespace
}  // namespace standin::services

using namespace standin::services;

extern "C" {

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
    return OpenManager(machineName, databaseName, desiredAccess);
}

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess) {
    const std::u16string machine = Wide(machineName);
    const std::u16string database = Wide(databaseName);
    return OpenManager(OrNull(machineName, machine), OrNull(databaseName, database), desiredAccess);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
    return OpenServiceNamed(manager, serviceName, desiredAccess);
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess) {
    const std::u16string name = Wide(serviceName);
    return OpenServiceNamed(manager, OrNull(serviceName, name), desiredAccess);
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR, LPDWORD tagId, LPCWSTR, LPCWSTR serviceStartName, LPCWSTR) {
    // Load-order tags are not supported, so the caller gets 0 instead of an uninitialized value,
    // whether or not the creation succeeds.
    if (tagId != nullptr) {
        *tagId = 0;
    }
    return CreateNamed(manager, serviceName, displayName, desiredAccess, serviceType, startType, errorControl,
                       binaryPathName, serviceStartName);
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCSTR binaryPathName,
                         LPCSTR, LPDWORD tagId, LPCSTR, LPCSTR serviceStartName, LPCSTR) {
    if (tagId != nullptr) {
        *tagId = 0;
    }
    const std::u16string name = Wide(serviceName);
    const std::u16string display = Wide(displayName);
    const std::u16string path = Wide(binaryPathName);
    const std::u16string account = Wide(serviceStartName);
    return CreateNamed(manager, OrNull(serviceName, name), OrNull(displayName, display), desiredAccess,
                       serviceType, startType, errorControl, OrNull(binaryPathName, path),
                       OrNull(serviceStartName, account));
}

BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCWSTR binaryPathName, LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR serviceStartName,
                          LPCWSTR, LPCWSTR displayName) {
    return ChangeConfig(service, serviceType, startType, errorControl, binaryPathName, serviceStartName,
                        displayName);
}

BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCSTR binaryPathName, LPCSTR, LPDWORD, LPCSTR, LPCSTR serviceStartName, LPCSTR,
                          LPCSTR displayName) {
    const std::u16string path = Wide(binaryPathName);
    const std::u16string account = Wide(serviceStartName);
    const std::u16string display = Wide(displayName);
    return ChangeConfig(service, serviceType, startType, errorControl, OrNull(binaryPathName, path),
                        OrNull(serviceStartName, account), OrNull(displayName, display));
}

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info) {
    const auto* description = static_cast<const SERVICE_DESCRIPTIONW*>(info);
    return SetDescription(service, infoLevel, description != nullptr ? description->lpDescription : nullptr,
                          description != nullptr);
}

BOOL ChangeServiceConfig2A(SC_HANDLE service, DWORD infoLevel, LPVOID info) {
    const auto* description = static_cast<const SERVICE_DESCRIPTIONA*>(info);
    const char* text = description != nullptr ? description->lpDescription : nullptr;
    const std::u16string wide = Wide(text);
    return SetDescription(service, infoLevel, OrNull(text, wide), description != nullptr);
}

BOOL DeleteService(SC_HANDLE service) {
    const auto object = Lookup<ServiceObject>(service);
    if (object == nullptr) {
        return FALSE;
    }
    if ((object->Access() & DELETE) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    ServiceKey key;
    if (key.Open(object->Name(), KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    if (ReadDword(key.Get(), u"DeleteFlag", 0) != 0) {
        return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    }
    // The key of a running service must stay, as status and control calls still read it. Only the
    // mark is set; until the key is collected, further start, change and delete calls fail with
    // ERROR_SERVICE_MARKED_FOR_DELETE.
    if (IsServiceProcessRunning(object->Name())) {
        return WriteDword(key.Get(), u"DeleteFlag", 1) == ERROR_SUCCESS ? TRUE : Fail(ERROR_ACCESS_DENIED);
    }
    ForgetServiceProcess(object->Name());
    const LSTATUS deleted = RegDeleteKeyW(HKEY_LOCAL_MACHINE, ServiceKeyPath(object->Name()).c_str());
    return deleted == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(deleted));
}

BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv) {
    const auto object = Lookup<ServiceObject>(service);
    if (object == nullptr) {
        return FALSE;
    }
    if ((object->Access() & SERVICE_START) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    ServiceKey key;
    if (key.Open(object->Name(), KEY_READ) != ERROR_SUCCESS) {
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    if (ReadDword(key.Get(), u"DeleteFlag", 0) != 0) {
        return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    }
    // A service without a readable Start value counts as demand start and may be started.
    if (ReadDword(key.Get(), u"Start", SERVICE_DEMAND_START) == SERVICE_DISABLED) {
        return Fail(ERROR_SERVICE_DISABLED);
    }
    if (IsServiceProcessRunning(object->Name())) {
        return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    }
    std::vector<std::u16string> extra;
    // A null argv gives no arguments whatever argc says, and null entries are skipped.
    for (DWORD i = 0; argv != nullptr && i < argc; ++i) {
        if (argv[i] != nullptr) {
            extra.emplace_back(argv[i]);
        }
    }
    const DWORD started = StartServiceProcess(object->Name(), ReadText(key.Get(), u"ImagePath"), extra);
    return started == ERROR_SUCCESS ? TRUE : Fail(started);
}

BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv) {
    std::vector<std::u16string> wide;
    std::vector<LPCWSTR> pointers;
    for (DWORD i = 0; argv != nullptr && i < argc; ++i) {
        wide.push_back(Wide(argv[i]));
    }
    // Pointers are taken only once wide is complete. Growing the vector moves its strings, and
    // short strings keep their text inside the string object, so pointers taken in the first loop
    // could dangle.
    for (const auto& text : wide) {
        pointers.push_back(text.c_str());
    }
    return StartServiceW(service, static_cast<DWORD>(pointers.size()),
                         pointers.empty() ? nullptr : pointers.data());
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    const auto object = Lookup<ServiceObject>(service);
    if (object == nullptr) {
        return FALSE;
    }
    if (status == nullptr) {
        return Fail(ERROR_INVALID_ADDRESS);
    }
    // Any control other than stop gets the interrogate right here, but the next check lets only
    // stop and interrogate through.
    const DWORD needed = control == SERVICE_CONTROL_STOP ? SERVICE_STOP : SERVICE_INTERROGATE;
    if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
        return Fail(ERROR_INVALID_SERVICE_CONTROL);
    }
    if ((object->Access() & needed) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    ServiceKey key;
    if (key.Open(object->Name(), KEY_READ) != ERROR_SUCCESS) {
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    const DWORD state = CurrentState(object->Name());
    // The status is filled before the stopped check, so a caller that gets
    // ERROR_SERVICE_NOT_ACTIVE can still read SERVICE_STOPPED from it.
    FillStatus(key.Get(), state, status);
    if (state == SERVICE_STOPPED) {
        return Fail(ERROR_SERVICE_NOT_ACTIVE);
    }
    if (control == SERVICE_CONTROL_STOP) {
        const DWORD stopped = StopServiceProcess(object->Name());
        if (stopped != ERROR_SUCCESS) {
            return Fail(stopped);
        }
        // Read again because the first status predates the stop request. It normally shows
        // SERVICE_STOP_PENDING, or SERVICE_STOPPED if the process has already gone.
        FillStatus(key.Get(), CurrentState(object->Name()), status);
    }
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    const auto object = Lookup<ServiceObject>(service);
    if (object == nullptr) {
        return FALSE;
    }
    if (status == nullptr) {
        return Fail(ERROR_INVALID_ADDRESS);
    }
    if ((object->Access() & SERVICE_QUERY_STATUS) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    ServiceKey key;
    if (key.Open(object->Name(), KEY_READ) != ERROR_SUCCESS) {
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    FillStatus(key.Get(), CurrentState(object->Name()), status);
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    // Service handles share the handle functions with other kernel objects, so the kind is checked
    // first: a semaphore handle fails with ERROR_INVALID_HANDLE and stays open.
    if (standin::LookupHandleAs<ManagerObject>(handle) == nullptr &&
        standin::LookupHandleAs<ServiceObject>(handle) == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return CloseHandle(handle);
}

}  // extern "C"
