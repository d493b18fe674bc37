// HINTERNET values: opaque numbers, never reused in a process, each naming one live object. A handle is
// valid from its creation until WinHttpCloseHandle; the object may outlive it.
#pragma once

#include "platform/winhttp/internet_object.h"

namespace standin::winhttp {

// Gives the object its handle; the table holds the object's first reference.
HINTERNET RegisterHandle(InternetObject* object);

// The object of a valid handle, with a reference taken; null (and ERROR_INVALID_HANDLE) otherwise.
ObjectRef<InternetObject> LookupHandle(HINTERNET handle);

// Removes the handle; returns the table's reference, or null (and ERROR_INVALID_HANDLE) for a bad handle.
ObjectRef<InternetObject> UnregisterHandle(HINTERNET handle);

// The object behind a handle when it is of the given kind; else null with ERROR_INVALID_HANDLE or
// ERROR_WINHTTP_INCORRECT_HANDLE_TYPE as the last error.
template <typename T>
ObjectRef<T> LookupHandleAs(HINTERNET handle, ObjectKind kind) {
    ObjectRef<InternetObject> object = LookupHandle(handle);
    if (!object) return {};
    if (object->Kind() != kind) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return {};
    }
    T* typed = static_cast<T*>(object.get());
    typed->Retain();
    return ObjectRef<T>(typed);
}

}  // namespace standin::winhttp
