// About.h - the About window: a small modal popup with the product's icon tile, name and version, a
// description, a box with a developer and a website row, and an OK button, drawn entirely in the viewer's
// interface colours and fonts. ViewerState::ShowAboutWindow (About.cpp) builds it and runs its own message
// loop until OK, Enter, Escape, Space or the close box ends it.
#pragma once

#include <windows.h>

#include <string>

struct ViewerState;

// The record of one open About window; it lives on the stack of ViewerState::ShowAboutWindow.
struct AboutWindow {
    ViewerState* viewer = nullptr;
    HWND window = nullptr;
    bool closed = false;
    int hot = 0;  // 0 nothing, 1 the website link, 2 the OK button
    RECT linkRect = {0, 0, 0, 0};
    RECT okRect = {0, 0, 0, 0};
    std::wstring description;
    int descriptionHeight = 0;
    std::wstring version;       // "Version " and the plug-in's version
    HWND mainWindow = nullptr;  // the viewer's main window: once it is gone the viewer is too

    void Paint(HDC hdc, const RECT& client);
};

// The window procedure of the class "KestranaAbout".
LRESULT CALLBACK AboutWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// "major.minor.patch" from the file version of a module's version resource (a fourth part only when it is
// not 0); empty when the module has none.
std::wstring ModuleVersionText(HMODULE module);

// The version shown when the module carries no version resource (a test program linking the viewer).
extern const wchar_t kBuiltVersion[];
