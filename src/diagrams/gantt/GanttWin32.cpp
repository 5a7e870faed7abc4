// GanttWin32.cpp - drawing a gantt chart with GDI+: title, section bands, the time axis and the task bars.
#include "diagrams/gantt/Gantt.h"

#include <algorithm>

#include "diagrams/Chart.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/graph/GraphDraw.h"

namespace {

constexpr uint32_t kRed = 0x004145D6;       // #D64541
constexpr uint32_t kDarkRed = 0x00282896;   // #962828
constexpr uint32_t kGrey = 0x00968C8C;      // #8C8C96
constexpr uint32_t kDarkGrey = 0x00827878;  // #787882

Gdiplus::PointF Pt(double x, double y) { return Gdiplus::PointF(Gdiplus::REAL(x), Gdiplus::REAL(y)); }

// Holds references to the drawing surface, the chart, its geometry and the styles for one drawing
// pass; it is built inside the render callback, so it must not outlive the locals of
// RenderGanttChart.
struct GanttPainter {
    Gdiplus::Graphics& g;
    const FramePixels& frame;
    const GanttChart& chart;
    const GanttGeometry& geo;
    const DiagramColors& colours;
    const DiagramFonts& fonts;
    const ChartMeasure& measure;

    // Draws nothing when the fonts have no font of the requested kind; the alignment is passed
    // through to DrawTextInRect as it stands.
    void Text(const std::wstring& text, ChartFont font, double x, double y, double w, double h, uint32_t colour,
              int alignment) {
        const Gdiplus::Font* f = ChartFontOf(fonts, font);
        if (f) DrawTextInRect(g, text, *f, x, y, w, h, colour, alignment);
    }

    // Each section's band is as tall as its tasks' rows, and bands are stacked in section order;
    // t.section must be a valid index into sections, or the count below writes out of range.
    void Sections() {
        std::vector<double> rows(chart.sections.size(), 0.0);
        for (const GanttTask& t : chart.tasks) rows[size_t(t.section)] += 1;
        // A band spans the chart's width and may span its height: its inside is written into the frame's
        // pixels, where GDI+ under wine spends time and a buffer of the band's size on every pixel it fills.
        double row = 0;
        // All bands are painted before any name is written, so the names lie over the pixels that
        // the bands wrote into the frame.
        for (size_t i = 0; i < chart.sections.size(); ++i) {
            double n = rows[i];
            // A section without tasks gets neither band nor name and takes up no height.
            if (n == 0) continue;
            // The colour follows the section's index, not its drawn position: sections 0 and 2 get
            // the 10 % mix and section 1 gets clusterFill, so two bands with an empty section
            // between them share a colour.
            const uint32_t band = i % 2 ? colours.clusterFill : MixColors(colours.background, colours.text, 0.1);
            double top = geo.top + kGanttRowHeight * row;
            PaintRoundedRectangle(g, frame, 0, top, geo.width, kGanttRowHeight * n, 0, band, nullptr);
            row += n;
        }
        row = 0;
        for (size_t i = 0; i < chart.sections.size(); ++i) {
            double n = rows[i];
            if (n == 0) continue;
            double top = geo.top + kGanttRowHeight * row;
            // The name sits 8 px in from the left edge and is centred over the band's whole
            // height, which may span several rows.
            Text(chart.sections[i], ChartFont::Bold, 8, top, geo.sectionWidth - 12, kGanttRowHeight * n, colours.text, 1);
            row += n;
        }
    }

    // Draws the axis line across kGanttAxisWidth to the right of the section column, then for each
    // tick a grid line from the first row down to the axis, a 5 px mark below it, and a label box
    // 90 px wide centred on the tick.
    void Axis() {
        Gdiplus::Pen grid(GdiplusColor(MixColors(colours.background, colours.text, 0.18)), 1);
        Gdiplus::Pen axis(GdiplusColor(colours.nodeBorder), Gdiplus::REAL(1.2));
        StrokeLine(g, axis, Pt(geo.sectionWidth, geo.axisY), Pt(geo.sectionWidth + kGanttAxisWidth, geo.axisY));
        for (size_t i = 0; i < geo.ticks.size(); ++i) {
            const double tick = geo.ticks[i];
            double x = GanttX(geo, tick);
            StrokeLine(g, grid, Pt(x, geo.top), Pt(x, geo.axisY));
            StrokeLine(g, axis, Pt(x, geo.axisY), Pt(x, geo.axisY + 5));
            Text(GanttTickLabel(tick, geo.tickStep), ChartFont::Small, x - 45, geo.axisY + 6, 90, 18, colours.text, 1);
            // Passing a step of 1 to GanttTickLabel selects the date form, which goes in the
            // second row under the time of day.
            if (GanttTickShowsDate(geo, i))
                Text(GanttTickLabel(tick, 1), ChartFont::Small, x - 45, geo.axisY + 6 + kGanttDateRowHeight, 90, 18,
                     colours.text, 1);
        }
    }

    // cy is the middle of the task's row; for example, row 2 gives top + 64 + 16.
    void Task(const GanttTask& t, size_t row) {
        double cy = geo.top + kGanttRowHeight * double(row) + kGanttRowHeight / 2;
        double x1 = GanttX(geo, t.start), x2 = GanttX(geo, t.end);
        // Critical tasks use the red pair. Active is tested before done, so a task that is both is
        // drawn as active, with a paler fill and a thicker outline.
        uint32_t fill = t.crit ? kRed : colours.nodeBorder;
        uint32_t outline = t.crit ? kDarkRed : MixColors(colours.nodeBorder, colours.text, 0.25);
        double width = 1.2;
        if (t.active) {
            fill = MixColors(colours.background, t.crit ? kRed : colours.nodeBorder, 0.35);
            outline = t.crit ? kRed : colours.nodeBorder;
            width = 2;
        } else if (t.done) {
            fill = MixColors(colours.background, kGrey, t.crit ? 0.5 : 0.55);
            outline = t.crit ? kRed : kDarkGrey;
            width = t.crit ? 2 : 1.2;
        }
        Gdiplus::GraphicsPath path;
        if (t.milestone) {
            // A milestone is a diamond 22 px wide at its mark time, halfway through its span; x1
            // and x2 are not used for it, and its name gets a 400 px box beside the diamond.
            const double xm = GanttX(geo, GanttMarkTime(t));
            const Gdiplus::PointF diamond[] = {Pt(xm, cy - 11), Pt(xm + 11, cy), Pt(xm, cy + 11), Pt(xm - 11, cy)};
            path.AddPolygon(diamond, 4);
            FillAndOutline(g, path, fill, outline, width);
            Beside(t.name, measure(t.name, ChartFont::Small, 0).width, xm - 11, xm + 11, 5, cy, 400);
            return;
        }
        // A bar is at least 3 px wide, so a task whose end equals its start still shows.
        double bw = std::max(x2 - x1, 3.0);
        const double barTop = cy - kGanttBarHeight / 2;
        AddRoundedRectangle(path, x1, barTop, bw, kGanttBarHeight, 4);
        Gdiplus::SolidBrush brush(GdiplusColor(fill));
        FillPathShape(g, brush, path);
        Gdiplus::Pen pen(GdiplusColor(outline), Gdiplus::REAL(width));
        // The outline is first drawn by the raster routine, and only when that routine returns
        // false does GDI+ stroke the path.
        if (!RasterStrokeRoundedRectangle(g, pen, x1, barTop, bw, kGanttBarHeight,
                                          RoundedCornerRadius(bw, kGanttBarHeight, 4)))
            StrokePath(g, pen, path);
        // The name goes inside the bar when the bar is at least 10 px wider than the text; with a
        // text width of 60, bw must be 70 or more. Done and active fills are mixed toward the
        // background, so those names use the text colour, while other names take a colour that
        // contrasts with the fill.
        double tw = measure(t.name, ChartFont::Small, 0).width;
        if (bw >= tw + 10)
            Text(t.name, ChartFont::Small, x1, cy - kGanttBarHeight / 2, bw, kGanttBarHeight,
                 t.done || t.active ? colours.text : ContrastTextColor(fill), 1);
        else
            Beside(t.name, tw, x1, x1 + bw, 6, cy, tw + 20);
    }

    // A name of the width outside its mark: on the right, or on the left where the right has no room for it.
    void Beside(const std::wstring& name, double tw, double left, double right, double gap, double cy,
                double boxWidth) {
        // On the left, the name is right-aligned in a box that ends gap pixels before the mark;
        // otherwise it is left-aligned in a box that starts gap pixels after it. Either box is 20
        // px tall and centred on cy.
        if (GanttLabelOnLeft(geo, left, right, gap, tw))
            Text(name, ChartFont::Small, left - gap - boxWidth, cy - 10, boxWidth, 20, colours.text, 2);
        else
            Text(name, ChartFont::Small, right + gap, cy - 10, boxWidth, 20, colours.text, 0);
    }

    // The drawing order sets the stacking: bands, then grid lines over them, then task bars and
    // labels over the grid.
    void Draw() {
        if (!chart.title.empty()) Text(chart.title, ChartFont::Title, 0, 0, geo.width, 32, colours.text, 1);
        Sections();
        Axis();
        for (size_t i = 0; i < chart.tasks.size(); ++i) Task(chart.tasks[i], i);
    }
};

}  // namespace

std::shared_ptr<Picture> RenderGanttChart(const std::vector<std::wstring>& lines, const DiagramColors& colours,
                                          const DiagramFonts& fonts, double scale, int availableWidth,
                                          int& displayWidth, int& displayHeight) {
    // Gives no picture when ReadGanttChart rejects the lines, that is, when there is no task or
    // there are too many.
    GanttChart chart;
    if (!ReadGanttChart(lines, chart)) return nullptr;
    ChartMeasureSurface surface;
    // The same measure is used for layout and for painting, so the label widths that the layout
    // allowed for match the widths the painter measures.
    ChartMeasure measure = GdiplusChartMeasure(surface, fonts);
    GanttGeometry geo = LayoutGanttChart(chart, measure);
    return RenderToPicture(geo.width, geo.height, 0, 0, scale, availableWidth, displayWidth, displayHeight,
                           [&](Gdiplus::Graphics& g, const FramePixels& frame) {
                               GanttPainter{g, frame, chart, geo, colours, fonts, measure}.Draw();
                           }, FrameClearing::AsDrawn);
}
