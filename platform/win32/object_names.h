// Names of kernel objects: the seam between the unnamed objects of this process and the named ones.
//
// Create*/Open* of an event, mutex, semaphore or waitable timer with a name hand the name to the one
// NamedObjectProvider installed in the process (the cross-process named objects under the root install
// it). Until one is installed, a named create or open fails with ERROR_NOT_SUPPORTED: nothing is pretended.
// An empty name ("" as well as null) means an unnamed object, as on Windows.
//
// A provider returns the object and an error: ERROR_SUCCESS for a new object, ERROR_ALREADY_EXISTS for an
// existing one of the same kind (Create*: the handle is returned and the last error says so), or a
// failure (ERROR_FILE_NOT_FOUND for an Open* of a missing name, ERROR_INVALID_HANDLE for a name held by
// another kind, ERROR_ACCESS_DENIED) with no object. The caller puts the object in the handle table.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/handles.h"

namespace standin {

struct NamedObjectResult {
    std::shared_ptr<KernelObject> object;
    DWORD error = ERROR_SUCCESS;
};

class NamedObjectProvider {
public:
    virtual ~NamedObjectProvider() = default;
    virtual NamedObjectResult CreateEvent(std::u16string_view name, const SECURITY_ATTRIBUTES* attributes,
                                          bool manualReset, bool initialState) = 0;
    virtual NamedObjectResult OpenEvent(std::u16string_view name, DWORD desiredAccess) = 0;
    virtual NamedObjectResult CreateMutex(std::u16string_view name, const SECURITY_ATTRIBUTES* attributes,
                                          bool initialOwner) = 0;
    virtual NamedObjectResult OpenMutex(std::u16string_view name, DWORD desiredAccess) = 0;
    virtual NamedObjectResult CreateSemaphore(std::u16string_view name, const SECURITY_ATTRIBUTES* attributes,
                                              LONG initialCount, LONG maximumCount) = 0;
    virtual NamedObjectResult OpenSemaphore(std::u16string_view name, DWORD desiredAccess) = 0;
    virtual NamedObjectResult CreateWaitableTimer(std::u16string_view name, const SECURITY_ATTRIBUTES* attributes,
                                                  bool manualReset) = 0;
    virtual NamedObjectResult OpenWaitableTimer(std::u16string_view name, DWORD desiredAccess) = 0;
};

// Installs the provider for the rest of the process (it must outlive every call); null removes it.
void SetNamedObjectProvider(NamedObjectProvider* provider);
NamedObjectProvider* CurrentNamedObjectProvider();

// Null and "" both mean an unnamed object.
inline bool IsNamed(const WCHAR* name) { return name != nullptr && name[0] != 0; }

// A narrow (UTF-8) object name in its wide form; "" for null.
std::u16string WideObjectName(const char* name);

// Shared by the Create*/Open* entry points: runs `call` on the provider and turns its result into a
// handle and the last error (null with the error on failure; ERROR_NOT_SUPPORTED without a provider).
template <class Call>
HANDLE OpenThroughProvider(Call&& call);

// Finishes a provider's answer: a handle (last error ERROR_ALREADY_EXISTS when the object existed,
// otherwise ERROR_SUCCESS), or null with the last error.
HANDLE HandleFromNamedResult(NamedObjectResult result);

template <class Call>
HANDLE OpenThroughProvider(Call&& call) {
    NamedObjectProvider* provider = CurrentNamedObjectProvider();
    if (provider == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return HandleFromNamedResult(call(*provider));
}

}  // namespace standin
