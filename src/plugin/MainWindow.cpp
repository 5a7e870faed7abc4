// MainWindow.cpp - the main window, the one Lister holds: it frames the document window with the bars
// (Bars.cpp), passes the focus and unused keys on, and lays the document out again when web pictures
// arrive: once for all the arrivals queued by then, and no more often than kPictureLayoutIntervalMs.
#include "plugin/ViewerState.h"

#include <windowsx.h>

#include <algorithm>

#include "layout/Paint.h"

// Handles the message that web pictures have arrived. It first removes every further arrival
// already queued, so one layout covers them all. Nothing is laid out unless web images are on and
// the preview (view 0) is shown. A timer already set will lay the document out itself. Otherwise
// the wait is the larger of the fixed interval and a multiple of the last layout's duration, so a
// slow layout pushes the next one further out.
void ViewerState::OnPictureArrived() {
    MSG queued;
    while (PeekMessageW(&queued, mainWindow, kPictureArrivedMessage, kPictureArrivedMessage, PM_REMOVE)) {}
    if (!webImages || view != 0) return;
    picturesArrived = true;
    if (pictureTimerSet) return;
    const ULONGLONG since = GetTickCount64() - lastLayoutEnd;
    const ULONGLONG wait = std::max(kPictureLayoutIntervalMs, kPictureLayoutSpacing * lastLayoutTicks);
    // The timer is set only when the wait has not yet passed since the last layout ended.
    if (since < wait) pictureTimerSet = SetTimer(mainWindow, kPictureLayoutTimer, UINT(wait - since), nullptr) != 0;
    // Lays out at once when the wait has already passed, or when the timer could not be set.
    if (!pictureTimerSet) Relayout(true);
}

void ViewerState::RepaintMain() const {
    if (mainWindow) InvalidateRect(mainWindow, nullptr, FALSE);
}

// Window procedure body for the main window. Messages not handled here go to DefWindowProcW.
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
        // Erasing is skipped because WM_PAINT draws the bars through a buffered paint.
        case WM_ERASEBKGND:
            return 1;
        case WM_KEYDOWN:
            // A key that is not one of the viewer's shortcuts is posted on to Lister's window, so
            // that Lister's own keys still work.
            if (!HandleShortcut(UINT(wp)) && listerWindow) PostMessageW(listerWindow, WM_KEYDOWN, wp, lp);
            return 0;
        case WM_MOUSEMOVE:
            OnMainMouseMove(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case WM_LBUTTONDOWN:
            OnMainButtonDown(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case WM_LBUTTONUP:
            OnMainButtonUp(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case WM_MOUSELEAVE:
            OnMainMouseLeave();
            return 0;
        case kPictureArrivedMessage:
            OnPictureArrived();
            return 0;
        // Other timers go to the default handling. The picture timer is killed so that it fires
        // only once. The layout runs only if pictures arrived with web images still on, or
        // pictures were deferred, and the preview is still shown.
        case WM_TIMER:
            if (wp != kPictureLayoutTimer) return DefWindowProcW(mainWindow, message, wp, lp);
            KillTimer(mainWindow, kPictureLayoutTimer);
            pictureTimerSet = false;
            if (((picturesArrived && webImages) || picturesDeferred) && view == 0) Relayout(true);
            return 0;
        default:
            return DefWindowProcW(mainWindow, message, wp, lp);
    }
}
