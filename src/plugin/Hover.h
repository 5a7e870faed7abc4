// Hover.h - what the viewer tells about the place under the mouse: the target of a link (or
// "Expand/collapse" for a toggle) in the status bar, the hover underline, and the title of a link or
// picture in a tracking tooltip beside the pointer. ViewerState::UpdateHover, ShowHoverInfo and
// SetTooltipText are in Hover.cpp.
#pragma once

#include <windows.h>

// The tooltip stands this far right of and below the pointer (96 DPI).
constexpr int kTooltipOffsetX = 12;
constexpr int kTooltipOffsetY = 22;

// Where the tooltip goes for a pointer at this screen point.
POINT TooltipPosition(POINT pointer, int dpi);
