/*
 * Checks colour blending, theme choice, palette colours and UI fonts of the Appearance record
 * against fixed expectations. Blending is tested on packed red-green-blue words on any platform.
 * The Windows part sets registry values under HKEY_CURRENT_USER for the length of one test, calls
 * Appearance::Init or ReadAccentColor, and compares the fields they fill. Init may be called again
 * on the same record, and the last test counts GDI objects to show that only the fonts of the
 * latest call stay alive and that ReleaseFonts or destruction frees them.
 */
#include <gtest/gtest.h>

#include "appearance/Color.h"

namespace {

// Packs channels as a COLORREF does: red in the low byte, green next, blue above it and a zero top
// byte, so Rgb(1, 2, 3) is 0x030201.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// Each expected channel fits from + (to - from) * t with the fraction dropped. For example, red
// from 255 to 0 at 0.22 gives 255 - 56.1 = 198.9, which is stored as 198. The last case shows that
// the fourth byte is not carried into the result.
TEST(BlendColor, MixesEachChannelAndTruncates) {
    static const struct {
        uint32_t from, to;
        double t;
        uint32_t expected;
    } kCases[] = {
        {Rgb(0, 0, 0), Rgb(255, 255, 255), 0.5, Rgb(127, 127, 127)},  // 127.5 truncated
        {Rgb(10, 20, 30), Rgb(200, 100, 50), 0.0, Rgb(10, 20, 30)},
        {Rgb(10, 20, 30), Rgb(200, 100, 50), 1.0, Rgb(200, 100, 50)},
        {Rgb(255, 255, 255), Rgb(0, 95, 184), 0.22, Rgb(198, 219, 239)},  // light selection
        {Rgb(28, 28, 28), Rgb(96, 205, 255), 0.35, Rgb(51, 89, 107)},    // dark selection
        {Rgb(200, 0, 0), Rgb(0, 0, 0), 0.5, Rgb(100, 0, 0)},             // toward darker
        {Rgb(1, 2, 3) | 0xFF000000u, Rgb(1, 2, 3) | 0x7F000000u, 0.5, Rgb(1, 2, 3)},  // fourth byte is 0
    };
    for (const auto& c : kCases)
        EXPECT_EQ(BlendColor(c.from, c.to, c.t), c.expected) << std::hex << c.from << " -> " << c.to << " t=" << c.t;
}

}  // namespace

#ifdef _WIN32

#include <windows.h>

#include <vector>

#include "GdiCount.h"
#include "appearance/Appearance.h"

namespace {

// Both paths are relative to HKEY_CURRENT_USER. The tests write AccentPalette under the first and
// AppsUseLightTheme under the second to steer what Appearance reads.
const wchar_t kAccentKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent";
const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets a value under HKEY_CURRENT_USER for one test and removes it again afterwards.
struct ScopedRegValue {
    const wchar_t* key;
    const wchar_t* name;
    ScopedRegValue(const wchar_t* k, const wchar_t* n, DWORD type, const void* data, DWORD size) : key(k), name(n) {
        RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, data, size);
    }
    // Deletes only the named value; the key itself stays.
    ~ScopedRegValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name); }
};

// LOGFONT gives the character height as a negative lfHeight, so the sign is flipped to compare
// with positive pixel counts.
int FontHeight(HFONT font) {
    LOGFONTW lf = {};
    GetObjectW(font, sizeof(lf), &lf);
    return -lf.lfHeight;
}

// With AppsUseLightTheme at 1, Automatic and LikeHost follow the host's flag, Light and Dark
// ignore it, and the out-of-range mode 7 gives light.
TEST(Appearance, ThemeModeDecidesDarkOrLight) {
    const DWORD lightApps = 1;
    ScopedRegValue apps(kThemeKey, L"AppsUseLightTheme", REG_DWORD, &lightApps, sizeof(lightApps));
    static const struct {
        ThemeMode mode;
        bool hostDark, expected;
    } kCases[] = {
        {ThemeMode::Automatic, true, true},  // the host's flag wins over light Windows apps
        {ThemeMode::Automatic, false, false}, {ThemeMode::Light, true, false},  {ThemeMode::Dark, false, true},
        {ThemeMode::LikeHost, true, true},    {ThemeMode::LikeHost, false, false}, {ThemeMode(7), true, false},
    };
    // One record is reused, so each Init must set dark from its own arguments and not keep the
    // previous case's value.
    Appearance a;
    for (const auto& c : kCases) {
        a.Init(nullptr, c.mode, c.hostDark);
        EXPECT_EQ(a.dark, c.expected) << int(c.mode) << " host " << c.hostDark;
    }
    const DWORD darkApps = 0;
    // Overwrites the same value while the first guard is still alive; both guards delete it on
    // exit, and the second delete finds nothing.
    ScopedRegValue dark(kThemeKey, L"AppsUseLightTheme", REG_DWORD, &darkApps, sizeof(darkApps));
    a.Init(nullptr, ThemeMode::Automatic, false);
    EXPECT_TRUE(a.dark);
    a.Init(nullptr, ThemeMode::LikeHost, false);
    EXPECT_FALSE(a.dark) << "like the host: Windows apps do not count";
}

// Deleting AccentPalette first makes Init use the fallback accents. Selection is the accent
// blended into the page background at the factors the blend test uses: 0.35 for dark and 0.22 for
// light.
TEST(Appearance, PaletteAndFallbackAccents) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kAccentKey, L"AccentPalette");
    Appearance a;
    a.Init(nullptr, ThemeMode::Dark, false);
    EXPECT_EQ(a.pageBackground, RGB(0x1C, 0x1C, 0x1C));
    EXPECT_EQ(a.barBackground, RGB(0x20, 0x20, 0x20));
    EXPECT_EQ(a.raisedFill, RGB(0x37, 0x37, 0x37));
    EXPECT_EQ(a.text, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(a.accent, RGB(0x60, 0xCD, 0xFF));
    EXPECT_EQ(a.onAccent, RGB(0, 0, 0));
    EXPECT_EQ(a.selection, RGB(51, 89, 107));
    a.Init(nullptr, ThemeMode::Light, false);
    EXPECT_EQ(a.pageBackground, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(a.secondaryText, RGB(0x5D, 0x5D, 0x5D));
    EXPECT_EQ(a.pressedFill, RGB(0xE2, 0xE2, 0xE2));
    EXPECT_EQ(a.accent, RGB(0x00, 0x5F, 0xB8));
    EXPECT_EQ(a.onAccent, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(a.selection, RGB(198, 219, 239));
}

// Palette byte i holds i + 1, so each colour shows where it was read. Entry n comes from
// zero-based bytes 4n to 4n+2 as red, green and blue, so entry 4 gives 17, 18, 19. Only a
// REG_BINARY value of 32 to 64 bytes is used; otherwise the fallback passed in comes back.
TEST(Appearance, AccentPaletteFromTheRegistry) {
    std::vector<BYTE> palette(64);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = BYTE(i + 1);
    static const struct {
        DWORD size;
        DWORD type;
        int index;
        COLORREF expected;
    } kCases[] = {
        {31, REG_BINARY, 1, RGB(9, 9, 9)},      // too short: the fallback
        {32, REG_BINARY, 1, RGB(5, 6, 7)},      // bytes 4 to 6
        {32, REG_BINARY, 4, RGB(17, 18, 19)},   // bytes 16 to 18
        {64, REG_BINARY, 4, RGB(17, 18, 19)},
        {32, REG_SZ, 1, RGB(9, 9, 9)},          // another type
    };
    for (const auto& c : kCases) {
        ScopedRegValue value(kAccentKey, L"AccentPalette", c.type, palette.data(), c.size);
        EXPECT_EQ(ReadAccentColor(c.index, RGB(9, 9, 9)), c.expected) << c.size << " bytes, entry " << c.index;
    }
    // 65 bytes is one past the largest size accepted.
    std::vector<BYTE> tooLong(65, 1);
    ScopedRegValue value(kAccentKey, L"AccentPalette", REG_BINARY, tooLong.data(), DWORD(tooLong.size()));
    EXPECT_EQ(ReadAccentColor(1, RGB(9, 9, 9)), RGB(9, 9, 9));
}

// Sets palette entry 1 to a grey level. The text on the accent switches at the midpoint: grey 128
// takes black text and grey 127 takes white.
TEST(Appearance, TextOnAccentFollowsItsBrightness) {
    std::vector<BYTE> palette(32, 0);
    for (const auto& c : {std::make_pair(128, RGB(0, 0, 0)), std::make_pair(127, RGB(255, 255, 255))}) {
        for (int b = 0; b < 3; ++b) palette[4 + b] = BYTE(c.first);
        ScopedRegValue value(kAccentKey, L"AccentPalette", REG_BINARY, palette.data(), DWORD(palette.size()));
        Appearance a;
        a.Init(nullptr, ThemeMode::Dark, false);
        EXPECT_EQ(a.accent, RGB(c.first, c.first, c.first));
        EXPECT_EQ(a.onAccent, c.second) << "grey " << c.first;
    }
}

// CreateUiFont takes the size in tenths of a point, and each case equals tenths * dpi / 720; for
// example, 105 at 144 DPI gives 21 pixels.
TEST(Appearance, FontsScaleWithTheDpi) {
    Appearance a;
    a.Init(nullptr, ThemeMode::Light, false);
    // Stops the test on a screen at another DPI, since the heights below assume 96.
    ASSERT_EQ(a.dpi, 96);  // the screen's DPI here
    EXPECT_EQ(FontHeight(a.uiFont), 12);
    EXPECT_EQ(FontHeight(a.uiFontSemibold), 12);
    EXPECT_EQ(FontHeight(a.titleFont), 15);
    EXPECT_EQ(FontHeight(a.iconFont), 14);
    static const struct {
        int tenths, dpi, height;
    } kCases[] = {{90, 144, 18}, {110, 144, 22}, {105, 144, 21}, {90, 120, 15}};
    for (const auto& c : kCases) {
        HFONT f = CreateUiFont(L"Segoe UI", c.tenths, 400, c.dpi);
        EXPECT_EQ(FontHeight(f), c.height) << c.tenths << " at " << c.dpi;
        DeleteObject(f);
    }
    LOGFONTW lf = {};
    GetObjectW(a.uiFontSemibold, sizeof(lf), &lf);
    EXPECT_EQ(lf.lfWeight, 600);
    EXPECT_STREQ(lf.lfFaceName, L"Segoe UI");
    GetObjectW(a.iconFont, sizeof(lf), &lf);
    EXPECT_STREQ(lf.lfFaceName, L"Segoe MDL2 Assets") << "no Segoe Fluent Icons here";
}

// A first Init outside the count lets anything made only on first use exist before the baseline is
// taken. Init twice must leave four fonts, ReleaseFonts must return to the baseline and null the
// handles, and destroying a record that holds fonts must free them.
TEST(Appearance, InitAgainReplacesTheFonts) {
    { Appearance warm; warm.Init(nullptr, ThemeMode::Light, false); }
    const int before = CountGdiObjects();
    {
        Appearance a;
        a.Init(nullptr, ThemeMode::Light, false);
        a.Init(nullptr, ThemeMode::Dark, false);
        EXPECT_EQ(CountGdiObjects(), before + 4) << "exactly four live fonts";
        a.ReleaseFonts();
        EXPECT_EQ(CountGdiObjects(), before);
        EXPECT_EQ(a.uiFont, nullptr);
        a.Init(nullptr, ThemeMode::Dark, false);
    }
    EXPECT_EQ(CountGdiObjects(), before) << "released when the record goes";
}

}  // namespace

#endif
