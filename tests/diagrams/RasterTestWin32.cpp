// The drawing helpers' own fills and strokes against GDI+'s: a table of shapes (polygons by both rules,
// paths with curves, ellipses and pies, thick and thin lines, joins, caps, dashes, a translucent colour) at
// 1 to 4 device pixels a unit, drawn both ways into a frame and compared by coverage and colour.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "diagrams/DiagramDraw.h"

namespace {

using Gdiplus::PointF;
using Gdiplus::REAL;

// A shape drawn by the helpers (ours) or by the GDI+ call they stand for.
using ShapeDrawing = std::function<void(Gdiplus::Graphics& g, bool ours)>;

std::shared_ptr<Picture> Draw(const ShapeDrawing& shape, int scale, bool ours) {
    int w = 0, h = 0;
    // A content of 100 x 80 at scale 1 is framed at 2 device pixels a unit; the shapes' own scale comes on top.
    return RenderToPicture(100, 80, 0, 0, 1, 900, w, h, [&](Gdiplus::Graphics& g, const FramePixels&) {
        g.ScaleTransform(REAL(scale / 2.0), REAL(scale / 2.0));
        shape(g, ours);
    });
}

struct Coverage {
    int left = 0, top = 0, right = -1, bottom = -1;  // pixels covered at least as asked
    double total = 0;                                // covered pixels in all
    int edges = 0;  // pixels at least half covered beside one that is not: the outline's length
};

int AlphaAt(const Picture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.pixelWidth || y >= p.pixelHeight) return 0;
    return p.pixels[(size_t(y) * size_t(p.pixelWidth) + size_t(x)) * 4 + 3];
}

// True when the pixel's 5 x 5 neighbourhood is all one colour: away from the edges whole pixels cover.
bool Uniform(const Picture& p, int x, int y) {
    if (x < 2 || y < 2 || x + 2 >= p.pixelWidth || y + 2 >= p.pixelHeight) return false;
    const auto at = [&](int px, int py) {
        uint32_t v;
        memcpy(&v, &p.pixels[(size_t(py) * size_t(p.pixelWidth) + size_t(px)) * 4], 4);
        return v;
    };
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (at(x + dx, y + dy) != at(x, y)) return false;
    return true;
}

// Bounds of the pixels covered at least `least` (of 255).
Coverage Measure(const Picture& p, int least = 16) {
    Coverage c;
    c.left = p.pixelWidth;
    c.top = p.pixelHeight;
    for (int y = 0; y < p.pixelHeight; ++y)
        for (int x = 0; x < p.pixelWidth; ++x) {
            const int a = p.pixels[(size_t(y) * size_t(p.pixelWidth) + size_t(x)) * 4 + 3];
            c.total += a / 255.0;
            if (a < least) continue;
            c.left = std::min(c.left, x);
            c.top = std::min(c.top, y);
            c.right = std::max(c.right, x);
            c.bottom = std::max(c.bottom, y);
            if (a < 128) continue;
            if (AlphaAt(p, x - 1, y) < 128 || AlphaAt(p, x + 1, y) < 128 || AlphaAt(p, x, y - 1) < 128 ||
                AlphaAt(p, x, y + 1) < 128)
                ++c.edges;
        }
    return c;
}

// The alpha of the pixel averaged over its 3 x 3 neighbourhood, 0 to 1: an edge moved by a pixel or drawn
// with or without anti-aliasing changes it by at most about a third, a missing or extra piece by more.
double Blurred(const Picture& p, int x, int y) {
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = std::clamp(x + dx, 0, p.pixelWidth - 1), py = std::clamp(y + dy, 0, p.pixelHeight - 1);
            sum += p.pixels[(size_t(py) * size_t(p.pixelWidth) + size_t(px)) * 4 + 3];
        }
    return sum / (9 * 255.0);
}

// The path with its curves cut into lines as the helpers cut them, for GDI+ to draw as the reference: GDI+
// under wine flattens curves far more coarsely.
std::unique_ptr<Gdiplus::GraphicsPath> Flat(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& path) {
    DeviceMapping device;
    MapToDevice(g, device);
    const INT count = path.GetPointCount();
    std::vector<PointF> points(size_t(std::max(count, 1)));
    std::vector<BYTE> types(size_t(std::max(count, 1)));
    path.GetPathPoints(points.data(), count);
    path.GetPathTypes(types.data(), count);
    std::vector<PointF> flatPoints;
    std::vector<BYTE> flatTypes;
    FlattenCurves(points.data(), types.data(), count, device.sx, flatPoints, flatTypes);
    return std::make_unique<Gdiplus::GraphicsPath>(flatPoints.data(), flatTypes.data(), INT(flatPoints.size()),
                                                   path.GetFillMode());
}

Gdiplus::Color Translucent(BYTE a, BYTE r, BYTE g, BYTE b) { return Gdiplus::Color(a, r, g, b); }

}  // namespace

TEST(RasterShapes, DrawnAsGdiplusDrawsThem) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    const Gdiplus::Color blue(255, 40, 90, 200);
    const PointF star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    const PointF zigzag[] = {{3, 30}, {12, 4}, {21, 30}, {30, 4}, {38, 30}};
    const PointF arrow[] = {{30, 20}, {4, 8}, {12, 20}, {4, 32}};
    static const Gdiplus::LineJoin kJoins[] = {Gdiplus::LineJoinMiter, Gdiplus::LineJoinRound,
                                               Gdiplus::LineJoinBevel};
    struct Case {
        std::string name;
        ShapeDrawing draw;
    };
    std::vector<Case> cases;
    for (const Gdiplus::FillMode mode : {Gdiplus::FillModeAlternate, Gdiplus::FillModeWinding})
        cases.push_back({std::string("star, ") + (mode == Gdiplus::FillModeWinding ? "winding" : "alternate"),
                         [&, mode](Gdiplus::Graphics& g, bool ours) {
                             Gdiplus::SolidBrush brush(blue);
                             Gdiplus::GraphicsPath path(mode);
                             path.AddPolygon(star, 5);
                             ours ? FillPathShape(g, brush, path) : (void)g.FillPath(&brush, &path);
                         }});
    cases.push_back({"arrowhead polygon", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::SolidBrush brush(blue);
                         ours ? FillPolygonShape(g, brush, arrow, 4) : (void)g.FillPolygon(&brush, arrow, 4);
                     }});
    cases.push_back({"path with curves", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::SolidBrush brush(blue);
                         Gdiplus::GraphicsPath path;
                         path.AddBezier(PointF(2, 20), PointF(8, -4), PointF(32, -4), PointF(38, 20));
                         path.AddBezier(PointF(38, 20), PointF(30, 30), PointF(10, 44), PointF(2, 20));
                         path.CloseFigure();
                         ours ? FillPathShape(g, brush, path) : (void)g.FillPath(&brush, Flat(g, path).get());
                     }});
    cases.push_back({"ellipse", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::SolidBrush brush(blue);
                         Gdiplus::GraphicsPath path;
                         path.AddEllipse(REAL(3.3), REAL(5.2), REAL(33), REAL(24));
                         ours ? FillEllipseShape(g, brush, 3.3, 5.2, 33, 24)
                              : (void)g.FillPath(&brush, Flat(g, path).get());
                     }});
    cases.push_back({"pie wedge", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::SolidBrush brush(blue);
                         Gdiplus::GraphicsPath path;
                         path.AddPie(REAL(2), REAL(2), REAL(34), REAL(34), REAL(-30), REAL(130));
                         ours ? FillPieShape(g, brush, 2, 2, 34, 34, -30, 130)
                              : (void)g.FillPath(&brush, Flat(g, path).get());
                     }});
    cases.push_back({"translucent rectangle", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::SolidBrush under(blue), over(Translucent(128, 230, 60, 20));
                         g.FillRectangle(&under, REAL(2), REAL(2), REAL(20), REAL(30));
                         ours ? FillRectangleShape(g, over, 10.5, 8.25, 26, 20)
                              : (void)g.FillRectangle(&over, REAL(10.5), REAL(8.25), REAL(26), REAL(20));
                     }});
    for (const double width : {0.8, 1.2, 3.0, 7.0})
        cases.push_back({"line " + std::to_string(width), [&, width](Gdiplus::Graphics& g, bool ours) {
                             Gdiplus::Pen pen(blue, REAL(width));
                             ours ? StrokeLine(g, pen, PointF(4, 6), PointF(36, 31))
                                  : (void)g.DrawLine(&pen, PointF(4, 6), PointF(36, 31));
                         }});
    for (const Gdiplus::LineJoin join : kJoins)
        cases.push_back({"polyline join " + std::to_string(int(join)), [&, join](Gdiplus::Graphics& g, bool ours) {
                             Gdiplus::Pen pen(blue, 3.5);
                             pen.SetLineJoin(join);
                             ours ? StrokeLines(g, pen, zigzag, 5) : (void)g.DrawLines(&pen, zigzag, 5);
                         }});
    cases.push_back({"round caps on a curve", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::Pen pen(blue, 4);
                         pen.SetStartCap(Gdiplus::LineCapRound);
                         pen.SetEndCap(Gdiplus::LineCapRound);
                         const PointF p[] = {{4, 30}, {20, 30}, {20, 6}, {36, 6}};
                         Gdiplus::GraphicsPath path;
                         path.AddBezier(p[0], p[1], p[2], p[3]);
                         ours ? StrokeBezier(g, pen, p[0], p[1], p[2], p[3]) : (void)g.DrawPath(&pen, Flat(g, path).get());
                     }});
    cases.push_back({"closed polygon outline", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::Pen pen(Translucent(160, 200, 30, 30), 2.5);
                         ours ? StrokePolygon(g, pen, arrow, 4) : (void)g.DrawPolygon(&pen, arrow, 4);
                     }});
    cases.push_back({"ellipse outline", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::Pen pen(blue, 1.8);
                         Gdiplus::GraphicsPath path;
                         path.AddEllipse(REAL(4), REAL(4), REAL(30), REAL(22));
                         ours ? StrokeEllipse(g, pen, 4, 4, 30, 22) : (void)g.DrawPath(&pen, Flat(g, path).get());
                     }});
    cases.push_back({"rectangle outline", [&](Gdiplus::Graphics& g, bool ours) {
                         Gdiplus::Pen pen(blue, 2);
                         ours ? StrokeRectangle(g, pen, 3, 4, 32, 26)
                              : (void)g.DrawRectangle(&pen, REAL(3), REAL(4), REAL(32), REAL(26));
                     }});
    // Straight lines, solid with flat or round caps and dashed from several offsets, across and aslant.
    for (const Gdiplus::LineCap cap : {Gdiplus::LineCapFlat, Gdiplus::LineCapRound})
        cases.push_back({"straight line, cap " + std::to_string(int(cap)), [&, cap](Gdiplus::Graphics& g, bool ours) {
                             Gdiplus::Pen pen(blue, 2.5);
                             pen.SetStartCap(cap);
                             pen.SetEndCap(cap);
                             ours ? StrokeLine(g, pen, PointF(6, 30), PointF(34, 9))
                                  : (void)g.DrawLine(&pen, PointF(6, 30), PointF(34, 9));
                         }});
    for (const double offset : {0.0, 1.5, 7.0})
        cases.push_back({"dashed straight lines from " + std::to_string(offset),
                         [&, offset](Gdiplus::Graphics& g, bool ours) {
                             Gdiplus::Pen pen(blue, 1.5);
                             const REAL dashes[] = {5, 4};
                             pen.SetDashPattern(dashes, 2);
                             pen.SetDashOffset(REAL(offset));
                             const PointF lines[][2] = {{{4, 3}, {4, 36}}, {{8, 20}, {37, 20}}, {{10, 34}, {36, 8}}};
                             for (const auto& line : lines)
                                 ours ? StrokeLine(g, pen, line[0], line[1]) : (void)g.DrawLine(&pen, line[0], line[1]);
                         }});
    // Rectangles with square corners, round corners wider and narrower than half the pen, and round ends.
    static const struct {
        double x, y, w, h, r, pen;
    } kRoundedOutlines[] = {{3, 4, 32, 26, 0, 2}, {4.3, 5.6, 30, 24, 6, 1.4}, {3, 4, 33, 20, 1, 4}, {5, 10, 30, 16, 8, 1.2}};
    for (const auto& o : kRoundedOutlines)
        cases.push_back({"rounded outline r " + std::to_string(o.r) + " pen " + std::to_string(o.pen),
                         [&, o](Gdiplus::Graphics& g, bool ours) {
                             Gdiplus::Pen pen(blue, REAL(o.pen));
                             if (ours) {
                                 EXPECT_TRUE(RasterStrokeRoundedRectangle(g, pen, o.x, o.y, o.w, o.h, o.r));
                                 return;
                             }
                             Gdiplus::GraphicsPath path;
                             if (o.r == 0) {
                                 path.AddRectangle(Gdiplus::RectF(REAL(o.x), REAL(o.y), REAL(o.w), REAL(o.h)));
                             } else {
                                 const REAL d = REAL(2 * o.r);
                                 path.AddArc(REAL(o.x), REAL(o.y), d, d, 180, 90);
                                 path.AddArc(REAL(o.x + o.w) - d, REAL(o.y), d, d, 270, 90);
                                 path.AddArc(REAL(o.x + o.w) - d, REAL(o.y + o.h) - d, d, d, 0, 90);
                                 path.AddArc(REAL(o.x), REAL(o.y + o.h) - d, d, d, 90, 90);
                                 path.CloseFigure();
                             }
                             g.DrawPath(&pen, Flat(g, path).get());
                         }});
    for (const double offset : {0.0, 2.5})
        cases.push_back({"dashes from " + std::to_string(offset), [&, offset](Gdiplus::Graphics& g, bool ours) {
                             Gdiplus::Pen pen(blue, 2);
                             const REAL dashes[] = {4, 3};
                             pen.SetDashPattern(dashes, 2);
                             pen.SetDashOffset(REAL(offset));
                             const PointF p[] = {{3, 34}, {3, 4}, {37, 4}, {37, 34}};
                             ours ? StrokeLines(g, pen, p, 4) : (void)g.DrawLines(&pen, p, 4);
                         }});

    for (const Case& c : cases)
        for (int scale = 1; scale <= 4; ++scale) {
            const std::string name = c.name + " at " + std::to_string(scale);
            const auto gdiplus = Draw(c.draw, scale, false);
            const auto ours = Draw(c.draw, scale, true);
            ASSERT_TRUE(gdiplus && ours) << name;
            ASSERT_EQ(gdiplus->pixels.size(), ours->pixels.size()) << name;
            const Coverage a = Measure(*gdiplus), b = Measure(*ours);
            ASSERT_GT(a.total, 10) << name;
            // GDI+'s whole pixels reach as far as ours half covered, or as far as ours covered at all at thin
            // tips and corners, within a pixel.
            const Coverage inner = Measure(*ours, 128), g = Measure(*gdiplus, 128);
            EXPECT_TRUE(g.left >= b.left - 1 && g.left <= inner.left + 1) << name << " left " << g.left;
            EXPECT_TRUE(g.top >= b.top - 1 && g.top <= inner.top + 1) << name << " top " << g.top;
            EXPECT_TRUE(g.right <= b.right + 1 && g.right >= inner.right - 1) << name << " right " << g.right;
            EXPECT_TRUE(g.bottom <= b.bottom + 1 && g.bottom >= inner.bottom - 1) << name << " bottom " << g.bottom;
            // GDI+ under wine fills without anti-aliasing, its edges rounded out to whole pixels: the covered
            // areas agree within most of a pixel along the outline.
            EXPECT_NEAR(a.total, b.total, 0.75 * a.edges + 4) << name;
            double worst = 0;
            int worstColour = 0;
            for (int y = 0; y < ours->pixelHeight; ++y)
                for (int x = 0; x < ours->pixelWidth; ++x) {
                    worst = std::max(worst, std::fabs(Blurred(*gdiplus, x, y) - Blurred(*ours, x, y)));
                    const size_t i = (size_t(y) * size_t(ours->pixelWidth) + size_t(x)) * 4;
                    // Away from every edge, inside and outside, the same colour.
                    if (Uniform(*gdiplus, x, y))
                        for (int k = 0; k < 4; ++k)
                            worstColour = std::max(worstColour, std::abs(gdiplus->pixels[i + size_t(k)] -
                                                                         ours->pixels[i + size_t(k)]));
                }
            EXPECT_LE(worst, 0.55) << name;
            EXPECT_LE(worstColour, 2) << name;
        }
}

TEST(RasterShapes, LeftToGdiplusWhereTheFillerCannotDraw) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    // A rotated transform, a clip and a gradient brush: the helpers then draw exactly what GDI+ draws.
    static const char* const kCases[] = {"rotated", "clipped", "gradient brush", "no frame"};
    for (const char* name : kCases) {
        const std::string which = name;
        const ShapeDrawing shape = [&](Gdiplus::Graphics& g, bool ours) {
            Gdiplus::SolidBrush solid(Gdiplus::Color(255, 40, 90, 200));
            Gdiplus::LinearGradientBrush gradient(PointF(0, 0), PointF(40, 0), Gdiplus::Color(255, 0, 0, 0),
                                                  Gdiplus::Color(255, 255, 255, 255));
            Gdiplus::Brush& brush = which == "gradient brush" ? static_cast<Gdiplus::Brush&>(gradient) : solid;
            if (which == "rotated") g.RotateTransform(20);
            if (which == "clipped") g.SetClip(Gdiplus::RectF(5, 5, 20, 20));
            Gdiplus::Pen solidPen(Gdiplus::Color(255, 200, 30, 30), 3), gradientPen(&gradient, 3);
            Gdiplus::Pen& pen = which == "gradient brush" ? gradientPen : solidPen;
            if (which == "no frame") {
                // A graphics object of a bitmap of its own draws through GDI+ however it is set up.
                Gdiplus::Bitmap bitmap(40, 40, PixelFormat32bppPARGB);
                Gdiplus::Graphics other(&bitmap);
                ours ? FillEllipseShape(other, brush, 2, 2, 30, 30) : (void)other.FillEllipse(&brush, 2, 2, 30, 30);
                Gdiplus::Color pixel;
                bitmap.GetPixel(16, 16, &pixel);
                g.FillRectangle(&solid, REAL(0), REAL(0), REAL(pixel.GetA() / 10.0), REAL(2));  // what it drew shows in the frame
                return;
            }
            ours ? FillEllipseShape(g, brush, 4, 6, 32, 24) : (void)g.FillEllipse(&brush, 4, 6, 32, 24);
            ours ? StrokeLine(g, pen, PointF(2, 2), PointF(38, 30)) : (void)g.DrawLine(&pen, PointF(2, 2), PointF(38, 30));
        };
        const auto gdiplus = Draw(shape, 3, false);
        const auto ours = Draw(shape, 3, true);
        ASSERT_TRUE(gdiplus && ours) << name;
        EXPECT_TRUE(gdiplus->pixels == ours->pixels) << name;
    }
}
