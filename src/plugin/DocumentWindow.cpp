// DocumentWindow.cpp - the document window: painting the layout with its margins and the text cursor,
// scrolling, zoom, the switch between preview and source view, and the mouse (selection by press, drag,
// double click and Shift+click, auto-scroll while dragging outside, links and toggles by click).
#include "plugin/DocumentWindow.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "layout/Paint.h"
#include "plugin/Loading.h"
#include "plugin/ViewerState.h"

namespace {

// Sizes at 96 DPI.
constexpr int kTopMargin = 14;
// A press that moves no farther than this on either axis stays a click.
constexpr int kDragThreshold = 3;        // a press that moves more than this becomes a selection drag
constexpr int kKeyboardMenuPoint = 40;  // where the context menu opens from the keyboard
constexpr int kTargetLanding = 8;        // a heading reached by a link lands this far below the top
constexpr int kRevealMargin = 20;        // a search hit this close to the right edge is scrolled to
constexpr UINT kDragScrollPeriod = 40;   // ms between auto-scroll steps of a drag outside the window
// Size changes can cause scroll bars to appear, which changes the size again; this deep and no deeper.
constexpr int kMaxSizeRelayoutDepth = 3;
// The wheel's notch, and the horizontal wheel's step in lines of text.
constexpr int kWheelDelta = 120;
constexpr int kHorizontalWheelLines = 3;

// One counter for the whole process, counting nested WM_SIZE relayouts.
int g_sizeRelayoutDepth = 0;

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Clearing dragScrolling lets the next drag outside the window start the timer again.
void StopDragScroll(ViewerState& v) {
    KillTimer(v.docWindow, kDragScrollTimer);
    v.dragScrolling = false;
}

}  // namespace

// The inputs are long long, so adding two ints never overflows before the clamp. Example: INT_MAX
// + 5 gives INT_MAX.
int SaturatingAdd(long long a, long long b) {
    return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, a + b)));
}

int ClampZoom(int percent) { return std::max(kMinZoom, std::min(kMaxZoom, percent)); }

// A line is 1.5 times the font size in pixels. Example: 12 points at 96 DPI and 100 % gives 16 ×
// 1.5 = 24. A result out of int range, or NaN, which the negated test also catches, gives INT_MIN.
int ScrollLineFor(int dpi, int fontSize, int zoom) {
    double line = double(dpi) * fontSize / 72.0 * zoom / 100.0 * 1.5;
    if (!(line >= double(INT_MIN) && line <= double(INT_MAX))) return INT_MIN;
    return int(line);
}

int ScrollBarTarget(int request, int position, int trackPosition, int page, int maximum, int line) {
    switch (request) {
        case SB_LINEUP:
            return SaturatingAdd(position, -(long long)line);
        case SB_LINEDOWN:
            return SaturatingAdd(position, line);
        case SB_PAGEUP:
            return SaturatingAdd(position, (long long)line - page);
        case SB_PAGEDOWN:
            return SaturatingAdd(position, (long long)page - line);
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            return trackPosition;
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            return maximum;
        default:
            return position;
    }
}

// A wheel turned away (positive delta) gives a negative amount, scrolling up. Example: delta 120,
// 3 lines and a 24-pixel line give -72. When lines is -1, one notch moves a whole client height.
// Partial deltas move a part of that.
int WheelScrollAmount(int delta, int lines, int line, int clientHeight) {
    long long step = line;
    long long count = lines;
    if (lines == -1) {
        step = clientHeight;
        count = 1;
    }
    long long amount = (long long)delta * step * count / -kWheelDelta;
    return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, amount)));
}

// A step of three lines at the font's pixel size; a positive delta scrolls right. Example: 12
// points at 96 DPI and 100 % give 48 pixels per notch.
int HorizontalWheelTarget(int scrollX, int delta, int dpi, int fontSize, int zoom) {
    long long step = (long long)(double(fontSize) * dpi / 72.0 * zoom / 100.0 * kHorizontalWheelLines);
    return SaturatingAdd(scrollX, step * delta / kWheelDelta);
}

int ViewerState::TopMargin() const { return ScaleForDpi(kTopMargin, appearance.dpi); }

int ViewerState::ScrollLine() const { return ScrollLineFor(appearance.dpi, fontSize, zoom); }

RECT ViewerState::DocClientRect() const {
    RECT client = {0, 0, 0, 0};
    if (docWindow) GetClientRect(docWindow, &client);
    return client;
}

void ViewerState::RepaintDocument() const {
    if (docWindow) InvalidateRect(docWindow, nullptr, FALSE);
}

// The inverse of the offset PaintDocument gives the layout: add the scroll, take off the margins.
POINT ViewerState::ClientToDocument(POINT client) const {
    return POINT{scrollX + client.x - SideMargin(), scrollY + client.y - TopMargin()};
}

// The comparison comes after UpdateScrollBars, so any change it makes to scrollX and scrollY is
// what gets scrolled.
void ViewerState::ScrollTo(int x, int y) {
    const int oldX = scrollX;
    const int oldY = scrollY;
    scrollX = x;
    scrollY = y;
    UpdateScrollBars();
    if (!docWindow || (scrollX == oldX && scrollY == oldY)) return;
    // Moving by more than the window in either direction wraps nothing: everything is new then.
    long long dx = (long long)oldX - scrollX;
    long long dy = (long long)oldY - scrollY;
    // ScrollWindowEx takes ints, and so does the long long difference, so a huge jump repaints the
    // whole window instead.
    if (std::llabs(dx) > INT_MAX / 2 || std::llabs(dy) > INT_MAX / 2)
        InvalidateRect(docWindow, nullptr, FALSE);
    else
        ScrollWindowEx(docWindow, int(dx), int(dy), nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    // Paints the uncovered strip now instead of waiting for the next message.
    UpdateWindow(docWindow);
}

void ViewerState::ScrollRectIntoView(const RECT& rect) {
    RECT client = DocClientRect();
    const int top = TopMargin();
    int y = scrollY;
    // A rect not wholly in view vertically is brought to a third of the way down the window.
    if (rect.top + top < scrollY || scrollY + client.bottom < rect.bottom + top) y = rect.top + top - client.bottom / 3;
    int x = scrollX;
    const int e = rect.left + SideMargin();
    // A left edge before the view, or within 20 pixels of the right edge, is centred horizontally.
    // Example: width 800, scrollX 0 and edge 1000 give x 600.
    if (e < scrollX || e > scrollX + client.right - ScaleForDpi(kRevealMargin, appearance.dpi))
        x = std::max(0, e - int(client.right) / 2);
    ScrollTo(x, y);
}

// y is a document position; the top margin maps it to the window, and the landing keeps a heading
// 8 pixels below the top.
void ViewerState::ScrollToY(int y) { ScrollTo(scrollX, y + TopMargin() - ScaleForDpi(kTargetLanding, appearance.dpi)); }

void ViewerState::SetZoom(int percent) {
    zoom = ClampZoom(percent);
    SaveSettings();
    Relayout(true);
}

// Keeps the same relative scroll position across views. Example: 500 of 2000 is 0.25, and a new
// height of 4000 gives 1000. Selection and caret are reset because their offsets belonged to the
// other layout.
void ViewerState::SetView(int newView) {
    if (newView == view) return;
    const double ratio = layout.height > 0 ? double(scrollY) / layout.height : 0.0;
    view = newView;
    SaveSettings();
    selAnchor = caret = 0;
    textCursorMode = false;
    if (docWindow) KillTimer(docWindow, kCaretBlinkTimer);
    scrollX = 0;
    Relayout(false);
    scrollY = int(layout.height * ratio);
    UpdateScrollBars();
    // The hovered link and its status text belonged to the other view's layout: what lies under the
    // mouse now is shown at once, not at its next move.
    POINT cursor = {0, 0};
    RECT client = DocClientRect();
    if (docWindow && GetCursorPos(&cursor) && ScreenToClient(docWindow, &cursor) && PtInRect(&client, cursor))
        UpdateHover(cursor);
    else
        ShowHoverInfo(-1, std::wstring());
    RepaintMain();
    RepaintDocument();
    if (docWindow) SetFocus(docWindow);
}

void ViewerState::PaintDocument(HDC hdc, const RECT& client) {
    FillSolidRect(hdc, client, appearance.pageBackground);
    const int side = SideMargin();
    const int top = TopMargin();
    layout.Paint(hdc, side - scrollX, top - scrollY, client, selAnchor, caret, hoverLinkId, appearance.selection);
    // The caret bar shows only in text cursor mode, during the blink's on phase, and while the
    // document window has focus; it is at least one pixel wide.
    if (textCursorMode && caretOn && GetFocus() == docWindow) {
        RECT r = layout.CaretRect(caret);
        const int left = r.left + side - scrollX;
        RECT bar = {left, r.top + top - scrollY, left + std::max(1, ScaleForDpi(1, appearance.dpi)),
                    r.bottom + top - scrollY};
        FillSolidRect(hdc, bar, appearance.text);
    }
}

namespace {

void OnDocSize(ViewerState& v) {
    const RECT client = v.DocClientRect();
    // The width text is laid out to, never below 100 pixels.
    const int w = std::max(100, int(client.right) - 2 * v.SideMargin());
    // Only the preview and wrapped source depend on the window's width; unwrapped source relayouts
    // only for the scroll bar.
    const bool widthMatters = v.view == 0 || v.wrap;
    // A window grown taller may now hold at the full width a document that has the vertical bar beside it.
    const long long extent = (long long)v.layout.height + 2LL * v.TopMargin();
    const bool barMayGo = widthMatters && !v.inScrollInfo &&
                          (GetWindowLongPtrW(v.docWindow, GWL_STYLE) & WS_VSCROLL) != 0 && extent > client.bottom &&
                          MayFitWithoutBar(extent, client.bottom);
    if ((widthMatters && w != v.laidOutWidth) || barMayGo) {
        // Deeper than three nested size changes no relayout happens, ending a loop of a scroll bar
        // appearing and going. The Lower object decrements the counter even if Relayout leaves
        // early.
        if (g_sizeRelayoutDepth < kMaxSizeRelayoutDepth) {
            ++g_sizeRelayoutDepth;
            struct Lower {
                ~Lower() { --g_sizeRelayoutDepth; }
            } lower;
            v.Relayout(true);
        }
    } else if (!v.inScrollInfo) {
        v.UpdateScrollBars();
    }
}

bool OnDocSetCursor(ViewerState& v, LPARAM lp) {
    // Outside the client area, returning false lets DefWindowProcW choose the cursor.
    if (LOWORD(lp) != HTCLIENT) return false;
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(v.docWindow, &cursor);
    POINT p = v.ClientToDocument(cursor);
    LPCWSTR shape = IDC_ARROW;
    if (v.layout.HitTestLink(p.x, p.y) != -1)
        shape = IDC_HAND;
    else if (v.layout.RunAt(p.x, p.y, [](const Run& run) { return run.kind == RunKind::Text; }) >= 0)
        shape = IDC_IBEAM;
    SetCursor(LoadCursorW(nullptr, shape));
    return true;
}

void OnDocContextMenu(ViewerState& v, LPARAM lp) {
    POINT screen = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // A menu opened from the keyboard comes with -1,-1 and opens 40 pixels into the client.
    if (screen.x == -1 && screen.y == -1) {
        const int at = ScaleForDpi(kKeyboardMenuPoint, v.appearance.dpi);
        screen = POINT{at, at};
        ClientToScreen(v.docWindow, &screen);
    }
    v.ShowContextMenu(screen);
}

void OnDocTimer(ViewerState& v, WPARAM id) {
    if (id == kCaretBlinkTimer) {
        // The blink timer stops itself once the text cursor is off or focus has gone; WM_SETFOCUS
        // starts it again.
        if (!v.textCursorMode || GetFocus() != v.docWindow) {
            KillTimer(v.docWindow, kCaretBlinkTimer);
            return;
        }
        v.caretOn = !v.caretOn;
        v.RepaintDocument();
        return;
    }
    if (id != kDragScrollTimer || !v.mouseDown) return;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(v.docWindow, &p);
    RECT client = v.DocClientRect();
    // The step is how far the mouse is outside the edge. Example: 30 pixels below the bottom
    // scrolls 30 pixels every 40 ms, so farther out scrolls faster.
    const int dx = p.x < 0 ? p.x : p.x > client.right ? p.x - client.right : 0;
    const int dy = p.y < 0 ? p.y : p.y > client.bottom ? p.y - client.bottom : 0;
    v.ScrollTo(SaturatingAdd(v.scrollX, dx), SaturatingAdd(v.scrollY, dy));
    // The caret is taken from the point clamped to the client, so it follows the edge of the view.
    p.x = std::max(0L, std::min(p.x, client.right));
    p.y = std::max(0L, std::min(p.y, client.bottom));
    POINT d = v.ClientToDocument(p);
    v.caret = v.layout.HitTestText(d.x, d.y);
    v.RepaintDocument();
}

void OnDocScroll(ViewerState& v, int bar, WPARAM wp) {
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(v.docWindow, bar, &info);
    const int target = ScrollBarTarget(LOWORD(wp), info.nPos, info.nTrackPos, int(info.nPage), info.nMax,
                                       v.ScrollLine());
    if (bar == SB_VERT)
        v.ScrollTo(v.scrollX, target);
    else
        v.ScrollTo(target, v.scrollY);
}

void OnDocMouseMove(ViewerState& v, POINT p) {
    // Without a press the mouse only hovers; leave tracking is requested on every move.
    if (!v.mouseDown) {
        v.UpdateHover(p);
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, v.docWindow, 0};
        TrackMouseEvent(&track);
        return;
    }
    const int threshold = ScaleForDpi(kDragThreshold, v.appearance.dpi);
    if (!v.dragging && (std::abs(p.x - v.pressPoint.x) > threshold || std::abs(p.y - v.pressPoint.y) > threshold)) {
        v.dragging = true;
        // A selection drag shows no tooltip and no link.
        v.UpdateHover(p);
    }
    if (!v.dragging) return;
    POINT d = v.ClientToDocument(p);
    const int hit = v.layout.HitTestText(d.x, d.y);
    if (hit != v.caret) {
        v.caret = hit;
        v.RepaintDocument();
    }
    RECT client = v.DocClientRect();
    if (Inside(client, p)) {
        StopDragScroll(v);
    } else if (!v.dragScrolling) {
        // Started once, not on every move: setting the timer again would restart its period.
        v.dragScrolling = SetTimer(v.docWindow, kDragScrollTimer, kDragScrollPeriod, nullptr) != 0;
    }
}

void OnDocButtonDown(ViewerState& v, POINT p, WPARAM keys, bool doubleClick) {
    SetFocus(v.docWindow);
    POINT d = v.ClientToDocument(p);
    const int offset = v.layout.HitTestText(d.x, d.y);
    // A double click selects the word under the mouse and counts as a drag at once.
    if (doubleClick) {
        int start = offset;
        int end = offset;
        v.layout.WordRange(offset, start, end);
        v.selAnchor = start;
        v.caret = end;
        v.pressedLinkId = -1;
        v.dragging = true;
    } else {
        // Shift keeps the old anchor, extending the selection to the click.
        if (!(keys & MK_SHIFT)) v.selAnchor = offset;
        v.caret = offset;
        v.pressedLinkId = v.layout.HitTestLink(d.x, d.y);
        v.dragging = false;
        // A press on a link does not turn on the text cursor.
        if (v.pressedLinkId == -1) v.textCursorMode = true;
    }
    if (v.textCursorMode) {
        // caretX records the caret's x after the press.
        v.caretX = v.layout.CaretRect(v.caret).left;
        v.StartCaretBlink();
    }
    v.pressPoint = p;
    v.mouseDown = true;
    SetCapture(v.docWindow);
    v.RepaintDocument();
}

void OnDocButtonUp(ViewerState& v, POINT p) {
    StopDragScroll(v);
    if (v.mouseDown) {
        v.mouseDown = false;
        ReleaseCapture();
        // A link opens only on a release without drag over the same link it was pressed on; the
        // selection is collapsed first.
        if (!v.dragging && v.pressedLinkId != -1) {
            POINT d = v.ClientToDocument(p);
            if (v.layout.HitTestLink(d.x, d.y) == v.pressedLinkId) {
                v.selAnchor = v.caret;
                v.ActivateLink(v.pressedLinkId);
            }
        }
    }
    v.UpdateHover(p);
}

void OnDocWheel(ViewerState& v, WPARAM wp) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wp);
    const UINT keys = GET_KEYSTATE_WPARAM(wp);
    if (keys & MK_CONTROL) {
        v.SetZoom(v.zoom + (delta > 0 ? kZoomStep : -kZoomStep));
        return;
    }
    // Three lines when the system setting cannot be read.
    UINT lines = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
    // WHEEL_PAGESCROLL becomes -1, which WheelScrollAmount reads as a page.
    const int n = lines == WHEEL_PAGESCROLL ? -1 : int(std::min<UINT>(lines, INT_MAX));
    const int amount = WheelScrollAmount(delta, n, v.ScrollLine(), int(v.DocClientRect().bottom));
    if (keys & MK_SHIFT)
        v.ScrollTo(SaturatingAdd(v.scrollX, amount), v.scrollY);
    else
        v.ScrollTo(v.scrollX, SaturatingAdd(v.scrollY, amount));
    // The content moved under a still mouse, so the hover is taken again from where the cursor is
    // now.
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(v.docWindow, &cursor);
    v.UpdateHover(cursor);
}

}  // namespace

LRESULT ViewerState::HandleDocMessage(UINT message, WPARAM wp, LPARAM lp) {
    // Only meaningful for mouse messages carrying client coordinates; WM_MOUSEWHEEL,
    // WM_MOUSEHWHEEL and WM_CONTEXTMENU take theirs elsewhere.
    const POINT point = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (message) {
        case WM_SIZE:
            OnDocSize(*this);
            return 0;
        case WM_SETFOCUS:
            if (textCursorMode) StartCaretBlink();
            RepaintDocument();
            return 0;
        case WM_KILLFOCUS:
            KillTimer(docWindow, kCaretBlinkTimer);
            RepaintDocument();
            return 0;
        case WM_PAINT: {
            BufferedPaint paint;
            HDC hdc = paint.Begin(docWindow);
            PaintDocument(hdc, paint.client);
            paint.End();
            return 0;
        }
        // PaintDocument fills the whole client through the buffered paint, so no separate erase is
        // needed.
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            if (OnDocSetCursor(*this, lp)) return 1;
            break;
        case WM_CONTEXTMENU:
            OnDocContextMenu(*this, lp);
            return 0;
        // Asks for arrows and characters, so a dialog host hands those keys to the window instead
        // of using them to move focus.
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN:
            HandleDocKeyDown(wp, lp);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            return 0;
        case WM_TIMER:
            OnDocTimer(*this, wp);
            return 0;
        case WM_VSCROLL:
            OnDocScroll(*this, SB_VERT, wp);
            return 0;
        case WM_HSCROLL:
            OnDocScroll(*this, SB_HORZ, wp);
            return 0;
        case WM_MOUSEMOVE:
            OnDocMouseMove(*this, point);
            return 0;
        case WM_LBUTTONDOWN:
            OnDocButtonDown(*this, point, wp, false);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnDocButtonDown(*this, point, wp, true);
            return 0;
        case WM_LBUTTONUP:
            OnDocButtonUp(*this, point);
            return 0;
        case WM_RBUTTONUP: {
            POINT screen = point;
            ClientToScreen(docWindow, &screen);
            ShowContextMenu(screen);
            return 0;
        }
        case WM_MOUSEWHEEL:
            OnDocWheel(*this, wp);
            return 0;
        case WM_MOUSEHWHEEL:
            ScrollTo(HorizontalWheelTarget(scrollX, GET_WHEEL_DELTA_WPARAM(wp), appearance.dpi, fontSize, zoom),
                     scrollY);
            return 0;
        // A capture lost in any other way ends the press and the drag scrolling too.
        case WM_CAPTURECHANGED:
            mouseDown = false;
            StopDragScroll(*this);
            return 0;
        case WM_MOUSELEAVE:
            // While a button is held, the mouse is captured and leaving keeps the hover info.
            if (!mouseDown) ShowHoverInfo(-1, std::wstring());
            return 0;
        default:
            break;
    }
    return DefWindowProcW(docWindow, message, wp, lp);
}
