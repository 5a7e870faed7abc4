/*
 * Implements the interface look on Win32. Init picks dark or light from the mode, the host's flag
 * and the Windows app-theme registry value, copies one of two fixed palettes, reads an accent
 * colour from the registry's accent palette, and derives the text colour on the accent and a
 * selection colour from it. It then creates four fonts scaled to the window's DPI. Registry keys
 * and device contexts are held by scoped owners, so every early return closes them. Init deletes
 * the fonts of any earlier call first, so it can run again when the theme or DPI changes.
 */
#include "appearance/Appearance.h"

#include <algorithm>

#include "appearance/Color.h"
#include "common/ScopedWin.h"

namespace {

// The registry stores the palette as 8 entries of 4 bytes; more than this is not an accent palette.
constexpr DWORD kAccentPaletteMaxBytes = 64;
// Entries 0 to 7 are only all there from this size on.
constexpr DWORD kAccentPaletteMinBytes = 32;
// LOGFONT face names hold 31 characters and the terminator.
constexpr size_t kMaxFaceLength = 31;

// Turns 0xRRGGBB into a COLORREF, which stores 0x00BBGGRR; for example, Hex(0x112233) gives
// 0x00332211.
constexpr COLORREF Hex(uint32_t rrggbb) { return RGB((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

// The nine fixed interface colours that Init copies field by field. Accent, onAccent and selection
// are not here, because they depend on the accent that is read.
struct Palette {
    COLORREF barBackground, pageBackground, groupFill, separator, text, secondaryText, hoverFill, pressedFill,
        raisedFill;
};
constexpr Palette kDarkPalette = {Hex(0x202020), Hex(0x1C1C1C), Hex(0x2B2B2B), Hex(0x3A3A3A), Hex(0xFFFFFF),
                                  Hex(0xC5C5C5), Hex(0x2D2D2D), Hex(0x292929), Hex(0x373737)};
constexpr Palette kLightPalette = {Hex(0xF3F3F3), Hex(0xFFFFFF), Hex(0xFBFBFB), Hex(0xE5E5E5), Hex(0x1B1B1B),
                                   Hex(0x5D5D5D), Hex(0xEAEAEA), Hex(0xE2E2E2), Hex(0xFFFFFF)};

// Owns one opened key. key stays nullptr when opening fails, so callers test it before querying,
// and the destructor closes only a key that was opened. It cannot be copied, so the key is closed
// once.
struct RegKey {
    HKEY key = nullptr;
    RegKey(HKEY root, const wchar_t* path) {
        if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) key = nullptr;
    }
    ~RegKey() {
        if (key) RegCloseKey(key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
};

// True when Windows apps use the dark theme; a value that cannot be read means light.
bool WindowsAppsUseDarkTheme() {
    RegKey key(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
    if (!key.key) return false;
    DWORD type = 0;
    DWORD value = 1;
    DWORD size = sizeof(value);
    // A value of another type or another size is treated as unreadable, which means light.
    if (RegQueryValueExW(key.key, L"AppsUseLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return false;
    // Only 0 means dark; any other number is light.
    return value == 0;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// GetDpiForWindow is looked up at run time. fn is null when user32 does not export it, and
// WindowDpi then falls back.
GetDpiForWindowFn FindGetDpiForWindow() {
    // Looked up once per process; a function-local static is initialised once even when several threads
    // arrive together.
    static const GetDpiForWindowFn fn = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        FARPROC proc = user32 ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
        // FARPROC is cast through void* to reach the typed function pointer.
        return reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(proc));
    }();
    return fn;
}

// A result of 0 from GetDpiForWindow, or a null window, falls back to the screen's vertical
// logical pixels per inch.
int WindowDpi(HWND window) {
    if (GetDpiForWindowFn fn = FindGetDpiForWindow(); fn && window) {
        if (UINT dpi = fn(window)) return int(dpi);
    }
    ScopedGetDC screen(nullptr);
    return GetDeviceCaps(screen, LOGPIXELSY);
}

// Sets the flag that LPARAM points to and returns 0, which ends the enumeration at the first face
// found.
int CALLBACK StopAtFirstFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

}  // namespace

bool FontFamilyExists(const wchar_t* face) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    // lf was zeroed and at most 31 characters are copied, so the last element of the face name
    // stays a terminator.
    wcsncpy(lf.lfFaceName, face, kMaxFaceLength);
    bool found = false;
    ScopedGetDC screen(nullptr);
    // found becomes true only if the callback ran, which means at least one family matched.
    EnumFontFamiliesExW(screen, &lf, StopAtFirstFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// Each palette entry takes 4 bytes; the first three are passed to RGB as red, green and blue.
COLORREF ReadAccentColor(int index, COLORREF fallback) {
    RegKey key(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent");
    if (!key.key) return fallback;
    // A registry value longer than this buffer makes the query fail, and the fallback is returned.
    BYTE palette[kAccentPaletteMaxBytes] = {};
    DWORD type = 0;
    DWORD size = sizeof(palette);
    if (RegQueryValueExW(key.key, L"AccentPalette", nullptr, &type, palette, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size < kAccentPaletteMinBytes)
        return fallback;
    // The entry's last byte must lie within the bytes read. With 32 bytes, index 7 needs byte 31
    // (7*4+3 = 31 ≤ 32), while index 8 needs byte 35 and gets the fallback.
    if (index < 0 || DWORD(index) * 4 + 3 > size) return fallback;
    const BYTE* entry = palette + index * 4;
    return RGB(entry[0], entry[1], entry[2]);
}

HFONT CreateUiFont(const std::wstring& face, int tenthsOfPoint, int weight, int dpi) {
    LOGFONTW lf = {};
    // A negative height asks for the character height in pixels. For example, 90 tenths at 96 DPI
    // gives -MulDiv(90, 96, 720) = -12.
    lf.lfHeight = -MulDiv(tenthsOfPoint, dpi, 720);
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // No terminator is written here; the zeroed LOGFONT supplies it, because at most 31 characters
    // are copied.
    face.copy(lf.lfFaceName, std::min(face.size(), kMaxFaceLength));
    return CreateFontIndirectW(&lf);
}

// Each handle is set to null after deletion, so a later Init or the destructor never deletes it
// twice.
void Appearance::ReleaseFonts() {
    for (HFONT* font : {&uiFont, &uiFontSemibold, &titleFont, &iconFont}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
}

void Appearance::Init(HWND window, ThemeMode mode, bool hostDark) {
    // Fonts from an earlier Init are freed before new ones replace them, so repeated calls do not
    // leak.
    ReleaseFonts();
    dpi = WindowDpi(window);
    switch (mode) {
        case ThemeMode::Dark:
            dark = true;
            break;
        case ThemeMode::Automatic:
            // Automatic is dark when either the host or the Windows app setting says dark.
            dark = hostDark || WindowsAppsUseDarkTheme();
            break;
        case ThemeMode::LikeHost:
            dark = hostDark;
            break;
        // Light, and any number outside the named modes, gives light.
        default:
            dark = false;
            break;
    }
    const Palette& palette = dark ? kDarkPalette : kLightPalette;
    barBackground = palette.barBackground;
    pageBackground = palette.pageBackground;
    groupFill = palette.groupFill;
    separator = palette.separator;
    text = palette.text;
    secondaryText = palette.secondaryText;
    hoverFill = palette.hoverFill;
    pressedFill = palette.pressedFill;
    raisedFill = palette.raisedFill;
    // Dark reads palette entry 1 and light reads entry 4, each with its own fixed colour when the
    // palette cannot be read.
    accent = dark ? ReadAccentColor(1, Hex(0x60CDFF)) : ReadAccentColor(4, Hex(0x005FB8));
    // Weighted brightness decides the text colour on the accent. For the dark fallback 0x60CDFF:
    // (0.587*205 + 0.299*96 + 0.114*255)/255 ≈ 0.70, which gives black. For the light fallback
    // 0x005FB8 it is ≈ 0.30, which gives white.
    const double brightness =
        (0.587 * GetGValue(accent) + 0.299 * GetRValue(accent) + 0.114 * GetBValue(accent)) / 255.0;
    onAccent = brightness > 0.5 ? Hex(0x000000) : Hex(0xFFFFFF);
    // Selection moves the page background 35% (dark) or 22% (light) of the way toward the accent.
    selection = BlendColor(pageBackground, accent, dark ? 0.35 : 0.22);
    uiFont = CreateUiFont(L"Segoe UI", 90, 400, dpi);
    uiFontSemibold = CreateUiFont(L"Segoe UI", 90, 600, dpi);
    titleFont = CreateUiFont(L"Segoe UI", 110, 600, dpi);
    // The first icon face is used when it is installed; otherwise the second.
    const wchar_t* iconFace = FontFamilyExists(L"Segoe Fluent Icons") ? L"Segoe Fluent Icons" : L"Segoe MDL2 Assets";
    iconFont = CreateUiFont(iconFace, 105, 400, dpi);
}
