/*
 * Draws a finished layout into a device context and provides the GDI helpers and double-buffered
 * paint shared with the windows. IndexRunGroupsFindingWidth splits the layout's runs into
 * consecutive groups of kPaintGroupSize and gives each group a bounding box. It also builds a
 * binary tree over the groups' vertical extents. Paint then uses that tree to visit only the
 * groups the clip rows can meet, and tests each run of such a group against the clip.
 * BufferedPaint's Begin and End must pair around one WM_PAINT; the destructor calls End so the
 * pair always closes.
 */
#include "layout/Paint.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/ScopedWin.h"
#include "layout/Layout.h"
#include "layout/LayoutInternal.h"

namespace {

// The character drawn as the tick of a ticked checkbox.
constexpr wchar_t kTickGlyph = 0xE73E;

// Luminance above which a tick is drawn black rather than white.
constexpr double kLightFillLuminance = 0.5;

COLORREF TickColour(COLORREF fill) {
    // Weighted brightness of the fill from 0 to 1; for RGB(0,120,215) it is (70.44 + 24.51) / 255
    // = 0.37, so the tick is white.
    double luminance = (0.299 * GetRValue(fill) + 0.587 * GetGValue(fill) + 0.114 * GetBValue(fill)) / 255.0;
    return luminance > kLightFillLuminance ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

RECT Moved(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

HFONT FontOf(const Layout& layout, const Run& run) {
    // An index outside the font table gives nullptr, which callers treat as having no font of
    // their own.
    if (run.font < 0 || size_t(run.font) >= layout.fonts.size()) return nullptr;
    return layout.fonts[size_t(run.font)].font;
}

// The tick of a ticked task box. Its black box is centred when the icon font has the glyph; otherwise the
// fallback glyph is centred by its cell.
void DrawTick(HDC hdc, const RECT& box, HFONT font, COLORREF fill) {
    COLORREF tick = TickColour(fill);
    if (!font) {
        DrawGlyph(hdc, kTickGlyph, box, tick, nullptr);
        return;
    }
    ScopedSelectObject selected(hdc, font);
    GLYPHMETRICS metrics = {};
    // GetGlyphOutlineW needs a transform; each FIXED is {fract, value}, so {0, 1} is 1.0 and this
    // matrix leaves the glyph unscaled.
    MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    DWORD result = GetGlyphOutlineW(hdc, kTickGlyph, GGO_METRICS, &metrics, 0, nullptr, &identity);
    if (result != GDI_ERROR && metrics.gmBlackBoxX > 0) {
        int boxWidth = int(metrics.gmBlackBoxX);
        int boxHeight = int(metrics.gmBlackBoxY);
        // Puts the black box's left edge at (left + right - width) / 2 by starting the pen that
        // far before the glyph origin.
        int x = (box.left + box.right - boxWidth) / 2 - metrics.gmptGlyphOrigin.x;
        // The black box top is aimed at (top + bottom - height) / 2 and the baseline lies
        // gmptGlyphOrigin.y below it; for top 10, bottom 30, height 12 and origin y 11 this gives
        // 11 + 26 - 12 = 25.
        int baseline = metrics.gmptGlyphOrigin.y + (box.top + box.bottom + boxHeight) / 2 - boxHeight;
        // The coordinates above are baseline coordinates, so the alignment is switched for this
        // draw and put back after it.
        UINT previousAlign = SetTextAlign(hdc, TA_BASELINE | TA_LEFT);
        SetTextColor(hdc, tick);
        ExtTextOutW(hdc, x, baseline, 0, nullptr, &kTickGlyph, 1, nullptr);
        SetTextAlign(hdc, previousAlign);
    } else {
        // A failed lookup or an empty black box falls back to centring the character cell.
        DrawGlyph(hdc, kTickGlyph, box, tick, font);
    }
}

}  // namespace

void FillSolidRect(HDC hdc, const RECT& rect, COLORREF colour) {
    // The stock DC brush takes its colour from the DC, so no brush is created or deleted.
    SetDCBrushColor(hdc, colour);
    FillRect(hdc, &rect, HBRUSH(GetStockObject(DC_BRUSH)));
}

void DrawHLine(HDC hdc, int left, int right, int y, COLORREF colour) {
    // Rectangles exclude their right and bottom edges, so y to y + 1 is exactly one row.
    FillSolidRect(hdc, RECT{left, y, right, y + 1}, colour);
}

void FillRoundRect(HDC hdc, const RECT& rect, int radius, COLORREF fill, COLORREF border) {
    ScopedSelectObject brush(hdc, GetStockObject(DC_BRUSH));
    ScopedSelectObject pen(hdc, GetStockObject(DC_PEN));
    SetDCBrushColor(hdc, fill);
    SetDCPenColor(hdc, border);
    // RoundRect takes the corner ellipse's width and height, hence twice the radius.
    RoundRect(hdc, rect.left, rect.top, rect.right, rect.bottom, 2 * radius, 2 * radius);
}

void DrawTextColored(HDC hdc, const std::wstring& text, const RECT& rect, COLORREF colour, HFONT font,
                     UINT format) {
    if (text.empty()) return;
    ScopedSelectObject selected(hdc, font);
    SetTextColor(hdc, colour);
    SetBkMode(hdc, TRANSPARENT);
    RECT r = rect;
    // A copy is passed because DrawTextW may write to the rectangle; DT_NOPREFIX keeps an
    // ampersand literal.
    DrawTextW(hdc, text.c_str(), int(text.size()), &r, format | DT_NOPREFIX);
}

int MeasureTextWidth(HDC hdc, const std::wstring& text, HFONT font) {
    if (text.empty()) return 0;
    ScopedSelectObject selected(hdc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
    return int(size.cx);
}

void DrawGlyph(HDC hdc, wchar_t character, const RECT& rect, COLORREF colour, HFONT font) {
    DrawTextColored(hdc, std::wstring(1, character), rect, colour, font, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

HDC BufferedPaint::Begin(HWND window) {
    hwnd = window;
    HDC target = BeginPaint(hwnd, &paint);
    GetClientRect(hwnd, &client);
    memoryDC = CreateCompatibleDC(target);
    if (memoryDC) {
        // A client of zero width or height still gets a 1 by 1 bitmap.
        bitmap = CreateCompatibleBitmap(target, std::max(1, int(client.right)), std::max(1, int(client.bottom)));
        if (bitmap) {
            previousBitmap = SelectObject(memoryDC, bitmap);
            return memoryDC;
        }
        // Without a bitmap the memory DC is released and bitmap stays null, which tells End not to
        // copy.
        DeleteDC(memoryDC);
    }
    memoryDC = target;
    return memoryDC;
}

void BufferedPaint::End() {
    if (bitmap) {
        BitBlt(paint.hdc, 0, 0, client.right, client.bottom, memoryDC, 0, 0, SRCCOPY);
        // The old bitmap is put back first, since a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(memoryDC, previousBitmap);
        DeleteObject(bitmap);
        DeleteDC(memoryDC);
        bitmap = nullptr;
    }
    memoryDC = nullptr;
    // hwnd is null after the first End and when Begin never ran, so the destructor's call does
    // nothing then.
    if (hwnd) EndPaint(hwnd, &paint);
    hwnd = nullptr;
}

// Returns the larger of width and every run's right edge, zero-area runs included. With 10 runs
// and a group size of 4 there would be three groups, the last holding two runs.
int IndexRunGroupsFindingWidth(Layout& layout, int width) {
    std::vector<RECT>& groups = layout.paintGroups;
    const size_t groupCount = (layout.runs.size() + kPaintGroupSize - 1) / kPaintGroupSize;
    // A group with no run of any area keeps this inverted box, which meets no clip and holds no point.
    groups.assign(groupCount, RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN});
    size_t i = 0;
    for (const Run& run : layout.runs) {
        const size_t group = i++ / kPaintGroupSize;
        const RECT& r = run.rect;
        // The width is taken before the area test, so a run that draws nothing still widens the
        // result.
        width = std::max(width, int(r.right));
        // A run without area draws nothing and holds no point; counted where it stands (the origin, for
        // one never placed) it would stretch its group's box over the page above.
        if (r.left >= r.right || r.top >= r.bottom) continue;
        RECT& box = groups[group];
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    // A leaf past the groups, like a group without area, spans no rows.
    const size_t leaves = PaintTreeLeaves(groupCount);
    std::vector<std::pair<int, int>>& tree = layout.paintTree;
    // Unused leaves keep the empty extent (INT_MAX, INT_MIN), so min and max over them change
    // nothing.
    tree.assign(2 * leaves, std::pair<int, int>(INT_MAX, INT_MIN));
    for (size_t g = 0; g < groupCount; ++g) tree[leaves + g] = {groups[g].top, groups[g].bottom};
    // Node n has children 2n and 2n + 1, with the root at 1 and slot 0 unused; nodes are filled
    // from the last upward so both children are ready.
    for (size_t node = leaves - 1; node >= 1; --node)
        tree[node] = {std::min(tree[2 * node].first, tree[2 * node + 1].first),
                      std::max(tree[2 * node].second, tree[2 * node + 1].second)};
    return width;
}

void Layout::IndexRunGroups() {
    const size_t groups = (runs.size() + kPaintGroupSize - 1) / kPaintGroupSize;
    // The index is rebuilt only when its sizes do not match the current run count.
    if (paintGroups.size() == groups && paintTree.size() == 2 * PaintTreeLeaves(groups)) return;
    IndexRunGroupsFindingWidth(*this, 0);
}

void Layout::Paint(HDC hdc, int originX, int originY, const RECT& clip, int selectionAnchor, int selectionCaret,
                   int hoveredLink, COLORREF selectionColour) {
    SetBkMode(hdc, TRANSPARENT);
    IndexRunGroups();
    const size_t groupCount = paintGroups.size();
    // Layout coordinates in 64 bits, so that an origin far down a long document cannot overflow.
    auto visible = [&](const RECT& r) {
        // The comparisons include the edges, so a run touching the clip's border counts as
        // visible.
        return int64_t(r.bottom) + originY >= clip.top && int64_t(r.top) + originY <= clip.bottom &&
               int64_t(r.right) + originX >= clip.left && int64_t(r.left) + originX <= clip.right;
    };
    // Calls draw for every visible run, in order, skipping groups that lie wholly outside the clip; the
    // tree of the groups passes over those above and below it without looking at each.
    const int64_t top = int64_t(clip.top) - originY;
    const int64_t bottom = int64_t(clip.bottom) - originY;
    auto forVisibleRuns = [&](auto&& draw) {
        ForGroupsInRows(*this, top, bottom, [&](size_t g) {
            // Indices past groupCount are tree leaves with no group behind them.
            if (g >= groupCount || !visible(paintGroups[g])) return false;
            ++work.runGroupsEntered;
            const size_t end = std::min(runs.size(), (g + 1) * kPaintGroupSize);
            for (size_t i = g * kPaintGroupSize; i < end; ++i)
                if (visible(runs[i].rect)) draw(runs[i]);
            return false;
        });
    };
    // Anchor and caret may come in either order; equal values mean nothing is selected.
    const int lo = std::min(selectionAnchor, selectionCaret);
    const int hi = std::max(selectionAnchor, selectionCaret);

    forVisibleRuns([&](const Run& run) {
        RECT r = Moved(run.rect, originX, originY);
        switch (run.kind) {
        case RunKind::Text: {
            int end = run.textStart + run.textLength;
            // Tests for overlap: a run over offsets 10 to 20 and a selection of 15 to 30 highlight
            // between offsets 15 and 20.
            if (lo < hi && run.textStart < hi && end > lo) {
                int x1 = XAtOffset(run, std::max(lo, run.textStart));
                int x2 = XAtOffset(run, std::min(end, hi));
                // Right-to-left text can give x1 > x2, so the edges are ordered before drawing.
                int left = originX + std::min(x1, x2);
                int right = originX + std::max(x1, x2);
                // A zero-width highlight is widened to one pixel so it stays visible.
                if (left == right) ++right;
                FillSolidRect(hdc, RECT{left, r.top, right, r.bottom}, selectionColour);
            }
            break;
        }
        case RunKind::Fill:
            if (r.left < r.right) FillSolidRect(hdc, r, run.colour);
            break;
        case RunKind::RoundBox:
            FillRoundRect(hdc, r, run.radius, run.colour, run.colour2);
            break;
        case RunKind::Picture:
            if (run.picture) run.picture->Draw(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top);
            break;
        case RunKind::Checkbox:
            // A ticked box is filled and bordered in colour2 with the tick contrasted against it;
            // an unticked one uses colour3 for the fill and colour for the border.
            if (run.checked) {
                FillRoundRect(hdc, r, run.radius, run.colour2, run.colour2);
                DrawTick(hdc, r, FontOf(*this, run), run.colour2);
            } else {
                FillRoundRect(hdc, r, run.radius, run.colour3, run.colour);
            }
            break;
        case RunKind::Label:
            break;
        }
    });

    // Text is drawn in a second pass so no later run's fill or box covers text drawn earlier.
    UINT previousAlign = SetTextAlign(hdc, TA_BASELINE | TA_LEFT);
    HGDIOBJ previousFont = nullptr;
    bool fontSelected = false;
    forVisibleRuns([&](const Run& run) {
        if (run.kind != RunKind::Text && run.kind != RunKind::Label) return;
        // A text run whose range does not lie inside the text is skipped before its characters are
        // read.
        if (run.kind == RunKind::Text &&
            (run.textStart < 0 || run.textLength <= 0 || size_t(run.textStart) + size_t(run.textLength) > text.size()))
            return;
        HFONT font = FontOf(*this, run);
        if (font) {
            HGDIOBJ before = SelectObject(hdc, font);
            // Only the first selection remembers the DC's own font, which is restored once after
            // the pass.
            if (!fontSelected) {
                previousFont = before;
                fontSelected = true;
            }
        }
        SetTextColor(hdc, run.colour);
        RECT r = Moved(run.rect, originX, originY);
        int baseline = originY + run.baseline;
        if (run.kind == RunKind::Label) {
            const std::wstring_view label = LabelOf(run);
            ExtTextOutW(hdc, r.left, baseline, 0, nullptr, label.data(), UINT(label.size()), nullptr);
        } else
            ExtTextOutW(hdc, r.left, baseline, run.rtl ? ETO_RTLREADING : 0, nullptr, text.data() + run.textStart,
                        UINT(run.textLength), nullptr);
        // A link id of -1 never counts as hovered, even when hoveredLink is -1; ids below -1 count
        // only on text runs.
        bool hovered = run.linkId == hoveredLink && (run.linkId >= 0 || (run.linkId < -1 && run.kind == RunKind::Text));
        bool underline = (run.decoration & RunDecoration::Underline) || hovered;
        bool strike = run.decoration & RunDecoration::Strike;
        if (!underline && !strike) return;
        const LayoutFont* lf = run.font >= 0 && size_t(run.font) < fonts.size() ? &fonts[size_t(run.font)] : nullptr;
        // Line thickness is a sixteenth of the pixel size and at least 1: a 32-pixel font gives 2.
        int thickness = std::max(1, (lf ? lf->pixelSize : 0) / 16);
        if (underline) {
            // The underline sits a third of the descent below the baseline, at least 1 pixel: a
            // descent of 9 gives 3.
            int u = std::max(1, (lf ? lf->descent : 0) / 3);
            FillSolidRect(hdc, RECT{r.left, baseline + u, r.right, baseline + u + thickness}, run.colour);
        }
        if (strike) {
            // The strike line sits 0.3 of the ascent above the baseline: an ascent of 20 puts it 6
            // pixels up.
            int s = baseline - int(0.3 * (lf ? lf->ascent : 0));
            FillSolidRect(hdc, RECT{r.left, s, r.right, s + thickness}, run.colour);
        }
    });
    if (fontSelected) SelectObject(hdc, previousFont);
    SetTextAlign(hdc, previousAlign);
}
