// GraphDraw.h - paints a laid-out Graph with GDI+: subgraph frames with titles, edges as chains of Bezier
// curves with their markers and end texts, nodes in their shapes and styles (with the marks of state
// diagrams and the member rows of class and entity boxes), and edge labels on small plates.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "diagrams/Diagram.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/graph/GraphLayout.h"

// The three fonts of the graph kinds, owned by the caller.
struct GraphFonts {
    const Gdiplus::Font* label = nullptr;      // 15 px regular
    const Gdiplus::Font* small = nullptr;      // 13 px regular
    const Gdiplus::Font* smallBold = nullptr;  // 13 px bold
};

// The layout's measuring seam (DiagramMeasure) over a GDI+ graphics object and the three fonts, indexed by
// DiagramFont; a missing font measures 0 x 0. Each distinct text is measured once in each font (member rows
// of class and entity boxes repeat): the sizes are kept for the one diagram the measure serves.
struct GdiplusMeasure {
    Gdiplus::Graphics* graphics = nullptr;
    const Gdiplus::Font* fonts[3] = {};
    std::map<std::pair<int, std::wstring>, std::pair<double, double>> measured;
};
void MeasureWithGdiplus(void* context, DiagramFont font, const std::wstring& text, double& width, double& height);

// The graph, as its reader filled it, laid out with its text measured at the scale it is drawn at and drawn
// into a picture, as RenderDiagram draws a graph kind; the graph keeps the layout's results (node and label
// places, wrapped labels). Empty as RenderDiagram's.
std::shared_ptr<Picture> RenderGraphPicture(Graph& graph, const std::wstring& fontName, const DiagramColors& colours,
                                            double scale, int availableWidth, int& displayWidth, int& displayHeight);

// Paints in layout coordinates; the caller's transform maps them onto the frame's bitmap.
void PaintGraph(Gdiplus::Graphics& graphics,
                const FramePixels& frame,
                const GraphLayout& layout,
                const DiagramColors& colours,
                const GraphFonts& fonts);

// The corner radius of a rounded rectangle: at most half the shorter side, and 0 (square corners) below
// half a pixel.
double RoundedCornerRadius(double w, double h, double r);

// A rectangle with quarter-circle corners of the radius (at most half the shorter side); a plain
// rectangle below half a pixel.
void AddRoundedRectangle(Gdiplus::GraphicsPath& path, double x, double y, double width, double height, double radius);

// Fills AddRoundedRectangle's shape with an opaque colour and outlines it with the pen (none when null),
// as FillPath and StrokePath of the path would. A large one has its inside written into the frame's pixels
// and its rim filled and stroked in pieces, each spanning little more than itself; a smaller one has the
// square inside its corners written there and the rest filled around it in one call.
void PaintRoundedRectangle(Gdiplus::Graphics& graphics,
                           const FramePixels& frame,
                           double x,
                           double y,
                           double width,
                           double height,
                           double radius,
                           uint32_t fill,
                           const Gdiplus::Pen* outline);

// The outline of the node's shape with its top left corner at (left, top).
void AddNodeShapePath(Gdiplus::GraphicsPath& path, const GraphNode& node, double left, double top);

// Fills the node's shape, whose outline AddNodeShapePath made at (left, top), with an opaque colour as
// FillPath would; the pixels well inside it are written into the frame.
void FillNodeShape(Gdiplus::Graphics& graphics,
                   const FramePixels& frame,
                   const GraphNode& node,
                   double left,
                   double top,
                   const Gdiplus::GraphicsPath& outline,
                   uint32_t colour);
