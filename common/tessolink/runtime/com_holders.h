// Scope holders for COM resources, so that every road out of a WMI walk releases what it took: an
// interface reference, a BSTR and a VARIANT.
#pragma once

#include "platform/com/com.h"

namespace tessolink {

// Owns one reference to a COM interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the caller's reference.
    explicit ComPtr(T* adopted) : p_(adopted) {}
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }

    // Releases the reference held, then hands out the slot for a call to fill.
    T** Out() {
        Reset();
        return &p_;
    }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // A new reference for a callee that takes one over.
    T* Share() const {
        if (p_ != nullptr) {
            p_->AddRef();
        }
        return p_;
    }
    void Reset() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
    }

private:
    T* p_ = nullptr;
};

class BString {
public:
    explicit BString(const char16_t* text) : b_(SysAllocString(text)) {}
    ~BString() { SysFreeString(b_); }
    BString(const BString&) = delete;
    BString& operator=(const BString&) = delete;
    BSTR Get() const { return b_; }

private:
    BSTR b_;
};

class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    // Clears the value held, then hands out the slot for a call to fill.
    VARIANT* Out() {
        VariantClear(&v_);
        return &v_;
    }
    const VARIANT& Get() const { return v_; }
    // The text of a VT_BSTR value, else null.
    const char16_t* Text() const { return v_.vt == VT_BSTR ? v_.bstrVal : nullptr; }

private:
    VARIANT v_;
};

}  // namespace tessolink
