#include "diagrams/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The cells of one band of rows accumulated at a time: 128 KB, small enough that the heap keeps such a block
// for the next fill instead of mapping it afresh, and a band of at least 2 rows across the widest frame.
constexpr size_t kBandCells = size_t(1) << 15;

// A piece of an edge inside the frame, top to bottom; dir is +1 for an edge running down, -1 up.
struct Piece {
    double x0, y0, x1, y1;
    float dir;
};

// The buffers of a fill, kept for the next one: a drawing fills hundreds of shapes, and each would otherwise
// allocate its own. Guarded, as fills may come from any thread. Pieces beyond kKeptPieces (a huge figure's)
// are given back when the next fill starts.
constexpr size_t kKeptPieces = size_t(1) << 16;
struct FillScratch {
    std::mutex lock;
    std::vector<Piece> pieces;
    std::vector<float> cells;
    std::vector<uint64_t> touchedBits;
    std::vector<size_t> active;
};
FillScratch& Scratch() {
    static FillScratch scratch;
    return scratch;
}

// Cuts the edge to the frame's rows and splits it where it leaves the columns: a part left of the frame
// still covers every pixel to its right, so it becomes a vertical piece on the left side; a part right of
// it covers nothing visible and becomes one on the right side, beyond the last pixel.
void AddEdge(double ax, double ay, double bx, double by, double width, double height, std::vector<Piece>& pieces) {
    if (ay == by) return;
    float dir = 1;
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
        dir = -1;
    }
    if (by <= 0 || ay >= height) return;
    if (ay < 0) {
        ax += (bx - ax) * ((0 - ay) / (by - ay));
        ay = 0;
    }
    if (by > height) {
        bx = ax + (bx - ax) * ((height - ay) / (by - ay));
        by = height;
    }
    double cuts[4] = {0, 0, 0, 1};
    int count = 1;
    for (const double side : {0.0, width}) {
        if ((ax < side) != (bx < side) && ax != bx) {
            const double t = (side - ax) / (bx - ax);
            if (t > 0 && t < 1) cuts[count++] = t;
        }
    }
    if (count == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
    cuts[count] = 1;
    for (int i = 0; i < count; ++i) {
        const double t0 = cuts[i], t1 = cuts[i + 1];
        const double y0 = i == 0 ? ay : ay + (by - ay) * t0;
        const double y1 = i + 1 == count ? by : ay + (by - ay) * t1;
        if (!(y1 > y0)) continue;
        // Each piece lies on one side of both borders, so clamping its ends moves only those outside.
        const double x0 = std::clamp(i == 0 ? ax : ax + (bx - ax) * t0, 0.0, width);
        const double x1 = std::clamp(i + 1 == count ? bx : ax + (bx - ax) * t1, 0.0, width);
        pieces.push_back(Piece{x0, y0, x1, y1, dir});
    }
}

// Floor and ceiling of a coordinate already clipped to the frame (0 to 16000 or so): a conversion, where the
// C runtime's floor and ceil are calls that cost more than the arithmetic around them.
inline int FloorOf(double v) { return int(v); }
inline int CeilOf(double v) {
    const int i = int(v);
    return i < v ? i + 1 : i;
}

// Adds to the row's cells the signed area the part of an edge within the row (height d, signed) leaves
// to its right in each cell, as differences along the row: summing the cells from the left gives each
// pixel's covered share. xa and xb are the part's ends, relative to the row's first cell.
size_t AccumulateRow(float* cells, double xa, double xb, float d) {
    const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
    const int x0i = FloorOf(x0);
    const int x1i = CeilOf(x1);
    if (x1i <= x0i + 1) {  // within one column: its share right of the part's middle
        const double middle = 0.5 * (x0 + x1) - x0i;
        cells[x0i] += float(d * (1 - middle));
        cells[x0i + 1] += float(d * middle);
        return 2;
    }
    // Across columns, the covered share of column k grows with k: a quadratic start, equal steps of s
    // through the whole columns, and a quadratic end.
    const double s = 1 / (x1 - x0);
    const double headFraction = x0 - x0i;
    const double head = 0.5 * s * (1 - headFraction) * (1 - headFraction);
    const double tailFraction = x1 - (x1i - 1);
    const double tail = 0.5 * s * tailFraction * tailFraction;
    cells[x0i] += float(d * head);
    if (x1i == x0i + 2) {
        cells[x0i + 1] += float(d * (1 - head - tail));
    } else {
        const double second = s * (1.5 - headFraction);
        cells[x0i + 1] += float(d * (second - head));
        const float step = float(d * s);
        for (int k = x0i + 2; k < x1i - 1; ++k) cells[k] += step;
        const double beforeLast = second + double(x1i - x0i - 3) * s;
        cells[x1i - 1] += float(d * (1 - beforeLast - tail));
    }
    cells[x1i] += float(d * tail);
    return size_t(x1i - x0i + 1);
}

// Writes `count` copies of one pixel from `run` on. A large fill is mostly such runs (a chart's bands cover
// the whole picture), and one 4-byte store a pixel is what its time goes to: this stores 16 bytes at a time.
inline void FillRun(uint32_t* run, size_t count, uint32_t pixel) {
    const uint32_t four[4] = {pixel, pixel, pixel, pixel};
    size_t k = 0;
    for (; k + 4 <= count; k += 4) std::memcpy(run + k, four, sizeof four);
    for (; k < count; ++k) run[k] = pixel;
}

inline uint32_t Div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Source-over of the colour (b, g, r not premultiplied) at alpha a onto one premultiplied pixel.
inline void Blend(uint8_t* pixel, uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    if (a >= 255) {
        pixel[0] = uint8_t(b);
        pixel[1] = uint8_t(g);
        pixel[2] = uint8_t(r);
        pixel[3] = 255;
        return;
    }
    const uint32_t keep = 255 - a;
    pixel[0] = uint8_t(Div255(b * a + pixel[0] * keep));
    pixel[1] = uint8_t(Div255(g * a + pixel[1] * keep));
    pixel[2] = uint8_t(Div255(r * a + pixel[2] * keep));
    pixel[3] = uint8_t(a + Div255(pixel[3] * keep));
}

// Marks `count` cells from `first` as holding a share.
inline void MarkTouched(uint64_t* bits, int first, int count) {
    for (int k = first; k < first + count; ++k) bits[size_t(k) >> 6] |= uint64_t(1) << (k & 63);
}

// The first marked cell at or after `from`, or words * 64 (past every cell) when there is none.
inline int NextTouched(const uint64_t* bits, size_t words, int from) {
    size_t word = size_t(from) >> 6;
    if (word >= words) return int(words * 64);
    uint64_t mask = bits[word] & (~uint64_t(0) << (from & 63));
    while (!mask) {
        if (++word == words) return int(words * 64);
        mask = bits[word];
    }
    return int(word * 64) + __builtin_ctzll(mask);
}

// The rows ahead of the one being written whose pixels are fetched meanwhile: an outline or a thin upright
// line blends a few pixels a row, each in a line of the frame that has long left the caches (a chart's
// grid lines over its bands), and waiting for them one row at a time is most of such a fill's time.
constexpr int kRowsAhead = 8;

// The first and last cell the row's edges touched, within the visible ones; false for a row untouched.
inline bool RowEnds(const uint64_t* bits, size_t words, int visible, int& first, int& last) {
    size_t word = words;
    while (word > 0 && !bits[word - 1]) --word;
    if (!word) return false;
    first = std::min(NextTouched(bits, words, 0), visible - 1);
    last = std::min(int((word - 1) * 64) + 63 - __builtin_clzll(bits[word - 1]), visible - 1);
    return first >= 0 && last >= 0;
}

// A pixel's covered share from the sum of the cells up to it: the winding of the area, counted by the rule.
inline float Cover(float sum, RasterFillRule rule) {
    float cover = std::fabs(sum);
    if (cover <= 1) return cover;
    if (rule == RasterFillRule::NonZero) return 1;
    cover = std::fmod(cover, 2.0f);
    return cover > 1 ? 2 - cover : cover;
}

bool FigureIsFinite(const RasterPoint* points, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    return true;
}

// Clears the pixels [from, to) of row y but those of [keepFrom, keepTo), and those known to be clear.
void ClearExcept(const RasterTarget& target, int y, int from, int to, int keepFrom, int keepTo) {
    const RasterRows& rows = *target.rows;
    if (size_t(y) < rows.heldFrom.size()) {
        from = std::max(from, rows.heldFrom[size_t(y)]);
        to = std::min(to, rows.heldTo[size_t(y)]);
        if (from >= to) return;
    }
    uint8_t* row = target.bits + size_t(y) * size_t(target.width) * 4;
    if (keepFrom >= keepTo) keepFrom = keepTo = to;
    const int firstEnd = std::min(to, keepFrom), secondStart = std::max(from, keepTo);
    if (from < firstEnd) std::memset(row + size_t(from) * 4, 0, size_t(firstEnd - from) * 4);
    if (secondStart < to) std::memset(row + size_t(secondStart) * 4, 0, size_t(to - secondStart) * 4);
}

}  // namespace

void StartRasterRows(RasterRows& rows, int height) {
    rows.from.assign(size_t(std::max(height, 0)), 0);
    rows.to.assign(size_t(std::max(height, 0)), 0);
    rows.heldFrom.clear();
    rows.heldTo.clear();
    rows.pending = height > 0;
}

void ClaimRasterPixels(const RasterTarget& target, int left, int top, int right, int bottom, bool overwritten) {
    if (!target.rows || !target.rows->pending || !target.bits) return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, target.width);
    bottom = std::min(bottom, std::min(target.height, int(target.rows->from.size())));
    if (left >= right) return;
    const int keepFrom = overwritten ? left : 0, keepTo = overwritten ? right : 0;
    for (int y = top; y < bottom; ++y) {
        int& from = target.rows->from[size_t(y)];
        int& to = target.rows->to[size_t(y)];
        if (from <= left && right <= to) continue;
        if (from >= to) {
            ClearExcept(target, y, left, right, keepFrom, keepTo);
            from = left;
            to = right;
            continue;
        }
        // The valid pixels stay one span: what lies between them and the new ones is cleared too.
        if (left < from) {
            ClearExcept(target, y, left, from, keepFrom, keepTo);
            from = left;
        }
        if (right > to) {
            ClearExcept(target, y, to, right, keepFrom, keepTo);
            to = right;
        }
    }
}

void SettleRasterRows(const RasterTarget& target) {
    if (!target.rows || !target.rows->pending) return;
    target.rows->pending = false;
    if (!target.bits) return;
    const int rows = std::min(target.height, int(target.rows->from.size()));
    for (int y = 0; y < rows; ++y) {
        int& from = target.rows->from[size_t(y)];
        int& to = target.rows->to[size_t(y)];
        if (from >= to) from = to = target.width;
        ClearExcept(target, y, 0, target.width, from, to);
        from = 0;
        to = target.width;
    }
}

size_t FillFigures(const RasterTarget& target, const RasterFigures& figures, RasterFillRule rule, uint32_t argb) {
    const uint32_t alpha = argb >> 24;
    if (!target.bits || target.width <= 0 || target.height <= 0 || alpha == 0 || figures.points.empty()) return 0;
    const double width = target.width, height = target.height;

    FillScratch& scratch = Scratch();
    const std::lock_guard<std::mutex> hold(scratch.lock);
    if (scratch.pieces.capacity() > kKeptPieces) std::vector<Piece>().swap(scratch.pieces);
    std::vector<Piece>& pieces = scratch.pieces;
    pieces.clear();
    pieces.reserve(figures.points.size() + 8);
    const size_t figureCount = std::max<size_t>(figures.figureStarts.size(), 1);
    for (size_t f = 0; f < figureCount; ++f) {
        const size_t start = figures.figureStarts.empty() ? 0 : std::min(figures.figureStarts[f], figures.points.size());
        const size_t end = f + 1 < figures.figureStarts.size()
                               ? std::min(std::max(figures.figureStarts[f + 1], start), figures.points.size())
                               : figures.points.size();
        const RasterPoint* p = figures.points.data() + start;
        const size_t n = end - start;
        if (n < 3 || !FigureIsFinite(p, n)) continue;
        for (size_t i = 0; i < n; ++i) {
            const RasterPoint& a = p[i];
            const RasterPoint& b = p[i + 1 < n ? i + 1 : 0];
            AddEdge(a.x, a.y, b.x, b.y, width, height, pieces);
        }
    }
    if (pieces.empty()) return 0;

    double xmin = width, xmax = 0, ymin = height, ymax = 0;
    for (const Piece& piece : pieces) {
        xmin = std::min({xmin, piece.x0, piece.x1});
        xmax = std::max({xmax, piece.x0, piece.x1});
        ymin = std::min(ymin, piece.y0);
        ymax = std::max(ymax, piece.y1);
    }
    const int originX = int(std::floor(xmin));
    const int columns = int(std::ceil(xmax)) - originX + 2;  // the cells right of the last edge included
    const int rowTop = int(std::floor(ymin));
    const int rowEnd = int(std::ceil(ymax));
    const int rowsPerBand = int(std::clamp<size_t>(kBandCells / size_t(columns), 1, size_t(rowEnd - rowTop)));
    // Every fill leaves the cells and their marks cleared behind it, as it reads them: they are only grown.
    std::vector<float>& cells = scratch.cells;
    if (cells.size() < size_t(columns) * size_t(rowsPerBand)) cells.resize(size_t(columns) * size_t(rowsPerBand), 0.0f);
    const size_t words = (size_t(columns) + 63) / 64;
    std::vector<uint64_t>& touchedBits = scratch.touchedBits;
    if (touchedBits.size() < words * size_t(rowsPerBand)) touchedBits.resize(words * size_t(rowsPerBand), 0);
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.y0 < b.y0; });

    const uint32_t b = argb & 0xFF, g = (argb >> 8) & 0xFF, r = (argb >> 16) & 0xFF;
    const uint32_t opaque = 0xFF000000u | (argb & 0xFFFFFF);  // the pixel of an opaque colour wholly covering
    const int visible = std::min(columns, target.width - originX);
    const size_t stride = size_t(target.width) * 4;
    const bool lazy = target.rows && target.rows->pending;
    size_t work = 0;
    std::vector<size_t>& active = scratch.active;
    active.clear();
    size_t next = 0;
    for (int bandTop = rowTop; bandTop < rowEnd; bandTop += rowsPerBand) {
        const int bandEnd = std::min(bandTop + rowsPerBand, rowEnd);
        while (next < pieces.size() && pieces[next].y0 < bandEnd) active.push_back(next++);
        for (const size_t index : active) {
            const Piece& piece = pieces[index];
            const int first = std::max(bandTop, FloorOf(piece.y0));
            const int last = std::min(bandEnd, CeilOf(piece.y1));
            for (int row = first; row < last; ++row) {
                const double ya = std::max(double(row), piece.y0), yb = std::min(double(row + 1), piece.y1);
                if (!(yb > ya)) continue;
                // Interpolated by the share of the height, which stays within [0, 1] however steep the piece.
                const double span = piece.y1 - piece.y0;
                const double xa = piece.x0 + (piece.x1 - piece.x0) * ((ya - piece.y0) / span);
                const double xb = piece.x0 + (piece.x1 - piece.x0) * ((yb - piece.y0) / span);
                const size_t bandRow = size_t(row - bandTop);
                float* rowCells = cells.data() + bandRow * size_t(columns);
                // Kept within the cells also where interpolating rounds a hair past the pieces' ends.
                const double right = double(columns - 2);
                const double ca = std::clamp(xa - originX, 0.0, right), cb = std::clamp(xb - originX, 0.0, right);
                const size_t touched = AccumulateRow(rowCells, ca, cb, float((yb - ya) * piece.dir));
                MarkTouched(touchedBits.data() + bandRow * words, FloorOf(std::min(ca, cb)), int(touched));
                work += touched;
            }
        }
        for (int row = bandTop; row < bandEnd; ++row) {
            const size_t bandRow = size_t(row - bandTop);
            int aheadFirst = 0, aheadLast = 0;
            if (row + kRowsAhead < bandEnd &&
                RowEnds(touchedBits.data() + (bandRow + kRowsAhead) * words, words, visible, aheadFirst, aheadLast)) {
                // Called here, not in a helper: a function that only prefetches counts as doing nothing.
                const uint8_t* ahead = target.bits + size_t(row + kRowsAhead) * stride + size_t(originX) * 4;
                __builtin_prefetch(ahead + size_t(aheadFirst) * 4, 1);
                __builtin_prefetch(ahead + size_t(aheadLast) * 4, 1);
            }
            float* rowCells = cells.data() + bandRow * size_t(columns);
            uint8_t* pixel = target.bits + size_t(row) * stride + size_t(originX) * 4;
            uint32_t* run = reinterpret_cast<uint32_t*>(pixel);
            // In a frame cleared as it is drawn on, the pixels outside the row's valid ones count as clear:
            // they are written as over nothing, and the row's valid pixels then reach over what was written.
            int validFrom = 0, validTo = visible;
            int writtenFrom = visible, writtenTo = 0;
            if (lazy) {
                validFrom = std::clamp(target.rows->from[size_t(row)] - originX, 0, std::max(visible, 0));
                validTo = std::clamp(target.rows->to[size_t(row)] - originX, validFrom, std::max(visible, 0));
            }
            // Only the cells the row's edges touched hold anything; between two of them the sum stays, a run
            // of pixels of one coverage, inside or outside.
            uint64_t* rowBits = touchedBits.data() + bandRow * words;
            float sum = 0;
            int i = NextTouched(rowBits, words, 0);
            while (i < columns) {
                sum += rowCells[i];
                rowCells[i] = 0;
                const int next = std::min(NextTouched(rowBits, words, i + 1), columns);
                const uint32_t a = uint32_t(Cover(sum, rule) * float(alpha) + 0.5f);
                const int runEnd = std::min(next, visible);
                // A translucent colour over pixels still clear (a tinted block drawn first, under the rest)
                // leaves one pixel value, the blend over nothing: written as it is, blended only where
                // something lies already.
                const uint32_t overClear =
                    a >= 255 ? opaque : Div255(b * a) | Div255(g * a) << 8 | Div255(r * a) << 16 | a << 24;
                if (i < runEnd && (i < validFrom || runEnd > validTo)) {
                    // The parts of the run outside the valid pixels, where nothing is drawn yet; a run
                    // uncovered is cleared only once something lies left of it, as the valid pixels will
                    // reach over it.
                    const int leftEnd = std::min(runEnd, validFrom), rightStart = std::max(i, validTo);
                    for (const int side : {0, 1}) {
                        const int from = side ? rightStart : i, to = side ? runEnd : leftEnd;
                        if (from >= to || (!a && writtenFrom >= writtenTo)) continue;
                        FillRun(run + from, size_t(to - from), a ? overClear : 0);
                        writtenFrom = std::min(writtenFrom, from);
                        writtenTo = std::max(writtenTo, to);
                    }
                }
                const int innerFrom = std::max(i, validFrom), innerTo = std::min(runEnd, validTo);
                if (a >= 255 && innerFrom < innerTo) {
                    FillRun(run + innerFrom, size_t(innerTo - innerFrom), opaque);
                } else if (a && innerFrom < innerTo) {
                    for (int k = innerFrom; k < innerTo; ++k) {
                        if (run[k] == 0)
                            run[k] = overClear;
                        else
                            Blend(pixel + size_t(k) * 4, b, g, r, a);
                    }
                }
                work += size_t(next - i);
                i = next;
            }
            std::fill(rowBits, rowBits + words, uint64_t(0));
            if (writtenFrom < writtenTo)
                ClaimRasterPixels(target, originX + writtenFrom, row, originX + writtenTo, row + 1, true);
        }
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](size_t index) { return pieces[index].y1 <= bandEnd; }),
                     active.end());
    }
    return work;
}
