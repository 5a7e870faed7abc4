// Pie charts: reading slices, their order, angles and shares, and the legend.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartTestSupport.h"
#include "diagrams/pie/Pie.h"

namespace {

PieChart Read(const std::wstring& text, bool expectSlices = true) {
    PieChart chart;
    EXPECT_EQ(ReadPieChart(SplitDiagramLines(text), chart), expectSlices) << std::string(text.begin(), text.end());
    return chart;
}

}  // namespace

TEST(Pie, SliceLines) {
    PieChart chart = Read(L"pie\n\"A\" : 12abc\n\"Zero\" : 0\n\"Neg\" : -3\n\"Bad\" : x\nno quotes : 4\n"
                          L"\"Colon\" before: \"x\" 5\n\"B\":3.5\n\"Huge\" : 1e999\n");
    ASSERT_EQ(chart.slices.size(), 2u);
    EXPECT_EQ(chart.slices[0].label, L"A");
    EXPECT_EQ(chart.slices[0].value, 12);  // the leading number counts
    EXPECT_EQ(chart.slices[1].value, 3.5);
    EXPECT_EQ(chart.total, 15.5);
    Read(L"pie\n\"Zero\" : 0\n", false);
    Read(L"pie\n", false);
    Read(L"pie\n\"A\" : 1e308\n\"B\" : 1e308\n", false);  // a sum that is no longer a number
    // Values so large that a hundred times them is no number still have their shares.
    chart = Read(L"pie\n\"A\" : 1e307\n\"B\" : 3e307\n");
    std::vector<PieWedge> wedges = PieWedges(chart);
    ASSERT_EQ(wedges.size(), 2u);
    EXPECT_EQ(wedges[0].share, L"75%");
    EXPECT_EQ(wedges[1].share, L"25%");
    EXPECT_NEAR(wedges[0].sweep + wedges[1].sweep, 360, 1e-9);
}

TEST(Pie, HeaderAndKeywordLines) {
    PieChart chart = Read(L"pie showData\n\"A\" : 1\n");
    EXPECT_TRUE(chart.showData);
    EXPECT_EQ(chart.title, L"");
    chart = Read(L"pie title Pets\n\"A\" : 1\n");
    EXPECT_EQ(chart.title, L"Pets");
    EXPECT_FALSE(chart.showData);
    chart = Read(L"pie\ntitle Pets adopted\nshowData\n\"A\" : 42.5\n\"B\" : 386\n");
    EXPECT_EQ(chart.title, L"Pets adopted");
    EXPECT_EQ(PieLegendText(chart, chart.slices[0]), L"A [42.5]");
    EXPECT_EQ(PieLegendText(chart, chart.slices[1]), L"B [386]");
    EXPECT_EQ(PieTop(chart), 42);
}

TEST(Pie, WedgesInRankOrderMakeTheWholeDisc) {
    PieChart chart = Read(L"pie\n\"Small\" : 1\n\"Big\" : 10\n\"Tie 1\" : 5\n\"Tie 2\" : 5\n\"Tiny\" : 0.2\n");
    std::vector<PieWedge> wedges = PieWedges(chart);
    ASSERT_EQ(wedges.size(), 5u);
    const size_t expectOrder[] = {1, 2, 3, 0, 4};  // equal values keep their source order
    double angle = -90;
    for (size_t i = 0; i < wedges.size(); ++i) {
        EXPECT_EQ(wedges[i].slice, expectOrder[i]);
        EXPECT_DOUBLE_EQ(wedges[i].startAngle, angle);
        angle += wedges[i].sweep;
    }
    EXPECT_NEAR(angle, 270, 1e-9);
    EXPECT_EQ(wedges[0].share, L"47%");
    EXPECT_FALSE(wedges[4].showShare);  // 3.4 degrees
    EXPECT_EQ(wedges[3].share, L"5%");  // 17 degrees: 4.7 % rounds to 5
    EXPECT_NEAR(wedges[3].sweep, 360 / 21.2, 1e-9);
}

TEST(Pie, OneSliceAndLimits) {
    PieChart chart = Read(L"pie\n\"All\" : 3\n");
    std::vector<PieWedge> wedges = PieWedges(chart);
    ASSERT_EQ(wedges.size(), 1u);
    EXPECT_EQ(wedges[0].sweep, 360);
    EXPECT_EQ(wedges[0].share, L"100%");
    // The share of a slice sits at 0.68 of the radius on its middle angle.
    EXPECT_NEAR(wedges[0].shareX, 120 + 120 * 0.68 * std::cos(3.14159265358979 / 2) - 25, 1e-9);
    EXPECT_NEAR(wedges[0].shareY, 6 + 120 + 120 * 0.68 - 10, 1e-9);

    std::wstring text = L"pie\n";
    for (size_t i = 0; i < kPieMaxSlices; ++i) text += L"\"S\" : 1\n";
    Read(text, true);
    Read(text + L"\"S\" : 1\n", false);
}

TEST(Pie, BudgetFixtureLegend) {
    PieChart chart;
    ASSERT_TRUE(ReadPieChart(SplitDiagramLines(FixtureDiagram("pie-budget.md")), chart));
    ASSERT_EQ(chart.slices.size(), 7u);
    EXPECT_TRUE(chart.showData);
    EXPECT_EQ(chart.total, 100);
    MeasurePieLegend(chart, FixedMeasure);
    EXPECT_EQ(chart.maxLegendWidth, 8.0 * std::wstring(L"Research and development of new product lines [28.5]").size());
    EXPECT_EQ(PieWidth(chart), chart.maxLegendWidth + 314);
    EXPECT_EQ(PieHeight(chart), 42 + 246);
    double shares = 0;
    for (const PieWedge& w : PieWedges(chart)) shares += w.sweep;
    EXPECT_NEAR(shares, 360, 1e-9);
}

// Slices next to each other, the last and the first included, and entries next to each other in the legend
// never share a colour, nor does any slice with another: slices 1 and 9 differ.
TEST(Pie, NeighbouringSlicesAreToldApart) {
    auto distance = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        return d;
    };
    for (size_t count = 2; count <= kPieMaxSlices; ++count) {
        for (size_t rank = 0; rank < count; ++rank) {
            const uint32_t colour = PieSliceColour(rank, count);
            EXPECT_GE(distance(colour, PieSliceColour((rank + 1) % count, count)), 64) << count << " " << rank;
            for (size_t other = 0; other < rank; ++other)
                EXPECT_NE(colour, PieSliceColour(other, count)) << count << " " << rank << " " << other;
        }
    }
    EXPECT_EQ(PieSliceColour(0, 7), kDiagramPalette[0]);  // the first round is the palette itself
    EXPECT_EQ(PieSliceColour(6, 7), kDiagramPalette[6]);
    PieChart chart;
    ASSERT_TRUE(ReadPieChart(SplitDiagramLines(FixtureDiagram("pie-many-slices.md")), chart));
    ASSERT_EQ(chart.slices.size(), 10u);
    EXPECT_GE(distance(PieSliceColour(0, 10), PieSliceColour(8, 10)), 64);

    // Its long title widens the picture, or wraps over lines above the disc, and never runs past the edge.
    MeasurePieLegend(chart, FixedMeasure);
    const TextExtent title = FixedMeasure(chart.title, ChartFont::Title, chart.titleFit.width);
    EXPECT_LE(title.width, PieWidth(chart));
    EXPECT_LE(chart.titleFit.width, PieWidth(chart));
    EXPECT_LE(title.height, PieTitleHeight(chart) - 8);
    EXPECT_GE(PieTop(chart), PieTitleHeight(chart));
    EXPECT_GT(title.height, 18);  // too long for one line of the widest picture a title may ask for
}
