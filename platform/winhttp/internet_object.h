// The common part of session, connect and request handles: the handle value, the reference count that
// keeps a closed handle alive while a child or an operation in flight still uses it, the status callback
// and the context value.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/winhttp/winhttp.h"

namespace standin::winhttp {

enum class ObjectKind { Session, Connect, Request };

// Time-outs in milliseconds; 0 means none. A child takes its parent's when it is created.
struct Timeouts {
    DWORD resolve = 0;
    DWORD connect = 60000;
    DWORD send = 30000;
    DWORD receive = 30000;
};

class InternetObject {
public:
    InternetObject(ObjectKind kind, InternetObject* parent);
    InternetObject(const InternetObject&) = delete;
    InternetObject& operator=(const InternetObject&) = delete;

    ObjectKind Kind() const { return kind_; }
    HINTERNET Handle() const { return handle_; }
    void SetHandle(HINTERNET handle) { handle_ = handle; }
    InternetObject* Parent() const { return parent_; }

    void Retain();
    // Takes a reference unless the object is already on its way out.
    bool TryRetain();
    // The last reference of a closed object delivers HANDLE_CLOSING on a worker thread, destroys the
    // object and drops its reference on the parent.
    void Release();
    // The caller's own release (WinHttpCloseHandle): when it is the last, HANDLE_CLOSING comes inside the
    // call where that is allowed, else on a worker.
    void ReleaseFromCaller();

    WINHTTP_STATUS_CALLBACK SetCallback(WINHTTP_STATUS_CALLBACK callback, DWORD notifications);
    DWORD_PTR Context() const;
    void SetContext(DWORD_PTR context);
    // Calls the status callback when one is installed for this notification. Never called with a lock held.
    void Notify(DWORD status, void* info, DWORD infoLength);

    Timeouts GetTimeouts() const;
    void SetTimeout(DWORD option, DWORD milliseconds);

    // WinHttpCloseHandle: marks the object closed and cancels what it (or a child) has in flight.
    void Close();
    bool IsClosed() const { return closed_.load(); }

protected:
    virtual ~InternetObject();
    // Cancels the work in flight; a request cancels its transfer, the others cancel their children.
    virtual void CancelInFlight();

    mutable std::mutex mutex_;

private:
    void AddChild(InternetObject* child);
    void RemoveChild(InternetObject* child);
    void DeliverClosingAndDestroy();

    const ObjectKind kind_;
    InternetObject* const parent_;
    HINTERNET handle_ = nullptr;
    std::atomic<int> references_{1};  // the handle table's
    std::atomic<bool> closed_{false};
    WINHTTP_STATUS_CALLBACK callback_ = nullptr;
    DWORD notifications_ = 0;
    DWORD_PTR context_ = 0;
    Timeouts timeouts_;
    std::vector<InternetObject*> children_;
};

// RAII reference on an object.
template <typename T>
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(T* object) : object_(object) {}  // adopts a reference already taken
    ObjectRef(ObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    ObjectRef& operator=(ObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    ~ObjectRef() { reset(); }

    T* release() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    void reset() {
        if (object_ != nullptr) object_->Release();
        object_ = nullptr;
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace standin::winhttp
