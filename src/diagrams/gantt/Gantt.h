// Gantt.h - gantt charts of the Mermaid diagram language: the reader, its date and duration arithmetic, the
// chart's geometry and (on Windows) the drawing.
//
// Times are days since 1970-01-01 as doubles: the integer part counts days of the proleptic Gregorian
// calendar, the fraction is the time of day; no time zone is applied. A date is read in the form that the
// chart's dateFormat line names (its tokens as below), and otherwise in the fixed forms of ParseGanttDate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagrams/Chart.h"

struct GanttTask {
    std::wstring name;
    std::wstring id;
    double start = 0;  // days since 1970-01-01
    double end = 0;    // never before start
    bool done = false;
    bool active = false;
    bool crit = false;
    bool milestone = false;
    int section = 0;  // index into GanttChart::sections
};

struct GanttChart {
    std::wstring title;
    std::vector<std::wstring> sections;
    std::vector<GanttTask> tasks;          // in source order; the position is the row
    std::map<std::wstring, int> taskById;  // exact ids, each to the last task that has it
    bool datesNameDays = false;            // a task's start or end is a date with its day, not a time alone
    std::wstring dateFormat;               // the last dateFormat line's, empty when none
};

// More rows than this make no picture (the chart would be too tall to read).
constexpr size_t kGanttMaxTasks = 400;

// Where the chart's parts lie, in content coordinates.
struct GanttGeometry {
    double top = 0;           // first row
    double minT = 0;          // the time range shown, padded by 2 % on both sides
    double maxT = 0;
    double pxPerDay = 0;
    double sectionWidth = 0;  // the column of section names on the left, wide enough for the first tick's label
    double width = 0;
    double height = 0;
    double axisY = 0;
    double tickStep = 0;      // days between ticks (the shortest, for calendar months)
    std::vector<double> ticks;
    bool dateRow = false;  // ticks show times of day, and a row below them the date of each day's first
                           // (only where the chart's dates name days)
};

constexpr double kGanttRowHeight = 32;
constexpr double kGanttBarHeight = 22;
constexpr double kGanttAxisWidth = 700;
constexpr double kGanttDateRowHeight = 16;

bool ParseTimeOfDay(const std::wstring& text, double& days);
bool ParseGanttDate(const std::wstring& text, double& days);
bool ParseGanttDuration(const std::wstring& text, double& days);
bool IsGanttTimeSpec(const std::wstring& text);

// Reads a date written in a dateFormat's form: YYYY, YY, M, MM, MMM, MMMM (English month names), D, DD, Do,
// DDD, DDDD (day of the year), H, HH, h, hh, A, a, m, mm, s, ss, S, SS, SSS, X and x (Unix seconds and
// milliseconds), Z and ZZ (an offset, read over: no time zone is applied), text in [brackets] and any other
// character as itself. The whole text must match, with a valid date and time. A date without a year lies in
// 1970, without a month in January, without a day on the first; a form without date tokens gives a time of
// day on day 0, and namesDay is false for it.
bool ParseGanttDateFormat(const std::wstring& text, const std::wstring& format, double& days, bool& namesDay);

// Where a milestone's mark stands: halfway through the time written for it.
double GanttMarkTime(const GanttTask& task);

// Day number of a date (1970-01-01 is 0) and back; month and day outside their ranges count on.
int64_t GanttDaysFromCivil(int64_t year, int64_t month, int64_t day);
void GanttCivilFromDays(int64_t days, int64_t& year, int& month, int& day);

// Reads the lines after the header; false when the chart has no task or more than kGanttMaxTasks. The
// "after" and "until" references of a task may name any task of the chart, above or below it.
bool ReadGanttChart(const std::vector<std::wstring>& lines, GanttChart& chart);
GanttGeometry LayoutGanttChart(const GanttChart& chart, const ChartMeasure& measure);
double GanttX(const GanttGeometry& geometry, double t);
// True when the name of a task, drawn beside its mark (from left to right) at the given gap, would run past
// the chart's right edge and fits left of the mark: it is drawn there instead.
bool GanttLabelOnLeft(const GanttGeometry& geometry, double left, double right, double gap, double textWidth);
// The label of the tick at time t: a time of day when ticks are less than a day apart, else the date.
std::wstring GanttTickLabel(double t, double step);
// The day a tick lies on, and whether the tick is the first of its day on an axis of times of day (its date
// is then drawn below its time).
int64_t GanttTickDay(double t);
bool GanttTickShowsDate(const GanttGeometry& geometry, size_t tick);

#ifdef _WIN32
struct DiagramColors;
struct DiagramFonts;
struct Picture;
// Reads the lines (the first is the header) and draws the chart; empty when there is nothing to draw.
std::shared_ptr<Picture> RenderGanttChart(const std::vector<std::wstring>& lines, const DiagramColors& colours,
                                          const DiagramFonts& fonts, double scale, int availableWidth,
                                          int& displayWidth, int& displayHeight);
#endif
