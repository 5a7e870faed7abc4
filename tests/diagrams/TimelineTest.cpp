// Timelines: reading periods, events and sections, and the columns.
#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "diagrams/timeline/Timeline.h"

namespace {

Timeline Read(const std::wstring& text, bool expectPeriods = true) {
    Timeline t;
    EXPECT_EQ(ReadTimeline(SplitDiagramLines(text), t), expectPeriods) << std::string(text.begin(), text.end());
    return t;
}

}  // namespace

TEST(Timeline, PeriodsEventsAndSections) {
    Timeline t = Read(L"timeline\n: Dropped\n2020\n2021 : Launch : Hiring\n: Funding\n2022 :\n2023 :: Late\n"
                      L"direction LR\nsection Early years\n2024 : Growth\nsection Empty\nsection Last\n2025\n");
    ASSERT_EQ(t.periods.size(), 6u);
    EXPECT_EQ(t.periods[1].text, L"2021");
    EXPECT_EQ(t.periods[1].events, (std::vector<std::wstring>{L"Launch", L"Hiring", L"Funding"}));
    EXPECT_TRUE(t.periods[2].events.empty());
    EXPECT_EQ(t.periods[3].events, std::vector<std::wstring>{L"Late"});  // empty pieces are dropped
    EXPECT_EQ(t.periods[3].section, -1);
    EXPECT_EQ(TimelinePeriodColor(t, 3), 3u);
    EXPECT_EQ(t.periods[4].section, 0);
    EXPECT_EQ(t.periods[5].section, 2);
    EXPECT_EQ(TimelinePeriodColor(t, 5), 2u);
    Read(L"timeline\ntitle Only\n: orphan\n", false);
    Read(L"timeline\naccTitle: History : of it\naccDescr {\n2020 : Launch\n}\n", false);
}

TEST(Timeline, ColumnsAndRows) {
    Timeline t = Read(L"timeline\ntitle T\nsection S\nShort : An event text that wraps in its box\nA much longer period\n");
    LayoutTimeline(t, FixedMeasure);
    // Texts wrap at 150 px; a column is its widest text + 24, rounded up.
    EXPECT_EQ(t.periods[0].columnWidth, 150 + 24);
    EXPECT_EQ(t.periods[0].eventHeights, std::vector<double>{18 * 2 + 18});
    EXPECT_EQ(t.columnX, (std::vector<double>{0, 174 + 22}));
    EXPECT_EQ(t.columnsWidth, 174 + 22 + 174);
    EXPECT_EQ(t.boxHeight, 36 + 18);
    EXPECT_EQ(t.periodTop, 40 + 34 + 12);
    EXPECT_EQ(t.eventsTop, t.periodTop + t.boxHeight + 16 + 22);
    EXPECT_EQ(t.height, t.eventsTop + 54 + 8 + 4);
    EXPECT_EQ(t.width, t.columnsWidth + 30);
}

TEST(Timeline, Limits) {
    std::wstring text = L"timeline\n";
    for (size_t i = 0; i < kTimelineMaxPeriods; ++i) text += L"p" + std::to_wstring(i) + L"\n";
    Read(text, true);
    Read(text + L"one more\n", false);
}

TEST(Timeline, ProductFixtureColumnsDoNotOverlap) {
    Timeline t = Read(FixtureDiagram("timeline-product.md"));
    ASSERT_EQ(t.periods.size(), 10u);
    EXPECT_EQ(t.sections.size(), 3u);
    EXPECT_EQ(t.periods[1].events.size(), 2u);  // the continuation line adds to 2016
    LayoutTimeline(t, FixedMeasure);
    for (size_t i = 1; i < t.periods.size(); ++i)
        EXPECT_GE(t.columnX[i], t.columnX[i - 1] + t.periods[i - 1].columnWidth + 22);
}

// Every text lies inside its box and the picture: a long title widens the picture or wraps, a section name
// of two lines makes the bands taller, and event texts keep clear of their boxes' sides.
TEST(Timeline, LongTextsFitTheirBoxes) {
    Timeline t = Read(FixtureDiagram("timeline-long-texts.md"));
    ASSERT_EQ(t.sections.size(), 2u);
    EXPECT_EQ(t.sections[0], L"Early years\nin the garage");
    LayoutTimeline(t, FixedMeasure);
    const TextExtent title = FixedMeasure(t.title, ChartFont::Title, t.titleFit.width);
    EXPECT_LE(title.width, t.width);
    EXPECT_LE(t.titleFit.width, t.width);
    EXPECT_LE(title.height, t.titleHeight - 8);
    EXPECT_LE(t.width, kTimelineWrapWidth * 2 + kChartTitleMaxWidth);
    // The bands hold their names wrapped at the band's width, between the title and the periods.
    const std::vector<TimelineBand> bands = TimelineSectionBands(t);
    ASSERT_EQ(bands.size(), t.sections.size());
    for (const TimelineBand& band : bands) {
        const double width = band.right - band.left;
        EXPECT_LE(FixedMeasure(t.sections[band.section], ChartFont::Bold, width - 2 * kTimelineTextInset).height + 8,
                  t.bandHeight - 4)
            << band.section;
    }
    EXPECT_GE(t.periodTop, t.titleHeight + t.bandHeight);
    for (size_t i = 0; i < t.periods.size(); ++i) {
        const TimelinePeriod& p = t.periods[i];
        const double inner = p.columnWidth - 2 * kTimelineTextInset;
        EXPECT_LE(FixedMeasure(p.text, ChartFont::Bold, inner).height + 8, t.boxHeight) << i;
        for (size_t j = 0; j < p.events.size(); ++j) {
            const TextExtent e = FixedMeasure(p.events[j], ChartFont::Text, inner);
            EXPECT_LE(e.width, inner) << i << " " << j;
            EXPECT_LE(e.height + 8, p.eventHeights[j]) << i << " " << j;
        }
        EXPECT_LE(t.columnX[i] + p.columnWidth, t.width) << i;
    }
    // A title that fits keeps the one-line layout.
    t = Read(L"timeline\ntitle Short\n2020 : a\n");
    LayoutTimeline(t, FixedMeasure);
    EXPECT_EQ(t.titleHeight, 40);
    EXPECT_EQ(t.width, t.columnsWidth + 30);
}
