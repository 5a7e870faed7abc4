// Appearance.h - the look of one viewer's own interface: dark or light (the Windows app theme, the host's
// dark flag or a fixed choice), the Windows accent colour, the DPI, the interface palette and the four
// interface fonts.
#pragma once

#include <windows.h>

#include <string>

// The Theme setting.
enum class ThemeMode : int { Automatic = 0, Light = 1, Dark = 2, LikeHost = 3 };

struct Appearance {
    bool dark = false;
    int dpi = 96;
    COLORREF barBackground = 0;
    COLORREF pageBackground = 0;
    COLORREF groupFill = 0;
    COLORREF separator = 0;
    COLORREF text = 0;
    COLORREF secondaryText = 0;
    COLORREF hoverFill = 0;
    COLORREF pressedFill = 0;
    COLORREF raisedFill = 0;
    COLORREF accent = 0;
    COLORREF onAccent = 0;
    COLORREF selection = 0;
    HFONT uiFont = nullptr;
    HFONT uiFontSemibold = nullptr;
    HFONT titleFont = nullptr;
    HFONT iconFont = nullptr;

    Appearance() = default;
    // The record owns its fonts, so it is not copied.
    Appearance(const Appearance&) = delete;
    Appearance& operator=(const Appearance&) = delete;
    ~Appearance() { ReleaseFonts(); }

    // Decides dark or light and fills every field; the window gives the DPI (Lister's window will do).
    void Init(HWND window, ThemeMode mode, bool hostDark);
    void ReleaseFonts();
};

// Entry `index` of the Windows accent palette, or the fallback when the palette cannot be read.
COLORREF ReadAccentColor(int index, COLORREF fallback);

// Whether a font family of that face name (cut to 31 characters) is installed.
bool FontFamilyExists(const wchar_t* face);

// An interface font of a size in tenths of a point at the given DPI.
HFONT CreateUiFont(const std::wstring& face, int tenthsOfPoint, int weight, int dpi);
