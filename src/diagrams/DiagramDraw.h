// DiagramDraw.h - what every diagram renderer shares on the drawing side: the start of GDI+, the font
// set of the chart kinds, measuring and drawing one string, and the picture frame that sizes a drawing,
// rasterises it supersampled and hands it over as a Picture.
//
// GDI+ objects are made and deleted within one diagram; only the Picture leaves it.
#pragma once

#include <windows.h>

#include <objidl.h>  // gdiplus.h needs IStream and PROPID, which the lean Windows header leaves out

#include <gdiplus.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagrams/Diagram.h"
#include "images/Picture.h"

// The fonts of the chart renderers, from the document's text font (Segoe UI when the system has no
// family of that name), in pixels. Members are destroyed in reverse order: the fonts, then the families.
struct DiagramFonts {
    std::unique_ptr<Gdiplus::FontFamily> family;  // empty when the system has no such family
    std::unique_ptr<Gdiplus::FontFamily> fallbackFamily;
    std::unique_ptr<Gdiplus::Font> textFont;   // 15 px regular
    std::unique_ptr<Gdiplus::Font> smallFont;  // 13 px regular
    std::unique_ptr<Gdiplus::Font> boldFont;   // 15 px bold
    std::unique_ptr<Gdiplus::Font> titleFont;  // 18 px bold
};

// The family of that name; empty when the system has none.
std::unique_ptr<Gdiplus::FontFamily> FindFontFamily(const std::wstring& name);
// A font of the family in pixels; empty without a family.
std::unique_ptr<Gdiplus::Font> MakeDiagramFont(const Gdiplus::FontFamily* family, double px, int style);

// Starts GDI+ once per process; a failed start is tried again on the next call.
bool EnsureGdiplusStarted();

DiagramFonts CreateDiagramFonts(const std::wstring& fontName);

// Width (plus 2) and height of the string in the font, unbounded; 0 x 0 for an empty string.
void MeasureText(Gdiplus::Graphics& graphics,
                 const Gdiplus::Font& font,
                 const std::wstring& text,
                 double& width,
                 double& height);

// One line of text in the rectangle, centred vertically; alignment 0 near, 1 centre, any other far.
void DrawTextInRect(Gdiplus::Graphics& graphics,
                    const std::wstring& text,
                    const Gdiplus::Font& font,
                    double x,
                    double y,
                    double width,
                    double height,
                    uint32_t colour,
                    int alignment);

// An opaque GDI+ colour from a COLORREF.
Gdiplus::Color GdiplusColor(uint32_t colour);

using DiagramDrawing = std::function<void(Gdiplus::Graphics& graphics)>;

struct RasterRows;

// The frame bitmap's own pixels: premultiplied B, G, R, A, rows top-down, stride width * 4. GDI+ under wine
// spends time on every pixel of a fill's bounds, so large fills write their wholly covered pixels here
// and leave only their rims to GDI+.
//
// A frame drawn with FrameClearing::AsDrawn clears its pixels as they are first drawn on (`rows`, see
// Raster.h), not before the drawing: what writes into `bits` claims its pixels first (ClaimFramePixels;
// the helpers here and the polygon filler do), and whatever is about to draw into the frame through GDI+
// settles it first (SettleFrame).
struct FramePixels {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    RasterRows* rows = nullptr;  // null for a frame cleared whole
};
using FrameDrawing = std::function<void(Gdiplus::Graphics& graphics, const FramePixels& pixels)>;

// How a frame's pixels are cleared: whole before the drawing, or as they are first drawn on, for a drawing
// that draws only through the helpers of this header and FrameText.h (a GDI+ call of its own on the
// graphics object would draw over pixels not cleared yet). Most of a large diagram is covered by opaque
// fills, and clearing those pixels first costs as much as the fills.
enum class FrameClearing { Whole, AsDrawn };

// Makes the frame's pixels [left, right) x [top, bottom) hold what was drawn there (clearing those not
// drawn on yet) before they are blended into; `overwritten` when each of them is written opaque next.
void ClaimFramePixels(const FramePixels& frame, int left, int top, int right, int bottom, bool overwritten);
// Clears whatever the frame of `graphics` (if it draws into one) has not drawn on yet, before GDI+ draws
// into it.
void SettleFrame(const Gdiplus::Graphics& graphics);

// The pixels of the frame that `graphics` draws into, while RenderToPicture (or RenderChartToPicture) runs
// the drawing on this thread; null for any other graphics object. Lets a shared drawing helper write into
// the frame's pixels itself where that is cheaper than a GDI+ call.
const FramePixels* FrameOf(const Gdiplus::Graphics& graphics);

// World to device pixels for a graphics object whose transform only scales and translates.
struct DeviceMapping {
    double sx = 1, sy = 1, dx = 0, dy = 0;
    double X(double x) const { return sx * x + dx; }
    double Y(double y) const { return sy * y + dy; }
    double ContentX(double px) const { return (px - dx) / sx; }
    double ContentY(double py) const { return (py - dy) / sy; }
};
// False when the graphics object's transform also rotates, shears or mirrors.
bool MapToDevice(const Gdiplus::Graphics& graphics, DeviceMapping& mapping);

// Outlines the rectangle with the pen (solid, opaque) as DrawRectangle would. GDI+ under wine spends time
// on every pixel a stroke spans, so a large one is drawn as its four sides, the upper and lower reaching
// half the pen's width beyond the corners as the square joins do; into a frame's pixels the polygon filler
// strokes it whole (RasterStrokePath).
void StrokeRectangle(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, double x, double y, double width,
                     double height);

// The points and types (PathPointType) of the path, empty for an empty path; false when GDI+ cannot give them.
bool ReadPathData(const Gdiplus::GraphicsPath& path, std::vector<Gdiplus::PointF>& points, std::vector<BYTE>& types);

// The points and types of a path (PathPointType) with each cubic Bezier replaced by lines that keep within
// a fifth of a device pixel of it, at `scale` device pixels per unit; lines, figure starts and closings stay.
void FlattenCurves(const Gdiplus::PointF* points, const BYTE* types, int count, double scale,
                   std::vector<Gdiplus::PointF>& flatPoints, std::vector<BYTE>& flatTypes);

// Outlines the path with the pen as DrawPath would, its curves first cut into lines by FlattenCurves at the
// graphics object's scale. Wine's GDI+ flattens the curves of a stroke recursively, and far down a large
// frame that recursion can outrun the stack (rounded bars, rings and connectors of long charts killed the
// process); a path of lines it strokes without flattening. Into a frame's pixels the polygon filler strokes
// the lines (RasterStrokePath), and GDI+ only where it cannot.
void StrokePath(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::GraphicsPath& path);
// DrawEllipse and DrawBezier through StrokePath.
void StrokeEllipse(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, double x, double y, double width,
                   double height);
void StrokeBezier(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, Gdiplus::PointF p0, Gdiplus::PointF p1,
                  Gdiplus::PointF p2, Gdiplus::PointF p3);

// Fills and strokes drawn by our own polygon filler straight into the frame's pixels (RasterWin32.cpp),
// anti-aliased, with GDI+'s geometry: GDI+ under wine spends time on every pixel of a shape's bounds. Each
// falls back to the GDI+ call of the same name where the filler cannot draw as GDI+ would (no frame, a
// transform that rotates, a clip, a brush or pen that is not one solid colour, a pen under a device pixel).
void FillPathShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::GraphicsPath& path);
void FillPolygonShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::PointF* points,
                      int count);
void FillEllipseShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, double x, double y, double width,
                      double height);
void FillRectangleShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, double x, double y, double width,
                        double height);
void FillPieShape(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, double x, double y, double width,
                  double height, double startAngle, double sweepAngle);
// DrawLine, DrawLines and DrawPolygon through StrokePath.
void StrokeLine(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, Gdiplus::PointF from, Gdiplus::PointF to);
void StrokeLines(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::PointF* points, int count);
void StrokePolygon(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::PointF* points, int count);
// The filler's fill of a path (its own fill mode) and stroke of one (widened by the pen, filled nonzero);
// false, with nothing drawn, where it cannot draw them as GDI+ would.
bool RasterFillPath(Gdiplus::Graphics& graphics, uint32_t argb, const Gdiplus::GraphicsPath& path);
bool RasterStrokePath(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::GraphicsPath& path);
// The filler's stroke of a rectangle with round corners of radius r (0: square, mitred), the shape that
// AddRoundedRectangle makes of a radius it keeps: the band between the shape grown and shrunk by half the
// pen, without widening a path; false, with nothing drawn, where it cannot draw it as GDI+ would (as
// RasterStrokePath, and for dashes or other joins of square corners).
bool RasterStrokeRoundedRectangle(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, double x, double y, double w,
                                  double h, double r);
// Turns the filler off (every helper then draws through GDI+) or on again, for this thread; returns whether
// it was on. Lets a test hold the GDI+ side of the helpers against GDI+ itself.
bool UseFrameRaster(bool on);

// Writes an opaque colour into the pixels [left, right) x [top, bottom), clipped to the bitmap: what a fill
// of that colour that wholly covers them leaves there.
void FillFramePixels(const FramePixels& frame, int left, int top, int right, int bottom, uint32_t colour);

// The picture frame: a margin of 12 around the content, a display width of the natural width times the
// scale, shrunk to fit the available width (at least 40) but never below two thirds of it, so that its text
// stays readable and a wide drawing reaches past the box; supersampling 2 to 4 (1 for big drawings)
// within 16,000,000 pixels and 16000 a side. The drawing is called with content coordinates mapped onto
// the bitmap. Empty when the bitmap cannot be made or read.
std::shared_ptr<Picture> RenderChartToPicture(double contentWidth,
                                              double contentHeight,
                                              double scale,
                                              int availableWidth,
                                              int& displayWidth,
                                              int& displayHeight,
                                              const DiagramDrawing& draw,
                                              FrameClearing clearing = FrameClearing::Whole);

// While set on this thread, the frame draws nothing: it returns a picture of the frame's pixel and logical
// size that holds no pixels, with the display size, so that a caller learns the size alone. Returns the
// setting before.
bool SizeFramesOnly(bool on);

// The supersampling factor the frame draws content of this size at; 0 when it gives no picture. Text is
// measured at it, so that what is measured is what is drawn.
int PictureSupersampling(double contentWidth, double contentHeight, double scale, int availableWidth);

// The frame with the content origin at (originX, originY) inside the margin instead of (0, 0).
std::shared_ptr<Picture> RenderToPicture(double contentWidth,
                                         double contentHeight,
                                         double originX,
                                         double originY,
                                         double scale,
                                         int availableWidth,
                                         int& displayWidth,
                                         int& displayHeight,
                                         const FrameDrawing& draw,
                                         FrameClearing clearing = FrameClearing::Whole);
