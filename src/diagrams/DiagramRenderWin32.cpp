#include "diagrams/DiagramRender.h"

#include <algorithm>
#include <memory>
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

// Graphs of more nodes and edges than this have their frame's supersampling estimated before they are
// measured (smaller ones are drawn at the factor of a small drawing unless their labels are huge).
constexpr size_t kEstimatedFrameFrom = 60;

}  // namespace

std::shared_ptr<Picture> RenderGraphPicture(Graph& graph, const std::wstring& fontName, const DiagramColors& colours,
                                            double scale, int availableWidth, int& displayWidth, int& displayHeight) {
    if (!GraphWithinLimits(graph)) return nullptr;
    if (!EnsureGdiplusStarted()) return nullptr;
    std::unique_ptr<Gdiplus::FontFamily> named = FindFontFamily(fontName);
    std::unique_ptr<Gdiplus::FontFamily> fallback = FindFontFamily(L"Segoe UI");
    const Gdiplus::FontFamily* family = named ? named.get() : fallback.get();
    if (!family) family = Gdiplus::FontFamily::GenericSansSerif();
    std::unique_ptr<Gdiplus::Font> labelFont = MakeDiagramFont(family, 15, Gdiplus::FontStyleRegular);
    std::unique_ptr<Gdiplus::Font> smallFont = MakeDiagramFont(family, 13, Gdiplus::FontStyleRegular);
    std::unique_ptr<Gdiplus::Font> boldFont = MakeDiagramFont(family, 13, Gdiplus::FontStyleBold);

    // Text is measured at the scale it is drawn at, with the drawing's hints: GDI+ fits glyphs to the device
    // pixels, so a text measured unscaled may be wider or taller when drawn supersampled (and under wine a
    // line that outgrows its box takes the lines after it with it). The factor depends on the drawing's size:
    // it is guessed from a small drawing's, and when the laid-out drawing gets another, the graph is laid out
    // again measured at that one.
    Gdiplus::Bitmap measureBitmap(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics measureGraphics(&measureBitmap);
    measureGraphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    const Graph read = graph;
    std::unique_ptr<GdiplusMeasure> measure;
    std::unique_ptr<GraphLayout> layout;
    DrawingExtent extent;
    int factor = PictureSupersampling(1, 1, scale, availableWidth);
    if (graph.nodes.size() + graph.edges.size() > kEstimatedFrameFrom) {
        // A large graph may be drawn at a lower factor, within the frame's pixel limits: its size is first
        // taken from a layout with estimated text, which costs little beside measuring it all twice.
        Graph estimate = graph;
        GraphLayout estimated(estimate, EstimatedMeasure());
        if (LayOutGraph(estimated)) {
            const DrawingExtent size = ComputeDrawingExtent(estimated);
            const int likely =
                PictureSupersampling(size.maxX - size.minX, size.maxY - size.minY, scale, availableWidth);
            if (likely > 0) factor = likely;
        }
    }
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            layout.reset();
            graph = read;
        }
        measureGraphics.ResetTransform();
        measureGraphics.ScaleTransform(Gdiplus::REAL(std::max(factor, 1)), Gdiplus::REAL(std::max(factor, 1)));
        measure = std::make_unique<GdiplusMeasure>(
            GdiplusMeasure{&measureGraphics, {labelFont.get(), smallFont.get(), boldFont.get()}, {}});
        layout = std::make_unique<GraphLayout>(graph, DiagramMeasure{measure.get(), MeasureWithGdiplus});
        if (!LayOutGraph(*layout)) return nullptr;
        extent = ComputeDrawingExtent(*layout);
        if (extent.minX > extent.maxX || extent.minY > extent.maxY) return nullptr;
        const int drawn =
            PictureSupersampling(extent.maxX - extent.minX, extent.maxY - extent.minY, scale, availableWidth);
        if (drawn == factor || drawn == 0) break;
        factor = drawn;
    }
    const GraphFonts fonts{labelFont.get(), smallFont.get(), boldFont.get()};
    return RenderToPicture(extent.maxX - extent.minX, extent.maxY - extent.minY, -extent.minX, -extent.minY, scale,
                           availableWidth, displayWidth, displayHeight,
                           [&](Gdiplus::Graphics& graphics, const FramePixels& frame) {
                               PaintGraph(graphics, frame, *layout, colours, fonts);
                           }, FrameClearing::AsDrawn);
}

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
            return RenderGraphPicture(graph, fontName, colours, scale, availableWidth, displayWidth, displayHeight);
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
