// DocumentWindow.h - the arithmetic of the document window's scrolling and zoom, apart from any window:
// the scroll line, the target of a scroll-bar request, the wheel's amounts and the zoom's range. The
// window's messages themselves are ViewerState::HandleDocMessage (DocumentWindow.cpp).
#pragma once

#include <climits>

constexpr int kMinZoom = 25;
constexpr int kMaxZoom = 500;
constexpr int kZoomStep = 10;

// a + b kept inside the range of int: scroll positions and steps never wrap around.
int SaturatingAdd(long long a, long long b);
// Zoom kept within 25..500 percent.
int ClampZoom(int percent);
// One and a half times the zoomed text size, truncated; a value outside int counts as INT_MIN.
int ScrollLineFor(int dpi, int fontSize, int zoom);
// The new position for a scroll-bar request (SB_LINEUP ... SB_BOTTOM) from the bar's state; the current
// position for a request that moves nothing.
int ScrollBarTarget(int request, int position, int trackPosition, int page, int maximum, int line);
// The wheel's scroll amount: delta x step x lines / -120, where lines is the system's setting and -1 (a
// page per notch) scrolls the client height once.
int WheelScrollAmount(int delta, int lines, int line, int clientHeight);
// The horizontal wheel's new x.
int HorizontalWheelTarget(int scrollX, int delta, int dpi, int fontSize, int zoom);
