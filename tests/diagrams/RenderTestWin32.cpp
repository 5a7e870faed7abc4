// The diagram entry under Windows: the picture frame's sizes, the cases that give no picture, the fixtures
// of the class, state, entity-relationship and sequence kinds drawn at their natural size, the largest
// diagram of every kind drawn out to its far end, and that renders of every kind leave no GDI objects or
// memory behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "../../bench/LargeDiagrams.h"
#include "GdiCount.h"
#include "GraphChecks.h"
#include "TestSupport.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/DiagramRender.h"
#include "diagrams/graph/GraphDraw.h"
#include "document/TextFile.h"

namespace {

DiagramColors Colours() {
    DiagramColors c;
    c.background = 0xFFFFFF;
    c.text = 0x202020;
    c.nodeFill = 0xF0E0D0;
    c.nodeBorder = 0x804000;
    c.line = 0x606060;
    c.clusterFill = 0xF4F4F4;
    c.clusterBorder = 0xC0C0C0;
    return c;
}

// The helpers' GDI+ side for the test's scope: the pieces they cut a drawing into for GDI+ must add up to
// what GDI+ draws of the whole.
struct FrameRasterOff {
    bool was = UseFrameRaster(false);
    ~FrameRasterOff() { UseFrameRaster(was); }
};

// Bytes of the two pictures' pixels that differ by more than blending rounds; every byte when their sizes do.
size_t DifferingBytes(const Picture& a, const Picture& b) {
    if (a.pixels.size() != b.pixels.size()) return std::max(a.pixels.size(), b.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) differing += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 2;
    return differing;
}

TEST(PictureFrame, SizesAndSupersampling) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    static const struct {
        double contentW, contentH, scale;
        int available;
        int pixelW, pixelH, logicalW, displayW, displayH;  // pixelW 0: no picture
    } kCases[] = {
        {26, 26, 1, 10, 100, 100, 50, 40, 40},             // at least 40 wide, factor 2
        {176, 26, 1, 1000, 400, 100, 200, 200, 50},        // never wider than natural x scale
        {176, 26, 2, 1000, 400, 100, 200, 400, 100},       // twice the natural size: still factor 2
        {176, 26, 3.5, 1000, 800, 200, 200, 700, 175},     // ceil(700 / 200) = 4
        {1176, 76, 1, 900, 2400, 200, 1200, 900, 75},      // shrunk to the box
        {1176, 76, 1, 600, 2400, 200, 1200, 800, 67},      // but not below two thirds: wider than the box
        {1176, 76, 2, 600, 2400, 200, 1200, 1600, 133},    // and the zoom enlarges it
        {2976, 2976, 1, 900, 3000, 3000, 3000, 2000, 2000},  // factor falls to 1 for the pixel budget
        {8976, 76, 1, 900, 9000, 100, 9000, 6000, 67},     // a long thin drawing is lowered to 1, not refused
        {16000, 10, 1, 900, 0, 0, 0, 0, 0},                // wider than 16000 at any factor
        {3976, 14976, 1, 900, 0, 0, 0, 0, 0},              // 60 million pixels even at a factor of 1
    };
    for (const auto& c : kCases) {
        int w = -7, h = -7;
        bool drawn = false;
        auto picture = RenderChartToPicture(c.contentW, c.contentH, c.scale, c.available, w, h,
                                            [&](Gdiplus::Graphics&) { drawn = true; });
        if (c.pixelW == 0) {
            EXPECT_FALSE(picture) << c.contentW;
            EXPECT_EQ(w, -7);
            continue;
        }
        ASSERT_TRUE(picture) << c.contentW;
        EXPECT_TRUE(drawn);
        EXPECT_EQ(picture->pixelWidth, c.pixelW) << c.contentW;
        EXPECT_EQ(picture->pixelHeight, c.pixelH) << c.contentW;
        EXPECT_EQ(picture->width, c.logicalW) << c.contentW;
        EXPECT_EQ(w, c.displayW) << c.contentW;
        EXPECT_EQ(h, c.displayH) << c.contentW;
    }
}

TEST(PictureFrame, ContentStartsInsideTheMargin) {
    int w = 0, h = 0;
    auto picture = RenderChartToPicture(10, 10, 1, 100, w, h, [](Gdiplus::Graphics& g) {
        Gdiplus::SolidBrush red(GdiplusColor(0x0000FF));
        g.FillRectangle(&red, 0, 0, 10, 10);
    });
    ASSERT_TRUE(picture);  // 34 x 34 natural, factor 2: the square covers pixels 24 to 43
    auto pixel = [&](int x, int y) {
        return picture->pixels.data() + (size_t(y) * size_t(picture->pixelWidth) + size_t(x)) * 4;
    };
    EXPECT_EQ(pixel(30, 30)[2], 255);
    EXPECT_EQ(pixel(30, 30)[3], 255);
    EXPECT_EQ(pixel(10, 10)[3], 0);  // the margin stays transparent
    EXPECT_EQ(pixel(50, 50)[3], 0);
}

// Large boxes have their inside written into the frame and their rim drawn in pieces: the pixels must be
// what one fill and one stroke (StrokePath) of the whole path give, over what was drawn before, at every factor, with
// square and round corners, at fractional positions and reaching out of the frame.
TEST(PictureFrame, LargeRoundedBoxesLookAsOneFillAndStroke) {
    const FrameRasterOff gdiplusOnly;
    static const struct {
        double x, y, w, h, r, scale;
    } kCases[] = {
        {10, 10, 300, 200, 9, 1},       // factor 2
        {10.3, 7.6, 300.5, 200.25, 9, 2.5},  // factor 3 (within the available 900), fractional edges
        {0, 0, 310, 210, 0, 1},         // square corners, along the frame's edge
        {-40, 20, 400, 150, 40, 1},     // reaching out of the frame on the left and the right
        {20, 20, 40, 30, 9, 1},         // too small for the pixels to be written directly
    };
    for (const auto& c : kCases)
        for (const bool outlined : {true, false}) {
            auto render = [&](bool direct) {
                int w = 0, h = 0;
                return RenderToPicture(320, 220, 0, 0, c.scale, 900, w, h,
                                       [&](Gdiplus::Graphics& g, const FramePixels& frame) {
                                           Gdiplus::SolidBrush under(GdiplusColor(0x3080C0));
                                           g.FillEllipse(&under, 0, 0, 160, 120);  // the rim blends over it
                                           Gdiplus::Pen pen(GdiplusColor(0x202020), 1.2f);
                                           if (direct) {
                                               PaintRoundedRectangle(g, frame, c.x, c.y, c.w, c.h, c.r, 0xF0E0D0,
                                                                     outlined ? &pen : nullptr);
                                               return;
                                           }
                                           Gdiplus::GraphicsPath path;
                                           AddRoundedRectangle(path, c.x, c.y, c.w, c.h, c.r);
                                           Gdiplus::SolidBrush fill(GdiplusColor(0xF0E0D0));
                                           g.FillPath(&fill, &path);
                                           if (outlined) StrokePath(g, pen, path);
                                       });
            };
            const auto whole = render(false), pieces = render(true);
            ASSERT_TRUE(whole && pieces);
            EXPECT_EQ(DifferingBytes(*whole, *pieces), 0u) << c.x << (outlined ? " outlined" : "");
        }
}

// The figures of a path flattened: the types of every point, the starts and closings of its figures.
struct FlatOutline {
    std::vector<Gdiplus::PointF> points;
    std::vector<BYTE> types;
    int Count(BYTE mask, BYTE value) const {
        return int(std::count_if(types.begin(), types.end(), [&](BYTE t) { return (t & mask) == value; }));
    }
};

FlatOutline Flatten(const Gdiplus::GraphicsPath& path, double scale) {
    const INT n = path.GetPointCount();
    std::vector<Gdiplus::PointF> points(static_cast<size_t>(n));
    std::vector<BYTE> types(static_cast<size_t>(n));
    path.GetPathPoints(points.data(), n);
    path.GetPathTypes(types.data(), n);
    FlatOutline flat;
    FlattenCurves(points.data(), types.data(), n, scale, flat.points, flat.types);
    return flat;
}

// Cut into lines, curves keep to within a fifth of a device pixel (plus the error of the Beziers of an arc,
// under 0.03 % of its radius), anywhere in and beyond the frame; lines stay, as do the figures' starts
// and closings; a curve far too long or not finite is cut into a bounded number of lines.
TEST(PictureFrame, FlattenedCurvesKeepToTheCurve) {
    static const struct {
        double cx, cy, r, scale;
    } kCircles[] = {
        {13, 7600, 3, 2},     // a 3-px bar's end far down a gantt chart's frame
        {450, 15800, 9, 1},   // a rounded corner at the foot of the tallest frame
        {100, 100, 120, 4},   // a pie's disc at the finest supersampling
        {2e5, 3e5, 5000, 1},  // far beyond any frame
    };
    for (const auto& c : kCircles) {
        Gdiplus::GraphicsPath path;
        path.AddEllipse(Gdiplus::REAL(c.cx - c.r), Gdiplus::REAL(c.cy - c.r), Gdiplus::REAL(2 * c.r),
                        Gdiplus::REAL(2 * c.r));
        path.AddLine(Gdiplus::REAL(c.cx), Gdiplus::REAL(c.cy), Gdiplus::REAL(c.cx + c.r), Gdiplus::REAL(c.cy));
        const FlatOutline flat = Flatten(path, c.scale);
        ASSERT_EQ(flat.points.size(), flat.types.size());
        EXPECT_EQ(flat.Count(Gdiplus::PathPointTypePathTypeMask, Gdiplus::PathPointTypeBezier), 0) << c.cy;
        EXPECT_EQ(flat.Count(Gdiplus::PathPointTypePathTypeMask, Gdiplus::PathPointTypeStart), 2) << c.cy;
        EXPECT_EQ(flat.Count(Gdiplus::PathPointTypeCloseSubpath, Gdiplus::PathPointTypeCloseSubpath), 1) << c.cy;
        EXPECT_LE(flat.points.size(), 4u * 1024 + 2) << c.cy;
        // The circle's points, and the middle of each line between two of them, lie on the circle within
        // the bound; the second figure (the radius) is left as it was.
        const double allowed = 0.2 / c.scale + 3e-4 * c.r + 1e-6 * c.cy;  // the last for float positions
        size_t onCircle = 0;
        for (size_t i = 0; i + 1 < flat.points.size(); ++i) {
            if ((flat.types[i + 1] & Gdiplus::PathPointTypePathTypeMask) == Gdiplus::PathPointTypeStart) break;
            const double x = (double(flat.points[i].X) + flat.points[i + 1].X) / 2 - c.cx;
            const double y = (double(flat.points[i].Y) + flat.points[i + 1].Y) / 2 - c.cy;
            EXPECT_LE(c.r - std::hypot(x, y), allowed) << c.cy << " line " << i;
            EXPECT_LE(std::hypot(double(flat.points[i].X) - c.cx, double(flat.points[i].Y) - c.cy) - c.r, allowed)
                << c.cy << " point " << i;
            ++onCircle;
        }
        EXPECT_GE(onCircle, 8u) << c.cy;
        EXPECT_EQ(flat.points.back().X, Gdiplus::REAL(c.cx + c.r)) << c.cy;
    }
    const Gdiplus::REAL inf = std::numeric_limits<Gdiplus::REAL>::infinity();
    const Gdiplus::PointF hostile[][4] = {{{0, 0}, {1e30f, 0}, {-1e30f, 1e30f}, {5, 5}},
                                          {{0, 0}, {inf, 0}, {0, inf}, {5, 5}},
                                          {{0, 0}, {std::nanf(""), 0}, {0, 1}, {5, 5}}};
    for (const auto& points : hostile) {
        const BYTE types[] = {Gdiplus::PathPointTypeStart, Gdiplus::PathPointTypeBezier, Gdiplus::PathPointTypeBezier,
                              Gdiplus::PathPointTypeBezier | Gdiplus::PathPointTypeCloseSubpath};
        std::vector<Gdiplus::PointF> flatPoints;
        std::vector<BYTE> flatTypes;
        FlattenCurves(points, types, 4, 4, flatPoints, flatTypes);
        EXPECT_LE(flatPoints.size(), 1025u);
        EXPECT_EQ(flatTypes.back(), Gdiplus::PathPointTypeLine | Gdiplus::PathPointTypeCloseSubpath);
    }
}

// Outlines stroked through StrokePath look as GDI+'s own strokes of their curves (where those are safe).
TEST(PictureFrame, FlattenedOutlinesLookAsTheirCurves) {
    const FrameRasterOff gdiplusOnly;
    static const struct {
        const char* what;
        void (*add)(Gdiplus::GraphicsPath& path);
        double pen;
        bool dashed;
    } kCases[] = {
        {"3-px bar", [](Gdiplus::GraphicsPath& p) { AddRoundedRectangle(p, 20.3, 30.2, 6, 22, 4); }, 1.2, false},
        {"rounded box", [](Gdiplus::GraphicsPath& p) { AddRoundedRectangle(p, 10.5, 10, 200, 120, 9); }, 1.6, false},
        {"stadium", [](Gdiplus::GraphicsPath& p) { AddRoundedRectangle(p, 30, 140, 150, 40, 20); }, 2, false},
        {"ring", [](Gdiplus::GraphicsPath& p) { p.AddEllipse(50.f, 20.f, 18.f, 18.f); }, 3, false},
        {"pie slice", [](Gdiplus::GraphicsPath& p) { p.AddPie(10.f, 10.f, 240.f, 180.f, 30.f, 100.f); }, 2, false},
        {"dashed curve",
         [](Gdiplus::GraphicsPath& p) { p.AddBezier(10.f, 10.f, 100.f, 10.f, 100.f, 190.f, 250.f, 190.f); }, 3, true},
    };
    for (const auto& c : kCases)
        for (const double scale : {1.0, 2.5}) {  // factors 2 and 3
            auto render = [&](bool flattened) {
                int w = 0, h = 0;
                return RenderChartToPicture(260, 200, scale, 900, w, h, [&](Gdiplus::Graphics& g) {
                    Gdiplus::Pen pen(GdiplusColor(0x202020), Gdiplus::REAL(c.pen));
                    pen.SetLineJoin(Gdiplus::LineJoinRound);
                    if (c.dashed) {
                        const Gdiplus::REAL dashes[] = {3, 3};
                        pen.SetDashPattern(dashes, 2);
                    }
                    Gdiplus::GraphicsPath path;
                    c.add(path);
                    if (flattened)
                        StrokePath(g, pen, path);
                    else
                        g.DrawPath(&pen, &path);
                });
            };
            const auto curves = render(false), lines = render(true);
            ASSERT_TRUE(curves && lines);
            ASSERT_EQ(curves->pixels.size(), lines->pixels.size());
            // A pixel may differ only on the rim of GDI+'s stroke (both painted and clear pixels around it),
            // where cutting the curve a fraction of a pixel elsewhere moves the edge by one.
            const int pw = curves->pixelWidth, ph = curves->pixelHeight;
            auto alpha = [&](const Picture& p, int x, int y) {
                return int(p.pixels[(size_t(y) * size_t(pw) + size_t(x)) * 4 + 3]);
            };
            size_t painted = 0, differing = 0, offRim = 0;
            for (int y = 1; y + 1 < ph; ++y)
                for (int x = 1; x + 1 < pw; ++x) {
                    painted += alpha(*curves, x, y) != 0;
                    if (std::abs(alpha(*curves, x, y) - alpha(*lines, x, y)) <= 2) continue;
                    ++differing;
                    bool paintedNear = false, clearNear = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            paintedNear |= alpha(*curves, x + dx, y + dy) != 0;
                            clearNear |= alpha(*curves, x + dx, y + dy) == 0;
                        }
                    offRim += !(paintedNear && clearNear);
                }
            EXPECT_GT(painted, 200u) << c.what;
            EXPECT_EQ(offRim, 0u) << c.what << " at scale " << scale;
            EXPECT_LE(differing, painted / 5) << c.what << " at scale " << scale;
        }
}

// Large rectangle outlines are stroked side by side, their square corners drawn whole.
TEST(PictureFrame, LargeRectangleOutlinesLookAsOneStroke) {
    const FrameRasterOff gdiplusOnly;
    static const struct {
        double x, y, w, h, pen, scale;
    } kCases[] = {
        {10, 10, 300, 200, 1.4, 1},         // factor 2
        {10.3, 7.6, 290.5, 190.25, 3, 2.5},  // factor 3, fractional edges, a wide pen
        {20, 20, 30, 20, 1.4, 1},           // small enough for one stroke
    };
    for (const auto& c : kCases) {
        auto render = [&](bool sides) {
            int w = 0, h = 0;
            return RenderChartToPicture(320, 220, c.scale, 900, w, h, [&](Gdiplus::Graphics& g) {
                Gdiplus::Pen pen(GdiplusColor(0x202020), Gdiplus::REAL(c.pen));
                if (sides)
                    StrokeRectangle(g, pen, c.x, c.y, c.w, c.h);
                else
                    g.DrawRectangle(&pen, Gdiplus::REAL(c.x), Gdiplus::REAL(c.y), Gdiplus::REAL(c.w), Gdiplus::REAL(c.h));
            });
        };
        const auto whole = render(false), sides = render(true);
        ASSERT_TRUE(whole && sides);
        EXPECT_EQ(DifferingBytes(*whole, *sides), 0u) << c.x;
    }
}

// Node fills write the pixels well inside every shape into the frame: what FillPath of the outline gives.
TEST(PictureFrame, NodeFillsLookAsOneFill) {
    const FrameRasterOff gdiplusOnly;
    for (int shape = int(NodeShape::Rect); shape <= int(NodeShape::ClassBox); ++shape)
        for (const double scale : {1.0, 2.5}) {  // factors 2 and 3
            GraphNode node;
            node.shape = NodeShape(shape);
            node.width = 131.3;
            node.height = 67.7;
            auto render = [&](bool direct) {
                int w = 0, h = 0;
                return RenderToPicture(160, 90, 0, 0, scale, 900, w, h,
                                       [&](Gdiplus::Graphics& g, const FramePixels& frame) {
                                           Gdiplus::SolidBrush under(GdiplusColor(0x3080C0));
                                           g.FillEllipse(&under, 0, 0, 80, 60);
                                           Gdiplus::GraphicsPath path;
                                           AddNodeShapePath(path, node, 10.4, 9.8);
                                           Gdiplus::SolidBrush fill(GdiplusColor(0xF0E0D0));
                                           if (direct)
                                               FillNodeShape(g, frame, node, 10.4, 9.8, path, 0xF0E0D0);
                                           else
                                               g.FillPath(&fill, &path);
                                       });
            };
            const auto whole = render(false), parts = render(true);
            ASSERT_TRUE(whole && parts);
            EXPECT_EQ(DifferingBytes(*whole, *parts), 0u) << "shape " << shape << " at scale " << scale;
        }
}

TEST(DiagramText, FontsAndMeasuring) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    const DiagramFonts missing = CreateDiagramFonts(L"No Such Family");
    EXPECT_FALSE(missing.family);
    ASSERT_TRUE(missing.fallbackFamily && missing.textFont && missing.smallFont && missing.boldFont && missing.titleFont);
    Gdiplus::Bitmap bitmap(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics graphics(&bitmap);
    double w = -1, h = -1;
    MeasureText(graphics, *missing.textFont, L"", w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    double w1 = 0, h1 = 0, w2 = 0, h2 = 0, wt = 0, ht = 0;
    MeasureText(graphics, *missing.textFont, L"Step", w1, h1);
    MeasureText(graphics, *missing.textFont, L"Step\nStep", w2, h2);
    MeasureText(graphics, *missing.titleFont, L"Step", wt, ht);
    EXPECT_GT(w1, 2);
    EXPECT_GT(h1, 10);
    EXPECT_NEAR(w2, w1, 1);  // two lines as wide as one
    EXPECT_GT(h2, 1.5 * h1);
    EXPECT_GT(wt, w1);  // 18 px bold is wider than 15 px regular
}

TEST(RenderDiagram, BrokenUnknownAndEmptyTextGiveNoPicture) {
    static const wchar_t* kCases[] = {
        L"",
        L"   \n\n",
        L"%% only\n",
        L"---\ntitle: x\n---\n",
        L"unknown A-->B",
        L"graph TD",
        L"graph TD\n[[[",
        L"classDiagram\nDuck",
        L"gantt\ntitle x",
        L"\x01\x02\xFFFF\x7F",
    };
    for (const wchar_t* text : kCases) {
        int w = -1, h = -1;
        EXPECT_FALSE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 600, w, h)) << text;
        EXPECT_EQ(w, -1);
    }
    // An unclosed bracket ends the statement behind the node id. The nodes read so far are drawn when
    // nothing more is lost (an unclosed quote holds the rest as its text, an unclosed bracket at the end holds
    // no link); where the rest still holds a link, its edge and node would be lost, so the source shows.
    for (const wchar_t* text : {L"graph TD\nA[\"unterminated --> B", L"graph TD\nA --> B\nC{{x"}) {
        int w = -1, h = -1;
        EXPECT_TRUE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 600, w, h)) << text;
    }
    int w = -1, h = -1;
    EXPECT_FALSE(RenderDiagram(L"graph TD\nA[unclosed --> B\nC{{x", L"Segoe UI", Colours(), 1, 600, w, h));
}

TEST(RenderDiagram, FlowchartGivesAPictureOfItsNaturalSize) {
    int w = 0, h = 0;
    auto picture = RenderDiagram(L"graph LR\nA[Start] --> B{Choice}\nB -->|yes| C((Done))", L"No Such Font", Colours(),
                                 1, 2000, w, h);
    ASSERT_TRUE(picture);
    EXPECT_EQ(w, picture->width);
    EXPECT_EQ(h, picture->height);
    EXPECT_GT(picture->width, picture->height);
    EXPECT_EQ(picture->pixelWidth, 2 * picture->width);
}

// Pixels in which green stands well above red and blue; with a green line colour only edges and their
// marks have them. And opaque pixels of the white background colour: only label plates have them.
size_t GreenPixels(const Picture& p) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < p.pixels.size(); i += 4)
        count += p.pixels[i + 1] > p.pixels[i] + 60 && p.pixels[i + 1] > p.pixels[i + 2] + 60;
    return count;
}
size_t PlatePixels(const Picture& p) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < p.pixels.size(); i += 4)
        count += p.pixels[i] >= 0xF8 && p.pixels[i + 1] >= 0xF8 && p.pixels[i + 2] >= 0xF8 && p.pixels[i + 3] == 0xFF;
    return count;
}

TEST(RenderDiagram, InvisibleLinksAreLaidOutButNotDrawn) {
    DiagramColors colours = Colours();
    colours.line = 0x0000C000;
    int w = 0, h = 0, hiddenW = 0, hiddenH = 0;
    auto drawn = RenderDiagram(L"graph TD\nA -->|shown| B", L"Segoe UI", colours, 1, 600, w, h);
    auto hidden = RenderDiagram(L"graph TD\nA ~~~|hidden| B", L"Segoe UI", colours, 1, 600, hiddenW, hiddenH);
    ASSERT_TRUE(drawn && hidden);
    EXPECT_GT(GreenPixels(*drawn), 0u);
    EXPECT_GT(PlatePixels(*drawn), 0u);
    EXPECT_EQ(GreenPixels(*hidden), 0u);
    EXPECT_EQ(PlatePixels(*hidden), 0u);
    EXPECT_EQ(hiddenH, h);  // laid out as a drawn link is: B below A
}

TEST(RenderDiagram, TooManyNodesOrEdgesShowTheSource) {
    std::wstring nodes = L"graph TD\n";
    for (int i = 0; i <= 400; ++i) nodes += L"n" + std::to_wstring(i) + L"\n";
    std::wstring edges = L"graph TD\n";
    for (int i = 0; i <= 1500; ++i) edges += L"a --> b\n";
    int w = 0, h = 0;
    EXPECT_FALSE(RenderDiagram(nodes, L"Segoe UI", Colours(), 1, 600, w, h));
    EXPECT_FALSE(RenderDiagram(edges, L"Segoe UI", Colours(), 1, 600, w, h));
}

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    return counters.PrivateUsage;
}

TEST(RenderDiagram, ManyRendersLeaveGdiObjectsAndMemoryWhereTheyWere) {
    static const wchar_t* kTexts[] = {
        L"flowchart TD\nsubgraph s [Group]\nA([Begin]) --> B{Ask}\nend\nB -- yes --> C[(Store)]\nB -.->|no| D>Flag]\n"
        L"C ==> A\nD --x C\nD --> D\nclassDef k fill:#f96\nclass C k",
        L"classDiagram\nclass Shape {\n<<interface>>\n+area() double\n}\nShape <|-- Circle\n"
        L"Circle \"1\" *-- \"*\" Point : centre\nCircle : +radius",
        L"stateDiagram-v2\n[*] --> Idle\nstate Busy {\n[*] --> Working\nWorking --> [*]\n}\nIdle --> Busy : start\n"
        L"state c <<choice>>\nBusy --> c\nc --> Idle\nnote right of Idle : waits\nc --> [*]",
        L"erDiagram\nA ||--o{ B : has\nB }|..|| C : uses\nA {\nint id PK\nstring name\n}\nC |o--|{ A",
        L"sequenceDiagram\nautonumber\nactor U\nU->>+S: ask\nloop twice\nS-->>U: answer\nend\nalt yes\nS-)U: ok\n"
        L"else no\nS--xU: no\nend\nNote over U,S: done\nrect rgb(200, 220, 255)\nS->>S: tidy\nend\ndeactivate S",
    };
    for (const wchar_t* text : kTexts) {
        int w = 0, h = 0;
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(RenderDiagram(text, L"Segoe UI", Colours(), 1.5, 600, w, h)) << text;
        const int gdiBefore = CountGdiObjects();
        const size_t memoryBefore = PrivateBytes();
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(RenderDiagram(text, L"Segoe UI", Colours(), 1.5, 600, w, h));
        EXPECT_EQ(CountGdiObjects(), gdiBefore) << text;
        EXPECT_LT(PrivateBytes(), memoryBefore + 4 * 1024 * 1024) << text;
    }
}

// The pixels of a freed picture are drawn into again, cleared: the next picture is what a fresh frame gives.
// What is kept stays within one picture of the largest frame, and ReleaseDiagramFrames frees it.
TEST(PictureFrame, AFreedPicturesPixelsAreClearedAndDrawnIntoAgain) {
    const FrameDrawing corner = [](Gdiplus::Graphics&, const FramePixels& frame) {
        FillFramePixels(frame, 0, 0, frame.width / 4, frame.height / 4, 0x3060C0);
    };
    const FrameDrawing whole = [](Gdiplus::Graphics&, const FramePixels& frame) {
        FillFramePixels(frame, 0, 0, frame.width, frame.height, 0x0000FF);
    };
    int w = 0, h = 0;
    ReleaseDiagramFrames();
    const auto fresh = RenderToPicture(400, 300, 0, 0, 1, 800, w, h, corner);
    ASSERT_TRUE(fresh);
    ASSERT_GE(fresh->pixels.size(), size_t(256 * 1024));
    auto covered = RenderToPicture(400, 300, 0, 0, 1, 800, w, h, whole);
    ASSERT_TRUE(covered);
    const uint8_t* coveredPixels = covered->pixels.data();
    covered.reset();
    EXPECT_EQ(KeptDiagramFrameBytes(), fresh->pixels.size());
    const auto again = RenderToPicture(400, 300, 0, 0, 1, 800, w, h, corner);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels.data(), coveredPixels);
    EXPECT_TRUE(again->pixels == fresh->pixels);
    EXPECT_EQ(KeptDiagramFrameBytes(), 0u);

    std::vector<std::shared_ptr<Picture>> large;
    for (int i = 0; i < 6; ++i) large.push_back(RenderToPicture(1000 + i, 1000, 0, 0, 1, 1000, w, h, corner));
    large.clear();
    EXPECT_GT(KeptDiagramFrameBytes(), 0u);
    EXPECT_LE(KeptDiagramFrameBytes(), size_t(64) << 20);
    ReleaseDiagramFrames();
    EXPECT_EQ(KeptDiagramFrameBytes(), 0u);
}

// Every kind clears its frame as it draws on it: drawn into the leftover pixels of a freed picture, a
// diagram is what a fresh frame gives, its background clear wherever nothing covers it.
TEST(PictureFrame, EveryKindDrawsOverLeftoverPixelsAsOverAFreshFrame) {
    static const wchar_t* const kDiagrams[] = {
        L"flowchart LR\nsubgraph s [Stage]\nA[Start] --> B{Check}\nend\nB -->|yes| C((Done))\nB -.-> D[(Store)]",
        L"sequenceDiagram\nparticipant A as Alice\nparticipant B\nrect rgb(200, 220, 255)\nA->>B: Hello\n"
        L"Note over A,B: a note\nB-->>A: Hi\nend\nloop Every minute\nA-)B: ping\nend",
        L"classDiagram\nclass Animal {\n+String name\n+eat() void\n}\nAnimal <|-- Duck\nAnimal <|-- Fish",
        L"stateDiagram-v2\n[*] --> Still\nstate Moving {\n[*] --> Slow\nSlow --> Fast\n}\nStill --> Moving : go\n"
        L"Moving --> [*]",
        L"erDiagram\nCUSTOMER ||--o{ ORDER : places\nORDER ||--|{ LINE : contains\nCUSTOMER {\nstring name\n}",
        L"gantt\ntitle Plan\ndateFormat YYYY-MM-DD\nsection Build\nDesign :done, a1, 2024-01-01, 5d\n"
        L"Code :active, a2, after a1, 10d\nsection Ship\nTest :crit, 2024-01-12, 4d\nRelease :milestone, 2024-01-20, 0d",
        L"pie title Pets\n\"Dogs\" : 386\n\"Cats\" : 85\n\"Rats\" : 15",
        L"mindmap\n  root((Plan))\n    Build\n      Code\n    Ship",
        L"timeline\ntitle History\n2002 : LinkedIn\n2004 : Facebook : Google\n2006 : Twitter",
        L"gitGraph\ncommit\nbranch develop\ncommit\ncheckout main\ncommit\nmerge develop",
    };
    for (const wchar_t* text : kDiagrams) {
        ReleaseDiagramFrames();
        int w = 0, h = 0;
        const auto fresh = RenderDiagram(text, L"Segoe UI", Colours(), 1, 900, w, h);
        ASSERT_TRUE(fresh) << WideToUtf8(text);
        ASSERT_GE(fresh->pixels.size(), size_t(256 * 1024)) << WideToUtf8(text);  // kept when freed
        // Leftovers anywhere (a frame cleared whole, then written all over), and leftovers of a frame cleared
        // as drawn on, known to lie where it drew: blocks and bars across the frame.
        for (const FrameClearing clearing : {FrameClearing::Whole, FrameClearing::AsDrawn}) {
            auto leftover = RenderToPicture(
                fresh->width - 24, fresh->height - 24, 0, 0, 1, 900, w, h,
                [&](Gdiplus::Graphics&, const FramePixels& frame) {
                    if (clearing == FrameClearing::AsDrawn) {
                        for (int i = 0; i < 12; ++i)
                            FillFramePixels(frame, frame.width * i / 13, frame.height * i / 12,
                                            frame.width * i / 13 + frame.width / 5 + 3, frame.height * (i + 1) / 12,
                                            0x102030u * uint32_t(i + 1));
                        FillFramePixels(frame, 0, frame.height / 2, frame.width, frame.height / 2 + 9, 0x4080C0);
                        return;
                    }
                    const size_t bytes = size_t(frame.width) * size_t(frame.height) * 4;
                    for (size_t i = 0; i < bytes; ++i) frame.bits[i] = uint8_t(i * 37 + 11);
                },
                clearing);
            ASSERT_TRUE(leftover);
            ASSERT_EQ(leftover->pixels.size(), fresh->pixels.size());
            leftover.reset();
            ASSERT_EQ(KeptDiagramFrameBytes(), fresh->pixels.size());
            const auto again = RenderDiagram(text, L"Segoe UI", Colours(), 1, 900, w, h);
            ASSERT_TRUE(again);
            EXPECT_EQ(KeptDiagramFrameBytes(), 0u) << "drawn into the leftover pixels";
            EXPECT_TRUE(again->pixels == fresh->pixels) << WideToUtf8(text) << ": " << DifferingBytes(*again, *fresh);
            EXPECT_EQ(again->pixels[3], 0) << "the corner is clear";
            EXPECT_EQ(again->pixels[again->pixels.size() - 1], 0) << "the corner is clear";
        }
    }
    ReleaseDiagramFrames();
}

TEST(RenderDiagram, RunningOutOfMemoryGivesNoPictureAndTheNextRenderWorks) {
    // Only a 32-bit process can have its whole address space taken: reserved, not committed, so it costs
    // no memory. Every size down to a page is taken, so neither the heap nor GDI+ can grow.
    if (sizeof(void*) != 4) GTEST_SKIP() << "the address space of a 64-bit process cannot be exhausted";
    const wchar_t* text = L"flowchart LR\nA[Start] --> B{Choice}\nB -- yes --> C[Done]\nB -- no --> D[Again]";
    int w = 0, h = 0;
    ASSERT_TRUE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 600, w, h));
    ReleaseDiagramFrames();  // a kept pixel buffer would let the next picture be drawn without new memory
    std::vector<void*> taken;
    taken.reserve(65536);
    for (SIZE_T size = SIZE_T(64) << 20; size >= 4096; size /= 2)
        while (taken.size() < taken.capacity()) {
            void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!block) break;
            taken.push_back(block);
        }
    bool pictureWithoutMemory = false;
    for (int i = 0; i < 3; ++i) pictureWithoutMemory |= bool(RenderDiagram(text, L"Segoe UI", Colours(), 1, 600, w, h));
    for (void* block : taken) VirtualFree(block, 0, MEM_RELEASE);
    EXPECT_FALSE(pictureWithoutMemory);
    EXPECT_TRUE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 600, w, h));
}

TEST(DiagramKinds, FixturesAreDrawnAtTheirNaturalSize) {
    for (const char* name : {"class-domain-model", "state-order", "er-schema", "sequence-login"}) {
        std::wstring text, encoding;
        ASSERT_TRUE(ReadTextFile(TestDataPath(std::string("diagrams/") + name + ".mmd"), text, encoding)) << name;
        int w = 0, h = 0;
        auto picture = RenderDiagram(text, L"Segoe UI", Colours(), 1, 4000, w, h);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(w, picture->width) << name;
        EXPECT_EQ(h, picture->height) << name;
        EXPECT_GT(picture->width, 300) << name;
        // Something is drawn inside the margin, which stays transparent.
        size_t opaque = 0;
        for (size_t i = 3; i < picture->pixels.size(); i += 4) opaque += picture->pixels[i] != 0;
        EXPECT_GT(opaque, picture->pixels.size() / 4 / 50) << name;
        EXPECT_EQ(picture->pixels[3], 0) << name;
    }
}

// A state described before the composite that holds it is drawn inside it, as the one described inside
// is; what the readers keep now (odd ids, named shapes, Markdown strings, dates of a dateFormat) is drawn.
TEST(DiagramKinds, StatesDescribedFirstAreDrawnInTheirComposite) {
    int firstW = 0, firstH = 0, insideW = 0, insideH = 0;
    ASSERT_TRUE(RenderDiagram(L"stateDiagram-v2\nX : waits here\nstate C {\n[*] --> X\nX --> Y\n}\nC --> Z",
                              L"Segoe UI", Colours(), 1, 4000, firstW, firstH));
    ASSERT_TRUE(RenderDiagram(L"stateDiagram-v2\nstate C {\n[*] --> X\nX : waits here\nX --> Y\n}\nC --> Z",
                              L"Segoe UI", Colours(), 1, 4000, insideW, insideH));
    EXPECT_EQ(firstW, insideW);
    EXPECT_EQ(firstH, insideH);
    for (const wchar_t* text :
         {L"flowchart LR\n.git --> repo*\nrepo* -. borrow .-> .cache\nA@{ shape: f-circ } --> B@{ shape: diam }\n"
          L"B -->\n  C[\"`**bold** <cell-N>`\"]",
          L"gantt\ndateFormat YYYY-MM\nA : a, 2024-01, 2M\nB : 2024-02, 1M\nM : milestone, after a, 1M",
          L"classDiagram\nclass Registry {\n+functions Dict~Functions~\n}"}) {
        int w = 0, h = 0;
        EXPECT_TRUE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 4000, w, h)) << std::wstring(text).substr(0, 12);
    }
}

// With the text measured as it is drawn, no edge passes through a box but its ends: the entity diagram whose
// edges from TENANTS ran behind USERS, and the flowcharts whose edges back up to a decision crossed boxes.
TEST(DiagramKinds, MeasuredEdgesPassNoBoxButTheirEnds) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    std::unique_ptr<Gdiplus::FontFamily> family = FindFontFamily(L"Segoe UI");
    ASSERT_TRUE(family);
    std::unique_ptr<Gdiplus::Font> label = MakeDiagramFont(family.get(), 15, Gdiplus::FontStyleRegular);
    std::unique_ptr<Gdiplus::Font> small = MakeDiagramFont(family.get(), 13, Gdiplus::FontStyleRegular);
    std::unique_ptr<Gdiplus::Font> bold = MakeDiagramFont(family.get(), 13, Gdiplus::FontStyleBold);
    Gdiplus::Bitmap bitmap(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics graphics(&bitmap);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    for (const char* name : {"er-tenants", "flowchart-retries", "decision-tree", "er-schema", "state-loops"}) {
        std::wstring text, encoding;
        ASSERT_TRUE(ReadTextFile(TestDataPath(std::string("diagrams/") + name + ".mmd"), text, encoding)) << name;
        ReadGraph r(text);
        ASSERT_TRUE(r.drawn) << name;
        GdiplusMeasure measure{&graphics, {label.get(), small.get(), bold.get()}};
        GraphLayout layout(r.graph, DiagramMeasure{&measure, MeasureWithGdiplus});
        ASSERT_TRUE(LayOutGraph(layout)) << name;
        ExpectRoutesClear(name, layout);
        int w = 0, h = 0;
        EXPECT_TRUE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 4000, w, h)) << name;
    }
}

// Opaque pixels of the picture in the rows [top, bottom) and the columns [left, right).
size_t OpaqueIn(const Picture& p, int left, int top, int right, int bottom) {
    size_t opaque = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            opaque += p.pixels[(size_t(y) * size_t(p.pixelWidth) + size_t(x)) * 4 + 3] == 255;
    return opaque;
}

// The largest diagram of each kind gives a picture painted out to its far end, where the outlines of its
// shapes lie at the largest coordinates a frame has.
TEST(DiagramKinds, EachAtItsLargestIsDrawnToItsFarEnd) {
    for (const LargeDiagram& d : kLargeDiagrams) {
        int w = 0, h = 0;
        const auto picture = RenderDiagram(d.make(), L"Segoe UI", Colours(), 1, 900, w, h);
        EXPECT_TRUE(picture) << d.name;
        if (!picture) continue;
        const int pw = picture->pixelWidth, ph = picture->pixelHeight;
        const int margin = 12 * pw / picture->width;  // the frame's margin in pixels, at its supersampling
        // Painted in the last eighth of its longer side inside the margin.
        const size_t painted = ph >= pw ? OpaqueIn(*picture, margin, ph - margin - ph / 8, pw - margin, ph - margin)
                                        : OpaqueIn(*picture, pw - margin - pw / 8, margin, pw - margin, ph - margin);
        EXPECT_GT(painted, 0u) << d.name;
    }
}

// The runs of rows of the picture that hold text of the colour (strong enough to tell from the blends of
// other colours): one for each line of text, when the lines stand above one another.
size_t TextLines(const Picture& p, uint32_t colour) {
    const int red = int(colour & 0xFF), green = int((colour >> 8) & 0xFF), blue = int((colour >> 16) & 0xFF);
    size_t runs = 0;
    bool inRun = false;
    for (int y = 0; y < p.pixelHeight; ++y) {
        bool text = false;
        for (int x = 0; x < p.pixelWidth && !text; ++x) {
            const uint8_t* px = &p.pixels[(size_t(y) * size_t(p.pixelWidth) + size_t(x)) * 4];
            text = px[3] == 255 && std::abs(px[2] - red) < 40 && std::abs(px[1] - green) < 40 &&
                   std::abs(px[0] - blue) < 40;
        }
        runs += text && !inRun;
        inRun = text;
    }
    return runs;
}

size_t LineCount(const std::wstring& text) {
    return text.empty() ? 0 : 1 + size_t(std::count(text.begin(), text.end(), L'\n'));
}

// Every line of every label is drawn: under wine a label measured unscaled lost its second line when drawn
// supersampled ("(1) Status 416 should not happen" shown, "but moves to full sync" lost). Transitions of a
// state diagram and links of a flowchart, top down so that each line of text has rows of its own, with labels
// of two lines, the first long (and wrapped), and of three, at the supersampling of several scales.
TEST(RenderDiagram, EveryLineOfALabelIsDrawn) {
    DiagramColors colours = Colours();
    colours.text = 0x0000D0;
    const wchar_t* sources[] = {
        L"stateDiagram-v2\nPartial --> FullSync : (1) Status 416 should not happen<br>but moves to full sync\n"
        L"FullSync --> Done : finished<br>with the last page",
        L"flowchart TD\nA[Partial] -->|\"(1) Status 416 should not happen<br>but moves to full sync\"| B[Full sync]\n"
        L"B -->|finished<br>with the last page<br>and its links| C[Done]",
        L"stateDiagram-v2\nA --> B : Status-416-should-never-happen-here<br>but moves on<br>to a full sync",
    };
    for (const wchar_t* source : sources)
        for (const double scale : {1.0, 1.25, 2.5}) {
            ReadGraph r(source);
            ASSERT_TRUE(r.drawn);
            int w = 0, h = 0;
            const auto picture = RenderGraphPicture(r.graph, L"Segoe UI", colours, scale, 800, w, h);
            ASSERT_TRUE(picture);
            size_t lines = 0;
            for (const GraphNode& node : r.graph.nodes)
                if (!node.isDummy && node.kind == NodeKind::Normal) lines += LineCount(node.label);
            for (const GraphEdge& edge : r.graph.edges) lines += LineCount(edge.label);
            EXPECT_EQ(TextLines(*picture, colours.text), lines)
                << std::string(source, source + std::wcslen(source)) << " at " << scale;
        }
}

TEST(DiagramKinds, BrokenTextGivesNoPicture) {
    for (const wchar_t* text :
         {L"classDiagram\nA <|-- \nBig Name : x", L"classDiagram\n<<interface", L"stateDiagram\n-->",
          L"stateDiagram-v2\n}\n}\nnote", L"erDiagram\nA {o--|| B", L"erDiagram\ntwo words",
          L"sequenceDiagram\n->>\nnote over", L"sequenceDiagram\nloop\nend\nautonumber"}) {
        int w = -1, h = -1;
        EXPECT_FALSE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 600, w, h)) << text;
        EXPECT_EQ(w, -1);
    }
}

}  // namespace
