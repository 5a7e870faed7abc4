// Chart.cpp - the portable side of what the chart kinds share: fitting a title above a chart.
#include "diagrams/Chart.h"

#include <algorithm>
#include <cmath>

ChartTitle FitChartTitle(const std::wstring& title, double contentWidth, const ChartMeasure& measure) {
    ChartTitle fit;
    if (title.empty()) return fit;
    const TextExtent line = measure(title, ChartFont::Title, 0);
    if (line.width <= contentWidth) return {contentWidth, line.height};
    const double wrap = std::max(contentWidth, kChartTitleMaxWidth);
    const TextExtent wrapped = line.width <= wrap ? line : measure(title, ChartFont::Title, wrap);
    return {std::ceil(std::max(contentWidth, std::min(wrapped.width, wrap))), wrapped.height};
}
