// ViewerTestSupport.h - a parent window standing in for Lister's, and a few helpers for the viewer's
// window tests.
#pragma once

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

// Key-down messages that reached the parent window.
inline std::vector<MSG> g_parentKeys;

inline LRESULT CALLBACK TestParentProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_KEYDOWN) g_parentKeys.push_back(MSG{window, message, wp, lp, 0, {0, 0}});
    return DefWindowProcW(window, message, wp, lp);
}

// A top-level window in Lister's place, destroyed with the test.
struct ParentWindow {
    HWND hwnd = nullptr;
    explicit ParentWindow(int width = 640, int height = 480) {
        static const bool registered = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = TestParentProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ViewerTestParent";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        hwnd = CreateWindowExW(0, L"ViewerTestParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~ParentWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline BOOL CALLBACK CountOneWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

inline int CountChildren(HWND parent) {
    int count = 0;
    EnumChildWindows(parent, CountOneWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Holds the given modifier keys down in this thread's key state (what GetKeyState reads) for a scope.
struct HeldKeys {
    BYTE saved[256] = {};
    explicit HeldKeys(std::initializer_list<int> keys) {
        GetKeyboardState(saved);
        BYTE state[256];
        memcpy(state, saved, sizeof state);
        for (int key : keys) state[key] = 0x80;
        SetKeyboardState(state);
    }
    ~HeldKeys() { SetKeyboardState(saved); }
};

// A file in the temporary folder, deleted with the object.
struct TempFile {
    std::wstring path;
    TempFile(const wchar_t* name, const std::string& contents) {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, contents.data(), DWORD(contents.size()), &written, nullptr);
        CloseHandle(file);
    }
    ~TempFile() { DeleteFileW(path.c_str()); }
};

inline LPARAM PointParam(int x, int y) { return MAKELPARAM(x, y); }

// Empties the settings file's section, so that a test starts from the defaults whatever another test saved.
#include "plugin/Settings.h"
inline void ResetSettings() {
    InitSettingsPath(std::wstring());
    WritePrivateProfileStringW(kSettingsSection, nullptr, nullptr, SettingsPath().c_str());
}
