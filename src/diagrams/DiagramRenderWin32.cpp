#include "diagrams/DiagramRender.h"

#include <new>
#include <vector>

#include "diagrams/DiagramDraw.h"
#include "diagrams/graph/Graph.h"
#include "diagrams/graph/GraphDraw.h"
#include "diagrams/graph/GraphLayout.h"
#include "diagrams/gantt/Gantt.h"
#include "diagrams/gitgraph/GitGraph.h"
#include "diagrams/mindmap/Mindmap.h"
#include "diagrams/pie/Pie.h"
#include "diagrams/sequence/SequenceRender.h"
#include "diagrams/timeline/Timeline.h"

namespace {

// What the renderer of a chart kind is handed.
struct ChartRequest {
    const std::wstring& source;
    const std::vector<std::wstring>& lines;
    const std::wstring& fontName;
    const DiagramColors& colours;
    const DiagramFonts* fonts;  // made for kinds with usesFonts, else nullptr
    double scale;
    int availableWidth;
};
using ChartRenderer = std::shared_ptr<Picture> (*)(const ChartRequest& request, int& width, int& height);

// The kinds drawn by their own renderer rather than through the graph, one entry each. A renderer with
// arguments of its own is entered as a lambda that unpacks the request into them. A kind without a
// renderer (nullptr) gives no picture, so its source shows.
struct ChartKind {
    DiagramKind kind;
    bool usesFonts;  // a DiagramFonts set is made for the call
    ChartRenderer render;
};
const ChartKind kChartKinds[] = {
    {DiagramKind::Sequence, false, [](const ChartRequest& r, int& w, int& h) {
         return RenderSequenceDiagram(r.lines, r.fontName, r.colours, r.scale, r.availableWidth, w, h); }},
    {DiagramKind::Gantt, true, [](const ChartRequest& r, int& w, int& h) {
         return RenderGanttChart(r.lines, r.colours, *r.fonts, r.scale, r.availableWidth, w, h); }},
    {DiagramKind::Mindmap, true, [](const ChartRequest& r, int& w, int& h) {
         return RenderMindmap(r.source, r.colours, *r.fonts, r.scale, r.availableWidth, w, h); }},
    {DiagramKind::Pie, true, [](const ChartRequest& r, int& w, int& h) {
         return RenderPieChart(r.lines, r.colours, *r.fonts, r.scale, r.availableWidth, w, h); }},
    {DiagramKind::Timeline, true, [](const ChartRequest& r, int& w, int& h) {
         return RenderTimeline(r.lines, r.colours, *r.fonts, r.scale, r.availableWidth, w, h); }},
    {DiagramKind::GitGraph, true, [](const ChartRequest& r, int& w, int& h) {
         return RenderGitGraph(r.source, r.lines, r.colours, *r.fonts, r.scale, r.availableWidth, w, h); }},
};

std::shared_ptr<Picture> RenderGraph(Graph& graph,
                                     const std::wstring& fontName,
                                     const DiagramColors& colours,
                                     double scale,
                                     int availableWidth,
                                     int& displayWidth,
                                     int& displayHeight) {
    if (!GraphWithinLimits(graph)) return nullptr;
    if (!EnsureGdiplusStarted()) return nullptr;
    std::unique_ptr<Gdiplus::FontFamily> named = FindFontFamily(fontName);
    std::unique_ptr<Gdiplus::FontFamily> fallback = FindFontFamily(L"Segoe UI");
    const Gdiplus::FontFamily* family = named ? named.get() : fallback.get();
    if (!family) family = Gdiplus::FontFamily::GenericSansSerif();
    std::unique_ptr<Gdiplus::Font> labelFont = MakeDiagramFont(family, 15, Gdiplus::FontStyleRegular);
    std::unique_ptr<Gdiplus::Font> smallFont = MakeDiagramFont(family, 13, Gdiplus::FontStyleRegular);
    std::unique_ptr<Gdiplus::Font> boldFont = MakeDiagramFont(family, 13, Gdiplus::FontStyleBold);

    Gdiplus::Bitmap measureBitmap(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics measureGraphics(&measureBitmap);
    measureGraphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    GdiplusMeasure measure{&measureGraphics, {labelFont.get(), smallFont.get(), boldFont.get()}};

    GraphLayout layout(graph, DiagramMeasure{&measure, MeasureWithGdiplus});
    if (!LayOutGraph(layout)) return nullptr;
    const DrawingExtent extent = ComputeDrawingExtent(layout);
    if (extent.minX > extent.maxX || extent.minY > extent.maxY) return nullptr;
    const GraphFonts fonts{labelFont.get(), smallFont.get(), boldFont.get()};
    return RenderToPicture(extent.maxX - extent.minX, extent.maxY - extent.minY, -extent.minX, -extent.minY, scale,
                           availableWidth, displayWidth, displayHeight,
                           [&](Gdiplus::Graphics& graphics, const FramePixels& frame) {
                               PaintGraph(graphics, frame, layout, colours, fonts);
                           });
}

}  // namespace

std::shared_ptr<Picture> RenderDiagram(const std::wstring& source,
                                       const std::wstring& fontName,
                                       const DiagramColors& colours,
                                       double scale,
                                       int availableWidth,
                                       int& displayWidth,
                                       int& displayHeight) {
    // Memory running out part-way (the graph, the measuring, the pixels) fails this diagram alone: everything
    // it made is freed on the way out, and the layout goes on with the source shown.
    try {
        Graph graph;
        std::vector<std::wstring> lines;
        DiagramKind kind = DiagramKind::Unknown;
        if (ParseDiagramSource(source, graph, lines, kind))
            return RenderGraph(graph, fontName, colours, scale, availableWidth, displayWidth, displayHeight);
        if (lines.empty()) return nullptr;
        for (const ChartKind& chart : kChartKinds) {
            if (chart.kind != kind || !chart.render) continue;
            if (!EnsureGdiplusStarted()) return nullptr;
            DiagramFonts fonts;
            if (chart.usesFonts) fonts = CreateDiagramFonts(fontName);
            const ChartRequest request{source, lines,         fontName, colours, chart.usesFonts ? &fonts : nullptr,
                                       scale,  availableWidth};
            return chart.render(request, displayWidth, displayHeight);
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool MeasureDiagram(const std::wstring& source,
                    const std::wstring& fontName,
                    const DiagramColors& colours,
                    double scale,
                    int availableWidth,
                    int& displayWidth,
                    int& displayHeight) {
    const bool was = SizeFramesOnly(true);
    const bool sized = RenderDiagram(source, fontName, colours, scale, availableWidth, displayWidth, displayHeight) != nullptr;
    SizeFramesOnly(was);
    return sized;
}
