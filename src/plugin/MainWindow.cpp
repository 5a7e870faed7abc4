// MainWindow.cpp - the main window, the one Lister holds: it frames the document window, passes the
// focus and unused keys on, and lays the document out again when a web picture arrives.
//
// The bars around the document window (tool buttons, status bar) take no room yet: both are reserved
// with a height of 0, and the document window fills the client area.
#include "plugin/ViewerState.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "layout/Paint.h"

namespace {

// Heights of the top bar and the status bar (96 DPI); 0 until the bars are drawn.
constexpr int kTopBarHeight = 0;
constexpr int kStatusBarHeight = 0;

}  // namespace

void ViewerState::LayoutButtons() {
    if (!mainWindow) return;
    RECT client = {0, 0, 0, 0};
    GetClientRect(mainWindow, &client);
    const int dpi = appearance.dpi;
    const int top = buttonsPlacement == int(ButtonsPlacement::Top) ? ScaleForDpi(kTopBarHeight, dpi) : 0;
    topBarRect = RECT{0, 0, client.right, top};
    const int statusTop = std::max(top, int(client.bottom) - ScaleForDpi(kStatusBarHeight, dpi));
    statusBarRect = RECT{0, statusTop, client.right, client.bottom};
    if (docWindow) MoveWindow(docWindow, 0, top, client.right, std::max(0, statusTop - top), TRUE);
    buttons.clear();
    RepaintMain();
}

void ViewerState::PaintBars(HDC hdc, const RECT& client) {
    FillSolidRect(hdc, client, appearance.barBackground);
}

void ViewerState::SetTooltipText(const std::wstring& newText) {
    tooltipText = newText;
    if (!tooltip || !newText.empty()) return;
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.hwnd = docWindow;
    tool.uId = 1;
    SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

void ViewerState::RepaintMain() const {
    if (mainWindow) InvalidateRect(mainWindow, nullptr, FALSE);
}

LRESULT ViewerState::HandleMainMessage(UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_SIZE:
            LayoutButtons();
            return 0;
        case WM_SETFOCUS:
            if (docWindow) SetFocus(docWindow);
            return 0;
        case WM_PAINT: {
            BufferedPaint paint;
            HDC hdc = paint.Begin(mainWindow);
            PaintBars(hdc, paint.client);
            paint.End();
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_KEYDOWN:
            if (!HandleShortcut(UINT(wp)) && listerWindow) PostMessageW(listerWindow, WM_KEYDOWN, wp, lp);
            return 0;
        case kPictureArrivedMessage:
            if (webImages && view == 0) Relayout(true);
            return 0;
        default:
            return DefWindowProcW(mainWindow, message, wp, lp);
    }
}
