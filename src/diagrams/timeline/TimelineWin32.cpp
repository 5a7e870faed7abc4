// TimelineWin32.cpp - drawing a timeline with GDI+: title, section bands, the axis, the period boxes and
// their stacked events.
#include "diagrams/timeline/Timeline.h"

#include "diagrams/Chart.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/graph/GraphDraw.h"

namespace {

using Gdiplus::REAL;

// Converts layout doubles to the REAL coordinates GDI+ takes.
Gdiplus::PointF Pt(double x, double y) { return Gdiplus::PointF(REAL(x), REAL(y)); }

// Each band sits just below the title and is 4 shorter than bandHeight, which leaves a gap above
// the period boxes. Its colour is picked by section index from the 8-entry palette, wrapping after
// 8.
void DrawBands(Gdiplus::Graphics& g, const FramePixels& frame, const Timeline& t, const DiagramFonts& fonts) {
    for (const TimelineBand& band : TimelineSectionBands(t)) {
        const double left = band.left, right = band.right;
        const uint32_t colour = kDiagramPalette[band.section % 8];
        PaintRoundedRectangle(g, frame, left, t.titleHeight, right - left, t.bandHeight - 4, 6, colour, nullptr);
        DrawWrappedText(g, t.sections[band.section], fonts.boldFont.get(), left + kTimelineTextInset, t.titleHeight,
                        right - left - 2 * kTimelineTextInset, t.bandHeight - 4, ContrastTextColor(colour));
    }
}

// Draws one column: the period box, a dotted line down to the bottom of its last event, the
// stacked event boxes, and a dot on the axis at the column's centre.
void DrawPeriod(Gdiplus::Graphics& g, const FramePixels& frame, const Timeline& t, size_t i,
                const DiagramColors& colours, const DiagramFonts& fonts) {
    const TimelinePeriod& p = t.periods[i];
    const uint32_t colour = kDiagramPalette[TimelinePeriodColor(t, i) % 8];
    const double x = t.columnX[i], c = x + p.columnWidth / 2;
    PaintRoundedRectangle(g, frame, x, t.periodTop, p.columnWidth, t.boxHeight, 6, colour, nullptr);
    DrawWrappedText(g, p.text, fonts.boldFont.get(), x + kTimelineTextInset, t.periodTop,
                    p.columnWidth - 2 * kTimelineTextInset, t.boxHeight, ContrastTextColor(colour));
    if (!p.events.empty()) {
        // Adding each event's height and gap, then removing the final gap, matches the stacking
        // loop below. With heights 40 and 30 and gap 8, the line ends at eventsTop + 78.
        double bottom = t.eventsTop;
        for (double h : p.eventHeights) bottom += h + kTimelineEventGap;
        bottom -= kTimelineEventGap;
        Gdiplus::Pen dotted(GdiplusColor(colour), REAL(1.6));
        const REAL dashes[] = {3, 3};
        dotted.SetDashPattern(dashes, 2);
        StrokeLine(g, dotted, Pt(c, t.periodTop + t.boxHeight), Pt(c, bottom));
    }
    double y = t.eventsTop;
    const Gdiplus::Pen eventOutline(GdiplusColor(colour), REAL(1.6));
    for (size_t j = 0; j < p.events.size(); ++j) {
        PaintRoundedRectangle(g, frame, x, y, p.columnWidth, p.eventHeights[j], 6,
                              MixColors(colours.background, colour, 0.2), &eventOutline);
        DrawWrappedText(g, p.events[j], fonts.textFont.get(), x + kTimelineTextInset, y,
                        p.columnWidth - 2 * kTimelineTextInset, p.eventHeights[j], colours.text);
        y += p.eventHeights[j] + kTimelineEventGap;
    }
    // The dot is 10 across and centred on the column's centre at axisY.
    Gdiplus::SolidBrush dot(GdiplusColor(colour));
    FillEllipseShape(g, dot, REAL(c - 5), REAL(t.axisY - 5), REAL(10), REAL(10));
}

// The order is title, bands, axis, then periods. Periods come last so each axis dot is painted
// over the axis line.
void DrawTimeline(Gdiplus::Graphics& g, const FramePixels& frame, const Timeline& t, const DiagramColors& colours,
                  const DiagramFonts& fonts) {
    if (!t.title.empty())
        DrawWrappedText(g, t.title, fonts.titleFont.get(), 0, 0, t.titleFit.width, t.titleHeight - 8, colours.text);
    if (!t.sections.empty()) DrawBands(g, frame, t, fonts);
    Gdiplus::Pen axis(GdiplusColor(colours.line), REAL(2.4));
    axis.SetEndCap(Gdiplus::LineCapArrowAnchor);
    // The axis runs from x = 0 to one column gap past the last column, ending in an arrow-anchor
    // cap.
    StrokeLine(g, axis, Pt(0, t.axisY), Pt(t.columnsWidth + kTimelineColumnGap, t.axisY));
    for (size_t i = 0; i < t.periods.size(); ++i) DrawPeriod(g, frame, t, i, colours, fonts);
}

}  // namespace

std::shared_ptr<Picture> RenderTimeline(const std::vector<std::wstring>& lines, const DiagramColors& colours,
                                        const DiagramFonts& fonts, double scale, int availableWidth,
                                        int& displayWidth, int& displayHeight) {
    Timeline t;
    // No picture is made when ReadTimeline finds no period or too many.
    if (!ReadTimeline(lines, t)) return nullptr;
    {
        // The measuring surface exists only while LayoutTimeline sizes the texts. The block closes
        // before drawing begins.
        ChartMeasureSurface surface;
        LayoutTimeline(t, GdiplusChartMeasure(surface, fonts));
    }
    // The draw callback captures the laid-out timeline by reference and draws it onto the
    // picture's graphics.
    return RenderToPicture(t.width, t.height, 0, 0, scale, availableWidth, displayWidth, displayHeight,
                           [&](Gdiplus::Graphics& g, const FramePixels& frame) { DrawTimeline(g, frame, t, colours, fonts); },
                           FrameClearing::AsDrawn);
}
