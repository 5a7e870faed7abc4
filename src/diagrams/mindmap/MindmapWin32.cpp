// MindmapWin32.cpp - drawing a mindmap with GDI+: curved connectors in the colour of each main branch, then
// the nodes in their shapes.
#include "diagrams/mindmap/Mindmap.h"

#include "diagrams/Chart.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/graph/GraphDraw.h"

namespace {

using Gdiplus::REAL;

Gdiplus::PointF Pt(double x, double y) { return Gdiplus::PointF(REAL(x), REAL(y)); }

// One connector per non-root node, drawn from its parent, so the loop starts at 1 (node 0 is the
// root). The stroke thins with depth, 4.5 at depth 1, 3 at depth 2 and 2 below, and takes the
// colour of the node's main branch, with branch numbers wrapping modulo 8.
void DrawConnectors(Gdiplus::Graphics& g, const std::vector<MindmapNode>& nodes) {
    for (size_t i = 1; i < nodes.size(); ++i) {
        const MindmapNode& n = nodes[i];
        const MindmapNode& p = nodes[size_t(n.parent)];
        const double s = n.side > 0 ? 1 : -1;
        const double width = n.depth == 1 ? 4.5 : n.depth == 2 ? 3 : 2;
        Gdiplus::Pen pen(GdiplusColor(kDiagramPalette[size_t(n.branch) % 8]), REAL(width));
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        // The curve leaves the parent's edge facing the child and ends on the child's edge facing
        // the parent; both inner control points sit at the middle x, so it starts and ends level.
        // Example: parent at x 0, width 100, right-side child at x 200, width 80 gives x0 50, x3
        // 160, m 105.
        const double x0 = p.x + s * p.width / 2, x3 = n.x - s * n.width / 2, m = (x0 + x3) / 2;
        StrokeBezier(g, pen, Pt(x0, p.y), Pt(m, p.y), Pt(m, n.y), Pt(x3, n.y));
    }
}

// The root is always an ellipse filled with the node border colour, whatever its shape, and its
// bold text takes a colour contrasting with that fill; other nodes are filled with the background
// mixed 0.22 toward their branch colour and outlined in it.
void DrawNode(Gdiplus::Graphics& g, const FramePixels& frame, const MindmapNode& n, bool root, const DiagramColors& colours,
              const DiagramFonts& fonts) {
    const uint32_t branch = kDiagramPalette[size_t(n.branch) % 8];
    const uint32_t fill = root ? colours.nodeBorder : MixColors(colours.background, branch, 0.22);
    const uint32_t outline = root ? colours.nodeBorder : branch;
    const double left = n.x - n.width / 2, top = n.y - n.height / 2, right = left + n.width, bottom = top + n.height;
    const Gdiplus::Pen pen(GdiplusColor(outline), REAL(1.8));
    Gdiplus::GraphicsPath path;
    if (root || n.shape == MindmapShape::Circle) {
        path.AddEllipse(REAL(left), REAL(top), REAL(n.width), REAL(n.height));
        FillAndOutline(g, path, fill, outline, 1.8);
    } else if (n.shape == MindmapShape::Hexagon) {
        // The slanted sides reach in 0.3 of the height: a node 40 high has its top and bottom
        // corners 12 in from each side.
        const double k = 0.3 * n.height;
        const Gdiplus::PointF points[] = {Pt(left + k, top),    Pt(right - k, top), Pt(right, n.y),
                                          Pt(right - k, bottom), Pt(left + k, bottom), Pt(left, n.y)};
        path.AddPolygon(points, 6);
        FillAndOutline(g, path, fill, outline, 1.8);
    } else {
        PaintRoundedRectangle(g, frame, left, top, n.width, n.height, n.shape == MindmapShape::Square ? 0 : 9, fill,
                              &pen);
    }
    DrawWrappedText(g, n.text, root ? fonts.boldFont.get() : fonts.textFont.get(), left + 6, top + 4, n.width - 12,
                    n.height - 8, root ? ContrastTextColor(fill) : colours.text);
}

}  // namespace

// The measuring surface exists only for the layout and is gone before drawing. The root's centre
// is at (0, 0), so the picture is shifted by minus the extent's minimum: with minX -300 every x
// moves 300 right.
std::shared_ptr<Picture> RenderMindmap(const std::wstring& source, const DiagramColors& colours,
                                       const DiagramFonts& fonts, double scale, int availableWidth,
                                       int& displayWidth, int& displayHeight) {
    std::vector<MindmapNode> nodes;
    if (!ReadMindmap(source, nodes)) return nullptr;
    {
        ChartMeasureSurface surface;
        LayoutMindmap(nodes, GdiplusChartMeasure(surface, fonts));
    }
    const MindmapBounds b = MindmapExtent(nodes);
    return RenderToPicture(b.maxX - b.minX, b.maxY - b.minY, -b.minX, -b.minY, scale, availableWidth, displayWidth,
                           displayHeight, [&](Gdiplus::Graphics& g, const FramePixels& frame) {
                               // Connectors go first so that the nodes paint over their ends.
                               DrawConnectors(g, nodes);
                               for (size_t i = 0; i < nodes.size(); ++i)
                                   DrawNode(g, frame, nodes[i], i == 0, colours, fonts);
                           }, FrameClearing::AsDrawn);
}
