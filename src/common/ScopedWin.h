// ScopedWin.h - small holders for Win32 and COM resources, so that every early return releases what was
// taken: a window's device context, an object selected into a context, a GDI object or memory context to
// delete, a COM pointer, a COM initialisation (undone only when it succeeded) and a file handle.
//
// Each holder owns one resource, cannot be copied, and releases it in its destructor.
#pragma once

#include <windows.h>
#include <objbase.h>

// GetDC on construction, ReleaseDC on destruction; a null window gives the screen's context.
struct ScopedGetDC {
    HWND hwnd;
    HDC hdc;
    explicit ScopedGetDC(HWND window) : hwnd(window), hdc(GetDC(window)) {}
    ~ScopedGetDC() {
        if (hdc) ReleaseDC(hwnd, hdc);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    operator HDC() const { return hdc; }
};

// Selects an object into a context and selects the previous one back; a null object selects nothing.
struct ScopedSelectObject {
    HDC hdc;
    HGDIOBJ previous;
    ScopedSelectObject(HDC dc, HGDIOBJ object) : hdc(dc), previous(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelectObject() {
        if (previous) SelectObject(hdc, previous);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;
};

// A GDI object (font, bitmap, brush, pen, region) deleted at scope exit. Declare it before the
// ScopedSelectObject that selects it, so that it is deselected first.
template <typename T>
struct AutoDeleteObject {
    T handle;
    explicit AutoDeleteObject(T object = nullptr) : handle(object) {}
    ~AutoDeleteObject() {
        if (handle) DeleteObject(handle);
    }
    AutoDeleteObject(const AutoDeleteObject&) = delete;
    AutoDeleteObject& operator=(const AutoDeleteObject&) = delete;
    operator T() const { return handle; }
    // Hands the object on; the holder no longer deletes it.
    T Detach() {
        T object = handle;
        handle = nullptr;
        return object;
    }
};

// A memory device context compatible with another (or with the screen), deleted at scope exit.
struct AutoDeleteDC {
    HDC hdc;
    explicit AutoDeleteDC(HDC compatible) : hdc(CreateCompatibleDC(compatible)) {}
    ~AutoDeleteDC() {
        if (hdc) DeleteDC(hdc);
    }
    AutoDeleteDC(const AutoDeleteDC&) = delete;
    AutoDeleteDC& operator=(const AutoDeleteDC&) = delete;
    operator HDC() const { return hdc; }
};

// A COM interface pointer released at scope exit.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ~ComRef() {
        if (p) p->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // The address to receive a new pointer; whatever was held is released first.
    T** Out() {
        if (p) p->Release();
        p = nullptr;
        return &p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Initialises COM (apartment-threaded) for a scope and undoes it only when it succeeded (S_OK, or S_FALSE
// when this thread had it already). A failed initialisation does not stop the work that follows.
struct ComInitGuard {
    bool initialised;
    ComInitGuard() {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        initialised = hr == S_OK || hr == S_FALSE;
    }
    ~ComInitGuard() {
        if (initialised) CoUninitialize();
    }
    ComInitGuard(const ComInitGuard&) = delete;
    ComInitGuard& operator=(const ComInitGuard&) = delete;
};

// A file handle from CreateFileW, closed at scope exit; INVALID_HANDLE_VALUE (or null) holds nothing.
struct AutoCloseHandle {
    HANDLE handle;
    explicit AutoCloseHandle(HANDLE h) : handle(h) {}
    ~AutoCloseHandle() {
        if (IsValid()) CloseHandle(handle);
    }
    AutoCloseHandle(const AutoCloseHandle&) = delete;
    AutoCloseHandle& operator=(const AutoCloseHandle&) = delete;
    bool IsValid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    operator HANDLE() const { return handle; }
};
