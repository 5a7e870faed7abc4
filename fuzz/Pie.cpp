// Fuzz target: the pie reader; the slices are positive and their sweeps make the whole disc.
#include "ChartFuzz.h"
#include "diagrams/pie/Pie.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PieChart chart;
    if (!ReadPieChart(SplitDiagramLines(FuzzText(data, size)), chart)) return 0;
    CHART_REQUIRE(!chart.slices.empty() && chart.slices.size() <= kPieMaxSlices);
    MeasurePieLegend(chart, FuzzMeasure);
    double sweep = 0;
    for (const PieWedge& w : PieWedges(chart)) {
        CHART_REQUIRE(w.sweep >= 0);
        sweep += w.sweep;
    }
    CHART_REQUIRE(std::fabs(sweep - 360) < 1e-6);
    return 0;
}
