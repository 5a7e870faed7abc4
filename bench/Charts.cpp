// The chart kinds: the median render of each over ten realistic charts beside their frames alone; then
// each drawn from a realistic fixture through the diagram entry as the layout calls it:
// a project plan of 20 tasks, a pie of 7 slices with long names, a mindmap of 44 nodes, a product timeline
// of 10 periods and a git graph of three branches. Reports the median and the slowest of many renders, and
// the median of reading and laying out alone (text measured with GDI+), the part that is not rasterising.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DiagramSet.h"
#include "diagrams/Chart.h"
#include "diagrams/Diagram.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/DiagramRender.h"
#include "diagrams/gantt/Gantt.h"
#include "diagrams/gitgraph/GitGraph.h"
#include "diagrams/mindmap/Mindmap.h"
#include "diagrams/pie/Pie.h"
#include "diagrams/timeline/Timeline.h"

namespace {

constexpr int kRenders = 200;

// The first mermaid fence of a fixture document.
std::wstring FixtureDiagram(const char* name) {
    std::string path = std::string(KESTRANA_SOURCE_DIR) + "/tests/data/diagrams/" + name;
    if (path[0] == '/') path = "Z:" + path;
    std::ifstream in(path, std::ios::binary);
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t open = doc.find("```mermaid\n");
    if (open == std::string::npos) return std::wstring();
    open += 11;
    std::string body = doc.substr(open, doc.find("\n```", open) - open + 1);
    return std::wstring(body.begin(), body.end());
}

// Reads and lays the chart out as its renderer does, without drawing.
void ReadAndLayOut(const std::wstring& text, const ChartMeasure& measure) {
    std::vector<std::wstring> lines = SplitDiagramLines(text);
    switch (DetectDiagramKind(lines)) {
    case DiagramKind::Gantt: {
        GanttChart chart;
        if (ReadGanttChart(lines, chart)) LayoutGanttChart(chart, measure);
        break;
    }
    case DiagramKind::Pie: {
        PieChart chart;
        if (ReadPieChart(lines, chart)) MeasurePieLegend(chart, measure);
        break;
    }
    case DiagramKind::Mindmap: {
        std::vector<MindmapNode> nodes;
        if (ReadMindmap(text, nodes)) LayoutMindmap(nodes, measure);
        break;
    }
    case DiagramKind::Timeline: {
        Timeline timeline;
        if (ReadTimeline(lines, timeline)) LayoutTimeline(timeline, measure);
        break;
    }
    case DiagramKind::GitGraph: {
        GitGraph graph;
        if (ReadGitGraph(lines, graph)) LayoutGitGraph(graph, measure);
        break;
    }
    default: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // One round of the comparison with mermaid over the diagrams written before (scripts/bench-mermaid.sh).
    if (argc > 2 && std::string(argv[1]) == "--set") return diagram_set::TimeSet(argv[2]);
    DiagramColors colours;
    colours.background = 0xFFFFFF;
    colours.text = 0x202020;
    colours.nodeFill = 0xF8EEE6;
    colours.nodeBorder = 0xB06A2C;
    colours.line = 0x707070;
    colours.clusterFill = 0xF4F4F4;
    colours.clusterBorder = 0xC8C8C8;
    const char* fixtures[] = {"gantt-plan.md", "pie-budget.md", "mindmap-product.md", "timeline-product.md",
                              "gitgraph-release.md"};
    {
        using namespace diagram_set;
        int w = 0, h = 0;
        RenderDiagram(FixtureDiagram(fixtures[0]), L"Segoe UI", colours, 1.0, 800, w, h);  // GDI+ start and fonts
        std::printf("ten realistic charts of each kind, each the median of 21 renders:\n");
        const std::vector<double> all = ReportKinds({{"gantt", MakeGantt}, {"pie", MakePie}, {"mindmap", MakeMindmap},
                                                     {"timeline", MakeTimeline}, {"gitgraph", MakeGitGraph}}, 21);
        std::printf("median chart of these kinds: %.2f ms (aim: under 10 ms)\n", Median(all));
    }
    for (const char* name : fixtures) {
        const std::wstring text = FixtureDiagram(name);
        std::vector<double> ms;
        int w = 0, h = 0;
        bool drawn = true;
        for (int i = 0; i <= kRenders; ++i) {
            auto start = std::chrono::steady_clock::now();
            drawn = RenderDiagram(text, L"Segoe UI", colours, 1.0, 800, w, h) != nullptr && drawn;
            double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (i > 0) ms.push_back(elapsed);  // the first render starts GDI+ and loads the fonts
        }
        std::sort(ms.begin(), ms.end());
        std::vector<double> layoutMs;
        {
            DiagramFonts fonts = CreateDiagramFonts(L"Segoe UI");
            ChartMeasureSurface surface;
            ChartMeasure measure = GdiplusChartMeasure(surface, fonts);
            for (int i = 0; i < kRenders; ++i) {
                auto start = std::chrono::steady_clock::now();
                ReadAndLayOut(text, measure);
                layoutMs.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        }
        std::sort(layoutMs.begin(), layoutMs.end());
        std::printf("%-22s %s %5d x %-5d median %6.2f ms  slowest %6.2f ms  read and lay out %5.2f ms\n", name,
                    drawn ? "drawn" : "FAILED", w, h, ms[ms.size() / 2], ms.back(), layoutMs[layoutMs.size() / 2]);
    }
    return 0;
}
