// The IUnknown members of the stand-in's COM objects: one reference count per object, every reference
// also counted in the process-wide LiveReferences (com.h), and QueryInterface for the object's one
// interface and IUnknown.
#pragma once

#include <atomic>

#include "platform/com/com.h"

namespace standin::com {

// Adds `delta` to the process-wide count of live references.
void CountReferences(long delta);

template <class Interface>
class Object : public Interface {
public:
    explicit Object(const IID& iid) : iid_(iid) { CountReferences(1); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == iid_ || iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override {
        CountReferences(1);
        return ++refs_;
    }
    ULONG Release() override {
        CountReferences(-1);
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    const IID iid_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace standin::com
