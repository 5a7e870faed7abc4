// ComRef.h - the small holder that releases a COM interface pointer at scope exit, shared by the Windows
// sides of the image code (decoding, drawing, SVG rendering).
#pragma once

#include <unknwn.h>

template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
    T** Out() { return &p; }
    void** OutVoid() { return reinterpret_cast<void**>(&p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};
