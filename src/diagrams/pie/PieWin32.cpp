// PieWin32.cpp - drawing a pie chart with GDI+: title, the disc of slices with their shares, the legend.
#include "diagrams/pie/Pie.h"

#include <cmath>

#include "diagrams/Chart.h"
#include "diagrams/DiagramDraw.h"

namespace {

using Gdiplus::REAL;

void DrawPieChart(Gdiplus::Graphics& g, const PieChart& chart, const DiagramColors& colours,
                  const DiagramFonts& fonts) {
    const double top = PieTop(chart);
    const double width = PieWidth(chart);
    if (!chart.title.empty())
        DrawWrappedText(g, chart.title, fonts.titleFont.get(), 0, 0, width, PieTitleHeight(chart), colours.text);
    const REAL left = 0, discTop = REAL(top), side = REAL(2 * kPieRadius);
    std::vector<PieWedge> wedges = PieWedges(chart);
    for (size_t rank = 0; rank < wedges.size(); ++rank) {
        const PieWedge& w = wedges[rank];
        Gdiplus::SolidBrush fill(GdiplusColor(PieSliceColour(rank, wedges.size())));
        if (wedges.size() == 1)
            FillEllipseShape(g, fill, left, discTop, side, side);
        else
            FillPieShape(g, fill, left, discTop, side, side, REAL(w.startAngle), REAL(w.sweep));
    }
    // The slices are parted by lines of the page colour along their edges: one from the centre along each
    // slice's first edge (its last is the next one's first) and one ring round the disc. Each edge is
    // stroked once, and the curved rim once, rather than every slice's outline whole.
    if (wedges.size() > 1) {
        Gdiplus::Pen separator(GdiplusColor(colours.background), 2);
        const double cx = left + kPieRadius, cy = discTop + kPieRadius;
        for (const PieWedge& w : wedges) {
            const double angle = w.startAngle * 3.14159265358979323846 / 180;
            StrokeLine(g, separator, Gdiplus::PointF(REAL(cx), REAL(cy)),
                       Gdiplus::PointF(REAL(cx + kPieRadius * std::cos(angle)), REAL(cy + kPieRadius * std::sin(angle))));
        }
        StrokeEllipse(g, separator, left, discTop, side, side);
    }
    for (size_t rank = 0; rank < wedges.size(); ++rank) {
        const PieWedge& w = wedges[rank];
        if (w.showShare && fonts.smallFont)
            DrawTextInRect(g, w.share, *fonts.smallFont, w.shareX, w.shareY, 50, 20,
                           ContrastTextColor(PieSliceColour(rank, wedges.size())), 1);
    }
    for (size_t rank = 0; rank < chart.order.size(); ++rank) {
        double y = top + kPieRowHeight * double(rank);
        Gdiplus::SolidBrush box(GdiplusColor(PieSliceColour(rank, chart.order.size())));
        FillRectangleShape(g, box, REAL(kPieLegendX), REAL(y + 3), REAL(16), REAL(16));
        if (fonts.textFont)
            DrawTextInRect(g, PieLegendText(chart, chart.slices[chart.order[rank]]), *fonts.textFont,
                           kPieLegendX + 24, y, chart.maxLegendWidth + 10, 22, colours.text, 0);
    }
}

}  // namespace

std::shared_ptr<Picture> RenderPieChart(const std::vector<std::wstring>& lines, const DiagramColors& colours,
                                        const DiagramFonts& fonts, double scale, int availableWidth,
                                        int& displayWidth, int& displayHeight) {
    PieChart chart;
    if (!ReadPieChart(lines, chart)) return nullptr;
    {
        ChartMeasureSurface surface;
        MeasurePieLegend(chart, GdiplusChartMeasure(surface, fonts));
    }
    return RenderChartToPicture(PieWidth(chart), PieHeight(chart), scale, availableWidth, displayWidth, displayHeight,
                                [&](Gdiplus::Graphics& g) { DrawPieChart(g, chart, colours, fonts); },
                                FrameClearing::AsDrawn);
}
