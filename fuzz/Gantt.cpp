// Fuzz target: the gantt reader and its geometry; every task ends after it starts, inside the range
// shown, and the axis has few ticks.
#include "ChartFuzz.h"
#include "diagrams/gantt/Gantt.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GanttChart chart;
    if (!ReadGanttChart(SplitDiagramLines(FuzzText(data, size)), chart)) return 0;
    CHART_REQUIRE(chart.tasks.size() <= kGanttMaxTasks);
    GanttGeometry g = LayoutGanttChart(chart, FuzzMeasure);
    for (const GanttTask& t : chart.tasks) {
        CHART_REQUIRE(t.end >= t.start);
        CHART_REQUIRE(t.start >= g.minT && t.end <= g.maxT);
        CHART_REQUIRE(size_t(t.section) < chart.sections.size());
    }
    CHART_REQUIRE(std::isfinite(g.pxPerDay) && g.pxPerDay > 0);
    CHART_REQUIRE(g.ticks.size() <= 12);
    for (size_t i = 0; i < g.ticks.size(); ++i) {
        CHART_REQUIRE(g.ticks[i] >= g.minT && g.ticks[i] <= g.maxT);
        CHART_REQUIRE(i == 0 || g.ticks[i] > g.ticks[i - 1]);
        CHART_REQUIRE(GanttTickLabel(g.ticks[i], g.tickStep).size() <= 12);
        if (GanttTickShowsDate(g, i)) CHART_REQUIRE(GanttTickLabel(g.ticks[i], 1).size() <= 12);
    }
    return 0;
}
