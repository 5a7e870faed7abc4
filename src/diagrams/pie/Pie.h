// Pie.h - pie charts of the Mermaid diagram language: the reader, the slices' angles and shares, the legend
// and (on Windows) the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagrams/Chart.h"

struct PieSlice {
    std::wstring label;
    double value = 0;  // always above 0
};

struct PieChart {
    std::wstring title;
    bool showData = false;  // the legend shows each value
    std::vector<PieSlice> slices;  // in source order
    std::vector<size_t> order;     // slice indices by value, largest first; the position is the rank
    double total = 0;
    double maxLegendWidth = 0;
    ChartTitle titleFit;  // where the title is drawn
};

// One slice as drawn, in rank order.
struct PieWedge {
    size_t slice = 0;
    double startAngle = 0;  // degrees, clockwise from three o'clock (-90 is twelve o'clock)
    double sweep = 0;       // degrees
    bool showShare = false; // wide enough for its share as text
    std::wstring share;     // "42%"
    double shareX = 0;      // left top of the 50 x 20 box of the share text
    double shareY = 0;
};

// More slices than this make no picture (the legend and the colours stop telling them apart).
constexpr size_t kPieMaxSlices = 60;

constexpr double kPieRadius = 120;
constexpr double kPieLegendX = 280;
constexpr double kPieRowHeight = 24;

// Reads the header and the lines after it; false when there is no slice, more than kPieMaxSlices, or
// values whose sum is not a finite number.
bool ReadPieChart(const std::vector<std::wstring>& lines, PieChart& chart);
std::wstring PieLegendText(const PieChart& chart, const PieSlice& slice);
// Measures the legend (maxLegendWidth) and fits the title above the chart.
void MeasurePieLegend(PieChart& chart, const ChartMeasure& measure);
double PieTitleHeight(const PieChart& chart);
double PieTop(const PieChart& chart);
double PieWidth(const PieChart& chart);
double PieHeight(const PieChart& chart);
std::vector<PieWedge> PieWedges(const PieChart& chart);
// The colour of the slice of that rank (and of its legend entry) among count slices: the palette's hue of
// the rank, lighter or darker in each further round of the palette, so that no two slices share a colour;
// the last slice, which touches the first, never takes the first one's hue.
uint32_t PieSliceColour(size_t rank, size_t count);

#ifdef _WIN32
struct DiagramColors;
struct DiagramFonts;
struct Picture;
// Reads the lines (the first is the header) and draws the chart; empty when there is nothing to draw.
std::shared_ptr<Picture> RenderPieChart(const std::vector<std::wstring>& lines, const DiagramColors& colours,
                                        const DiagramFonts& fonts, double scale, int availableWidth,
                                        int& displayWidth, int& displayHeight);
#endif
