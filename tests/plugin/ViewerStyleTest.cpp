// The render style built from a viewer: palettes, the scheme's overrides, printing, sizes and faces.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "appearance/Color.h"
#include "plugin/ViewerState.h"
#include "plugin/ViewerStyle.h"

namespace {

// Shifts a 0xRRGGBB literal into the COLORREF layout that RGB builds, with red in the low byte, so
// each expectation reads in web order; for example, Hex(0x4CC2FF) is RGB(0x4C, 0xC2, 0xFF).
constexpr COLORREF Hex(uint32_t rrggbb) { return RGB((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

// A dark appearance whose colours each differ from the printing palette and from the schemes
// below, so a test can tell which source a style colour came from.
void DarkLook(ViewerState& viewer) {
    viewer.appearance.dark = true;
    viewer.appearance.pageBackground = Hex(0x1C1C1C);
    viewer.appearance.text = Hex(0xFFFFFF);
    viewer.appearance.accent = Hex(0x4CC2FF);
    viewer.appearance.onAccent = Hex(0x000000);
}

}  // namespace

// With printing on (second argument true), the dark appearance and the dark scheme are both
// expected to give way to fixed light colours on white; the scheme's keyword colour 0x123456 must
// not reach keywordColor.
TEST(ViewerStyle, PrintingUsesTheLightPaletteOnWhiteWithoutTheScheme) {
    ViewerState viewer;
    DarkLook(viewer);
    auto scheme = std::make_shared<Scheme>();
    scheme->dark = true;
    scheme->foreground = Hex(0xABCDEF);
    scheme->tokenColors[int(TokenSlot::Keyword)] = Hex(0x123456);
    viewer.scheme = scheme;
    RenderStyle s = BuildRenderStyle(viewer, true);
    EXPECT_EQ(s.background, Hex(0xFFFFFF));
    EXPECT_EQ(s.text, Hex(0x1F2328));
    EXPECT_EQ(s.link, Hex(0x0969DA));
    EXPECT_EQ(s.onAccent, Hex(0xFFFFFF));
    EXPECT_EQ(s.keywordColor, Hex(0xCF222E));
    EXPECT_EQ(s.codeText, Hex(0x1F2328));
    EXPECT_EQ(s.alertColors[0], 0u);
    EXPECT_EQ(s.alertColors[1], Hex(0x0969DA));
    // The code background is a 4% blend of the light text colour into white; a change to that
    // weight in BuildRenderStyle shows up here.
    EXPECT_EQ(s.codeBackground, BlendColor(Hex(0xFFFFFF), Hex(0x1F2328), 0.04));
}

TEST(ViewerStyle, ASchemeOverridesOnlyTheTokenColoursItSets) {
    ViewerState viewer;
    DarkLook(viewer);
    auto scheme = std::make_shared<Scheme>();
    scheme->dark = true;
    scheme->foreground = Hex(0xD4D4D4);
    scheme->tokenColors[int(TokenSlot::Keyword)] = Hex(0x569CD6);
    viewer.scheme = scheme;
    RenderStyle s = BuildRenderStyle(viewer, false);
    EXPECT_EQ(s.keywordColor, Hex(0x569CD6));
    // The scheme's keyword colour is expected to colour inline code as well.
    EXPECT_EQ(s.inlineCodeText, Hex(0x569CD6));
    // Code text takes the scheme foreground unchanged, while body text is the foreground blended
    // 88% over the page background, so the two differ.
    EXPECT_EQ(s.codeText, Hex(0xD4D4D4));
    EXPECT_EQ(s.text, BlendColor(Hex(0x1C1C1C), Hex(0xD4D4D4), 0.88));
    // Slots the scheme leaves unset fall back to the built-in dark palette, and emphasis follows
    // the body text.
    EXPECT_EQ(s.stringColor, Hex(0xA5D6FF));
    EXPECT_EQ(s.attributeColor, Hex(0x79C0FF));
    EXPECT_EQ(s.emphasisColor, s.text);
    EXPECT_EQ(s.deletedColor, Hex(0xFFA198));
    // The Link slot is unset: links keep the accent.
    EXPECT_EQ(s.link, Hex(0x4CC2FF));
    // The scheme is held through a shared_ptr, so setting a slot after the assignment changes the
    // next build without assigning viewer.scheme again.
    scheme->tokenColors[int(TokenSlot::Link)] = Hex(0x3794FF);
    EXPECT_EQ(BuildRenderStyle(viewer, false).link, Hex(0x3794FF));
    // The blends never come from the scheme's token colours.
    EXPECT_EQ(s.border, BlendColor(Hex(0x1C1C1C), Hex(0xD4D4D4), 0.2));
}

// Font sizes are treated as points: 14 pt at 144 DPI is 14 × 144 / 72 = 28 px, doubled by zoom 200
// to 56; scale is 144 / 96 × 2 = 3.
TEST(ViewerStyle, SizesFollowDpiZoomAndFontSizes) {
    ViewerState viewer;
    viewer.appearance.dpi = 144;
    viewer.zoom = 200;
    viewer.fontSize = 14;
    RenderStyle s = BuildRenderStyle(viewer, false);
    EXPECT_DOUBLE_EQ(s.fontPx, 56.0);
    EXPECT_DOUBLE_EQ(s.scale, 3.0);
    // With no code or RTL size set, the ratios are 0.85 and 1.0; once set, they are sizes over
    // fontSize: 12 / 16 = 0.75 and 20 / 16 = 1.25.
    EXPECT_DOUBLE_EQ(s.codeRatio, 0.85);
    EXPECT_DOUBLE_EQ(s.rtlRatio, 1.0);
    // No document window: the narrowest content width.
    EXPECT_EQ(s.contentWidth, 100);

    viewer.fontSize = 16;
    viewer.codeFontSize = 12;
    viewer.rtlFontSize = 20;
    s = BuildRenderStyle(viewer, false);
    EXPECT_DOUBLE_EQ(s.codeRatio, 0.75);
    EXPECT_DOUBLE_EQ(s.rtlRatio, 1.25);

    viewer.appearance.dpi = 120;
    viewer.zoom = 150;
    EXPECT_EQ(viewer.SideMargin(), 52);
    // The side margin also depends on the view, not only on DPI and zoom.
    viewer.view = 1;
    EXPECT_EQ(viewer.SideMargin(), 15);
}

TEST(ViewerStyle, FacesComeFromTheSettingsOrTheDefaults) {
    ViewerState viewer;
    RenderStyle s = BuildRenderStyle(viewer, false);
    EXPECT_EQ(s.textFace, L"Segoe UI");
    // The default code face is whichever of the two monospace faces DefaultCodeFace picks on this
    // system.
    EXPECT_EQ(s.codeFace, DefaultCodeFace());
    EXPECT_TRUE(s.codeFace == L"Cascadia Mono" || s.codeFace == L"Consolas");
    EXPECT_EQ(s.iconFace, IconFace());
    EXPECT_TRUE(s.rtlFace.empty());
    viewer.textFont = L"Georgia";
    viewer.codeFont = L"Courier New";
    viewer.rtlFont = L"Arial";
    viewer.directory = L"C:\\docs";
    viewer.webImages = true;
    viewer.expanded = {1, 0, 1};
    s = BuildRenderStyle(viewer, false);
    EXPECT_EQ(s.textFace, L"Georgia");
    EXPECT_EQ(s.codeFace, L"Courier New");
    EXPECT_EQ(s.rtlFace, L"Arial");
    EXPECT_EQ(s.baseDirectory, L"C:\\docs");
    EXPECT_TRUE(s.webImages);
    EXPECT_EQ(s.expanded, viewer.expanded);
    // The style points at the viewer's own image store rather than holding a copy of it.
    EXPECT_EQ(s.images, &viewer.images);
}

// A theme file in the folder "Themes\" beside this program, removed afterwards.
TEST(ViewerStyle, TheChosenSchemeOfTheBrightnessInForceColoursThePage) {
    const std::wstring themes = GetModuleFolder() + L"Themes\\";
    CreateDirectoryW(themes.c_str(), nullptr);
    const std::wstring file = themes + L"Quiet Light.json";
    // FALSE lets the copy overwrite a file left behind by an earlier run.
    ASSERT_TRUE(CopyFileW(TestDataPath("themes/Quiet Light.json").c_str(), file.c_str(), FALSE));

    ViewerState viewer;
    viewer.appearance.pageBackground = Hex(0xFFFFFF);
    viewer.appearance.selection = Hex(0xCCE4F7);
    viewer.appearance.accent = Hex(0x005FB8);
    // The light name differs from the file name in case and extension case, yet it is expected to
    // match.
    viewer.lightScheme = L"quiet light.JSON";
    viewer.darkScheme = L"Quiet Light.json";
    // Applying the scheme replaces the page background with the scheme's own, and the selection is
    // recomputed as a 22% blend of the accent over that new background.
    viewer.ApplyScheme();
    ASSERT_NE(viewer.scheme, nullptr);
    EXPECT_EQ(viewer.appearance.pageBackground, Hex(0xF5F5F5));
    EXPECT_EQ(viewer.appearance.selection, BlendColor(Hex(0xF5F5F5), Hex(0x005FB8), 0.22));
    RenderStyle s = BuildRenderStyle(viewer, false);
    EXPECT_EQ(s.background, Hex(0xF5F5F5));
    EXPECT_EQ(s.text, Hex(0x333333));
    EXPECT_EQ(s.keywordColor, Hex(0x4B69C6));
    EXPECT_EQ(s.commentColor, Hex(0xAAAAAA));
    EXPECT_EQ(s.link, Hex(0x0000FF));

    // The same name asked for in the dark finds no light scheme: the appearance keeps its own colours.
    ViewerState dark;
    // A dark appearance consults only darkScheme; the named file is a light scheme, so nothing is
    // applied and the appearance keeps 0x1C1C1C.
    dark.appearance.dark = true;
    dark.appearance.pageBackground = Hex(0x1C1C1C);
    dark.darkScheme = L"Quiet Light.json";
    dark.ApplyScheme();
    EXPECT_EQ(dark.scheme, nullptr);
    EXPECT_EQ(dark.appearance.pageBackground, Hex(0x1C1C1C));

    DeleteFileW(file.c_str());
    // RemoveDirectoryW only succeeds once the theme file is gone, so the delete has to come first.
    RemoveDirectoryW(themes.c_str());
}
