#include "diagrams/graph/GraphDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "diagrams/DiagramDraw.h"
#include "diagrams/FrameText.h"

namespace {

using Gdiplus::PointF;
using Gdiplus::REAL;

constexpr double kThinPen = 1.6;
constexpr double kMaxStrokeWidth = 6;  // a node's own border width is capped so it cannot swallow the label

PointF Pt(double x, double y) { return PointF(REAL(x), REAL(y)); }

// Wholly covered pixels of at least this many are written straight into the frame rather than filled by
// GDI+, whose cost under wine grows with every pixel a fill spans (about 10 ns each, against some 35 us a
// call): below it the extra calls for the rim cost more than they save.
constexpr double kDirectFillArea = 30000;
// A fill's core of at least this many pixels is written straight into the frame and left out of the fill.
constexpr double kDirectCoreArea = 400;



// What one GDI+ call costs under wine, counted in the pixels of a stroke's bounds that cost as much (a
// call about 35 us, a pixel of the bounds about 2 ns).
constexpr double kCallCostInPixels = 17500;
// A long curve is stroked in at most this many pieces.
constexpr int kMaxStrokePieces = 32;

struct Bezier {
    double x[4], y[4];
};

// The part of the curve from parameter t0 to t1, by de Casteljau's construction.
Bezier SubCurve(const Bezier& c, double t0, double t1) {
    auto split = [](const double* p, double t, double* left, double* right) {
        const double a = p[0] + (p[1] - p[0]) * t, b = p[1] + (p[2] - p[1]) * t, e = p[2] + (p[3] - p[2]) * t;
        const double ab = a + (b - a) * t, be = b + (e - b) * t, mid = ab + (be - ab) * t;
        left[0] = p[0], left[1] = a, left[2] = ab, left[3] = mid;
        right[0] = mid, right[1] = be, right[2] = e, right[3] = p[3];
    };
    Bezier head, unused, piece;
    split(c.x, t1, head.x, unused.x);
    split(c.y, t1, head.y, unused.y);
    const double t = t1 > 0 ? t0 / t1 : 0;
    split(head.x, t, unused.x, piece.x);
    split(head.y, t, unused.y, piece.y);
    return piece;
}

double CurveLength(const Bezier& c) {
    double length = 0, px = c.x[0], py = c.y[0];
    for (int i = 1; i <= 16; ++i) {
        const double t = i / 16.0, u = 1 - t;
        const double x = u * u * u * c.x[0] + 3 * u * u * t * c.x[1] + 3 * u * t * t * c.x[2] + t * t * t * c.x[3];
        const double y = u * u * u * c.y[0] + 3 * u * u * t * c.y[1] + 3 * u * t * t * c.y[2] + t * t * t * c.y[3];
        length += std::hypot(x - px, y - py);
        px = x, py = y;
    }
    return length;
}

// Device pixels of the bounds of the curves' control points.
double BoundsArea(const DeviceMapping& device, const Bezier* curves, size_t count) {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) {
            minX = std::min(minX, curves[i].x[k]), maxX = std::max(maxX, curves[i].x[k]);
            minY = std::min(minY, curves[i].y[k]), maxY = std::max(maxY, curves[i].y[k]);
        }
    return (device.X(maxX) - device.X(minX) + 4) * (device.Y(maxY) - device.Y(minY) + 4);
}

// Strokes the chain of curves as one path would. GDI+ under wine spends time on every pixel of a stroke's
// bounds, so outside a frame's own pixels a chain whose bounds are large is stroked curve by curve, and a long curve in pieces, when
// that costs less for the calls added; the pieces meet end to end in the same direction, and a dash
// pattern goes on across them.
void StrokeBeziers(Gdiplus::Graphics& g, Gdiplus::Pen& pen, double penWidth, const std::vector<Bezier>& curves) {
    if (curves.empty()) return;
    DeviceMapping device;
    std::vector<int> pieces(curves.size(), 1);
    bool split = false;
    if (!FrameOf(g) && MapToDevice(g, device)) {  // into a frame, the chain is filled whole by our own code
        double piecewise = 0;
        for (size_t i = 0; i < curves.size(); ++i) {
            const double area = BoundsArea(device, &curves[i], 1);
            pieces[i] = std::clamp(int(std::lround(std::sqrt(area / kCallCostInPixels))), 1, kMaxStrokePieces);
            piecewise += area / pieces[i] + kCallCostInPixels * pieces[i];
        }
        split = piecewise < BoundsArea(device, curves.data(), curves.size()) + kCallCostInPixels;
    }
    if (!split) {
        std::vector<PointF> points{Pt(curves[0].x[0], curves[0].y[0])};
        for (const Bezier& c : curves)
            for (int k = 1; k < 4; ++k) points.push_back(Pt(c.x[k], c.y[k]));
        Gdiplus::GraphicsPath chain;
        chain.AddBeziers(points.data(), INT(points.size()));
        StrokePath(g, pen, chain);
        return;
    }
    const bool dashed = pen.GetDashStyle() != Gdiplus::DashStyleSolid;
    double travelled = 0;  // along the chain, in pen widths: where the dash pattern stands
    for (size_t i = 0; i < curves.size(); ++i)
        for (int p = 0; p < pieces[i]; ++p) {
            const Bezier c = pieces[i] == 1 ? curves[i] : SubCurve(curves[i], double(p) / pieces[i], double(p + 1) / pieces[i]);
            if (dashed) pen.SetDashOffset(REAL(travelled));
            StrokeBezier(g, pen, Pt(c.x[0], c.y[0]), Pt(c.x[1], c.y[1]), Pt(c.x[2], c.y[2]), Pt(c.x[3], c.y[3]));
            if (dashed) travelled += CurveLength(c) / penWidth;
        }
}

// The height of a line of the font as the graphics object draws it (at its scale), for each font a label
// is drawn in; 0 until measured.
struct LabelLines {
    const Gdiplus::Font* fonts[2] = {};
    double heights[2] = {};
};

// Draws a label of one or more lines as DrawString with the centred format would: each line centred on
// its own, the block centred in the rectangle. Each line is drawn on its own, in a box wider than the
// rectangle: a line a little wider than its box is not dropped then with the lines after it, and a line of
// simple text goes to the frame's glyphs, which take one line at a time.
void DrawLabel(Gdiplus::Graphics& g, LabelLines& lines, const std::wstring& text, const Gdiplus::Font& font,
               const Gdiplus::RectF& rect, const Gdiplus::StringFormat& centred, uint32_t colour) {
    const Gdiplus::REAL wider = rect.Width / 2;
    if (text.find(L'\n') == std::wstring::npos) {
        DrawDiagramString(g, text, font, Gdiplus::RectF(rect.X - wider, rect.Y, rect.Width + 2 * wider, rect.Height),
                          centred, false, colour);
        return;
    }
    const size_t slot = !lines.fonts[0] || lines.fonts[0] == &font ? 0 : 1;
    if (lines.fonts[slot] != &font) {
        lines.fonts[slot] = &font;
        Gdiplus::RectF bounds;
        g.MeasureString(L"X", 1, &font, Gdiplus::PointF(0, 0), &centred, &bounds);
        lines.heights[slot] = bounds.Height;
    }
    const double height = lines.heights[slot];
    size_t count = 1;
    for (wchar_t c : text) count += c == L'\n';
    double top = rect.Y + (rect.Height - double(count) * height) / 2;
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        if (end > start)
            DrawDiagramString(g, text.substr(start, end - start), font,
                              Gdiplus::RectF(rect.X - wider, REAL(top), rect.Width + 2 * wider, REAL(height)), centred,
                              false, colour);
        if (end >= text.size()) break;
        top += height;
        start = end + 1;
    }
}

struct MarkerContext {
    double penWidth;
    Gdiplus::Graphics* graphics;
    Gdiplus::Brush* lineBrush;
    const DiagramColors* colours;
};

void FillPolygon(Gdiplus::Graphics& g, Gdiplus::Brush& brush, const PointF* points, int count) {
    FillPolygonShape(g, brush, points, count);
}

// Adds the bar across the line at distance s from the tip to the marks, which are stroked at once.
void AddCardinalityBar(Gdiplus::GraphicsPath& marks, PointF tip, double ux, double uy, double s) {
    const double nx = -uy, ny = ux;
    marks.StartFigure();
    marks.AddLine(Pt(tip.X - s * ux - 6 * nx, tip.Y - s * uy - 6 * ny), Pt(tip.X - s * ux + 6 * nx, tip.Y - s * uy + 6 * ny));
}

void DrawCardinalityCircle(Gdiplus::Graphics& g,
                           Gdiplus::Pen& pen,
                           Gdiplus::Brush& background,
                           PointF tip,
                           double ux,
                           double uy,
                           double s) {
    const double cx = tip.X - s * ux, cy = tip.Y - s * uy;
    FillEllipseShape(g, background, REAL(cx - 4.5), REAL(cy - 4.5), REAL(9), REAL(9));
    StrokeEllipse(g, pen, cx - 4.5, cy - 4.5, 9, 9);
}

void DrawRelationMarker(Gdiplus::Graphics& g,
                        ArrowHead head,
                        PointF tip,
                        double dx,
                        double dy,
                        uint32_t lineColour,
                        uint32_t backgroundColour) {
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.000001) return;
    const double ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
    Gdiplus::Pen pen(GdiplusColor(lineColour), REAL(kThinPen));
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    Gdiplus::SolidBrush lineBrush(GdiplusColor(lineColour));
    Gdiplus::SolidBrush background(GdiplusColor(backgroundColour));
    auto at = [&](double back, double side) {
        return Pt(tip.X - back * ux + side * nx, tip.Y - back * uy + side * ny);
    };
    // The lines of a mark go into one path, stroked with one call (each call costs much under wine).
    Gdiplus::GraphicsPath marks;
    auto crowsFoot = [&]() {
        const PointF root = at(12, 0);
        for (const PointF& end : {at(0, -6.5), at(0, 6.5), tip}) {
            marks.StartFigure();
            marks.AddLine(root, end);
        }
    };
    switch (head) {
    case ArrowHead::Triangle: {
        const PointF points[] = {tip, at(12, 6.5), at(12, -6.5)};
        FillPolygonShape(g, background, points, 3);
        StrokePolygon(g, pen, points, 3);
        break;
    }
    case ArrowHead::FilledDiamond:
    case ArrowHead::HollowDiamond: {
        const PointF points[] = {tip, at(9, 5.5), at(18, 0), at(9, -5.5)};
        if (head == ArrowHead::FilledDiamond)
            FillPolygonShape(g, lineBrush, points, 4);
        else
            FillPolygonShape(g, background, points, 4);
        StrokePolygon(g, pen, points, 4);
        break;
    }
    case ArrowHead::ExactlyOne:
        AddCardinalityBar(marks, tip, ux, uy, 5);
        AddCardinalityBar(marks, tip, ux, uy, 10);
        StrokePath(g, pen, marks);
        break;
    case ArrowHead::ZeroOrOne:
        AddCardinalityBar(marks, tip, ux, uy, 5);
        StrokePath(g, pen, marks);
        DrawCardinalityCircle(g, pen, background, tip, ux, uy, 14);
        break;
    case ArrowHead::ZeroOrMore:
        crowsFoot();
        StrokePath(g, pen, marks);
        DrawCardinalityCircle(g, pen, background, tip, ux, uy, 17.5);
        break;
    case ArrowHead::OneOrMore:
        crowsFoot();
        AddCardinalityBar(marks, tip, ux, uy, 14);
        StrokePath(g, pen, marks);
        break;
    default: break;
    }
}

void DrawEdgeMarker(const MarkerContext& context, ArrowHead head, PointF tip, double dx, double dy) {
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.000001) return;
    const double ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
    Gdiplus::Graphics& g = *context.graphics;
    switch (head) {
    case ArrowHead::Arrow: {
        const bool wide = context.penWidth > 2;
        const double e = wide ? 11 : 9, a = wide ? 6 : 4.6;
        const PointF points[] = {tip, Pt(tip.X - e * ux + a * nx, tip.Y - e * uy + a * ny),
                                 Pt(tip.X - e * ux - a * nx, tip.Y - e * uy - a * ny)};
        FillPolygon(g, *context.lineBrush, points, 3);
        break;
    }
    case ArrowHead::Circle:
        FillEllipseShape(g, *context.lineBrush, REAL(tip.X - 4.5 * ux - 4.5), REAL(tip.Y - 4.5 * uy - 4.5), REAL(9), REAL(9));
        break;
    case ArrowHead::Cross: {
        Gdiplus::Pen pen(GdiplusColor(context.colours->line), REAL(1.8));
        const double cx = tip.X - 4 * ux, cy = tip.Y - 4 * uy;
        StrokeLine(g, pen, Pt(cx - 3.5, cy - 3.5), Pt(cx + 3.5, cy + 3.5));
        StrokeLine(g, pen, Pt(cx - 3.5, cy + 3.5), Pt(cx + 3.5, cy - 3.5));
        break;
    }
    case ArrowHead::None: break;
    default: DrawRelationMarker(g, head, tip, dx, dy, context.colours->line, context.colours->background); break;
    }
}

// A text at an edge's end, where the layout placed it.
void DrawEdgeEndLabel(Gdiplus::Graphics& g, const std::wstring& text, const EndLabelPlace& place,
                      const Gdiplus::Font* font, const Gdiplus::StringFormat& centred, uint32_t colour) {
    if (text.empty() || place.width <= 0) return;
    const Gdiplus::RectF rect(REAL(place.x - place.width / 2), REAL(place.y - place.height / 2), REAL(place.width),
                              REAL(place.height));
    DrawDiagramString(g, text, *font, rect, centred, false, colour);
}

// The marks of state diagrams and the rows of class and entity boxes; true when the node needs no label.
bool DrawSpecialNode(Gdiplus::Graphics& g,
                     const GraphNode& node,
                     double left,
                     double top,
                     uint32_t textColour,
                     const DiagramColors& colours,
                     const GraphFonts& fonts) {
    const double w = node.width, h = node.height;
    Gdiplus::SolidBrush lineBrush(GdiplusColor(colours.line));
    switch (node.kind) {
    case NodeKind::StartPoint: FillEllipseShape(g, lineBrush, REAL(left), REAL(top), REAL(w), REAL(h)); return true;
    case NodeKind::EndPoint: {
        Gdiplus::SolidBrush background(GdiplusColor(colours.background));
        FillEllipseShape(g, background, REAL(left), REAL(top), REAL(w), REAL(h));
        Gdiplus::Pen ring(GdiplusColor(colours.line), REAL(1.8));
        StrokeEllipse(g, ring, left + 1, top + 1, w - 2, h - 2);
        FillEllipseShape(g, lineBrush, REAL(left + 5), REAL(top + 5), REAL(w - 10), REAL(h - 10));
        return true;
    }
    case NodeKind::ForkJoinBar: FillRectangleShape(g, lineBrush, REAL(left), REAL(top), REAL(w), REAL(h)); return true;
    case NodeKind::Choice: return true;
    default: break;
    }
    if (node.shape != NodeShape::ClassBox) return false;
    const int t = node.titleLine;
    for (size_t i = 0; i < node.memberLines.size(); ++i) {
        const int row = int(i);
        const double y = top + ClassBoxRowOffset(node, row);
        const bool header = row < t;
        const Gdiplus::Font* font = row == t - 1 ? fonts.smallBold : fonts.small;
        if (!font) continue;
        if (header)
            DrawTextInRect(g, node.memberLines[i], *font, left, y, w, 18, textColour, 1);
        else
            DrawTextInRect(g, node.memberLines[i], *font, left + 12, y, w - 24, 18, textColour, 0);
    }
    Gdiplus::Pen separator(GdiplusColor(colours.nodeBorder), REAL(1.2));
    double first = 0, second = 0;
    const bool both = ClassBoxSeparators(node, first, second);
    StrokeLine(g, separator, Pt(left, top + first), Pt(left + w, top + first));
    if (both) StrokeLine(g, separator, Pt(left, top + second), Pt(left + w, top + second));
    return true;
}

// The whole pixels of the device rectangle one pixel inside (x0, y0) - (x1, y1), on either convention of
// where a pixel's centre lies; false when there are none.
bool InnerPixels(const DeviceMapping& device, double x0, double y0, double x1, double y1, int& left, int& top,
                 int& right, int& bottom) {
    // Far beyond any frame (or not a number) the edges cannot be held as pixel indices.
    const double edges[] = {device.X(x0), device.Y(y0), device.X(x1), device.Y(y1)};
    for (const double edge : edges)
        if (!(std::fabs(edge) < 1e8)) return false;
    left = int(std::ceil(edges[0] + 1));
    top = int(std::ceil(edges[1] + 1));
    right = int(std::floor(edges[2] - 1));
    bottom = int(std::floor(edges[3] - 1));
    return left < right && top < bottom;
}

// Fills the path with an opaque colour as FillPath would. The pixels of the core (a rectangle inside the
// path) are written into the frame, and GDI+ fills the path with the core less a pixel as a hole: under
// wine a pixel of a fill's bounds that it does not cover costs about a third of one it does.
void FillAroundCore(Gdiplus::Graphics& g,
                    const FramePixels& frame,
                    const Gdiplus::GraphicsPath& path,
                    const Gdiplus::RectF& core,
                    uint32_t colour) {
    if (RasterFillPath(g, uint32_t(GdiplusColor(colour).GetValue()), path)) return;
    Gdiplus::SolidBrush brush(GdiplusColor(colour));
    DeviceMapping device;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!MapToDevice(g, device) ||
        !InnerPixels(device, core.X, core.Y, core.GetRight(), core.GetBottom(), left, top, right, bottom) ||
        right - left < 3 || bottom - top < 3 || double(right - left) * double(bottom - top) < kDirectCoreArea) {
        FillPathShape(g, brush, path);
        return;
    }
    g.Flush(Gdiplus::FlushIntentionSync);
    FillFramePixels(frame, left, top, right, bottom, colour);
    std::unique_ptr<Gdiplus::GraphicsPath> rim(path.Clone());
    if (!rim || rim->GetLastStatus() != Gdiplus::Ok) {
        FillPathShape(g, brush, path);
        return;
    }
    const double holeLeft = device.ContentX(left + 1), holeTop = device.ContentY(top + 1);
    rim->AddRectangle(Gdiplus::RectF(REAL(holeLeft), REAL(holeTop), REAL(device.ContentX(right - 1) - holeLeft),
                                     REAL(device.ContentY(bottom - 1) - holeTop)));
    FillPathShape(g, brush, *rim);
}

// A rectangle inside the node's shape (AddNodeShapePath's outline) with its top left corner at (L, T).
Gdiplus::RectF NodeShapeCore(const GraphNode& node, double L, double T) {
    const double W = node.width, H = node.height, k = 0.3 * H, q = H / 4;
    auto rect = [](double x, double y, double w, double h) {
        return Gdiplus::RectF(REAL(x), REAL(y), REAL(std::max(w, 0.0)), REAL(std::max(h, 0.0)));
    };
    // A rounded corner of radius r leaves the square inside it from 0.3 r on.
    auto rounded = [&](double r) {
        r = RoundedCornerRadius(W, H, r);
        return rect(L + 0.3 * r, T + 0.3 * r, W - 0.6 * r, H - 0.6 * r);
    };
    switch (node.shape) {
    case NodeShape::Rounded: return rounded(9);
    case NodeShape::Stadium: return rounded(H / 2);
    case NodeShape::Cylinder: return rect(L, T + 7, W, H - 14);
    case NodeShape::Circle: return rect(L + 0.15 * W, T + 0.15 * H, 0.7 * W, 0.7 * H);
    case NodeShape::Diamond: return rect(L + W / 4, T + H / 4, W / 2, H / 2);
    case NodeShape::Hexagon: return rect(L + q, T, W - 2 * q, H);
    case NodeShape::Asymmetric: return rect(L + q, T, W - q, H);
    case NodeShape::Parallelogram:
    case NodeShape::ParallelogramAlt:
    case NodeShape::Trapezoid:
    case NodeShape::TrapezoidAlt: return rect(L + k, T, W - 2 * k, H);
    default: return rect(L, T, W, H);
    }
}

void PaintSubgraphs(Gdiplus::Graphics& g,
                    const FramePixels& frame,
                    const Graph& graph,
                    const DiagramColors& colours,
                    const GraphFonts& fonts,
                    const Gdiplus::StringFormat& nearFormat) {
    for (const Subgraph& sub : graph.subgraphs) {
        if (!sub.hasBox) continue;
        Gdiplus::Pen border(GdiplusColor(colours.clusterBorder), REAL(1.2));
        PaintRoundedRectangle(g, frame, sub.left, sub.top, sub.right - sub.left, sub.bottom - sub.top, 9,
                              colours.clusterFill, &border);
        if (fonts.smallBold && !sub.title.empty()) {
            const Gdiplus::RectF rect(REAL(sub.left + 12), REAL(sub.top + 5), REAL(sub.right - sub.left - 24),
                                      REAL(20));
            DrawDiagramString(g, sub.title, *fonts.smallBold, rect, nearFormat, false, colours.text);
        }
    }
}

void PaintSelfLoop(Gdiplus::Graphics& g,
                   const GraphNode& node,
                   const GraphEdge& edge,
                   Gdiplus::Pen& pen,
                   Gdiplus::Brush& lineBrush) {
    const double right = node.x + node.width / 2, h = node.height;
    StrokeBezier(g, pen, Pt(right, node.y - 0.2 * h), Pt(right + 38, node.y - 0.7 * h),
                 Pt(right + 38, node.y + 0.7 * h), Pt(right + 9, node.y + 0.2 * h));
    if (edge.endHead == ArrowHead::Arrow) {
        const PointF points[] = {Pt(right, node.y + 0.2 * h), Pt(right + 9, node.y + 0.2 * h - 4.5),
                                 Pt(right + 9, node.y + 0.2 * h + 4.5)};
        FillPolygonShape(g, lineBrush, points, 3);
    }
}

void PaintEdge(Gdiplus::Graphics& g, const GraphLayout& layout, size_t index, const DiagramColors& colours,
               Gdiplus::Brush& lineBrush) {
    const Graph& graph = layout.graph;
    const GraphEdge& edge = graph.edges[index];
    if (edge.lineStyle == LineStyle::Invisible) return;
    const double penWidth = EdgePenWidth(edge);
    Gdiplus::Pen pen(GdiplusColor(colours.line), REAL(penWidth));
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    if (edge.lineStyle == LineStyle::Dotted) {
        const REAL dashes[] = {2.2f, 2.2f};
        pen.SetDashPattern(dashes, 2);
    }
    if (edge.from == edge.to) {
        PaintSelfLoop(g, graph.nodes[size_t(edge.from)], edge, pen, lineBrush);
        return;
    }
    EdgeStroke stroke;
    if (!ComputeEdgeStroke(layout, index, stroke)) return;
    const wchar_t direction = graph.direction;
    const PointF startTip = Pt(stroke.startTipX, stroke.startTipY);
    const PointF endTip = Pt(stroke.endTipX, stroke.endTipY);
    std::vector<Bezier> curves;
    for (size_t i = 0; i + 1 < stroke.points.size(); ++i) {
        const CrossRank& a = stroke.points[i];
        const CrossRank& b = stroke.points[i + 1];
        const double m = (a.second + b.second) / 2;
        Bezier c;
        MapPoint(direction, a.first, a.second, c.x[0], c.y[0]);
        MapPoint(direction, a.first, m, c.x[1], c.y[1]);
        MapPoint(direction, b.first, m, c.x[2], c.y[2]);
        MapPoint(direction, b.first, b.second, c.x[3], c.y[3]);
        curves.push_back(c);
    }
    StrokeBeziers(g, pen, penWidth, curves);

    const MarkerContext marker{penWidth, &g, &lineBrush, &colours};
    if (edge.endHead != ArrowHead::None) DrawEdgeMarker(marker, edge.endHead, endTip, stroke.endDirX, stroke.endDirY);
    if (edge.startHead != ArrowHead::None)
        DrawEdgeMarker(marker, edge.startHead, startTip, stroke.startDirX, stroke.startDirY);
}

void PaintNode(Gdiplus::Graphics& g, const FramePixels& frame, const Graph& graph, const GraphNode& node,
               const DiagramColors& colours, const GraphFonts& fonts, const Gdiplus::StringFormat& centred,
               LabelLines& lines) {
    const StyleSpec style = ResolveNodeStyle(graph, node);
    const uint32_t fillColour = style.hasFill ? style.fill : colours.nodeFill;
    Gdiplus::SolidBrush fill(GdiplusColor(fillColour));
    const uint32_t textColour = style.hasColor ? style.color : colours.text;
    const double width = style.strokeWidth > 0 ? std::min(style.strokeWidth, kMaxStrokeWidth) : kThinPen;
    Gdiplus::Pen pen(GdiplusColor(style.hasStroke ? style.stroke : colours.nodeBorder), REAL(width));
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    const double left = node.x - node.width / 2, top = node.y - node.height / 2;
    Gdiplus::GraphicsPath path;
    AddNodeShapePath(path, node, left, top);
    FillNodeShape(g, frame, node, left, top, path, fillColour);
    StrokePath(g, pen, path);
    Gdiplus::RectF textRect(REAL(left), REAL(top), REAL(node.width), REAL(node.height));
    if (node.shape == NodeShape::Subroutine) {
        StrokeLine(g, pen, Pt(left + 8, top), Pt(left + 8, top + node.height));
        StrokeLine(g, pen, Pt(left + node.width - 8, top), Pt(left + node.width - 8, top + node.height));
        textRect = Gdiplus::RectF(REAL(left + 8), REAL(top), REAL(node.width - 16), REAL(node.height));
    } else if (node.shape == NodeShape::Cylinder) {
        FillEllipseShape(g, fill, REAL(left), REAL(top), REAL(node.width), REAL(14));
        StrokeEllipse(g, pen, left, top, node.width, 14);
        textRect = Gdiplus::RectF(REAL(left), REAL(top + 7), REAL(node.width), REAL(node.height - 7));
    }
    if (DrawSpecialNode(g, node, left, top, textColour, colours, fonts) || !fonts.label) return;
    DrawLabel(g, lines, node.label, *fonts.label, textRect, centred, textColour);
}

}  // namespace

double RoundedCornerRadius(double w, double h, double r) {
    r = std::max(std::min(r, std::min(w, h) / 2), 0.0);
    return r < 0.5 ? 0 : r;
}

void MeasureWithGdiplus(void* context, DiagramFont font, const std::wstring& text, double& width, double& height) {
    auto* m = static_cast<GdiplusMeasure*>(context);
    width = height = 0;
    const Gdiplus::Font* f = m->fonts[int(font)];
    if (!f) return;
    auto [known, added] = m->measured.try_emplace({int(font), text});
    if (added) MeasureText(*m->graphics, *f, text, known->second.first, known->second.second);
    width = known->second.first;
    height = known->second.second;
}

void PaintGraph(Gdiplus::Graphics& g,
                const FramePixels& frame,
                const GraphLayout& layout,
                const DiagramColors& colours,
                const GraphFonts& fonts) {
    const Graph& graph = layout.graph;
    Gdiplus::SolidBrush lineBrush(GdiplusColor(colours.line));
    Gdiplus::StringFormat centred(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::StringFormat nearFormat(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);

    PaintSubgraphs(g, frame, graph, colours, fonts, nearFormat);
    for (size_t e = 0; e < graph.edges.size(); ++e) PaintEdge(g, layout, e, colours, lineBrush);
    LabelLines lines;
    for (const GraphNode& node : graph.nodes)
        if (!node.isDummy) PaintNode(g, frame, graph, node, colours, fonts, centred, lines);
    if (!fonts.small) return;
    Gdiplus::SolidBrush plate(GdiplusColor(colours.background));
    for (const GraphEdge& edge : graph.edges) {
        if (edge.label.empty() || edge.lineStyle == LineStyle::Invisible) continue;
        double cx = edge.labelX, cy = edge.labelY;
        if (edge.from == edge.to) {
            const GraphNode& node = graph.nodes[size_t(edge.from)];
            cx = node.x + node.width / 2 + 40 + edge.labelWidth / 2;
            cy = node.y;
        }
        Gdiplus::GraphicsPath path;
        AddRoundedRectangle(path, cx - edge.labelWidth / 2, cy - edge.labelHeight / 2, edge.labelWidth,
                            edge.labelHeight, 4);
        FillPathShape(g, plate, path);
        const Gdiplus::RectF rect(REAL(cx - edge.labelWidth / 2), REAL(cy - edge.labelHeight / 2),
                                  REAL(edge.labelWidth), REAL(edge.labelHeight));
        DrawLabel(g, lines, edge.label, *fonts.small, rect, centred, colours.text);
    }
    // The texts at edges' ends come last: nothing else is drawn over them.
    for (size_t e = 0; e < graph.edges.size() && e < layout.startLabelPlaces.size() && e < layout.endLabelPlaces.size();
         ++e) {
        const GraphEdge& edge = graph.edges[e];
        DrawEdgeEndLabel(g, edge.startLabel, layout.startLabelPlaces[e], fonts.small, centred, colours.text);
        DrawEdgeEndLabel(g, edge.endLabel, layout.endLabelPlaces[e], fonts.small, centred, colours.text);
    }
}

void AddRoundedRectangle(Gdiplus::GraphicsPath& path, double x, double y, double w, double h, double r) {
    r = RoundedCornerRadius(w, h, r);
    if (r == 0) {
        path.AddRectangle(Gdiplus::RectF(REAL(x), REAL(y), REAL(w), REAL(h)));
        return;
    }
    const double d = 2 * r;
    path.AddArc(REAL(x), REAL(y), REAL(d), REAL(d), 180, 90);
    path.AddArc(REAL(x + w - d), REAL(y), REAL(d), REAL(d), 270, 90);
    path.AddArc(REAL(x + w - d), REAL(y + h - d), REAL(d), REAL(d), 0, 90);
    path.AddArc(REAL(x), REAL(y + h - d), REAL(d), REAL(d), 90, 90);
    path.CloseFigure();
}

void PaintRoundedRectangle(Gdiplus::Graphics& g,
                           const FramePixels& frame,
                           double x,
                           double y,
                           double w,
                           double h,
                           double r,
                           uint32_t fill,
                           const Gdiplus::Pen* outline) {
    r = RoundedCornerRadius(w, h, r);
    const double d = 2 * r;
    {
        // Where the frame's pixels take the fill whole, the outline is one closed stroke of the same path.
        Gdiplus::GraphicsPath whole;
        AddRoundedRectangle(whole, x, y, w, h, r);
        if (RasterFillPath(g, uint32_t(GdiplusColor(fill).GetValue()), whole)) {
            if (outline && !RasterStrokeRoundedRectangle(g, *outline, x, y, w, h, r)) StrokePath(g, *outline, whole);
            return;
        }
    }
    Gdiplus::SolidBrush brush(GdiplusColor(fill));
    DeviceMapping device;
    // The inside in whole pixels: the rows between the corners, and between them the columns up to the
    // top and bottom edges (the caps).
    int left = 0, top = 0, right = 0, bottom = 0, capLeft = 0, capTop = 0, capRight = 0, capBottom = 0;
    if (!MapToDevice(g, device) || !InnerPixels(device, x, y + r, x + w, y + h - r, left, top, right, bottom) ||
        double(right - left) * double(bottom - top) < kDirectFillArea) {
        // Too small for pieces: one fill around the square inside the corners (from 0.3 r on).
        Gdiplus::GraphicsPath path;
        AddRoundedRectangle(path, x, y, w, h, r);
        FillAroundCore(g, frame, path, Gdiplus::RectF(REAL(x + 0.3 * r), REAL(y + 0.3 * r), REAL(w - 0.6 * r),
                                                      REAL(h - 0.6 * r)), fill);
        if (outline) StrokePath(g, *outline, path);
        return;
    }
    g.Flush(Gdiplus::FlushIntentionSync);
    FillFramePixels(frame, left, top, right, bottom, fill);
    const bool caps = r > 0 && InnerPixels(device, x + r, y, x + w - r, y + h, capLeft, capTop, capRight, capBottom) &&
                      capTop < top && bottom < capBottom;
    if (caps) {
        FillFramePixels(frame, capLeft, capTop, capRight, top, fill);
        FillFramePixels(frame, capLeft, bottom, capRight, capBottom, fill);
    }
    // The rim, in pieces that each reach a pixel into the inside, where blending the same opaque colour
    // again changes nothing: the corners and the bands between them (or whole bands above and below),
    // then strips along the sides.
    const double innerTop = device.ContentY(top + 1), innerBottom = device.ContentY(bottom - 1);
    if (caps) {
        const double cornerLeft = device.ContentX(capLeft + 1), cornerRight = device.ContentX(capRight - 1);
        const double bandLeft = device.ContentX(capLeft - 1), bandRight = device.ContentX(capRight + 1);
        const double capInnerTop = device.ContentY(capTop + 1), capInnerBottom = device.ContentY(capBottom - 1);
        Gdiplus::GraphicsPath corners;
        corners.AddArc(REAL(x), REAL(y), REAL(d), REAL(d), 180, 90);
        corners.AddLine(Pt(x + r, y), Pt(cornerLeft, y));
        corners.AddLine(Pt(cornerLeft, innerTop), Pt(x, innerTop));
        corners.CloseFigure();
        FillPathShape(g, brush, corners);
        corners.Reset();
        corners.AddLine(Pt(cornerRight, innerTop), Pt(cornerRight, y));
        corners.AddArc(REAL(x + w - d), REAL(y), REAL(d), REAL(d), 270, 90);
        corners.AddLine(Pt(x + w, innerTop), Pt(cornerRight, innerTop));
        corners.CloseFigure();
        FillPathShape(g, brush, corners);
        corners.Reset();
        corners.AddLine(Pt(cornerRight, innerBottom), Pt(x + w, innerBottom));
        corners.AddArc(REAL(x + w - d), REAL(y + h - d), REAL(d), REAL(d), 0, 90);
        corners.AddLine(Pt(cornerRight, y + h), Pt(cornerRight, innerBottom));
        corners.CloseFigure();
        FillPathShape(g, brush, corners);
        corners.Reset();
        corners.AddLine(Pt(cornerLeft, innerBottom), Pt(cornerLeft, y + h));
        corners.AddArc(REAL(x), REAL(y + h - d), REAL(d), REAL(d), 90, 90);
        corners.AddLine(Pt(x, innerBottom), Pt(cornerLeft, innerBottom));
        corners.CloseFigure();
        FillPathShape(g, brush, corners);
        FillRectangleShape(g, brush, REAL(bandLeft), REAL(y), REAL(bandRight - bandLeft), REAL(capInnerTop - y));
        FillRectangleShape(g, brush, REAL(bandLeft), REAL(capInnerBottom), REAL(bandRight - bandLeft),
                        REAL(y + h - capInnerBottom));
    } else {
        Gdiplus::GraphicsPath band;
        if (r > 0) {
            band.AddArc(REAL(x), REAL(y), REAL(d), REAL(d), 180, 90);
            band.AddArc(REAL(x + w - d), REAL(y), REAL(d), REAL(d), 270, 90);
        } else {
            band.AddLine(Pt(x, y), Pt(x + w, y));
        }
        band.AddLine(Pt(x + w, y + r), Pt(x + w, innerTop));
        band.AddLine(Pt(x + w, innerTop), Pt(x, innerTop));
        band.CloseFigure();
        FillPathShape(g, brush, band);
        band.Reset();
        band.AddLine(Pt(x, innerBottom), Pt(x + w, innerBottom));
        if (r > 0) {
            band.AddArc(REAL(x + w - d), REAL(y + h - d), REAL(d), REAL(d), 0, 90);
            band.AddArc(REAL(x), REAL(y + h - d), REAL(d), REAL(d), 90, 90);
        } else {
            band.AddLine(Pt(x + w, y + h), Pt(x, y + h));
        }
        band.CloseFigure();
        FillPathShape(g, brush, band);
    }
    const double stripTop = device.ContentY(top - 1), stripBottom = device.ContentY(bottom + 1);
    const double leftInner = device.ContentX(left + 1), rightInner = device.ContentX(right - 1);
    FillRectangleShape(g, brush, REAL(x), REAL(stripTop), REAL(leftInner - x), REAL(stripBottom - stripTop));
    FillRectangleShape(g, brush, REAL(rightInner), REAL(stripTop), REAL(x + w - rightInner), REAL(stripBottom - stripTop));
    if (!outline) return;
    // The outline in four open pieces that meet on the sides, in the same direction: where round corners
    // join them, or a little below square ones, so that each corner's join is drawn whole.
    const double s = r > 0 ? r : std::min(h / 4, device.ContentY(4) - device.ContentY(0));
    Gdiplus::GraphicsPath upperEdge, rightEdge, lowerEdge, leftEdge;
    if (r > 0) {
        upperEdge.AddArc(REAL(x), REAL(y), REAL(d), REAL(d), 180, 90);
        upperEdge.AddArc(REAL(x + w - d), REAL(y), REAL(d), REAL(d), 270, 90);
        lowerEdge.AddArc(REAL(x + w - d), REAL(y + h - d), REAL(d), REAL(d), 0, 90);
        lowerEdge.AddArc(REAL(x), REAL(y + h - d), REAL(d), REAL(d), 90, 90);
    } else {
        const PointF upper[] = {Pt(x, y + s), Pt(x, y), Pt(x + w, y), Pt(x + w, y + s)};
        const PointF lower[] = {Pt(x + w, y + h - s), Pt(x + w, y + h), Pt(x, y + h), Pt(x, y + h - s)};
        upperEdge.AddLines(upper, 4);
        lowerEdge.AddLines(lower, 4);
    }
    rightEdge.AddLine(Pt(x + w, y + s), Pt(x + w, y + h - s));
    leftEdge.AddLine(Pt(x, y + h - s), Pt(x, y + s));
    StrokePath(g, *outline, upperEdge);
    StrokePath(g, *outline, rightEdge);
    StrokePath(g, *outline, lowerEdge);
    StrokePath(g, *outline, leftEdge);
}

void FillNodeShape(Gdiplus::Graphics& g,
                   const FramePixels& frame,
                   const GraphNode& node,
                   double left,
                   double top,
                   const Gdiplus::GraphicsPath& outline,
                   uint32_t colour) {
    FillAroundCore(g, frame, outline, NodeShapeCore(node, left, top), colour);
}

void AddNodeShapePath(Gdiplus::GraphicsPath& path, const GraphNode& node, double L, double T) {
    const double W = node.width, H = node.height, R = L + W, B = T + H, cy = T + H / 2, cx = L + W / 2;
    const double k = 0.3 * H, q = H / 4;
    auto polygon = [&](std::initializer_list<PointF> points) { path.AddPolygon(points.begin(), INT(points.size())); };
    switch (node.shape) {
    case NodeShape::Rounded: AddRoundedRectangle(path, L, T, W, H, 9); break;
    case NodeShape::Stadium: AddRoundedRectangle(path, L, T, W, H, H / 2); break;
    case NodeShape::Cylinder:
        path.AddArc(REAL(L), REAL(T), REAL(W), REAL(14), 180, 180);
        path.AddArc(REAL(L), REAL(B - 14), REAL(W), REAL(14), 0, 180);
        path.CloseFigure();
        break;
    case NodeShape::Circle: path.AddEllipse(REAL(L), REAL(T), REAL(W), REAL(H)); break;
    case NodeShape::Diamond: polygon({Pt(cx, T), Pt(R, cy), Pt(cx, B), Pt(L, cy)}); break;
    case NodeShape::Hexagon:
        polygon({Pt(L + q, T), Pt(R - q, T), Pt(R, cy), Pt(R - q, B), Pt(L + q, B), Pt(L, cy)});
        break;
    case NodeShape::Asymmetric: polygon({Pt(L, T), Pt(R, T), Pt(R, B), Pt(L, B), Pt(L + q, cy)}); break;
    case NodeShape::Parallelogram: polygon({Pt(L + k, T), Pt(R, T), Pt(R - k, B), Pt(L, B)}); break;
    case NodeShape::ParallelogramAlt: polygon({Pt(L, T), Pt(R - k, T), Pt(R, B), Pt(L + k, B)}); break;
    case NodeShape::Trapezoid: polygon({Pt(L + k, T), Pt(R - k, T), Pt(R, B), Pt(L, B)}); break;
    case NodeShape::TrapezoidAlt: polygon({Pt(L, T), Pt(R, T), Pt(R - k, B), Pt(L + k, B)}); break;
    default: path.AddRectangle(Gdiplus::RectF(REAL(L), REAL(T), REAL(W), REAL(H))); break;
    }
}
