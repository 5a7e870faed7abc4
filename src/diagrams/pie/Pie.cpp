// Pie.cpp - reading a pie chart into its model and the geometry of its slices.
#include "diagrams/pie/Pie.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>

#include "diagrams/Diagram.h"
#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// Slices narrower than this leave no room for their share as text.
constexpr double kPieMinShareSweep = 14;

constexpr double kPi = 3.14159265358979323846;

constexpr size_t kPaletteSize = std::size(kDiagramPalette);
// How far each round of the palette goes toward white (above 0) or black (below 0): enough rounds for
// kPieMaxSlices, each far from the others.
constexpr double kPieRoundShades[] = {0, 0.3, -0.3, 0.5, -0.5, 0.15, -0.15, -0.4};
static_assert(std::size(kPieRoundShades) * kPaletteSize >= kPieMaxSlices, "every slice has a colour of its own");

void ReadSliceLine(PieChart& chart, const std::wstring& line) {
    size_t open = line.find(L'"');
    if (open == std::wstring::npos) return;
    size_t close = line.find(L'"', open + 1);
    if (close == std::wstring::npos) return;
    size_t colon = line.find(L':', close + 1);
    if (colon == std::wstring::npos) return;
    std::wstring number = TrimWhitespace(line.substr(colon + 1));
    double value = std::wcstod(number.c_str(), nullptr);
    if (!(value > 0) || !std::isfinite(value)) return;
    chart.slices.push_back({CleanLabelText(line.substr(open + 1, close - open - 1)), value});
}

}  // namespace

bool ReadPieChart(const std::vector<std::wstring>& lines, PieChart& chart) {
    if (lines.empty()) return false;
    std::wstring header = ToLowerCopy(lines[0]);
    if (header.find(L"showdata") != std::wstring::npos) chart.showData = true;
    size_t title = header.find(L"title");
    if (title != std::wstring::npos) chart.title = CleanLabelText(lines[0].substr(title + 5));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::wstring lower = ToLowerCopy(lines[i]);
        if (StartsWithKeyword(lower, L"title")) chart.title = CleanLabelText(lines[i].substr(5));
        else if (StartsWithKeyword(lower, L"showdata")) chart.showData = true;
        else ReadSliceLine(chart, lines[i]);
        if (chart.slices.size() > kPieMaxSlices) return false;  // no picture: stop reading
    }
    if (chart.slices.empty()) return false;
    chart.total = 0;
    for (const PieSlice& s : chart.slices) chart.total += s.value;
    if (!std::isfinite(chart.total)) return false;
    chart.order.resize(chart.slices.size());
    for (size_t i = 0; i < chart.order.size(); ++i) chart.order[i] = i;
    std::stable_sort(chart.order.begin(), chart.order.end(),
                     [&](size_t a, size_t b) { return chart.slices[a].value > chart.slices[b].value; });
    return true;
}

std::wstring PieLegendText(const PieChart& chart, const PieSlice& slice) {
    if (!chart.showData) return slice.label;
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L" [%g]", slice.value);
    return slice.label + buffer;
}

void MeasurePieLegend(PieChart& chart, const ChartMeasure& measure) {
    // The legend's lines measured as one text of lines, whose width is the widest: one measurement in all.
    std::wstring legend;
    for (const PieSlice& s : chart.slices) {
        if (!legend.empty()) legend += L'\n';
        legend += PieLegendText(chart, s);
    }
    chart.maxLegendWidth = measure(legend, ChartFont::Text, 0).width;
    chart.titleFit = FitChartTitle(chart.title, chart.maxLegendWidth + 314, measure);
}

// The title's box: 34 high for one line, taller for a title that wraps.
double PieTitleHeight(const PieChart& chart) { return std::max(34.0, chart.titleFit.height + 10); }
double PieTop(const PieChart& chart) { return chart.title.empty() ? 6 : PieTitleHeight(chart) + 8; }
double PieWidth(const PieChart& chart) { return std::max(chart.maxLegendWidth + 314, chart.titleFit.width); }
double PieHeight(const PieChart& chart) {
    return std::max(PieTop(chart) + kPieRowHeight * double(chart.slices.size()), PieTop(chart) + 246);
}

std::vector<PieWedge> PieWedges(const PieChart& chart) {
    std::vector<PieWedge> wedges;
    double angle = -90;
    double cy = PieTop(chart) + kPieRadius;
    for (size_t slice : chart.order) {
        const PieSlice& s = chart.slices[slice];
        PieWedge w;
        w.slice = slice;
        w.startAngle = angle;
        w.sweep = s.value / chart.total * 360;
        w.showShare = w.sweep >= kPieMinShareSweep;
        if (w.showShare) {
            // The share as a fraction first: a value near the largest double would overflow when times 100.
            wchar_t buffer[32];
            std::swprintf(buffer, 32, L"%ld%%", std::lround(s.value / chart.total * 100));
            w.share = buffer;
            double middle = (angle + w.sweep / 2) * kPi / 180;
            w.shareX = kPieRadius + std::cos(middle) * kPieRadius * 0.68 - 25;
            w.shareY = cy + std::sin(middle) * kPieRadius * 0.68 - 10;
        }
        angle += w.sweep;
        wedges.push_back(std::move(w));
    }
    return wedges;
}

uint32_t PieSliceColour(size_t rank, size_t count) {
    size_t hue = rank % kPaletteSize;
    // The last slice closes the circle beside the first: with the first one's hue it takes one that neither
    // of its neighbours has.
    if (count > kPaletteSize && rank + 1 == count && hue == 0) hue = kPaletteSize / 2;
    const double shade = kPieRoundShades[(rank / kPaletteSize) % std::size(kPieRoundShades)];
    const uint32_t base = kDiagramPalette[hue];
    return shade >= 0 ? MixColors(base, 0xFFFFFF, shade) : MixColors(base, 0x000000, -shade);
}
