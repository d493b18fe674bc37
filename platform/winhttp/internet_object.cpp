/*
 * Base behaviour of the handle objects: reference counting, settings inherited from the parent,
 * notifications and cancellation. A child holds a reference on its parent, while the parent's
 * child list holds plain pointers, so parents outlive children and no cycle forms. The last
 * release sends the closing notification, unlinks the object, deletes it and then releases the
 * parent. Each object's mutex guards its settings and child list, and is not held while a callback
 * runs.
 */
#include "platform/winhttp/internet_object.h"

#include <algorithm>

#include "platform/winhttp/inline_delivery.h"
#include "platform/winhttp/worker_pool.h"

namespace standin::winhttp {

// Callback, mask and time-outs are copied once, so later changes on the parent do not reach
// existing children. The context is not inherited.
InternetObject::InternetObject(ObjectKind kind, InternetObject* parent) : kind_(kind), parent_(parent) {
    if (parent_ != nullptr) {
        parent_->Retain();
        std::lock_guard<std::mutex> lock(parent_->mutex_);
        callback_ = parent_->callback_;
        notifications_ = parent_->notifications_;
        timeouts_ = parent_->timeouts_;
    }
    // Outside the block above because AddChild locks the same non-recursive mutex.
    if (parent_ != nullptr) parent_->AddChild(this);
}

InternetObject::~InternetObject() = default;

void InternetObject::Retain() { references_.fetch_add(1); }

// Takes a reference only while the count is above zero. An object at zero is already on its way to
// destruction and must not be revived.
bool InternetObject::TryRetain() {
    int count = references_.load();
    while (count > 0) {
        if (references_.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
}

void InternetObject::Release() {
    if (references_.fetch_sub(1) != 1) return;
    // Never from the caller's thread: WinHttpCloseHandle does not wait, and the notification belongs on
    // a worker.
    PostTask([this] { DeliverClosingAndDestroy(); });
}

// Like Release, but may deliver the closing notification before returning. The scope makes
// releases from inside that callback go to a worker.
void InternetObject::ReleaseFromCaller() {
    if (references_.fetch_sub(1) != 1) return;
    if (!InlineDeliveryAllowed()) {
        PostTask([this] { DeliverClosingAndDestroy(); });
        return;
    }
    InlineDeliveryScope scope;
    DeliverClosingAndDestroy();
}

void InternetObject::DeliverClosingAndDestroy() {
    HINTERNET handle = handle_;
    Notify(WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, &handle, sizeof handle);
    // Saved because the member is gone after the delete. The parent is released last, since
    // RemoveChild still needs it.
    InternetObject* parent = parent_;
    if (parent != nullptr) parent->RemoveChild(this);
    delete this;
    if (parent != nullptr) parent->Release();
}

WINHTTP_STATUS_CALLBACK InternetObject::SetCallback(WINHTTP_STATUS_CALLBACK callback, DWORD notifications) {
    std::lock_guard<std::mutex> lock(mutex_);
    WINHTTP_STATUS_CALLBACK previous = callback_;
    callback_ = callback;
    notifications_ = callback != nullptr ? notifications : 0;
    return previous;
}

DWORD_PTR InternetObject::Context() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return context_;
}

void InternetObject::SetContext(DWORD_PTR context) {
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = context;
}

void InternetObject::Notify(DWORD status, void* info, DWORD infoLength) {
    WINHTTP_STATUS_CALLBACK callback;
    DWORD_PTR context;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (callback_ == nullptr || (notifications_ & status) == 0) return;
        callback = callback_;
        context = context_;
    }
    // Called without the lock, so the callback can use this object's setters without deadlock. A
    // concurrent SetCallback does not stop a call already copied out.
    callback(handle_, context, status, info, infoLength);
}

Timeouts InternetObject::GetTimeouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
}

void InternetObject::SetTimeout(DWORD option, DWORD milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (option) {
        case WINHTTP_OPTION_RESOLVE_TIMEOUT: timeouts_.resolve = milliseconds; break;
        case WINHTTP_OPTION_CONNECT_TIMEOUT: timeouts_.connect = milliseconds; break;
        case WINHTTP_OPTION_SEND_TIMEOUT: timeouts_.send = milliseconds; break;
        case WINHTTP_OPTION_RECEIVE_TIMEOUT: timeouts_.receive = milliseconds; break;
        default: break;
    }
}

void InternetObject::Close() {
    // Only the first Close cancels; repeated calls return at once.
    if (closed_.exchange(true)) return;
    CancelInFlight();
}

void InternetObject::CancelInFlight() {
    std::vector<InternetObject*> children;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (InternetObject* child : children_) {
            // A child whose count has reached zero stays listed until RemoveChild, so it is
            // skipped here.
            if (child->TryRetain()) children.push_back(child);
        }
    }
    // The references taken above keep these children alive without the lock, which RemoveChild
    // needs when a child is destroyed.
    for (InternetObject* child : children) {
        child->CancelInFlight();
        child->Release();
    }
}

void InternetObject::AddChild(InternetObject* child) {
    std::lock_guard<std::mutex> lock(mutex_);
    children_.push_back(child);
}

void InternetObject::RemoveChild(InternetObject* child) {
    std::lock_guard<std::mutex> lock(mutex_);
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

}  // namespace standin::winhttp
