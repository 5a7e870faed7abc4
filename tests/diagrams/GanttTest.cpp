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

TEST(Gantt, DatesInTheFormOfTheDateFormat) {
    const double march5 = double(GanttDaysFromCivil(2024, 3, 5));
    static const struct {
        const wchar_t* format;
        const wchar_t* text;
        double offset;  // from 2024-03-05, or the time of day when the form names no day; NAN: not read
        bool namesDay;
    } kCases[] = {
        {L"YYYY-MM", L"2024-03", -4, true},
        {L"DD.MM.YYYY", L"05.03.2024", 0, true},
        {L"YYYY-MM-DD HH:mm", L"2024-03-05 14:30", 14.5 / 24, true},
        {L"MMM D, YYYY", L"Mar 5, 2024", 0, true},
        {L"MMMM Do YYYY", L"march 5th 2024", 0, true},
        {L"YY-M-D", L"24-3-5", 0, true},
        {L"YYYY-DDDD", L"2024-065", 0, true},
        {L"[week of] YYYY-MM-DD", L"week of 2024-03-05", 0, true},
        {L"YYYY-MM-DDTHH:mm:ssZ", L"2024-03-05T10:00:00+02:00", 10.0 / 24, true},  // no time zone is applied
        {L"X", L"1709596800", 0, true},
        {L"x", L"1709596800000", 0, true},
        {L"h:mm A", L"5:49 PM", (17 + 49.0 / 60) / 24, false},
        {L"HH:mm:ss.SSS", L"00:00:01.500", 1.5 / 86400, false},
        {L"YYYY-MM", L"2024-13", NAN, false},
        {L"YYYY-MM-DD", L"2024-02-30", NAN, false},
        {L"DD/MM/YYYY", L"5/3/2024", NAN, false},
        {L"YYYY-MM", L"2024-03x", NAN, false},
        {L"h:mm A", L"13:00 PM", NAN, false},
    };
    for (const auto& c : kCases) {
        double days = 0;
        bool namesDay = false;
        const bool ok = ParseGanttDateFormat(c.text, c.format, days, namesDay);
        EXPECT_EQ(ok, !std::isnan(c.offset)) << c.format << L" " << c.text;
        if (!ok) continue;
        EXPECT_EQ(namesDay, c.namesDay) << c.format;
        EXPECT_NEAR(days, c.namesDay ? march5 + c.offset : c.offset, 1e-9) << c.format;
    }
}

// With "dateFormat YYYY-MM" the dates are read, so a second track starts where it says instead of after
// the first; a date the form does not take is read in the fixed forms; the last dateFormat line counts.
TEST(Gantt, ChartsReadTheirDateFormat) {
    GanttChart chart = Read(L"dateFormat YYYY-MM\nsection Build\nDesign : d1, 2024-01, 2M\nCode : after d1, 3M\n"
                            L"section Docs\nGuide : 2024-02, 1M\nOld : 2024-02-10, 1d\n");
    ASSERT_EQ(chart.tasks.size(), 4u);
    EXPECT_EQ(chart.dateFormat, L"YYYY-MM");
    EXPECT_EQ(chart.tasks[0].id, L"d1");
    EXPECT_EQ(chart.tasks[0].start, GanttDaysFromCivil(2024, 1, 1));
    EXPECT_EQ(chart.tasks[1].start, chart.tasks[0].start + 60);
    EXPECT_EQ(chart.tasks[2].start, GanttDaysFromCivil(2024, 2, 1));  // not chained behind Code
    EXPECT_EQ(chart.tasks[3].start, GanttDaysFromCivil(2024, 2, 10));
    chart = Read(L"Early : 05/03/2024, 1d\ndateFormat YYYY-MM-DD\ndateFormat DD/MM/YYYY ; the one used\n");
    EXPECT_EQ(chart.tasks[0].start, GanttDaysFromCivil(2024, 3, 5));

    // A milestone keeps its duration, so what comes after it starts when that ends.
    chart = Read(L"dateFormat HH:mm\nInitial milestone : milestone, m1, 17:49, 2m\nTask A : 10m\n");
    ASSERT_EQ(chart.tasks.size(), 2u);
    EXPECT_NEAR(chart.tasks[1].start, (17 + 51.0 / 60) / 24, 1e-9);
    EXPECT_NEAR(GanttMarkTime(chart.tasks[0]), (17 + 50.0 / 60) / 24, 1e-9);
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
    EXPECT_EQ(chart.tasks[2].end, chart.tasks[2].start + 5);  // a milestone keeps the time written for it
    EXPECT_EQ(GanttMarkTime(chart.tasks[2]), chart.tasks[2].start + 2.5);  // and stands halfway through it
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

    // All tasks at one instant: an hour from it, padded by 2 %.
    g = LayoutGanttChart(Read(L"title T\nM : milestone, 2024-01-01 10:00, 0d\n"), FixedMeasure);
    EXPECT_NEAR(g.minT, 19723 + (10 - 0.02) / 24, 1e-9);
    EXPECT_NEAR(g.maxT, 19723 + (11 + 0.02) / 24, 1e-9);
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

// References name any task of the chart, also one written below; "until" several ids ends at the earliest
// of their starts; a cycle or an unknown id falls back instead of dropping the task.
TEST(Gantt, ReferencesReachEveryTaskOfTheChart) {
    GanttChart chart;
    ASSERT_TRUE(ReadGanttChart(SplitDiagramLines(FixtureDiagram("gantt-forward-references.md")), chart));
    const double may1 = 19844;  // 2024-05-01
    static const struct {
        const wchar_t* id;
        double start, end;  // days after 2024-05-01
    } kTasks[] = {
        {L"freeze", 0, 7},  // until ship, which starts when review (the later of review and qa) ends
        {L"docs", 1, 3},    // until the earlier start of review and qa
        {L"notes", 6, 8},   // after qa, written below it
        {L"review", 5, 7},  {L"qa", 3, 6},     {L"ship", 7, 7},
        {L"ping", 8, 9},    // after pong, whose own "after ping" closes a cycle
        {L"pong", 7, 8},    // the cycle broken: it starts where the chart had got to
        {L"wait", 9, 9},    // until an unknown id: a mark where it starts
    };
    ASSERT_EQ(chart.tasks.size(), std::size(kTasks));
    for (size_t i = 0; i < chart.tasks.size(); ++i) {
        EXPECT_EQ(chart.tasks[i].id, kTasks[i].id) << i;
        EXPECT_EQ(chart.tasks[i].start, may1 + kTasks[i].start) << i;
        EXPECT_EQ(chart.tasks[i].end, may1 + kTasks[i].end) << i;
    }

    // A task's own id and a duplicate id: the last task above with that id, else the first below.
    chart = Read(L"A : x, 2024-01-01, 1d\nB : after x, 1d\nC : x, 2024-02-01, 1d\nD : self, after self, 2d\n"
                 L"E : y, 2024-03-01, 1d\nF : 2024-01-01, until y z\n");
    ASSERT_EQ(chart.tasks.size(), 6u);
    EXPECT_EQ(chart.tasks[1].start, 19724);                        // the first x: the one above
    EXPECT_EQ(chart.tasks[3].start, chart.tasks[2].end);          // its own id: after the task before
    EXPECT_EQ(chart.tasks[5].end, chart.tasks[4].start);          // z is unknown, y is known
    EXPECT_EQ(chart.taskById.at(L"x"), 2);
}

// A long chain of references written bottom up is resolved without deep recursion, each task once.
TEST(Gantt, ChainsOfForwardReferencesAreResolved) {
    std::wstring text;
    for (size_t i = 0; i + 1 < kGanttMaxTasks; ++i)
        text += L"T" + std::to_wstring(i) + L" : t" + std::to_wstring(i) + L", after t" + std::to_wstring(i + 1) + L", 1d\n";
    text += L"Last : t" + std::to_wstring(kGanttMaxTasks - 1) + L", 2024-01-01, 1d\n";
    GanttChart chart = Read(text);
    ASSERT_EQ(chart.tasks.size(), kGanttMaxTasks);
    for (size_t i = 0; i < chart.tasks.size(); ++i)
        EXPECT_EQ(chart.tasks[i].start, 19723 + double(kGanttMaxTasks - 1 - i)) << i;
}

// Lines of the language that are no task of this chart draw nothing: "vert" markers and the lines of an
// accDescr block.
TEST(Gantt, StatementsThatAreNoTasksAreSkipped) {
    GanttChart chart;
    ASSERT_TRUE(ReadGanttChart(SplitDiagramLines(FixtureDiagram("gantt-unknown-statements.md")), chart));
    ASSERT_EQ(chart.tasks.size(), 2u);
    EXPECT_EQ(chart.tasks[0].name, L"Build");
    EXPECT_EQ(chart.tasks[1].name, L"Test");
    EXPECT_EQ(chart.tasks[1].start, 19877 + 4);  // 2024-06-03 and four days
    GanttGeometry g = LayoutGanttChart(chart, FixedMeasure);
    EXPECT_GE(g.minT, 19877 - 1);  // no bar from 1970
    EXPECT_EQ(chart.sections, std::vector<std::wstring>{L"Work"});
    Read(L"accDescr { one line: only }\nA : 2024-01-01, 1d\n");
}

// The axis spans the chart itself, with ticks of minutes, hours, days, weeks or months; on an axis of
// times each day's first tick shows its date below its time.
TEST(Gantt, AxesFitTheSpanOfTheChart) {
    GanttGeometry g = LayoutGanttChart(Read(FixtureDiagram("gantt-short-spans.md")), FixedMeasure);
    EXPECT_NEAR(g.maxT - g.minT, 26.0 / 1440, 1e-9);  // 25 minutes padded by 2 %
    EXPECT_NEAR(g.tickStep, 5.0 / 1440, 1e-12);
    ASSERT_EQ(g.ticks.size(), 6u);
    EXPECT_EQ(GanttTickLabel(g.ticks[0], g.tickStep), L"22:00");
    EXPECT_EQ(GanttTickLabel(g.ticks[5], g.tickStep), L"22:25");
    EXPECT_TRUE(GanttTickShowsDate(g, 0));
    EXPECT_FALSE(GanttTickShowsDate(g, 1));
    EXPECT_EQ(GanttTickLabel(g.ticks[0], 1), L"2024-03-05");
    EXPECT_TRUE(g.dateRow);
    EXPECT_EQ(g.height, 4 * 32 + 40 + 34 + kGanttDateRowHeight);
    EXPECT_GT(5.0 / 1440 * g.pxPerDay, 100);  // a five-minute bar is no sliver

    g = LayoutGanttChart(Read(FixtureDiagram("gantt-short-spans.md", 1)), FixedMeasure);
    EXPECT_EQ(g.tickStep, 0.5);
    std::vector<std::wstring> dates;
    for (size_t i = 0; i < g.ticks.size(); ++i)
        if (GanttTickShowsDate(g, i)) dates.push_back(GanttTickLabel(g.ticks[i], 1));
    EXPECT_EQ(dates, (std::vector<std::wstring>{L"2024-03-09", L"2024-03-10"}));

    // Every span gets ticks at least 86 px apart, no more than fit, each at the start of its unit, and
    // labels that lie inside the chart, also when it has no section column.
    static const struct {
        const wchar_t* task;
        double step;
        bool months;  // ticks on the first of a month
    } kSpans[] = {
        {L"A : 2024-01-01 10:00, 90s", 1.0 / 1440, false},
        {L"A : 2024-01-01 10:00, 3h", 0.5 / 24, false},
        {L"A : 2024-01-01, 3d", 0.5, false},
        {L"A : 2024-01-01, 5d", 1, false},
        {L"A : 2024-01-01, 5w", 7, false},
        {L"A : 2024-01-03, 6M", 28, true},
        {L"A : 2024-01-03, 4y", 365, true},
    };
    for (const auto& c : kSpans) {
        std::string name(c.task, c.task + wcslen(c.task));
        g = LayoutGanttChart(Read(c.task), FixedMeasure);
        EXPECT_NEAR(g.tickStep, c.step, 1e-12) << name;
        ASSERT_GE(g.ticks.size(), 2u) << name;
        for (size_t i = 0; i < g.ticks.size(); ++i) {
            EXPECT_GE(g.ticks[i], g.minT) << name;
            EXPECT_LE(g.ticks[i], g.maxT) << name;
            if (i > 0) {
                EXPECT_GE(GanttX(g, g.ticks[i]) - GanttX(g, g.ticks[i - 1]), 86 - 1e-9) << name;
            }
            for (double step : {g.tickStep, GanttTickShowsDate(g, i) ? 1.0 : g.tickStep}) {
                const double half = FixedMeasure(GanttTickLabel(g.ticks[i], step), ChartFont::Small, 0).width / 2;
                EXPECT_GE(GanttX(g, g.ticks[i]) - half, 0) << name << " tick " << i;
                EXPECT_LE(GanttX(g, g.ticks[i]) + half, g.width) << name << " tick " << i;
            }
            int64_t year;
            int month, day;
            GanttCivilFromDays(GanttTickDay(g.ticks[i]), year, month, day);
            if (c.months) {
                EXPECT_EQ(day, 1) << name;
            }
            if (c.step == 7) {
                EXPECT_EQ((GanttTickDay(g.ticks[i]) - 4) % 7, 0) << name;  // Mondays
            }
        }
    }
}

// Times of day alone name no day: their axis shows the times without a row of dates below them, which once
// read "1970-01-01", a day the chart never names. A date with its day, or Unix time, keeps the row.
TEST(Gantt, TimesOfDayAloneGetNoDateRow) {
    static const struct {
        const wchar_t* tasks;
        bool dateRow;
        const wchar_t* firstTick;
    } kCases[] = {
        {L"Build : 17:30, 2m\nTest : 5m\nShip : 17:40, 17:45", false, L"17:30"},
        {L"Night : 23:30, 2h", false, L"23:30"},
        {L"Build : 2024-03-05 17:30, 2m\nTest : 5m", true, L"17:30"},
        {L"Build : 1709659800, 12m", true, L"17:30"},
    };
    for (const auto& c : kCases) {
        const std::string name(c.tasks, c.tasks + wcslen(c.tasks));
        const GanttChart chart = Read(c.tasks);
        const GanttGeometry g = LayoutGanttChart(chart, FixedMeasure);
        EXPECT_EQ(g.dateRow, c.dateRow) << name;
        EXPECT_EQ(g.height, double(chart.tasks.size()) * 32 + 8 + 34 + (c.dateRow ? kGanttDateRowHeight : 0)) << name;
        ASSERT_FALSE(g.ticks.empty()) << name;
        EXPECT_LT(g.tickStep, 1) << name;
        EXPECT_EQ(GanttTickLabel(g.ticks[0], g.tickStep), c.firstTick) << name;
        for (size_t i = 0; i < g.ticks.size(); ++i) EXPECT_EQ(GanttTickShowsDate(g, i), c.dateRow && i == 0) << name;
    }
}
