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
