// Keyboard.cpp - the viewer's keys: shortcuts of both windows, the text cursor's caret keys, the document
// window's scroll and clipboard keys, and every other key posted on to Lister so that its own keys keep
// working while the plug-in has the focus.
#include "plugin/Keyboard.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "plugin/DocumentWindow.h"
#include "plugin/ViewerState.h"

namespace {

// The text cursor is kept this far (96 DPI) from the edges of the view.
constexpr int kCaretRevealMargin = 8;
// Blink period when the system reports none (0).
constexpr UINT kDefaultBlinkPeriod = 500;
// Left and Right scroll this many lines.
constexpr int kHorizontalKeyLines = 2;

// GetKeyState sets the high bit, making the value negative, while the key is down.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }

}  // namespace

bool IsCaretWordChar(wchar_t c) {
    if (c == L'_') return true;
    // Outside ASCII, anything that is neither a space nor punctuation counts as part of a word, so
    // letters that iswalnum may not classify still join words.
    if (c < 128) return std::iswalnum(wint_t(c)) != 0;
    return !std::iswspace(wint_t(c)) && !std::iswpunct(wint_t(c));
}

// The caret position is clamped into 0..n first, so an out-of-range value cannot index past the
// text.
int CaretStepLeft(const std::wstring& text, int h, bool word) {
    const int n = int(text.size());
    h = std::max(0, std::min(h, n));
    if (h == 0) return 0;
    --h;
    if (word) {
        while (h > 0 && !IsCaretWordChar(text[size_t(h)])) --h;
        while (h > 0 && IsCaretWordChar(text[size_t(h - 1)])) --h;
    } else if (SplitsPair(text, size_t(h))) {
        --h;
    }
    return h;
}

int CaretStepRight(const std::wstring& text, int h, bool word) {
    const int n = int(text.size());
    h = std::max(0, std::min(h, n));
    if (h >= n) return n;
    if (word) {
        while (h < n && IsCaretWordChar(text[size_t(h)])) ++h;
        while (h < n && !IsCaretWordChar(text[size_t(h)])) ++h;
    } else {
        ++h;
        if (SplitsPair(text, size_t(h))) ++h;
    }
    return h;
}

int LineEndStop(const std::wstring& text, int lineStart, int lineEnd) {
    // When a line ends in its line feed, End stops before that feed, so the caret stays on the
    // line. A line spanning 10..15 with text[14] a line feed stops at 14.
    if (lineEnd > lineStart && lineEnd > 0 && size_t(lineEnd) <= text.size() && text[size_t(lineEnd - 1)] == L'\n')
        return lineEnd - 1;
    return lineEnd;
}

int PageStepCount(int clientHeight, int lineHeight) {
    lineHeight = std::max(1, lineHeight);
    // Each page keeps two lines of overlap and moves at least one line. For a client height of 600
    // and a line height of 20, a page is (600 - 40) / 20 = 28 lines.
    return std::max(1, (clientHeight - 2 * lineHeight) / lineHeight);
}

bool ViewerState::HandleShortcut(UINT key) {
    // F1 works without any modifier; every other shortcut needs Ctrl.
    if (key == VK_F1) {
        ShowAboutWindow();
        return true;
    }
    if (!KeyHeld(VK_CONTROL)) return false;
    switch (key) {
        case '0':
            // The zoom resets to 100 directly, then is saved, then the layout is rebuilt.
            zoom = 100;
            SaveSettings();
            Relayout(true);
            return true;
        case '1':
            SetView(0);
            return true;
        case '2':
            SetView(1);
            return true;
        case 'K':
            ToggleTextCursor();
            return true;
        case 'W':
            // Outside view 1, Ctrl+W stays unhandled and ends up posted on to Lister.
            if (view != 1) return false;
            wrap = !wrap;
            SaveSettings();
            Relayout(true);
            RepaintMain();
            return true;
        case VK_ADD:
        case VK_OEM_PLUS:
            SetZoom(zoom + kZoomStep);
            return true;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            SetZoom(zoom - kZoomStep);
            return true;
        default:
            return false;
    }
}

bool ViewerState::HandleCaretKey(UINT key) {
    // Without the text cursor, or with no laid-out lines, the caret keys fall through to
    // scrolling.
    if (!textCursorMode || layout.lines.empty()) return false;
    const int n = int(layout.text.size());
    int h = std::max(0, std::min(caret, n));
    const bool ctrl = KeyHeld(VK_CONTROL);
    const bool shift = KeyHeld(VK_SHIFT);
    const bool selection = selAnchor != caret;
    bool keepX = false;
    switch (key) {
        case VK_PRIOR:
        case VK_NEXT: {
            RECT r = layout.CaretRect(h);
            const int steps = PageStepCount(int(DocClientRect().bottom), int(r.bottom - r.top));
            // A page move repeats single line moves and stops early at the first or last line,
            // where MoveVertical no longer changes h.
            for (int i = 0; i < steps; ++i) {
                int next = layout.MoveVertical(h, key == VK_PRIOR ? -1 : 1, caretX);
                if (next == h) break;
                h = next;
            }
            // Vertical moves keep the remembered caretX, so passing through short lines does not
            // drag the column to the left.
            keepX = true;
            break;
        }
        case VK_UP:
        case VK_DOWN:
            h = layout.MoveVertical(h, key == VK_UP ? -1 : 1, caretX);
            keepX = true;
            break;
        case VK_HOME:
            if (ctrl) {
                h = 0;
            } else {
                int first = 0;
                int last = 0;
                layout.LineRange(layout.LineOfOffset(h), first, last);
                h = first;
            }
            break;
        case VK_END:
            if (ctrl) {
                h = n;
            } else {
                int first = 0;
                int last = 0;
                layout.LineRange(layout.LineOfOffset(h), first, last);
                h = LineEndStop(layout.text, first, last);
            }
            break;
        case VK_LEFT:
            // Left or Right without Shift or Ctrl collapses an existing selection to its nearer
            // end instead of moving.
            if (!shift && selection && !ctrl)
                h = std::min(selAnchor, caret);
            else
                h = CaretStepLeft(layout.text, h, ctrl);
            break;
        case VK_RIGHT:
            if (!shift && selection && !ctrl)
                h = std::max(selAnchor, caret);
            else
                h = CaretStepRight(layout.text, h, ctrl);
            break;
        default:
            return false;
    }
    caret = std::max(0, std::min(h, n));
    // Shift keeps the anchor so the selection extends; otherwise PlaceCaret collapses it to the
    // caret.
    PlaceCaret(keepX, shift);
    return true;
}

void ViewerState::HandleDocKeyDown(WPARAM wp, LPARAM lp) {
    const UINT key = UINT(wp);
    // Shortcuts come first, then caret keys. Only keys that neither handles scroll or go on to
    // Lister.
    if (HandleShortcut(key) || HandleCaretKey(key)) return;
    const int line = ScrollLine();
    // A page is the client height minus one line, and at least one line. A 600-pixel client with
    // 24-pixel lines pages by 576.
    const long long page = std::max<long long>(line, (long long)DocClientRect().bottom - line);
    switch (key) {
        case VK_UP:
            // The steps go through SaturatingAdd, so large positions cannot wrap around int.
            ScrollTo(scrollX, SaturatingAdd(scrollY, -(long long)line));
            return;
        case VK_DOWN:
            ScrollTo(scrollX, SaturatingAdd(scrollY, line));
            return;
        case VK_PRIOR:
            ScrollTo(scrollX, SaturatingAdd(scrollY, -page));
            return;
        case VK_NEXT:
            ScrollTo(scrollX, SaturatingAdd(scrollY, page));
            return;
        case VK_HOME:
            ScrollTo(0, 0);
            return;
        case VK_END:
            // The target is the layout height plus twice the top margin.
            ScrollTo(scrollX, SaturatingAdd(layout.height, 2LL * TopMargin()));
            return;
        case VK_LEFT:
            ScrollTo(SaturatingAdd(scrollX, -kHorizontalKeyLines * (long long)line), scrollY);
            return;
        case VK_RIGHT:
            ScrollTo(SaturatingAdd(scrollX, kHorizontalKeyLines * (long long)line), scrollY);
            return;
        default:
            break;
    }
    if (KeyHeld(VK_CONTROL)) {
        if (key == VK_INSERT || key == 'C') {
            CopySelection();
            return;
        }
        if (key == 'A') {
            selAnchor = 0;
            caret = int(layout.text.size());
            RepaintDocument();
            return;
        }
    }
    // Modifier keys and the menu key pressed on their own are not posted on.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_APPS) return;
    // Lister receives the original message parameters, so its own keys act as if it had the focus.
    if (listerWindow) PostMessageW(listerWindow, WM_KEYDOWN, wp, lp);
}

UINT CaretBlinkPeriod(UINT systemPeriod) {
    // INFINITE means the caret does not blink (0); a reported 0 falls back to 500 ms.
    if (systemPeriod == INFINITE) return 0;
    return systemPeriod == 0 ? kDefaultBlinkPeriod : systemPeriod;
}

void ViewerState::StartCaretBlink() {
    // The caret is shown at once, so it is visible right after each move.
    caretOn = true;
    if (!docWindow) return;
    const UINT period = CaretBlinkPeriod(GetCaretBlinkTime());
    // A caret that must not blink stays shown without a timer.
    if (period == 0) {
        KillTimer(docWindow, kCaretBlinkTimer);
        return;
    }
    // SetTimer with the same id restarts the period, so a caret that keeps moving stays visible.
    SetTimer(docWindow, kCaretBlinkTimer, period, nullptr);
}

void ViewerState::PlaceCaret(bool keepX, bool keepAnchor) {
    if (!keepAnchor) selAnchor = caret;
    RECT r = layout.CaretRect(caret);
    if (!keepX) caretX = r.left;
    StartCaretBlink();
    RECT client = DocClientRect();
    const int margin = ScaleForDpi(kCaretRevealMargin, appearance.dpi);
    const int top = TopMargin();
    // Caret rectangles are in layout coordinates; adding TopMargin converts them to scroll
    // positions. With r.top = 100, top = 10, margin = 8 and scrollY = 200, y becomes 102.
    int y = scrollY;
    if (r.top + top - margin < scrollY)
        y = r.top + top - margin;
    else if (r.bottom + top + margin > scrollY + client.bottom)
        y = r.bottom + top + margin - client.bottom;
    int x = scrollX;
    const int a = r.left + SideMargin();
    // Scrolling left is clamped at 0; scrolling right puts the caret margin pixels inside the
    // right edge.
    if (a < scrollX + margin)
        x = std::max(0, a - margin);
    else if (a > scrollX + client.right - margin)
        x = a + margin - client.right;
    ScrollTo(x, y);
    RepaintDocument();
}

void ViewerState::ToggleTextCursor() {
    if (textCursorMode) {
        textCursorMode = false;
        if (docWindow) KillTimer(docWindow, kCaretBlinkTimer);
        RepaintDocument();
        return;
    }
    textCursorMode = true;
    // When the cursor is switched on with no selection, the caret at 0 and the view scrolled down,
    // the caret is placed at the text near the top left of the view so that it is not off screen.
    if (selAnchor == caret && caret == 0 && scrollY > 0) {
        POINT d = ClientToDocument(POINT{SideMargin(), ScaleForDpi(kCaretRevealMargin, appearance.dpi) + TopMargin()});
        caret = selAnchor = layout.HitTestText(d.x, d.y);
    }
    if (docWindow) SetFocus(docWindow);
    // The anchor is kept, so an existing selection survives switching the cursor on.
    PlaceCaret(false, true);
}
