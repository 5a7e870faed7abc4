// Gantt charts: the date and duration arithmetic, the reading of task lines and the axis.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartTestSupport.h"
#include "diagrams/gantt/Gantt.h"

namespace {

GanttChart Read(const std::wstring& body, bool expectTasks = true) {
    GanttChart chart;
    EXPECT_EQ(ReadGanttChart(SplitDiagramLines(L"gantt\n" + body), chart), expectTasks) << std::string(body.begin(), body.end());
    return chart;
}

}  // namespace

TEST(Gantt, DatesAreDaysOfTheGregorianCalendar) {
    static const struct {
        const wchar_t* text;
        bool ok;
        double days;
    } kCases[] = {
        {L"1970-01-01", true, 0},
        {L"2024-01-01", true, 19723},
        {L"2024-02-29", true, 19782},        // leap day
        {L"2024-03-01", true, 19783},
        {L"2024-02-30", true, 19783},        // no range check: counts on into March
        {L"2023-03-01", true, 19417},        // 2023-02-28 is 19416
        {L"2000-02-29", true, 11016},        // divisible by 400: a leap year
        {L"1900-03-01", true, -25508},       // 1900-02-28 is -25509: not a leap year
        {L"1969-12-31", true, -1},
        {L"2024-1-5", true, 19727},
        {L" 2024-01-05 12:00 ", true, 19727.5},
        {L"2024-01-05T06:00:00", true, 19727.25},
        {L"2024-01-05 later", true, 19727},  // an unreadable time is not added
        {L"1704067200", true, 19723},        // Unix seconds
        {L"1704067200000", true, 19723},     // Unix milliseconds
        {L"18:30", true, 18.5 / 24},
        {L"24-01-05", false, 0},
        {L"20240105", false, 0},
        {L"abc", false, 0},
        {L"", false, 0},
    };
    for (const auto& c : kCases) {
        double days = -12345;
        EXPECT_EQ(ParseGanttDate(c.text, days), c.ok) << std::wstring(c.text).size() << " " << days;
        if (c.ok) {
            EXPECT_NEAR(days, c.days, 1e-9) << std::string(c.text, c.text + wcslen(c.text));
        }
    }
}

TEST(Gantt, CalendarConversionRoundTripsOverCenturies) {
    int64_t lastYear = 0;
    for (int64_t d = -800000; d <= 800000; d += 7) {
        int64_t y;
        int m, day;
        GanttCivilFromDays(d, y, m, day);
        ASSERT_GE(m, 1);
        ASSERT_LE(m, 12);
        ASSERT_GE(day, 1);
        ASSERT_LE(day, 31);
        ASSERT_EQ(GanttDaysFromCivil(y, m, day), d);
        lastYear = y;
    }
    EXPECT_EQ(lastYear, 4160);
}

TEST(Gantt, Durations) {
    static const struct {
        const wchar_t* text;
        bool ok;
        double days;
    } kCases[] = {
        {L"3d", true, 3},     {L"1.5h", true, 0.0625}, {L"90m", true, 0.0625}, {L"2M", true, 60},
        {L"2w", true, 14},    {L"1y", true, 365},      {L"43200s", true, 0.5}, {L"86400000ms", true, 1},
        {L"3D", false, 0},    {L"3 d", false, 0},      {L"d", false, 0},       {L"12", false, 0},
        {L"-3d", false, 0},   {L"3x", false, 0},
    };
    for (const auto& c : kCases) {
        double days = 0;
        EXPECT_EQ(ParseGanttDuration(c.text, days), c.ok) << std::string(c.text, c.text + wcslen(c.text));
        if (c.ok) {
            EXPECT_NEAR(days, c.days, 1e-12);
        }
    }
}

TEST(Gantt, TasksFollowEachOtherAndTheirReferences) {
    GanttChart chart = Read(L"Task : 3d\nNext : 2d\n");
    ASSERT_EQ(chart.tasks.size(), 2u);
    EXPECT_EQ(chart.tasks[0].start, 0);
    EXPECT_EQ(chart.tasks[0].end, 3);
    EXPECT_EQ(chart.tasks[1].start, 3);
    EXPECT_EQ(chart.tasks[1].end, 5);
    ASSERT_EQ(chart.sections.size(), 1u);  // tasks before any section get one with an empty name
    EXPECT_EQ(chart.sections[0], L"");

    chart = Read(L"section S\nA : a1, 2024-01-01, 3d\nY : y, 2024-02-01, 1d\nB : after a1, 1d\n"
                 L"C : 2024-01-01, until a1\nD : after x y, 1d\nE : after nope, 2d\n");
    ASSERT_EQ(chart.tasks.size(), 6u);
    EXPECT_EQ(chart.tasks[0].id, L"a1");
    EXPECT_EQ(chart.tasks[2].start, 19726);  // a1 ends on 2024-01-04
    EXPECT_EQ(chart.tasks[2].end, 19727);
    EXPECT_EQ(chart.tasks[3].end, 19723);    // until a1: a1's start
    EXPECT_EQ(chart.tasks[4].start, 19755);  // y's end, x unknown
    EXPECT_EQ(chart.tasks[5].start, chart.tasks[4].end);  // nothing known: after the previous task
}

TEST(Gantt, TagsIdsAndMilestones) {
    GanttChart chart = Read(L"A : crit, done, 2024-01-01, 1d\nB : a1, done, 3d\nM : milestone, m, 2024-01-10, 5d\n"
                            L"Back : 2024-01-05, 2024-01-02\nNo end : 2024-01-01, soon\nOnly tags : done\n");
    ASSERT_EQ(chart.tasks.size(), 4u);
    EXPECT_TRUE(chart.tasks[0].crit && chart.tasks[0].done);
    // A tag after the id is a start spec that fails: the task starts when the previous one ends.
    EXPECT_FALSE(chart.tasks[1].done);
    EXPECT_EQ(chart.tasks[1].id, L"a1");
    EXPECT_EQ(chart.tasks[1].start, chart.tasks[0].end);
    EXPECT_EQ(chart.tasks[1].end, chart.tasks[0].end + 3);
    EXPECT_TRUE(chart.tasks[2].milestone);
    EXPECT_EQ(chart.tasks[2].end, chart.tasks[2].start);
    EXPECT_EQ(chart.tasks[3].end, chart.tasks[3].start);  // an end before the start is raised to it
}

TEST(Gantt, KeywordLinesAndCharts) {
    GanttChart chart = Read(
        L"title Plan\nsection One\naccTitle x: A : 2024-01-01, 1d\ndateFormat YYYY:MM\n"
        L"accTitle: A : 2024-01-01, 1d\naccDescr {\nB : 2024-01-01, 1d\n}\n",
        false);
    EXPECT_EQ(chart.title, L"Plan");
    EXPECT_TRUE(chart.tasks.empty());
    Read(L"", false);

    std::wstring many;
    for (int i = 0; i < 10000; ++i) many += L"T" + std::to_wstring(i) + L" : 1d\n";
    chart = Read(many, false);
    EXPECT_EQ(chart.tasks.size(), kGanttMaxTasks + 1);  // reading stops at the first task past the limit
    many.clear();
    for (size_t i = 0; i < kGanttMaxTasks; ++i) many += L"T : 1d\n";
    Read(many, true);
}

TEST(Gantt, AbsurdTimesStayBounded) {
    GanttChart chart = Read(L"Long : 2024-01-01, 10000y\nHuge : 99999999999999999999y\nFar : 2024-99999999-01, 1d\n"
                            L"Inf : 2024-01-01, " + std::wstring(400, L'9') + L"d\n");
    ASSERT_EQ(chart.tasks.size(), 1u);
    GanttGeometry g = LayoutGanttChart(chart, FixedMeasure);
    EXPECT_LE(g.ticks.size(), 10u);
    EXPECT_GE(g.tickStep * g.pxPerDay, 86);
    EXPECT_EQ(GanttTickLabel(g.ticks.back(), g.tickStep).size(), 11u);  // a five-digit year
}

TEST(Gantt, AxisTicksAndLabels) {
    // A range of 10 days is padded to 10.4 days: 67.3 px a day, so ticks are 2 days apart.
    GanttGeometry g = LayoutGanttChart(Read(L"A : 2024-01-01, 10d\n"), FixedMeasure);
    EXPECT_NEAR(g.pxPerDay, 700 / 10.4, 1e-9);
    EXPECT_EQ(g.tickStep, 2);
    EXPECT_EQ(g.sectionWidth, 0);  // the empty section takes no width
    EXPECT_EQ(g.width, 716);
    EXPECT_EQ(g.height, 32 + 8 + 34);
    ASSERT_FALSE(g.ticks.empty());
    EXPECT_EQ(GanttTickLabel(g.ticks[0], g.tickStep), L"2024-01-02");  // day 19724 is even

    // All tasks at one instant: one day, padded by 2 %.
    g = LayoutGanttChart(Read(L"title T\nM : milestone, 2024-01-01 10:00, 0d\n"), FixedMeasure);
    EXPECT_NEAR(g.minT, 19723 + 10.0 / 24 - 0.02, 1e-9);
    EXPECT_NEAR(g.maxT, 19723 + 10.0 / 24 + 1.02, 1e-9);
    EXPECT_EQ(g.top, 40);
    EXPECT_LT(g.tickStep, 1);
    EXPECT_EQ(GanttTickLabel(19723 + 0.125, 0.125), L"03:00");
    EXPECT_EQ(GanttTickLabel(19724 - 1e-12, 0.125), L"00:00");

    g = LayoutGanttChart(Read(L"section Build\nA : 2024-01-01 10:00, 30m\n"), FixedMeasure);
    EXPECT_EQ(g.sectionWidth, 50 + 28);
    EXPECT_LT(g.tickStep, 1);
}

TEST(Gantt, ProjectPlanFixture) {
    GanttChart chart;
    ASSERT_TRUE(ReadGanttChart(SplitDiagramLines(FixtureDiagram("gantt-plan.md")), chart));
    ASSERT_EQ(chart.tasks.size(), 20u);
    EXPECT_EQ(chart.sections.size(), 4u);
    GanttGeometry g = LayoutGanttChart(chart, FixedMeasure);
    double day = 0;
    ASSERT_TRUE(ParseGanttDate(L"2024-01-08", day));
    // Every task is resolved (none at day 0) and lies on the axis.
    for (const GanttTask& t : chart.tasks) {
        EXPECT_GE(t.start, day);
        EXPECT_GE(GanttX(g, t.start), g.sectionWidth);
        EXPECT_LE(GanttX(g, t.end), g.sectionWidth + kGanttAxisWidth);
    }
    EXPECT_EQ(chart.tasks[3].start, chart.tasks[1].end);  // after interv analytics: the later end
    // Names beside bars at the right edge go left of them, where they fit.
    const GanttTask& monitor = chart.tasks[18];
    double tw = FixedMeasure(monitor.name, ChartFont::Small, 0).width;
    EXPECT_TRUE(GanttLabelOnLeft(g, GanttX(g, monitor.start), GanttX(g, monitor.end), 6, tw));
    EXPECT_FALSE(GanttLabelOnLeft(g, GanttX(g, chart.tasks[0].start), GanttX(g, chart.tasks[0].end), 6, tw));
    // Fortnightly ticks, labels that are the dates of their ticks, far enough apart not to overlap.
    EXPECT_EQ(g.tickStep, 14);
    for (size_t i = 0; i < g.ticks.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(GanttX(g, g.ticks[i]) - GanttX(g, g.ticks[i - 1]), 86);
        }
        double parsed = 0;
        ASSERT_TRUE(ParseGanttDate(GanttTickLabel(g.ticks[i], g.tickStep), parsed));
        EXPECT_EQ(parsed, g.ticks[i]);
    }
}
