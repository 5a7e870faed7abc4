// Paint.h - the small GDI helpers that the layout's painting and the viewer's windows share, and the
// double-buffered paint record of one WM_PAINT.
//
// Layout::Paint itself (declared with the layout) lives in Paint.cpp: it draws a finished layout into any
// device context in two passes over the runs, fills and boxes first, text last.
#pragma once

#include <windows.h>

#include <string>

// Fills the rectangle with the stock DC brush set to the colour.
void FillSolidRect(HDC hdc, const RECT& rect, COLORREF colour);
// A one-pixel horizontal line from left up to right.
void DrawHLine(HDC hdc, int left, int right, int y, COLORREF colour);
// A rounded rectangle with the stock DC brush and pen; the DC's brush and pen are restored.
void FillRoundRect(HDC hdc, const RECT& rect, int radius, COLORREF fill, COLORREF border);
// DrawTextW with a transparent background and DT_NOPREFIX added; an empty text draws nothing.
void DrawTextColored(HDC hdc, const std::wstring& text, const RECT& rect, COLORREF colour, HFONT font,
                     UINT format);
// Width of the text in the font; 0 for an empty text.
int MeasureTextWidth(HDC hdc, const std::wstring& text, HFONT font);
// One icon character centred in the rectangle.
void DrawGlyph(HDC hdc, wchar_t character, const RECT& rect, COLORREF colour, HFONT font);

// One WM_PAINT drawn into a memory bitmap of the client size and copied to the window at the end. When
// the bitmap cannot be made, memoryDC is the window's paint context itself, so the window is drawn
// directly rather than left blank.
struct BufferedPaint {
    HWND hwnd = nullptr;
    PAINTSTRUCT paint = {};
    RECT client = {0, 0, 0, 0};
    HDC memoryDC = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;

    BufferedPaint() = default;
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;
    // A paint left without End (an early return) is still copied and ended.
    ~BufferedPaint() { End(); }

    // Returns the context to draw into (memoryDC).
    HDC Begin(HWND window);
    // Copies the bitmap to the window and ends the paint; a second call does nothing.
    void End();
};
