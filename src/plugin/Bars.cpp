// Bars.cpp - placing the tool buttons and the bars, painting them in the interface palette with their hot,
// pressed and selected states, the status text and link, and the clicks on the buttons.
#include "plugin/Bars.h"

#include <windowsx.h>

#include <algorithm>

#include "appearance/Color.h"
#include "appearance/Localize.h"
#include "common/ScopedWin.h"
#include "layout/Paint.h"

namespace {

// Sizes at 96 DPI.
constexpr int kTopBarHeight = 40;
// The status bar's height; LayoutButtons keeps its top from rising above the top bar's bottom, so
// in a very short window the status bar shrinks instead of overlapping.
constexpr int kStatusBarHeight = 30;
// The About button is a square of this side, centred vertically in the status bar whatever the
// buttons' placement.
constexpr int kAboutSize = 26;
constexpr int kAboutLeft = 6;
constexpr int kGap = 8;  // between groups of buttons, and from the window's edges
// Also the side of each alignment button, which LayoutButtons makes square at the bar's button
// height.
constexpr int kTopButtonHeight = 30;
constexpr int kTopButtonTop = 5;
constexpr int kBottomButtonHeight = 24;
constexpr int kViewButtonPadding = 48;   // room of a view button besides its label: the glyph and margins
constexpr int kToggleWidthPadding = 62;  // room of a switch besides its label: the track and margins
constexpr int kToggleTextEnd = 52;       // the switch's label ends this far before its right edge
// The switch's track sits flush with the switch's right edge; its corner radius is half its
// height, giving round ends.
constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 20;
constexpr int kKnobInset = 4;
constexpr int kKnob = 12;
// A hot knob grows by 2 pixels; it stays anchored at its inset, so it grows away from the track's
// end.
constexpr int kKnobHot = 14;
constexpr int kGroupRadius = 5;
constexpr int kButtonRadius = 4;
constexpr int kAccentMarkWidth = 16;
constexpr int kAccentMarkHeight = 3;
constexpr int kGlyphLeft = 12;  // a view button's glyph strip, from its left edge
constexpr int kGlyphRight = 28;
constexpr int kLabelLeft = 36;
constexpr int kLinkMinStart = 40;
constexpr int kLinkAfterButton = 14;
constexpr int kStatusRightMargin = 10;
constexpr int kLinkToStatusGap = 16;
// Characters of the status link measured to share the bar with the status text: wider than any bar.
constexpr size_t kMeasuredLinkLength = 2000;

// Two spaces, a middle dot and two spaces between the status text's parts.
constexpr wchar_t kStatusSeparator[] = L"  \u00B7  ";

// Half-open: a point on the right or bottom edge is outside, so neighbouring buttons never both
// claim a point.
bool InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Nothing keeps the result from turning empty or inverted when `by` exceeds half the size.
RECT Shrunk(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The About and alignment buttons get an empty label, which PaintBars draws as a glyph alone;
// "Code" is the same in both languages.
const wchar_t* ButtonLabel(ToolButtonKind kind) {
    switch (kind) {
        case ToolButtonKind::Preview: return Localize(L"Ansicht", L"Preview");
        case ToolButtonKind::Code: return L"Code";
        case ToolButtonKind::WrapToggle: return Localize(L"Zeilenumbruch", L"Word wrap");
        case ToolButtonKind::WebImagesToggle:
            return Localize(L"Bilder aus dem Internet", L"Pictures from the internet");
        default: return L"";
    }
}

// A code point drawn from the icon font; 0, which both switches get, means no glyph.
int ButtonGlyph(ToolButtonKind kind) {
    switch (kind) {
        case ToolButtonKind::About: return 0xE946;
        case ToolButtonKind::Preview: return 0xE890;
        case ToolButtonKind::Code: return 0xE943;
        case ToolButtonKind::AlignLeft: return 0xE8E4;
        case ToolButtonKind::AlignRight: return 0xE8E2;
        default: return 0;
    }
}

ToolButton MakeButton(ToolButtonKind kind, int left, int top, int width, int height) {
    ToolButton button;
    button.kind = kind;
    button.glyph = ButtonGlyph(kind);
    button.label = ButtonLabel(kind);
    button.rect = RECT{left, top, left + width, top + height};
    return button;
}

}  // namespace

// Example: 1234567 gives 7 digits; a separator goes before index 1 (6 left) and index 4 (3 left),
// so "1,234,567". Fewer than four digits, 0 included, get none. EnsureLanguageLoaded must run
// first, or interfaceGerman may not be set yet.
std::wstring FormatGroupedNumber(uint64_t n) {
    EnsureLanguageLoaded();
    const wchar_t separator = interfaceGerman.load() ? L'.' : L',';
    const std::wstring digits = std::to_wstring(n);
    std::wstring grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(separator);
        grouped.push_back(digits[i]);
    }
    return grouped;
}

const wchar_t* DocKindName(DocKind kind) {
    switch (kind) {
        case DocKind::Notebook: return L"Jupyter Notebook";
        case DocKind::Gemtext: return L"Gemtext";
        default: return L"Markdown";
    }
}

// Example: "Markdown  ·  UTF-8  ·  1,234 words  ·  150 %". View 1 counts lines; any other view
// counts words.
std::wstring FormatStatusText(DocKind kind, const std::wstring& encoding, int view, uint64_t count, int zoom) {
    std::wstring text = DocKindName(kind);
    text += kStatusSeparator;
    text += encoding;
    text += kStatusSeparator;
    text += FormatGroupedNumber(count);
    text += view == 1 ? Localize(L" Zeilen", L" lines") : Localize(L" Wörter", L" words");
    if (zoom != 100) {
        text += kStatusSeparator;
        text += std::to_wstring(zoom) + L" %";
    }
    return text;
}

// Example at 96 DPI: width 800, linkStart 40, statusWidth 200, linkWidth 300 gives right 790, half
// 380 and unused 790-40-16-300 = 434. The status text therefore starts at 590 and the link ends at
// 574. With a 1000-pixel link, unused is negative and half (380) wins. A 500-pixel status text
// would then start at 410, and its end would be cut with an ellipsis.
StatusTextPlaces PlaceStatusTexts(int width, int linkStart, int statusWidth, int linkWidth, int dpi) {
    const int right = width - ScaleForDpi(kStatusRightMargin, dpi);
    const int gap = ScaleForDpi(kLinkToStatusGap, dpi);
    // Half is taken of the room from linkStart to the window's edge, the right margin included.
    const int half = std::max(0, width - linkStart) / 2;
    // Half the room is the status text's at least; what the link text leaves of the other half is its too.
    const int unused = linkWidth > 0 ? right - linkStart - gap - linkWidth : right - linkStart;
    const int room = std::max(half, unused);
    const int left = right - std::min(room, statusWidth);
    return StatusTextPlaces{left, left - gap};
}

// Rebuilds every button from scratch on each call, from the client size, the DPI, the placement
// setting and the label widths. It also sizes the document window between the bars. Indices from
// HitTestButton refer to this new list.
void ViewerState::LayoutButtons() {
    if (!mainWindow) return;
    RECT client = {0, 0, 0, 0};
    GetClientRect(mainWindow, &client);
    const int dpi = appearance.dpi;
    auto px = [dpi](int v) { return ScaleForDpi(v, dpi); };
    const int width = client.right;
    const bool top = buttonsPlacement == int(ButtonsPlacement::Top);
    const int y = top ? px(kTopBarHeight) : 0;
    topBarRect = RECT{0, 0, width, y};
    // In a window shorter than both bars, the status bar starts at the top bar's bottom and only
    // its height suffers.
    const int statusTop = std::max(y, int(client.bottom) - px(kStatusBarHeight));
    statusBarRect = RECT{0, statusTop, width, client.bottom};
    // The document window never gets a negative height.
    if (docWindow) MoveWindow(docWindow, 0, y, width, std::max(0, statusTop - y), TRUE);

    buttons.clear();
    const int statusHeight = statusBarRect.bottom - statusBarRect.top;
    const int about = px(kAboutSize);
    // The About button is always first and always in the status bar at its left, even when the
    // other buttons are hidden or in the top bar.
    buttons.push_back(
        MakeButton(ToolButtonKind::About, px(kAboutLeft), statusTop + (statusHeight - about) / 2, about, about));
    if (buttonsPlacement == int(ButtonsPlacement::Hidden)) {
        RepaintMain();
        return;
    }
    // A screen DC only for measuring labels; when it cannot be had, labels count as 0 wide.
    ScopedGetDC screen(mainWindow);
    auto labelWidth = [&](ToolButtonKind kind) {
        return screen.hdc ? MeasureTextWidth(screen.hdc, ButtonLabel(kind), appearance.uiFont) : 0;
    };
    const int gap = px(kGap);
    // Buttons never overlap each other or pass the window's edge: in a narrow window what has no room is
    // left out, the view buttons as a pair (and everything right of them), the alignment buttons as a pair,
    // and a switch once its track no longer fits.
    const int limit = width - gap;
    // In the status bar the buttons start right of the About button: px(6 + 26 + 8) = 40 at 96
    // DPI.
    int x = top ? gap : px(kAboutLeft + kAboutSize + kGap);
    const int e = top ? px(kTopButtonHeight) : px(kBottomButtonHeight);
    const int t = top ? px(kTopButtonTop) : statusTop + (statusHeight - e) / 2;
    const int previewWidth = px(kViewButtonPadding) + labelWidth(ToolButtonKind::Preview);
    const int codeWidth = px(kViewButtonPadding) + labelWidth(ToolButtonKind::Code);
    // Without room for both view buttons, nothing besides About is placed, so the later buttons
    // are left out too.
    if (x + previewWidth + codeWidth > limit) {
        RepaintMain();
        return;
    }
    buttons.push_back(MakeButton(ToolButtonKind::Preview, x, t, previewWidth, e));
    buttons.push_back(MakeButton(ToolButtonKind::Code, x + previewWidth, t, codeWidth, e));
    x += previewWidth + codeWidth;
    int extra = 0;
    // The alignment pair is placed only when the setting allows it and both fit; extra records
    // their width and the gap before them, so a switch can start after them.
    if (alignButtons && x + gap + 2 * e <= limit) {
        buttons.push_back(MakeButton(ToolButtonKind::AlignLeft, x + gap, t, e, e));
        buttons.push_back(MakeButton(ToolButtonKind::AlignRight, x + gap + e, t, e, e));
        extra = 2 * e + gap;
    }
    // Both switches are always tried, and each is shown in only one view (see IsButtonVisible). In
    // the top bar they share the right edge. In the status bar, word wrap goes after the alignment
    // buttons, which share its view, and web pictures right after the view buttons.
    for (ToolButtonKind kind : {ToolButtonKind::WrapToggle, ToolButtonKind::WebImagesToggle}) {
        const int w = px(kToggleWidthPadding) + labelWidth(kind);
        const int left =
            top ? std::max(x + extra, width - gap - w) : x + gap + (kind == ToolButtonKind::WrapToggle ? extra : 0);
        // A switch narrower than its full width shows its label cut; without room for its track it is left out.
        const int right = top ? width - gap : std::min(left + w, limit);
        // 52 pixels holds the 40-pixel track and its margin; anything narrower leaves that switch
        // out.
        if (right - left < px(kToggleTextEnd)) continue;
        ToolButton button = MakeButton(kind, left, t, 0, e);
        button.rect.right = right;
        buttons.push_back(button);
    }
    RepaintMain();
}

// LayoutButtons places buttons for both views; this decides which are drawn and clickable now. The
// alignment pair also needs the setting.
bool ViewerState::IsButtonVisible(ToolButtonKind kind) const {
    switch (kind) {
        case ToolButtonKind::WrapToggle: return view == 1;
        case ToolButtonKind::WebImagesToggle: return view == 0;
        case ToolButtonKind::AlignLeft:
        case ToolButtonKind::AlignRight: return view == 1 && alignButtons;
        default: return true;
    }
}

// The first visible button containing the point wins; the two switches may share a rectangle, and
// visibility picks the one that counts.
int ViewerState::HitTestButton(POINT point) const {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (InRect(buttons[i].rect, point) && IsButtonVisible(buttons[i].kind)) return int(i);
    return -1;
}

void ViewerState::RunButtonCommand(ToolButtonKind kind) {
    switch (kind) {
        case ToolButtonKind::Preview: SetView(0); break;
        case ToolButtonKind::Code: SetView(1); break;
        case ToolButtonKind::About: ShowAboutWindow(); break;
        case ToolButtonKind::WrapToggle:
            wrap = !wrap;
            SaveSettings();
            Relayout(true);
            break;
        case ToolButtonKind::WebImagesToggle:
            webImages = !webImages;
            SaveSettings();
            Relayout(true);
            break;
        case ToolButtonKind::AlignLeft:
        case ToolButtonKind::AlignRight:
            // AlignLeft stores Default, not a Left value; PaintBars treats every alignment except
            // Right as left.
            sourceAlign = int(kind == ToolButtonKind::AlignRight ? Alignment::Right : Alignment::Default);
            SaveSettings();
            Relayout(true);
            break;
    }
    // Runs after every command, so the bar shows a changed view, switch or alignment at once.
    RepaintMain();
}

namespace {

// The label is right-aligned to end 52 pixels before the right edge and cut with an ellipsis, and
// the track fills the last 40 pixels. When on, the track is filled with the accent, blended toward
// the bar's background when hot. When off, it is filled with the hover fill or the bar's
// background and outlined.
void PaintToggle(HDC hdc, const ViewerState& v, const ToolButton& button, bool on, bool hot) {
    const Appearance& a = v.appearance;
    auto px = [&](int value) { return ScaleForDpi(value, a.dpi); };
    const RECT& r = button.rect;
    RECT label = {r.left, r.top, r.right - px(kToggleTextEnd), r.bottom};
    DrawTextColored(hdc, button.label, label, a.text, a.uiFont,
                    DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    const int trackTop = r.top + (r.bottom - r.top - px(kTrackHeight)) / 2;
    RECT track = {r.right - px(kTrackWidth), trackTop, r.right, trackTop + px(kTrackHeight)};
    const COLORREF offBorder = BlendColor(a.barBackground, a.text, hot ? 0.75 : 0.6);
    if (on)
        FillRoundRect(hdc, track, px(kTrackHeight / 2), hot ? BlendColor(a.accent, a.barBackground, 0.12) : a.accent,
                      a.accent);
    else
        FillRoundRect(hdc, track, px(kTrackHeight / 2), hot ? a.hoverFill : a.barBackground, offBorder);
    const int knob = px(hot ? kKnobHot : kKnob);
    const int knobTop = track.top + (track.bottom - track.top - knob) / 2;
    // The knob sits at the track's right end when on and at its left end when off, each 4 pixels
    // in.
    const int knobLeft = on ? track.right - px(kKnobInset) - knob : track.left + px(kKnobInset);
    RECT circle = {knobLeft, knobTop, knobLeft + knob, knobTop + knob};
    const COLORREF knobColour = on ? a.onAccent : offBorder;
    // The corner size equals the knob's side, which rounds the square into a circle.
    FillRoundRect(hdc, circle, knob, knobColour, knobColour);
}

}  // namespace

// Paints in layers: background, separator lines, the shared box behind the view buttons, each
// visible button, then the status text and the link.
void ViewerState::PaintBars(HDC hdc, const RECT& client) {
    const Appearance& a = appearance;
    auto px = [&](int value) { return ScaleForDpi(value, a.dpi); };
    FillSolidRect(hdc, client, a.barBackground);
    const int width = client.right;
    // The top bar's separator is its own bottom row; the status bar's separator is its top row.
    if (buttonsPlacement == int(ButtonsPlacement::Top)) DrawHLine(hdc, 0, width, topBarRect.bottom - 1, a.separator);
    DrawHLine(hdc, 0, width, statusBarRect.top, a.separator);

    if (buttonsPlacement != int(ButtonsPlacement::Hidden)) {
        const ToolButton* preview = nullptr;
        const ToolButton* code = nullptr;
        // LayoutButtons adds Preview and Code together or not at all, so normally both or neither
        // are found.
        for (const ToolButton& b : buttons) {
            if (b.kind == ToolButtonKind::Preview) preview = &b;
            if (b.kind == ToolButtonKind::Code) code = &b;
        }
        if (preview && code) {
            RECT group = {preview->rect.left, preview->rect.top, code->rect.right, preview->rect.bottom};
            FillRoundRect(hdc, group, px(kGroupRadius), a.dark ? a.groupFill : a.raisedFill, a.separator);
        }
    }

    for (size_t i = 0; i < buttons.size(); ++i) {
        const ToolButton& b = buttons[i];
        if (!IsButtonVisible(b.kind)) continue;
        const bool hot = hotButton == int(i);
        if (b.kind == ToolButtonKind::WrapToggle || b.kind == ToolButtonKind::WebImagesToggle) {
            PaintToggle(hdc, *this, b, b.kind == ToolButtonKind::WrapToggle ? wrap : webImages, hot);
            continue;
        }
        // AlignLeft counts as selected for every alignment but Right.
        const bool selected = (b.kind == ToolButtonKind::Preview && view == 0) ||
                              (b.kind == ToolButtonKind::Code && view == 1) ||
                              (b.kind == ToolButtonKind::AlignLeft && sourceAlign != int(Alignment::Right)) ||
                              (b.kind == ToolButtonKind::AlignRight && sourceAlign == int(Alignment::Right));
        const bool viewButton = b.kind == ToolButtonKind::Preview || b.kind == ToolButtonKind::Code;
        // A selected button gets a raised tile 2 pixels inside its rectangle, with a 16×3 accent
        // mark centred on the tile's bottom edge.
        if (selected) {
            RECT inner = Shrunk(b.rect, px(2));
            const COLORREF fill = a.dark ? a.raisedFill : a.barBackground;
            FillRoundRect(hdc, inner, px(kButtonRadius), fill, fill);
            const int markLeft = inner.left + (inner.right - inner.left - px(kAccentMarkWidth)) / 2;
            RECT mark = {markLeft, inner.bottom - px(kAccentMarkHeight), markLeft + px(kAccentMarkWidth), inner.bottom};
            FillRoundRect(hdc, mark, px(1), a.accent, a.accent);
        } else if (hot) {
            // The pressed fill shows only while the pressed button is also hot, so dragging off a
            // pressed button shows the hover fill of whatever is under the mouse.
            const COLORREF fill = pressedButton == int(i) ? a.pressedFill : a.hoverFill;
            FillRoundRect(hdc, viewButton ? Shrunk(b.rect, px(2)) : b.rect, px(kButtonRadius), fill, fill);
        }
        if (!b.label.empty()) {
            const COLORREF labelColour = selected ? a.text : a.secondaryText;
            // Labelled buttons draw the glyph between 12 and 28 pixels from their left and the
            // label from 36; the switches were drawn above and never reach here.
            RECT glyph = {b.rect.left + px(kGlyphLeft), b.rect.top, b.rect.left + px(kGlyphRight), b.rect.bottom};
            if (b.glyph) DrawGlyph(hdc, wchar_t(b.glyph), glyph, selected ? a.accent : labelColour, a.iconFont);
            RECT label = {b.rect.left + px(kLabelLeft), b.rect.top, b.rect.right, b.rect.bottom};
            DrawTextColored(hdc, b.label, label, labelColour, a.uiFont, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        } else if (b.glyph) {
            DrawGlyph(hdc, wchar_t(b.glyph), b.rect, a.text, a.iconFont);
        }
    }

    // The link starts at least 40 pixels from the left, and 14 pixels after the rightmost visible
    // button in the status bar. Top-bar buttons lie above the status bar and do not count.
    // Example: Code ending at 200 puts the link at 214.
    int linkStart = px(kLinkMinStart);
    for (const ToolButton& b : buttons)
        if (IsButtonVisible(b.kind) && b.rect.top >= statusBarRect.top)
            linkStart = std::max(linkStart, int(b.rect.right) + px(kLinkAfterButton));
    // The layout's counts are signed; a negative count shows as 0.
    const uint64_t count =
        view == 1 ? uint64_t(std::max(0, layout.lineCount)) : uint64_t(std::max<int64_t>(0, layout.wordCount));
    const std::wstring status = FormatStatusText(docKind, encodingName, view, count, zoom);
    const int statusWidth = MeasureTextWidth(hdc, status, a.uiFont);
    // A link of megabytes (a data URI) is measured by its start: more than a bar's width is all that counts.
    const int linkWidth =
        statusLink.empty() ? 0 : MeasureTextWidth(hdc, statusLink.substr(0, kMeasuredLinkLength), a.uiFont);
    const StatusTextPlaces places = PlaceStatusTexts(width, linkStart, statusWidth, linkWidth, a.dpi);
    RECT statusRect = {places.statusLeft, statusBarRect.top, width - px(kStatusRightMargin), statusBarRect.bottom};
    DrawTextColored(hdc, status, statusRect, a.secondaryText, a.uiFont,
                    DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    RECT linkRect = {linkStart, statusBarRect.top, places.linkRight, statusBarRect.bottom};
    // When the status text leaves no room, the link is not drawn.
    if (linkRect.right > linkRect.left) {
        const std::wstring shown =
            FitStatusLink(statusLink, linkRect.right - linkRect.left,
                          [&](const std::wstring& text) { return MeasureTextWidth(hdc, text, a.uiFont); });
        DrawTextColored(hdc, shown, linkRect, a.accent, a.uiFont,
                        DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
}

std::wstring FitStatusLink(const std::wstring& link, int room, const std::function<int(const std::wstring&)>& measure) {
    // A link of megabytes (a data URI) is looked at by its start and end only.
    std::wstring text = link.size() <= 2 * kMeasuredLinkLength
                            ? link
                            : link.substr(0, kMeasuredLinkLength) + link.substr(link.size() - kMeasuredLinkLength);
    if (measure(text) <= room) return text;
    size_t head = 0;
    const size_t scheme = text.find(L"://");
    if (scheme != std::wstring::npos) {
        // After "://" the head ends at the first path, query, fragment or backslash; with none of
        // them, the whole link is head.
        head = text.find_first_of(L"/?#\\", scheme + 3);
    } else if (text.size() >= 2 && (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/')) {
        head = text.find_first_of(L"/\\", 2);
    }
    if (head == std::wstring::npos) head = text.size();
    const std::wstring start = text.substr(0, head) + L"\x2026";
    // When even the head with "…" does not fit, the head alone is returned and DrawTextColored's
    // end ellipsis cuts it.
    if (measure(start) >= room) return text.substr(0, head);  // drawn with its end cut off
    // The longest end that fits beside the start.
    size_t low = 0, high = text.size() - head;
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (measure(start + text.substr(text.size() - mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    size_t from = text.size() - low;
    // A surrogate pair stays whole.
    if (low > 0 && from < text.size() && text[from] >= 0xDC00 && text[from] <= 0xDFFF) ++from;
    return start + text.substr(from);
}

// Repaints only when the hot button changes. Leave tracking is requested once and asked again only
// after OnMainMouseLeave clears trackingLeave.
void ViewerState::OnMainMouseMove(POINT point) {
    const int hit = HitTestButton(point);
    if (hit != hotButton) {
        hotButton = hit;
        RepaintMain();
    }
    if (!trackingLeave) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, mainWindow, 0};
        trackingLeave = TrackMouseEvent(&track) != FALSE;
    }
}

void ViewerState::OnMainButtonDown(POINT point) {
    pressedButton = HitTestButton(point);
    // Capture only for a press on a button, so its release arrives even outside the window.
    if (pressedButton >= 0) SetCapture(mainWindow);
    RepaintMain();
}

void ViewerState::OnMainButtonUp(POINT point) {
    const int hit = HitTestButton(point);
    const int pressed = pressedButton;
    // Cleared and repainted before the command runs, so the button looks released even while a
    // modal About window runs its loop.
    pressedButton = -1;
    if (GetCapture() == mainWindow) ReleaseCapture();
    RepaintMain();
    // A click counts only when press and release land on the same button.
    if (hit >= 0 && hit == pressed) RunButtonCommand(buttons[size_t(hit)].kind);
}

void ViewerState::OnMainMouseLeave() {
    trackingLeave = false;
    hotButton = -1;
    RepaintMain();
}
