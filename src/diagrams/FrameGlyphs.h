// FrameGlyphs.h - the portable half of drawing diagram text straight into a frame's pixels: which strings
// can be drawn glyph by glyph with no shaping, where one line of glyphs stands in its box as GDI+ places
// a string, and the blend of a string's glyph coverage into premultiplied pixels.
//
// Coverage is in 65 levels (0 to 64), the grey glyph bitmaps of GDI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Full coverage of a pixel.
constexpr int kFullCoverage = 64;

// True when every character is drawn as one glyph of its own, left to right, without shaping: Latin,
// Greek, Cyrillic, punctuation and common symbols. Control and format characters, combining marks,
// surrogates, right-to-left and other complex scripts, tabs, line breaks, soft hyphens and a trailing
// space (which GDI+ leaves out of the alignment) are not. Empty text is.
bool IsSimpleText(const wchar_t* text, size_t length);

// A string's box in world units, mapped onto device pixels by x * scaleX + offsetX, y * scaleY + offsetY.
struct TextLineBox {
    double x = 0, y = 0, width = 0, height = 0;
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
    double padding = 0;      // left free on each side, in world units
    int alignment = 0;       // 0 near, 1 centre, 2 far
    int lineAlignment = 0;   // the same, vertically
    bool lineLimit = false;  // a line taller than the box is not drawn at all
};

// The device pixel where the first glyph's baseline starts for one line of the width, height and ascent
// (device pixels) in the box. False when GDI+ would not draw the line as one whole line there: the box
// is too narrow for it (it would wrap or be cut), has no width, or is too low for a line under a line
// limit.
bool PlaceTextLine(const TextLineBox& box, int lineWidth, int lineHeight, int ascent, int& originX, int& originY);

// A string's coverage over a rectangle of device pixels, one byte a pixel, rows of `width`.
struct CoverageMask {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> levels;
};

// Makes the mask cover [left, right) x [top, bottom), cleared; an empty rectangle leaves it empty.
void ResetCoverage(CoverageMask& mask, int left, int top, int right, int bottom);
// Adds a glyph's coverage (rows of `stride` bytes, levels 0 to 64) with its top left corner at (left, top),
// each pixel's sum held at full coverage; what falls outside the mask is left out.
void AddCoverage(CoverageMask& mask, int left, int top, int width, int height, int stride, const uint8_t* levels);
// Draws an opaque COLORREF through coverage (rows of `stride` bytes, its top left corner at (left, top))
// over premultiplied B, G, R, A pixels (rows top-down, stride width * 4), source over, clipped to the
// bitmap.
void BlendLevels(uint8_t* bits, int width, int height, int left, int top, int levelsWidth, int levelsHeight, int stride,
                 const uint8_t* levels, uint32_t colour);
// The same through a mask.
void BlendCoverage(uint8_t* bits, int width, int height, const CoverageMask& mask, uint32_t colour);
