// RasterWin32.cpp - the diagram drawing helpers' fills and strokes through the polygon filler, straight into
// the frame's pixels. GDI+ under wine blends every pixel of a fill's or a stroke's bounds one call at a time
// (a 400 x 300 fill costs some 2 ms); the filler costs the edges and the covered pixels. A stroke keeps
// GDI+'s own geometry: the path widened by the pen, filled by the nonzero rule.
//
// Whatever the filler cannot draw as GDI+ would is left to GDI+: a graphics object that draws into no
// frame, a transform that rotates or shears, a clip, another compositing or smoothing mode, brushes and
// pens that are not one solid colour, pens narrower than about a device pixel and line caps with anchors.
#include "diagrams/DiagramDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "diagrams/Raster.h"

namespace {

// A widened outline's round joins and caps keep this close to their arcs, in device pixels, as StrokePath
// keeps curves.
constexpr double kFillFlatness = 0.2;
// Pens narrower than this in device pixels are drawn by GDI+, which keeps a hairline at least a pixel wide
// where a widened outline of it would fade.
constexpr double kMinRasterPenWidth = 1.0;
// Points this close, in units, are one point where a figure closes.
constexpr double kSamePoint = 1e-3;

// The path points and figures a fill or stroke works in, kept for the next one: a drawing has hundreds, and
// each would otherwise allocate its own. Taken whole by one fill or stroke at a time (`Use`); room grown past
// kKeptPoints by a huge path is given back when the next one takes it.
constexpr size_t kKeptPoints = size_t(1) << 16;
struct Scratch {
    std::vector<Gdiplus::PointF> points, flatPoints;
    std::vector<BYTE> types, flatTypes;
    RasterFigures figures;
};
struct ScratchUse {
    std::unique_lock<std::mutex> hold;
    Scratch& scratch;
};
ScratchUse Use() {
    static std::mutex lock;
    static Scratch scratch;
    std::unique_lock<std::mutex> hold(lock);
    if (scratch.points.capacity() > kKeptPoints || scratch.flatPoints.capacity() > kKeptPoints ||
        scratch.figures.points.capacity() > kKeptPoints)
        scratch = Scratch();
    return ScratchUse{std::move(hold), scratch};
}

// Off while a test holds the helpers' GDI+ side against GDI+ (a plain flag: nothing to destroy at unload).
thread_local bool rasterOff = false;

// The frame and the mapping onto it, when the filler may draw for this graphics object.
bool RasterDevice(Gdiplus::Graphics& graphics, RasterTarget& target, DeviceMapping& device) {
    if (rasterOff) return false;
    const FramePixels* frame = FrameOf(graphics);
    if (!frame || !frame->bits || !MapToDevice(graphics, device)) return false;
    if (graphics.GetCompositingMode() != Gdiplus::CompositingModeSourceOver) return false;
    const Gdiplus::SmoothingMode smoothing = graphics.GetSmoothingMode();
    if (smoothing != Gdiplus::SmoothingModeAntiAlias && smoothing != Gdiplus::SmoothingModeHighQuality) return false;
    Gdiplus::Region clip;
    if (graphics.GetClip(&clip) != Gdiplus::Ok || !clip.IsInfinite(&graphics)) return false;
    target = RasterTarget{frame->bits, frame->width, frame->height, frame->rows};
    graphics.Flush(Gdiplus::FlushIntentionSync);  // what GDI+ drew before lies under what the filler draws
    return true;
}

uint32_t Argb(const Gdiplus::Color& colour) { return uint32_t(colour.GetValue()); }

bool SolidColour(const Gdiplus::Brush& brush, uint32_t& argb) {
    if (brush.GetType() != Gdiplus::BrushTypeSolidColor) return false;
    Gdiplus::Color colour;
    if (static_cast<const Gdiplus::SolidBrush&>(brush).GetColor(&colour) != Gdiplus::Ok) return false;
    argb = Argb(colour);
    return true;
}

bool PlainCap(Gdiplus::LineCap cap) {
    return cap == Gdiplus::LineCapFlat || cap == Gdiplus::LineCapSquare || cap == Gdiplus::LineCapRound ||
           cap == Gdiplus::LineCapTriangle;
}

// The path's figures in device pixels, curves cut into lines.
bool DeviceFigures(const Gdiplus::GraphicsPath& path, const DeviceMapping& device, Scratch& scratch) {
    RasterFigures& figures = scratch.figures;
    figures.Clear();
    std::vector<Gdiplus::PointF>& points = scratch.points;
    std::vector<BYTE>& types = scratch.types;
    if (!ReadPathData(path, points, types)) return false;
    if (points.empty()) return true;
    const INT count = INT(points.size());
    std::vector<Gdiplus::PointF>& flatPoints = scratch.flatPoints;
    std::vector<BYTE>& flatTypes = scratch.flatTypes;
    FlattenCurves(points.data(), types.data(), count, std::max(device.sx, device.sy),
                  flatPoints, flatTypes);
    figures.points.reserve(flatPoints.size());
    for (size_t i = 0; i < flatPoints.size(); ++i) {
        if ((flatTypes[i] & Gdiplus::PathPointTypePathTypeMask) == Gdiplus::PathPointTypeStart || i == 0)
            figures.StartFigure();
        figures.Add(device.X(flatPoints[i].X), device.Y(flatPoints[i].Y));
    }
    return true;
}

// The path with the last point of each closed figure dropped where it repeats the first (within kSamePoint:
// an ellipse ends where it starts only to a float's rounding): the closing line joins them, and a line of
// almost no length there leaves a notch in the widened outline.
std::unique_ptr<Gdiplus::GraphicsPath> WithoutClosingRepeats(const Gdiplus::GraphicsPath& path, Scratch& scratch) {
    std::vector<Gdiplus::PointF>& points = scratch.points;
    std::vector<BYTE>& types = scratch.types;
    if (!ReadPathData(path, points, types) || points.empty()) return nullptr;
    size_t kept = 0, figureStart = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if ((types[i] & Gdiplus::PathPointTypePathTypeMask) == Gdiplus::PathPointTypeStart) figureStart = kept;
        const bool closes = (types[i] & Gdiplus::PathPointTypeCloseSubpath) != 0;
        if (closes && kept >= figureStart + 3 && std::fabs(points[i].X - points[figureStart].X) < kSamePoint &&
            std::fabs(points[i].Y - points[figureStart].Y) < kSamePoint) {
            types[kept - 1] |= types[i] & ~Gdiplus::PathPointTypePathTypeMask;
            continue;
        }
        points[kept] = points[i];
        types[kept] = types[i];
        ++kept;
    }
    return std::make_unique<Gdiplus::GraphicsPath>(points.data(), types.data(), INT(kept), path.GetFillMode());
}

// Dashes a straight line is cut into at most before it is left to GDI+'s widening.
constexpr double kMaxLineDashes = 100000;

// The outline of a straight line of two points stroked by the pen, as rectangles in device pixels: one, or
// one for each dash, which is what widening such a line gives, made here without GDI+ (widening a path
// costs tens of microseconds a call under wine, and diagrams stroke hundreds of straight lines). False,
// with nothing made, for any other path, a pen with caps, or dashes with caps or an offset.
bool StraightLineFigures(const Gdiplus::GraphicsPath& path, const Gdiplus::Pen& pen, const DeviceMapping& device,
                         Scratch& scratch) {
    if (path.GetPointCount() != 2) return false;
    Gdiplus::PointF ends[2];
    BYTE types[2] = {};
    if (path.GetPathPoints(ends, 2) != Gdiplus::Ok || path.GetPathTypes(types, 2) != Gdiplus::Ok) return false;
    if ((types[0] & Gdiplus::PathPointTypePathTypeMask) != Gdiplus::PathPointTypeStart ||
        types[1] != Gdiplus::PathPointTypeLine)
        return false;
    if (pen.GetStartCap() != Gdiplus::LineCapFlat || pen.GetEndCap() != Gdiplus::LineCapFlat) return false;
    const double ax = ends[0].X, ay = ends[0].Y, bx = ends[1].X, by = ends[1].Y;
    const double length = std::hypot(bx - ax, by - ay);
    const double width = pen.GetWidth();
    if (!(length > 0) || !std::isfinite(length) || !(width > 0)) return false;
    const double ux = (bx - ax) / length, uy = (by - ay) / length;
    const double half = width / 2;
    // The pieces along the line, from its start: the whole line with its caps, or the dashes.
    std::vector<Gdiplus::PointF>& pieces = scratch.flatPoints;  // x: from, y: to
    pieces.clear();
    if (pen.GetDashStyle() == Gdiplus::DashStyleSolid) {
        pieces.emplace_back(Gdiplus::REAL(0), Gdiplus::REAL(length));
    } else {
        // Dashes that start part-way into the pattern are left to GDI+, which places them its own way.
        if (pen.GetDashCap() != Gdiplus::DashCapFlat || pen.GetDashOffset() != 0) return false;
        const INT count = pen.GetDashPatternCount();
        if (count < 1 || count > 16) return false;
        Gdiplus::REAL pattern[16] = {};
        if (pen.GetDashPattern(pattern, count) != Gdiplus::Ok) return false;
        // Dash and gap lengths are in pen widths.
        double cycle = 0;
        for (INT k = 0; k < count; ++k) {
            if (!(pattern[k] >= 0)) return false;
            cycle += pattern[k] * width;
        }
        if (!(cycle > 0) || length / cycle > kMaxLineDashes / count) return false;
        double at = 0;
        for (INT k = 0; at < length; k = (k + 1) % count) {
            const double next = at + pattern[k] * width;
            if (k % 2 == 0 && next > at) pieces.emplace_back(Gdiplus::REAL(at), Gdiplus::REAL(std::min(next, length)));
            at = next;
        }
    }
    RasterFigures& figures = scratch.figures;
    figures.Clear();
    const double nx = -uy * half, ny = ux * half;
    for (const Gdiplus::PointF& piece : pieces) {
        const double x0 = ax + ux * piece.X, y0 = ay + uy * piece.X;
        const double x1 = ax + ux * piece.Y, y1 = ay + uy * piece.Y;
        figures.StartFigure();
        figures.Add(device.X(x0 + nx), device.Y(y0 + ny));
        figures.Add(device.X(x1 + nx), device.Y(y1 + ny));
        figures.Add(device.X(x1 - nx), device.Y(y1 - ny));
        figures.Add(device.X(x0 - nx), device.Y(y0 - ny));
    }
    return true;
}

}  // namespace

bool UseFrameRaster(bool on) {
    const bool was = !rasterOff;
    rasterOff = !on;
    return was;
}

bool RasterFillPath(Gdiplus::Graphics& graphics, uint32_t argb, const Gdiplus::GraphicsPath& path) {
    RasterTarget target;
    DeviceMapping device;
    if (!RasterDevice(graphics, target, device)) return false;
    const ScratchUse use = Use();
    if (!DeviceFigures(path, device, use.scratch)) return false;
    const RasterFillRule rule =
        path.GetFillMode() == Gdiplus::FillModeWinding ? RasterFillRule::NonZero : RasterFillRule::Alternate;
    FillFigures(target, use.scratch.figures, rule, argb);
    return true;
}

bool RasterStrokePath(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::GraphicsPath& path) {
    RasterTarget target;
    DeviceMapping device;
    if (!RasterDevice(graphics, target, device)) return false;
    if (pen.GetPenType() != Gdiplus::PenTypeSolidColor || pen.GetAlignment() != Gdiplus::PenAlignmentCenter ||
        pen.GetCompoundArrayCount() != 0 || !PlainCap(pen.GetStartCap()) || !PlainCap(pen.GetEndCap()))
        return false;
    const double width = pen.GetWidth();
    if (!(width * std::min(device.sx, device.sy) >= kMinRasterPenWidth)) return false;
    Gdiplus::Color colour;
    if (pen.GetColor(&colour) != Gdiplus::Ok) return false;
    const ScratchUse use = Use();
    if (StraightLineFigures(path, pen, device, use.scratch)) {
        if (!use.scratch.figures.points.empty())
            FillFigures(target, use.scratch.figures, RasterFillRule::NonZero, Argb(colour));
        return true;
    }
    std::unique_ptr<Gdiplus::GraphicsPath> wide = WithoutClosingRepeats(path, use.scratch);
    if (!wide || wide->GetLastStatus() != Gdiplus::Ok) return false;
    const double scale = std::max(device.sx, device.sy);
    if (wide->Widen(&pen, nullptr, Gdiplus::REAL(kFillFlatness / scale)) != Gdiplus::Ok) return false;
    if (!DeviceFigures(*wide, device, use.scratch)) return false;
    FillFigures(target, use.scratch.figures, RasterFillRule::NonZero, Argb(colour));
    return true;
}

namespace {

// Adds a rectangle with round corners of radius r (0: square) as one figure in device pixels, each corner's
// quarter circle cut into lines that keep within kFillFlatness of it.
void AddRoundedFigure(RasterFigures& figures, const DeviceMapping& device, double x, double y, double w, double h,
                      double r) {
    constexpr double kQuarter = 1.5707963267948966;
    const double radius = r * std::max(device.sx, device.sy);
    int steps = 0;
    if (r > 0) {
        const double step = radius > kFillFlatness ? 2 * std::acos(1 - kFillFlatness / radius) : kQuarter;
        steps = int(std::clamp(std::ceil(kQuarter / step), 1.0, 256.0));
    }
    const double centres[4][2] = {{x + r, y + r}, {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}};
    figures.StartFigure();
    for (int corner = 0; corner < 4; ++corner) {
        const double from = kQuarter * (corner + 2);  // 180 degrees at the top left, clockwise on screen
        for (int k = 0; k <= steps; ++k) {
            const double angle = from + kQuarter * k / std::max(steps, 1);
            figures.Add(device.X(centres[corner][0] + r * std::cos(angle)),
                        device.Y(centres[corner][1] + r * std::sin(angle)));
            if (steps == 0) break;
        }
    }
}

}  // namespace

bool RasterStrokeRoundedRectangle(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, double x, double y, double w,
                                  double h, double r) {
    RasterTarget target;
    DeviceMapping device;
    if (!RasterDevice(graphics, target, device)) return false;
    if (pen.GetPenType() != Gdiplus::PenTypeSolidColor || pen.GetAlignment() != Gdiplus::PenAlignmentCenter ||
        pen.GetCompoundArrayCount() != 0 || pen.GetDashStyle() != Gdiplus::DashStyleSolid)
        return false;
    // Square corners are mitred by the stroke; round ones meet their sides without a corner to join.
    if (r <= 0 && pen.GetLineJoin() != Gdiplus::LineJoinMiter) return false;
    const double width = pen.GetWidth();
    if (!(width * std::min(device.sx, device.sy) >= kMinRasterPenWidth) || !(w > 0) || !(h > 0) ||
        !std::isfinite(x + y + w + h + r))
        return false;
    Gdiplus::Color colour;
    if (pen.GetColor(&colour) != Gdiplus::Ok) return false;
    // The outline is the band between the shape grown by half the pen and the shape shrunk by as much,
    // whose corners are the grown and shrunk circles (square where the pen is wider than a round corner).
    const double half = width / 2;
    const ScratchUse use = Use();
    RasterFigures& figures = use.scratch.figures;
    figures.Clear();
    AddRoundedFigure(figures, device, x - half, y - half, w + width, h + width, r > 0 ? r + half : 0);
    if (w > width && h > width)
        AddRoundedFigure(figures, device, x + half, y + half, w - width, h - width, std::max(r - half, 0.0));
    FillFigures(target, figures, RasterFillRule::Alternate, Argb(colour));
    return true;
}

void FillPathShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::GraphicsPath& path) {
    uint32_t argb = 0;
    if (SolidColour(brush, argb) && RasterFillPath(graphics, argb, path)) return;
    SettleFrame(graphics);
    graphics.FillPath(&brush, &path);
}

namespace {

// Fills one figure of world points by the alternate rule (FillPolygon's and FillRectangle's), without a
// GDI+ path; false where the filler cannot draw it.
bool RasterFillPoints(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::PointF* points,
                      int count) {
    uint32_t argb = 0;
    RasterTarget target;
    DeviceMapping device;
    if (!SolidColour(brush, argb) || !RasterDevice(graphics, target, device)) return false;
    const ScratchUse use = Use();
    RasterFigures& figures = use.scratch.figures;
    figures.Clear();
    figures.StartFigure();
    for (int i = 0; i < count; ++i) figures.Add(device.X(points[i].X), device.Y(points[i].Y));
    FillFigures(target, figures, RasterFillRule::Alternate, argb);
    return true;
}

}  // namespace

void FillPolygonShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::PointF* points,
                      int count) {
    if (count > 0 && RasterFillPoints(graphics, brush, points, count)) return;
    Gdiplus::GraphicsPath path;
    path.AddPolygon(points, count);
    FillPathShape(graphics, brush, path);
}

void FillEllipseShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, double x, double y, double width,
                      double height) {
    Gdiplus::GraphicsPath path;
    path.AddEllipse(Gdiplus::REAL(x), Gdiplus::REAL(y), Gdiplus::REAL(width), Gdiplus::REAL(height));
    FillPathShape(graphics, brush, path);
}

void FillRectangleShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, double x, double y, double width,
                        double height) {
    const Gdiplus::REAL left = Gdiplus::REAL(x), top = Gdiplus::REAL(y);
    const Gdiplus::REAL right = Gdiplus::REAL(x + width), bottom = Gdiplus::REAL(y + height);
    const Gdiplus::PointF corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // A rectangle turned inside out is left to GDI+, whatever it makes of it.
    if (width > 0 && height > 0 && RasterFillPoints(graphics, brush, corners, 4)) return;
    SettleFrame(graphics);
    graphics.FillRectangle(&brush, left, top, Gdiplus::REAL(width), Gdiplus::REAL(height));
}

void FillPieShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, double x, double y, double width,
                  double height, double startAngle, double sweepAngle) {
    Gdiplus::GraphicsPath path;
    path.AddPie(Gdiplus::REAL(x), Gdiplus::REAL(y), Gdiplus::REAL(width), Gdiplus::REAL(height),
                Gdiplus::REAL(startAngle), Gdiplus::REAL(sweepAngle));
    FillPathShape(graphics, brush, path);
}

void StrokeLine(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, Gdiplus::PointF from, Gdiplus::PointF to) {
    Gdiplus::GraphicsPath path;
    path.AddLine(from, to);
    StrokePath(graphics, pen, path);
}

void StrokeLines(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::PointF* points, int count) {
    Gdiplus::GraphicsPath path;
    path.AddLines(points, count);
    StrokePath(graphics, pen, path);
}

void StrokePolygon(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::PointF* points, int count) {
    Gdiplus::GraphicsPath path;
    path.AddPolygon(points, count);
    StrokePath(graphics, pen, path);
}
