// Timeline.h - timelines of the Mermaid diagram language: the reader, the columns of periods with their
// events, and (on Windows) the drawing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "diagrams/Chart.h"

struct TimelinePeriod {
    std::wstring text;
    std::vector<std::wstring> events;
    int section = -1;  // the section open when the period was read, -1 when none
    double textWidth = 0;
    double textHeight = 0;
    double columnWidth = 0;
    std::vector<double> eventHeights;
};

struct Timeline {
    std::wstring title;
    std::vector<std::wstring> sections;
    std::vector<TimelinePeriod> periods;
    std::vector<double> columnX;  // left edge of each period's column

    // Computed once by LayoutTimeline.
    double boxHeight = 0;
    double titleHeight = 0;
    double bandHeight = 0;
    double periodTop = 0;
    double axisY = 0;
    double eventsTop = 0;
    double columnsWidth = 0;
    ChartTitle titleFit;  // where the title is drawn
    double width = 0;
    double height = 0;
};

// More periods than this make no picture (the columns would not fit a readable width).
constexpr size_t kTimelineMaxPeriods = 100;

constexpr double kTimelineWrapWidth = 150;  // period and event texts wrap at this width
constexpr double kTimelineColumnGap = 22;
constexpr double kTimelineEventGap = 8;
constexpr double kTimelineTextInset = 11;  // between a box's side and its wrapped text

// The text cut at every ':', each piece cleaned, empty pieces dropped.
std::vector<std::wstring> SplitTimelineLine(const std::wstring& text);
// Reads the lines after the header; false when there is no period or more than kTimelineMaxPeriods.
bool ReadTimeline(const std::vector<std::wstring>& lines, Timeline& timeline);
void LayoutTimeline(Timeline& timeline, const ChartMeasure& measure);
// The band of a section over the columns of its periods, from the first one's left edge to the last one's
// right edge.
struct TimelineBand {
    size_t section = 0;
    double left = 0;
    double right = 0;
};
// The bands of the sections that have periods, in section order (after LayoutTimeline placed the columns).
std::vector<TimelineBand> TimelineSectionBands(const Timeline& timeline);
// The colour index of a period: its section's, or its own position before any section.
size_t TimelinePeriodColor(const Timeline& timeline, size_t period);

#ifdef _WIN32
struct DiagramColors;
struct DiagramFonts;
struct Picture;
// Reads the lines (the first is the header) and draws the timeline; empty when there is nothing to draw.
std::shared_ptr<Picture> RenderTimeline(const std::vector<std::wstring>& lines, const DiagramColors& colours,
                                        const DiagramFonts& fonts, double scale, int availableWidth,
                                        int& displayWidth, int& displayHeight);
#endif
