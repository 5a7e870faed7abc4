// GitGraphWin32.cpp - drawing a git graph with GDI+: dashed lanes with their branch labels, connectors from
// parents and merged branches, the commit dots with their ids and tags.
#include "diagrams/gitgraph/GitGraph.h"

#include "diagrams/Chart.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/graph/GraphDraw.h"

namespace {

using Gdiplus::REAL;

Gdiplus::PointF Pt(double x, double y) { return Gdiplus::PointF(REAL(x), REAL(y)); }

// Colours repeat after eight branches: branch 9 takes kDiagramPalette[1], since 9 % 8 is 1. Lanes,
// plates, connectors and dots of one branch all take their colour from here, so they match.
uint32_t BranchColour(int branch) { return kDiagramPalette[size_t(branch) % 8]; }

// A line between two commits of one lane, else a curve that leaves and reaches the lanes along them.
void DrawGitConnector(Gdiplus::Graphics& g, const GitGraph& graph, const GitCommit& from, const GitCommit& to,
                      uint32_t colour) {
    Gdiplus::Pen pen(GdiplusColor(colour), 3);
    const bool upright = graph.Upright();
    // Ends less than a pixel apart across the lanes count as one lane. On left-to-right lanes that
    // cross position is y; on upright lanes it is x.
    if (std::abs(upright ? from.x - to.x : from.y - to.y) < 1) {
        StrokeLine(g, pen, Pt(from.x, from.y), Pt(to.x, to.y));
        return;
    }
    if (upright) {
        // Both control points sit on the middle row, so the curve leaves the parent along its
        // lane, crosses over halfway and meets the child along the child's lane.
        const double m = (from.y + to.y) / 2;
        StrokeBezier(g, pen, Pt(from.x, from.y), Pt(from.x, m), Pt(to.x, m), Pt(to.x, to.y));
        return;
    }
    // The same shape turned sideways: the curve changes lanes at the column midway between the two
    // commits.
    const double m = (from.x + to.x) / 2;
    StrokeBezier(g, pen, Pt(from.x, from.y), Pt(m, from.y), Pt(m, to.y), Pt(to.x, to.y));
}

void DrawCommit(Gdiplus::Graphics& g, const FramePixels& frame, const GitGraph& graph, const GitCommit& c, const DiagramColors& colours,
                const DiagramFonts& fonts, const ChartMeasure& measure) {
    const uint32_t colour = BranchColour(c.branch);
    // Every dot fits an 18 px box centred on (x, y), so its edge lies 9 px from the centre.
    const REAL left = REAL(c.x - 9), top = REAL(c.y - 9);
    Gdiplus::SolidBrush fill(GdiplusColor(colour));
    // A highlighted commit is a filled square outlined in the branch colour mixed a quarter of the
    // way toward the text colour.
    if (c.type == GitCommitType::Highlight) {
        Gdiplus::Pen outline(GdiplusColor(MixColors(colour, colours.text, 0.25)), REAL(1.6));
        FillRectangleShape(g, fill, left, top, REAL(18), REAL(18));
        StrokeRectangle(g, outline, left, top, REAL(18), REAL(18));
    } else if (c.type == GitCommitType::Reverse) {
        Gdiplus::SolidBrush background(GdiplusColor(colours.background));
        Gdiplus::Pen ring(GdiplusColor(colour), 3);
        Gdiplus::Pen cross(GdiplusColor(colour), REAL(2.2));
        FillEllipseShape(g, background, left, top, REAL(18), REAL(18));
        StrokeEllipse(g, ring, left, top, 18, 18);
        StrokeLine(g, cross, Pt(c.x - 4, c.y - 4), Pt(c.x + 4, c.y + 4));
        StrokeLine(g, cross, Pt(c.x - 4, c.y + 4), Pt(c.x + 4, c.y - 4));
    } else {
        Gdiplus::Pen ring(GdiplusColor(MixColors(colour, colours.text, 0.25)), REAL(1.6));
        FillEllipseShape(g, fill, left, top, REAL(18), REAL(18));
        StrokeEllipse(g, ring, left, top, 18, 18);
        // A merge punches a 10 px background disc into the dot and refills its middle 5 px, which
        // leaves a ring inside the dot.
        if (c.isMerge) {
            Gdiplus::SolidBrush background(GdiplusColor(colours.background));
            FillEllipseShape(g, background, REAL(c.x - 5), REAL(c.y - 5), REAL(10), REAL(10));
            FillEllipseShape(g, fill, REAL(c.x - 2.5), REAL(c.y - 2.5), REAL(5), REAL(5));
        }
    }
    // Without the small font neither ids nor tags are drawn, but the dots still are.
    if (!fonts.smallFont) return;
    // Below the dot on lanes from left to right; right of it on upright lanes, with the tag on its left.
    const bool upright = graph.Upright();
    if (upright) {
        // On upright lanes the id's box starts 14 px right of the centre, 5 px clear of the dot,
        // and is the measured id width plus 4 px wide.
        const double w = measure(c.id, ChartFont::Small, 0).width + 4;
        DrawTextInRect(g, c.id, *fonts.smallFont, c.x + 14, c.y - 9, w, 18, colours.text, 0);
    } else {
        // On left-to-right lanes the id's box is one commit step wide and centred under the dot,
        // so each id gets its own column, starting 3 px below the dot's edge.
        DrawTextInRect(g, c.id, *fonts.smallFont, c.x - graph.commitStep / 2, c.y + 12, graph.commitStep, 18,
                       colours.text, 1);
    }
    if (c.tag.empty()) return;
    const double t = measure(c.tag, ChartFont::Small, 0).width;
    // The plate is the tag width plus 6 px on each side. On upright lanes it ends 14 px left of
    // the centre: a 40 px tag gives a plate from x-66 to x-14. Otherwise it is centred above the
    // dot, from y-36 to y-16, which leaves 7 px above the dot's top.
    const double plateLeft = upright ? c.x - 14 - (t + 12) : c.x - t / 2 - 6;
    const double plateTop = upright ? c.y - 10 : c.y - 36;
    const Gdiplus::Pen plateOutline(GdiplusColor(colours.nodeBorder), REAL(1.2));
    PaintRoundedRectangle(g, frame, plateLeft, plateTop, t + 12, 20, 4, colours.clusterFill, &plateOutline);
    DrawTextInRect(g, c.tag, *fonts.smallFont, plateLeft, plateTop, t + 12, 20, colours.text, 1);
}

void DrawGitGraph(Gdiplus::Graphics& g, const FramePixels& frame, const GitGraph& graph, const DiagramColors& colours, const DiagramFonts& fonts,
                  const ChartMeasure& measure) {
    for (size_t b = 0; b < graph.branches.size(); ++b) {
        const GitBranch& branch = graph.branches[b];
        const uint32_t colour = BranchColour(int(b));
        // The lane's position across the lanes: row 2 with laneStep 66 and firstLane 30 lies at
        // 162.
        const double across = graph.firstLane + branch.row * graph.laneStep;
        Gdiplus::Pen lane(GdiplusColor(MixColors(colours.background, colour, 0.35)), REAL(1.2));
        // GDI+ scales dash lengths by the pen width, so at 1.2 px this gives 2.4 px dashes with
        // 4.8 px gaps.
        const REAL dashes[] = {2, 4};
        lane.SetDashPattern(dashes, 2);
        double left = 0, top = across - 14;  // the name's plate
        // A downward lane runs from just below the label row to the bottom, and an upward one from
        // the top to just above the labels. In both cases the plate is centred on the lane at
        // labelTop.
        if (graph.Upright()) {
            const bool down = graph.direction == L'D';
            StrokeLine(g, lane, Pt(across, down ? graph.labelBottom + 6 : 6),
                       Pt(across, down ? graph.height - 6 : graph.labelTop - 6));
            left = across - graph.labelWidth / 2;
            top = graph.labelTop;
        } else {
            // A horizontal lane starts after the label column. Its plate stays at x 0, and its top
            // 14 px above the lane centres the 28 px plate on the lane.
            StrokeLine(g, lane, Pt(graph.labelWidth + 6, across), Pt(graph.width - 6, across));
        }
        PaintRoundedRectangle(g, frame, left, top, graph.labelWidth, 28, 6, colour, nullptr);
        if (fonts.boldFont)
            DrawTextInRect(g, branch.name, *fonts.boldFont, left, top, graph.labelWidth, 28, ContrastTextColor(colour), 1);
    }
    // Connectors are drawn in a pass of their own before any dot, so the dots cover the line ends.
    // A parent link takes the child's branch colour, and a merge link takes the merged branch's
    // colour.
    for (const GitCommit& c : graph.commits) {
        if (c.parent >= 0) DrawGitConnector(g, graph, graph.commits[size_t(c.parent)], c, BranchColour(c.branch));
        if (c.mergeParent >= 0) {
            const GitCommit& merged = graph.commits[size_t(c.mergeParent)];
            DrawGitConnector(g, graph, merged, c, BranchColour(merged.branch));
        }
    }
    for (const GitCommit& c : graph.commits) DrawCommit(g, frame, graph, c, colours, fonts, measure);
}

}  // namespace

std::shared_ptr<Picture> RenderGitGraph(const std::wstring& source, const std::vector<std::wstring>& lines,
                                        const DiagramColors& colours, const DiagramFonts& fonts, double scale,
                                        int availableWidth, int& displayWidth, int& displayHeight) {
    // The main branch name comes from the settings in the source text and is needed before
    // reading, because the lines may refer to that branch by name.
    GitGraph graph(GitMainBranchName(source));
    if (!ReadGitGraph(lines, graph)) return nullptr;
    ChartMeasureSurface surface;
    ChartMeasure measure = GdiplusChartMeasure(surface, fonts);
    // The layout must run first: it sets width and height, which size the picture, as well as
    // every centre that the drawing uses.
    LayoutGitGraph(graph, measure);
    return RenderToPicture(graph.width, graph.height, 0, 0, scale, availableWidth, displayWidth, displayHeight,
                           [&](Gdiplus::Graphics& g, const FramePixels& frame) {
                               DrawGitGraph(g, frame, graph, colours, fonts, measure);
                           }, FrameClearing::AsDrawn);
}
