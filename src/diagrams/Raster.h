// Raster.h - anti-aliased filling of polygons into a frame's pixels: the exact area each pixel has inside
// the figures (signed areas accumulated per cell along each row), by the nonzero or the alternate rule,
// blended source-over as one solid colour, opaque or translucent, into premultiplied B, G, R, A pixels.
//
// Pixel (x, y) is the square [x, x + 1) x [y, y + 1) of device space. Any coordinates are taken: figures
// are clipped to the frame first, and a figure with a coordinate that is not finite draws nothing, so the
// work is bounded by the edges' lengths within the frame plus the pixels of their bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A frame cleared as it is drawn on rather than all at once: most of a large picture is covered by opaque
// fills, and clearing those pixels first costs as much as the fills. Each row's pixels [from, to) hold what
// was drawn there; the others count as clear (transparent) but may hold anything until they are claimed
// or settled. A row that is all valid has from 0 and to the width. Where the frame's earlier content is
// known, `heldFrom` and `heldTo` give each row's pixels that may hold something other than clear: only
// those are cleared (empty: any pixel may).
struct RasterRows {
    std::vector<int> from, to;
    std::vector<int> heldFrom, heldTo;
    bool pending = false;  // some row still holds pixels that count as clear
};

// Premultiplied B, G, R, A pixels, rows top-down, stride width * 4; `rows`, when set, says which of them
// are still to be cleared.
struct RasterTarget {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    RasterRows* rows = nullptr;
};

// Every pixel of the target counts as clear, none of them written yet (nothing is written now), and any of
// them may hold something else until it is cleared.
void StartRasterRows(RasterRows& rows, int height);
// Makes the pixels [left, right) x [top, bottom) hold what they count as, clearing those not drawn on yet,
// before a caller blends into them; with `overwritten` the caller writes every one of them opaque next, so
// only pixels between them and what the row held already are cleared. Nothing to do without `rows`.
void ClaimRasterPixels(const RasterTarget& target, int left, int top, int right, int bottom, bool overwritten);
// Clears every pixel still counted as clear, so that the whole target holds what was drawn.
void SettleRasterRows(const RasterTarget& target);

struct RasterPoint {
    double x = 0;
    double y = 0;
};

enum class RasterFillRule { NonZero, Alternate };

// Figures as one list of points; figure i runs from figureStarts[i] to the next start (or the end) and is
// closed back to its first point. Empty starts make one figure of all points.
struct RasterFigures {
    std::vector<RasterPoint> points;
    std::vector<size_t> figureStarts;
    void Clear() {
        points.clear();
        figureStarts.clear();
    }
    void StartFigure() { figureStarts.push_back(points.size()); }
    void Add(double x, double y) { points.push_back(RasterPoint{x, y}); }
};

// Fills the figures with the colour (0xAARRGGBB, not premultiplied) and returns the units of work spent:
// one per cell an edge touched and one per pixel of the bounds visited, for tests of the bound.
size_t FillFigures(const RasterTarget& target, const RasterFigures& figures, RasterFillRule rule, uint32_t argb);
