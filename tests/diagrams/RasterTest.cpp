// The polygon filler: exact covered shares at edges, both fill rules, source-over blending of opaque and
// translucent colours, and bounded work for figures far outside the frame, huge or not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "diagrams/Raster.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Canvas {
    int width, height;
    std::vector<uint8_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    RasterTarget Target() { return RasterTarget{pixels.data(), width, height}; }
    int Alpha(int x, int y) const { return pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }
    double AlphaSum() const {
        double sum = 0;
        for (size_t i = 3; i < pixels.size(); i += 4) sum += pixels[i];
        return sum / 255;
    }
};

RasterFigures Polygon(std::initializer_list<RasterPoint> points) {
    RasterFigures figures;
    figures.StartFigure();
    for (const RasterPoint& p : points) figures.Add(p.x, p.y);
    return figures;
}

RasterFigures Circle(double cx, double cy, double radius, int sides) {
    RasterFigures figures;
    figures.StartFigure();
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * kPi * i / sides;
        figures.Add(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    return figures;
}

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

TEST(Raster, CoveredSharesAndAreas) {
    // The pixels' covered shares add up to the figure's area, whatever the slope of its edges.
    static const struct {
        const char* name;
        RasterFigures figures;
        double area;
    } kCases[] = {
        {"rectangle on fractions", Polygon({{2.25, 1.5}, {9.75, 1.5}, {9.75, 6.25}, {2.25, 6.25}}), 7.5 * 4.75},
        {"triangle", Polygon({{1, 1}, {17.5, 3}, {6, 13.25}}), 0.5 * std::fabs(16.5 * 12.25 - 2 * 5)},
        {"steep sliver", Polygon({{5, 0.5}, {5.4, 0.5}, {6.2, 15.5}, {5.8, 15.5}}), 0.4 * 15},
        {"shallow sliver", Polygon({{0.5, 5}, {19.5, 7}, {19.5, 7.5}, {0.5, 5.5}}), 0.5 * 19},
        {"circle", Circle(10, 8, 6.3, 400), 400 * 0.5 * 6.3 * 6.3 * std::sin(2 * kPi / 400)},
    };
    for (const auto& c : kCases) {
        Canvas canvas(20, 16);
        FillFigures(canvas.Target(), c.figures, RasterFillRule::NonZero, kOpaqueBlack);
        EXPECT_NEAR(canvas.AlphaSum(), c.area, 0.01 * c.area + 0.5) << c.name;
    }
    // A rectangle's edges: a quarter column on the left, three quarters on the right, half a row above.
    Canvas canvas(12, 8);
    FillFigures(canvas.Target(), Polygon({{2.75, 1.5}, {9.75, 1.5}, {9.75, 6}, {2.75, 6}}), RasterFillRule::NonZero,
                kOpaqueBlack);
    EXPECT_EQ(canvas.Alpha(2, 3), 64);
    EXPECT_EQ(canvas.Alpha(9, 3), 191);
    EXPECT_EQ(canvas.Alpha(5, 1), 128);
    EXPECT_EQ(canvas.Alpha(5, 3), 255);
    EXPECT_EQ(canvas.Alpha(5, 6), 0);
    EXPECT_EQ(canvas.Alpha(10, 3), 0);
    EXPECT_EQ(canvas.Alpha(2, 1), 32);  // a quarter of half
}

TEST(Raster, OrientationAndFillRules) {
    // Two squares drawn the same way round overlap in the middle; a square inside another drawn the other way
    // round is a hole by both rules.
    RasterFigures same = Polygon({{1, 1}, {9, 1}, {9, 9}, {1, 9}});
    same.StartFigure();
    for (const RasterPoint p : {RasterPoint{5, 5}, {13, 5}, {13, 13}, {5, 13}}) same.Add(p.x, p.y);
    RasterFigures hole = Polygon({{1, 1}, {13, 1}, {13, 13}, {1, 13}});
    hole.StartFigure();
    for (const RasterPoint p : {RasterPoint{4, 4}, {4, 10}, {10, 10}, {10, 4}}) hole.Add(p.x, p.y);
    static const struct {
        const char* name;
        const RasterFigures* figures;
        RasterFillRule rule;
        int overlap;  // alpha at (6, 6)
    } kCases[] = {
        {"same way, nonzero", &same, RasterFillRule::NonZero, 255},
        {"same way, alternate", &same, RasterFillRule::Alternate, 0},
        {"hole, nonzero", &hole, RasterFillRule::NonZero, 0},
        {"hole, alternate", &hole, RasterFillRule::Alternate, 0},
    };
    for (const auto& c : kCases) {
        Canvas canvas(16, 16);
        FillFigures(canvas.Target(), *c.figures, c.rule, kOpaqueBlack);
        EXPECT_EQ(canvas.Alpha(6, 6), c.overlap) << c.name;
        EXPECT_EQ(canvas.Alpha(2, 2), 255) << c.name;
        EXPECT_EQ(canvas.Alpha(14, 14), 0) << c.name;
    }
    // The same triangle either way round gives the same pixels.
    Canvas forward(20, 16), backward(20, 16);
    FillFigures(forward.Target(), Polygon({{1, 1}, {17.5, 3}, {6, 13.25}}), RasterFillRule::NonZero, kOpaqueBlack);
    FillFigures(backward.Target(), Polygon({{6, 13.25}, {17.5, 3}, {1, 1}}), RasterFillRule::NonZero, kOpaqueBlack);
    EXPECT_EQ(forward.pixels, backward.pixels);
}

TEST(Raster, SourceOverBlending) {
    // Opaque orange over anything, half-transparent blue over transparent and over opaque white, and the
    // edge pixel at half coverage: all premultiplied.
    static const struct {
        const char* name;
        uint32_t under;  // B, G, R, A bytes of the pixel before, little-endian
        uint32_t argb;
        double right;    // the fill's right edge: 4 covers pixel 3 wholly, 3.5 half
        uint8_t expected[4];
    } kCases[] = {
        {"opaque", 0x80402010u, 0xFFFF8000u, 4, {0x00, 0x80, 0xFF, 0xFF}},
        {"translucent on clear", 0, 0x800000FFu, 4, {0x80, 0, 0, 0x80}},
        {"translucent on white", 0xFFFFFFFFu, 0x800000FFu, 4, {0xFF, 0x7F, 0x7F, 0xFF}},
        {"opaque edge on clear", 0, 0xFF00FF00u, 3.5, {0, 0x80, 0, 0x80}},
        {"translucent edge on white", 0xFFFFFFFFu, 0x800000FFu, 3.5, {0xFF, 0xBF, 0xBF, 0xFF}},
    };
    for (const auto& c : kCases) {
        Canvas canvas(6, 4);
        for (size_t i = 0; i < canvas.pixels.size(); i += 4)
            for (int k = 0; k < 4; ++k) canvas.pixels[i + size_t(k)] = uint8_t(c.under >> (8 * k));
        FillFigures(canvas.Target(), Polygon({{0, 0}, {c.right, 0}, {c.right, 4}, {0, 4}}), RasterFillRule::NonZero,
                    c.argb);
        const uint8_t* pixel = &canvas.pixels[(1 * 6 + 3) * 4];
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(pixel[k], c.expected[k], 1) << c.name << " byte " << k;
        EXPECT_EQ(canvas.pixels[(1 * 6 + 5) * 4 + 3], uint8_t(c.under >> 24)) << c.name << ": outside untouched";
    }
}

TEST(Raster, HostileCoordinatesStayBounded) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr int kW = 64, kH = 48;
    static const struct {
        const char* name;
        RasterFigures figures;
        double covered;  // pixels wholly covered, as a share of the frame
    } kCases[] = {
        {"huge square around the frame", Polygon({{-1e30, -1e30}, {1e30, -1e30}, {1e30, 1e30}, {-1e30, 1e30}}), 1},
        {"huge triangle cutting the frame", Polygon({{-1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}), 0.375},
        {"wholly left of the frame", Polygon({{-50, 0}, {-10, 0}, {-10, 40}, {-50, 40}}), 0},
        {"wholly below the frame", Polygon({{0, 50}, {60, 50}, {60, 90}}), 0},
        {"a point that is no number", Polygon({{0, 0}, {60, nan}, {60, 40}}), 0},
        {"an infinite point", Polygon({{0, 0}, {inf, 0}, {60, 40}}), 0},
        {"degenerate line", Polygon({{0, 0}, {60, 40}, {30, 20}}), 0},
    };
    for (const auto& c : kCases) {
        Canvas canvas(kW, kH);
        const size_t work = FillFigures(canvas.Target(), c.figures, RasterFillRule::NonZero, kOpaqueBlack);
        EXPECT_NEAR(canvas.AlphaSum() / (kW * kH), c.covered, 0.02) << c.name;
        // Edges cost the cells they cross within the frame, and the bounds one visit per pixel.
        EXPECT_LE(work, size_t(3 * 4 * (kW + kH + 4) + (kW + 2) * kH)) << c.name;
    }
    // Many huge edges cost in proportion to their number, not to their length.
    RasterFigures star;
    star.StartFigure();
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * kPi * (i * 7 % 1000) / 1000;
        star.Add(32 + 1e12 * std::cos(a), 24 + 1e12 * std::sin(a));
    }
    Canvas canvas(kW, kH);
    const size_t work = FillFigures(canvas.Target(), star, RasterFillRule::Alternate, kOpaqueBlack);
    EXPECT_LE(work, size_t(1000 * 3 * (kW + kH + 4) + (kW + 2) * kH));
}

TEST(Raster, FrameClearedAsDrawnMatchesClearedFrame) {
    // A frame cleared as it is drawn on, over leftover pixels, ends as a frame cleared first: shapes opaque
    // and translucent, hollow ones, rectangles written whole and text-like blends by other writers, spans of
    // one row apart and overlapping; whatever lies outside every shape ends clear. Where the leftovers are
    // known to lie within spans of each row, the frame is clear outside them and ends the same.
    constexpr int kW = 61, kH = 37;
    RasterFigures hollow = Polygon({{30.5, 2.25}, {58.75, 2.25}, {58.75, 20.5}, {30.5, 20.5}});
    hollow.StartFigure();
    for (const RasterPoint p : {RasterPoint{34, 6}, RasterPoint{34, 16.5}, RasterPoint{55.25, 16.5}, RasterPoint{55.25, 6}})
        hollow.Add(p.x, p.y);
    // An opaque rectangle written whole, and a blend of a constant grey over a rectangle.
    const auto writeRect = [](const RasterTarget& target, int left, int top, int right, int bottom, bool blend) {
        ClaimRasterPixels(target, left, top, right, bottom, !blend);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                uint8_t* p = target.bits + (size_t(y) * size_t(target.width) + size_t(x)) * 4;
                for (int k = 0; k < 4; ++k) p[k] = blend ? uint8_t(p[k] / 2 + 40) : uint8_t(0x20 * (k + 1));
            }
    };
    const std::function<void(const RasterTarget&)> steps[] = {
        [&](const RasterTarget& t) { FillFigures(t, Circle(12, 10, 7.3, 90), RasterFillRule::NonZero, 0x80FF2000u); },
        [&](const RasterTarget& t) { writeRect(t, 40, 24, 50, 30, false); },
        [&](const RasterTarget& t) { FillFigures(t, hollow, RasterFillRule::Alternate, 0xFF102030u); },
        [&](const RasterTarget& t) { writeRect(t, 2, 26, 9, 33, true); },
        [&](const RasterTarget& t) { writeRect(t, 20, 28, 44, 31, true); },
        [&](const RasterTarget& t) {
            FillFigures(t, Polygon({{1.5, 3}, {60, 12.5}, {58, 35.75}, {3.25, 22}}), RasterFillRule::NonZero,
                        0x60008040u);
        },
        [&](const RasterTarget& t) { FillFigures(t, Circle(50, 30, 4.6, 40), RasterFillRule::NonZero, 0xFF00FF00u); },
    };
    Canvas cleared(kW, kH);
    for (const auto& step : steps) step(cleared.Target());
    for (const bool knownLeftovers : {false, true}) {
        Canvas lazy(kW, kH);
        RasterRows rows;
        StartRasterRows(rows, kH);
        if (knownLeftovers) {
            rows.heldFrom.resize(kH);
            rows.heldTo.resize(kH);
            for (int y = 0; y < kH; ++y) {
                rows.heldFrom[size_t(y)] = (y * 7) % 23;
                rows.heldTo[size_t(y)] = y % 5 == 0 ? 0 : std::min(kW, rows.heldFrom[size_t(y)] + 9 + (y * 13) % 40);
            }
        }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (!knownLeftovers || (x >= rows.heldFrom[size_t(y)] && x < rows.heldTo[size_t(y)]))
                    for (int k = 0; k < 4; ++k)
                        lazy.pixels[(size_t(y) * kW + size_t(x)) * 4 + size_t(k)] = uint8_t(x * 37 + y * 11 + k);
        RasterTarget lazyTarget = lazy.Target();
        lazyTarget.rows = &rows;
        for (const auto& step : steps) step(lazyTarget);
        SettleRasterRows(lazyTarget);
        EXPECT_FALSE(rows.pending);
        EXPECT_EQ(lazy.pixels, cleared.pixels) << (knownLeftovers ? "known leftovers" : "leftovers anywhere");
        EXPECT_EQ(lazy.Alpha(0, 0), 0);
        EXPECT_EQ(lazy.Alpha(kW - 1, 0), 0);
        EXPECT_EQ(lazy.Alpha(36, 6), 0);  // inside the hollow, under no shape
    }
}
