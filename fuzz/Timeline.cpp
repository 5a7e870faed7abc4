// Fuzz target: the timeline reader and its columns; columns follow each other without overlapping.
#include "ChartFuzz.h"
#include "diagrams/timeline/Timeline.h"

// Reads any text as a timeline and checks the layout's shape against the periods it read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Timeline t;
    // Text the reader refuses ends the run; only timelines that were read get laid out and
    // checked.
    if (!ReadTimeline(SplitDiagramLines(FuzzText(data, size)), t)) return 0;
    CHART_REQUIRE(t.periods.size() <= kTimelineMaxPeriods);
    LayoutTimeline(t, FuzzMeasure);
    // Layout must give exactly one column position per period.
    CHART_REQUIRE(t.columnX.size() == t.periods.size());
    for (size_t i = 0; i < t.periods.size(); ++i) {
        CHART_REQUIRE(t.periods[i].eventHeights.size() == t.periods[i].events.size());
        CHART_REQUIRE(t.periods[i].section < int(t.sections.size()));
        // For example, a column at x 10 with width 30 puts the next column at 40 or beyond.
        if (i > 0) CHART_REQUIRE(t.columnX[i] >= t.columnX[i - 1] + t.periods[i - 1].columnWidth);
    }
    return 0;
}
