// ViewerStyle.cpp - the render style, the side margin, the document font dialog, and the operations that
// re-decide colours when the scheme or the dark mode changes.
#include "plugin/ViewerStyle.h"

#include <windows.h>
#include <commdlg.h>
#include <uxtheme.h>

#include <algorithm>

#include "appearance/Color.h"
#include "appearance/Theme.h"
#include "common/ScopedWin.h"
#include "plugin/ViewerState.h"

namespace {

// Builds the RenderStyle that layout and printing draw with, and changes the viewer's fonts and
// colours. BuildRenderStyle takes its colours from the dark or light palette, blending from the
// page background toward the foreground, and lets a scheme's token and link colours replace them
// when not printing. It also turns DPI, zoom and font size into pixel sizes and the content width.
// ChooseDocumentFont, ApplyScheme and ApplyDarkMode change the viewer's settings or appearance,
// then relayout and repaint so that a fresh style is built. ApplyDarkMode re-initialises the
// appearance before ApplyScheme, because the scheme is picked by the appearance's dark flag.
constexpr COLORREF Hex(uint32_t rrggbb) { return RGB((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

struct DocumentPalette {
    COLORREF mutedText, codeText, markBackground, keyword, string, comment, number, type, tag, deleted;
    COLORREF alerts[5];  // Note, Tip, Important, Warning, Caution
    // The fractions are how far each colour goes from the background toward the foreground.
    double text, codeBackground, border, headerFill, quoteBar, stripeFill;  // blends toward the foreground
};

constexpr DocumentPalette kDarkDocument = {
    Hex(0x9198A1), Hex(0xE6EDF3), Hex(0x5C4D12), Hex(0xFF7B72), Hex(0xA5D6FF), Hex(0x8B949E), Hex(0x79C0FF),
    Hex(0xD2A8FF), Hex(0x7EE787), Hex(0xFFA198),
    {Hex(0x4493F8), Hex(0x3FB950), Hex(0xAB7DF8), Hex(0xD29922), Hex(0xF85149)},
    0.88, 0.07, 0.2, 0.09, 0.3, 0.04};
// The light palette's text is the foreground itself (a blend factor of 1).
constexpr DocumentPalette kLightDocument = {
    Hex(0x59636E), Hex(0x1F2328), Hex(0xFFF2A8), Hex(0xCF222E), Hex(0x0A3069), Hex(0x6E7781), Hex(0x0550AE),
    Hex(0x8250DF), Hex(0x116329), Hex(0x82071E),
    {Hex(0x0969DA), Hex(0x1A7F37), Hex(0x8250DF), Hex(0x9A6700), Hex(0xD1242F)},
    1.0, 0.04, 0.14, 0.05, 0.2, 0.025};

constexpr COLORREF kPrintBackground = Hex(0xFFFFFF);
constexpr COLORREF kPrintForeground = Hex(0x1F2328);
constexpr COLORREF kPrintLink = Hex(0x0969DA);
constexpr COLORREF kPrintOnAccent = Hex(0xFFFFFF);
// Code size relative to the text size when no code size is set: 14 points of text give 11.9 points
// of code.
constexpr double kDefaultCodeRatio = 0.85;
// How far a scheme's selection colour goes from its page colour toward the accent.
constexpr double kDarkSchemeSelection = 0.35;
constexpr double kLightSchemeSelection = 0.22;

// Side margins at 96 DPI: the preview's grows with the zoom, the source view's does not.
constexpr int kPreviewSideMargin = 28;
constexpr int kSourceSideMargin = 12;

// Font dialog limits in points; the text font keeps a readable minimum.
constexpr int kDialogMinPoints = 6;
constexpr int kDialogMaxPoints = 32;
constexpr int kTextFontMinPoints = 8;
// LOGFONT face names hold 31 characters and the terminator.
constexpr size_t kMaxFaceLength = 31;

}  // namespace

const std::wstring& DefaultCodeFace() {
    // A function-local static is initialised once even when two threads arrive together.
    static const std::wstring face = FontFamilyExists(L"Cascadia Mono") ? L"Cascadia Mono" : L"Consolas";
    return face;
}

const std::wstring& IconFace() {
    static const std::wstring face =
        FontFamilyExists(L"Segoe Fluent Icons") ? L"Segoe Fluent Icons" : L"Segoe MDL2 Assets";
    return face;
}

RenderStyle BuildRenderStyle(const ViewerState& viewer, bool printing) {
    RenderStyle s;
    s.printing = printing;
    const Appearance& look = viewer.appearance;
    // A print job ignores the scheme and takes only the fixed print colours below.
    const Scheme* scheme = printing ? nullptr : viewer.scheme.get();
    COLORREF background = printing ? kPrintBackground : look.pageBackground;
    COLORREF foreground = printing ? kPrintForeground : scheme ? COLORREF(scheme->foreground) : look.text;
    s.background = background;

    const bool dark = look.dark && !printing;
    const DocumentPalette& p = dark ? kDarkDocument : kLightDocument;
    // In dark mode the text is the foreground blended 88 percent of the way from the background.
    // In light mode it is the foreground unchanged.
    s.text = dark ? BlendColor(background, foreground, p.text) : foreground;
    s.mutedText = p.mutedText;
    s.codeText = p.codeText;
    s.markBackground = p.markBackground;
    s.keywordColor = p.keyword;
    s.stringColor = p.string;
    s.commentColor = p.comment;
    s.numberColor = p.number;
    s.typeColor = p.type;
    s.tagColor = p.tag;
    s.attributeColor = p.number;
    s.headingColor = p.number;
    s.emphasisColor = s.text;
    s.insertedColor = p.tag;
    s.deletedColor = p.deleted;
    // Slot 0 holds 0, and the five alert colours follow from index 1.
    s.alertColors[0] = 0;
    for (int i = 0; i < 5; ++i) s.alertColors[i + 1] = p.alerts[i];
    s.codeBackground = BlendColor(background, foreground, p.codeBackground);
    s.border = BlendColor(background, foreground, p.border);
    s.headerFill = BlendColor(background, foreground, p.headerFill);
    s.quoteBar = BlendColor(background, foreground, p.quoteBar);
    s.stripeFill = BlendColor(background, foreground, p.stripeFill);

    if (scheme) {
        // The order of these pointers must follow TokenSlot from Keyword to Deleted. A slot the
        // scheme leaves unset keeps the palette colour.
        COLORREF* tokens[] = {&s.keywordColor, &s.stringColor, &s.commentColor, &s.numberColor,
                              &s.typeColor,    &s.tagColor,    &s.attributeColor, &s.headingColor,
                              &s.emphasisColor, &s.insertedColor, &s.deletedColor};
        for (int slot = int(TokenSlot::Keyword); slot <= int(TokenSlot::Deleted); ++slot)
            if (scheme->tokenColors[slot] != kUnsetColor) *tokens[slot] = COLORREF(scheme->tokenColors[slot]);
        s.codeText = COLORREF(scheme->foreground);
    }
    s.inlineCodeText = s.keywordColor;
    const uint32_t schemeLink = scheme ? scheme->tokenColors[int(TokenSlot::Link)] : kUnsetColor;
    // The print link colour comes first, then the scheme's link colour, then the appearance
    // accent.
    s.link = printing ? kPrintLink : schemeLink != kUnsetColor ? COLORREF(schemeLink) : look.accent;
    s.onAccent = printing ? kPrintOnAccent : look.onAccent;

    const int dpi = look.dpi;
    // At 144 DPI and 125 percent zoom the scale is 1.5 × 1.25 = 1.875. A 14 point font becomes 144
    // × 14 / 72 × 1.25 = 35 pixels.
    s.scale = dpi / 96.0 * viewer.zoom / 100.0;
    s.fontPx = double(dpi * viewer.fontSize) / 72.0 * viewer.zoom / 100.0;
    int clientWidth = 0;
    if (viewer.docWindow) {
        RECT client = {0, 0, 0, 0};
        GetClientRect(viewer.docWindow, &client);
        clientWidth = client.right - client.left;
    }
    // Before the document window exists the width counts as 0, so the floor of 100 pixels applies.
    // A 150 pixel window with 42 pixel margins also gives 100.
    s.contentWidth = std::max(100, clientWidth - 2 * viewer.SideMargin());
    s.wrap = viewer.wrap;
    s.sourceAlign = viewer.sourceAlign;

    s.textFace = viewer.textFont.empty() ? std::wstring(L"Segoe UI") : viewer.textFont;
    s.codeFace = viewer.codeFont.empty() ? DefaultCodeFace() : viewer.codeFont;
    s.iconFace = IconFace();
    s.rtlFace = viewer.rtlFont;
    // Sizes set in points become ratios of the text size: code at 12 with text at 14 gives about
    // 0.857.
    s.codeRatio = viewer.codeFontSize != 0 ? double(viewer.codeFontSize) / viewer.fontSize : kDefaultCodeRatio;
    s.rtlRatio = viewer.rtlFontSize != 0 ? double(viewer.rtlFontSize) / viewer.fontSize : 1.0;

    s.baseDirectory = viewer.directory;
    s.expanded = viewer.expanded;
    // The style needs a mutable cache pointer even though the viewer is given as const.
    s.images = const_cast<ImageCache*>(&viewer.images);
    s.webImages = viewer.webImages;
    return s;
}

int ViewerState::SideMargin() const {
    // At 144 DPI the source view's margin is 18 pixels at any zoom. The preview's margin is 42
    // pixels, or 63 at 150 percent zoom.
    if (view == 1) return ScaleForDpi(kSourceSideMargin, appearance.dpi);
    return ScaleForDpi(kPreviewSideMargin, appearance.dpi) * zoom / 100;
}

// A which of 0 selects the text font, 1 the code font and 2 the right-to-left font.
void ViewerState::ChooseDocumentFont(int which) {
    int points = fontSize;
    // Without a code size the dialog starts at the rounded default ratio: 14 × 0.85 + 0.5 = 12.4,
    // so 12 points.
    if (which == 1) points = codeFontSize ? codeFontSize : int(fontSize * kDefaultCodeRatio + 0.5);
    if (which == 2) points = rtlFontSize ? rtlFontSize : fontSize;
    RenderStyle style = BuildRenderStyle(*this, false);
    // The right-to-left font starts from the text face while none is chosen.
    std::wstring face = which == 1 ? style.codeFace : which == 2 && !rtlFont.empty() ? rtlFont : style.textFace;

    LOGFONTW lf = {};
    {
        ScopedGetDC dc(mainWindow);
        // A negative height asks for the character height: 12 points at 96 DPI give -16.
        lf.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    }
    lf.lfCharSet = DEFAULT_CHARSET;
    // lf is zeroed, so copying at most 31 characters leaves the terminator in place.
    face.copy(lf.lfFaceName, std::min(face.size(), kMaxFaceLength));

    CHOOSEFONTW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = GetAncestor(mainWindow, GA_ROOT);
    choose.lpLogFont = &lf;
    choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOSCRIPTSEL | CF_NOVERTFONTS | CF_LIMITSIZE |
                   (which == 1 ? CF_FIXEDPITCHONLY : 0);
    choose.nSizeMin = kDialogMinPoints;
    choose.nSizeMax = kDialogMaxPoints;
    // When the dialog is cancelled or fails, nothing is changed or saved.
    if (!ChooseFontW(&choose)) return;

    std::wstring chosen = lf.lfFaceName;
    (which == 1 ? codeFont : which == 2 ? rtlFont : textFont) = chosen;
    if (choose.iPointSize > 0) {
        // iPointSize counts tenths of a point and is rounded: 105 gives 11, and 400 gives 40,
        // which is capped to 32.
        int size = std::min(kDialogMaxPoints, (choose.iPointSize + 5) / 10);
        if (which == 0) fontSize = std::max(kTextFontMinPoints, size);
        else (which == 1 ? codeFontSize : rtlFontSize) = std::max(kDialogMinPoints, size);
    }
    SaveSettings();
    Relayout(true);
    RepaintMain();
}

void ViewerState::ApplyScheme() {
    scheme = FindScheme(appearance.dark ? darkScheme : lightScheme, appearance.dark);
    // When no scheme is found, the colours set by Appearance::Init stay and BuildRenderStyle uses
    // the appearance's text colour.
    if (!scheme) return;
    appearance.pageBackground = COLORREF(scheme->background);
    // The selection colour moves 35 percent (dark) or 22 percent (light) of the way from the
    // scheme's page colour toward the accent.
    appearance.selection = BlendColor(scheme->background, appearance.accent,
                                      appearance.dark ? kDarkSchemeSelection : kLightSchemeSelection);
}

void ViewerState::ApplyDarkMode(bool dark) {
    hostDark = dark;
    appearance.Init(listerWindow, ThemeMode(theme), hostDark);
    ApplyScheme();
    if (docWindow) SetWindowTheme(docWindow, appearance.dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    // Button placement and the layout are redone after the colours are decided. Relayout(true)
    // keeps the scroll position.
    LayoutButtons();
    Relayout(true);
    RepaintMain();
}
