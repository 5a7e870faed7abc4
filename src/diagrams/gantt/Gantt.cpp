// Gantt.cpp - reading a gantt chart into its model, the date arithmetic and the chart's geometry.
#include "diagrams/gantt/Gantt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <utility>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// Times further than this from 1970 (about 270,000 years) give no task: day numbers stay exact and the
// years of the axis labels stay small integers, whatever duration a line asks for.
constexpr double kGanttMaxDays = 1e8;

// Ticks closer than this would make their labels (90 px wide) run into each other.
constexpr double kGanttMinTickPx = 86;

// The tick intervals tried, finest first: minutes, hours, days, weeks (from Mondays; day 4 was one),
// then whole calendar months and years, each given with its shortest length in days.
struct GanttTickStep {
    double days;
    int months;     // above 0: ticks on the first day of every so many months
    double anchor;  // a day the ticks of a fixed interval count from
};
constexpr double kMinute = 1.0 / 1440;
constexpr double kHour = 1.0 / 24;
constexpr GanttTickStep kGanttTickSteps[] = {
    {kMinute, 0, 0},    {2 * kMinute, 0, 0},  {5 * kMinute, 0, 0}, {10 * kMinute, 0, 0}, {15 * kMinute, 0, 0},
    {30 * kMinute, 0, 0}, {kHour, 0, 0},      {2 * kHour, 0, 0},   {3 * kHour, 0, 0},    {6 * kHour, 0, 0},
    {12 * kHour, 0, 0}, {1, 0, 0},            {2, 0, 0},           {7, 0, 4},            {14, 0, 4},
    {28, 1, 0},         {89, 3, 0},           {181, 6, 0},         {365, 12, 0},         {730, 24, 0},
    {1826, 60, 0},      {3652, 120, 0}};

// A chart shorter than this (tasks of seconds, or a lone milestone) is shown over this span, from its start.
constexpr double kGanttMinSpan = kMinute;
constexpr double kGanttInstantSpan = kHour;

// More ticks than this cannot be 86 px apart on the axis; a guard against rounding.
constexpr size_t kGanttMaxTicks = 16;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void AddMonthTicks(GanttGeometry& g, int months) {
    int64_t year;
    int month, day;
    GanttCivilFromDays(int64_t(std::floor(g.minT)), year, month, day);
    int64_t index = FloorDiv(year * 12 + month - 1 + months - 1, months) * months;  // rounded up to the step
    while (g.ticks.size() < kGanttMaxTicks) {
        double t = double(GanttDaysFromCivil(FloorDiv(index, 12), index - FloorDiv(index, 12) * 12 + 1, 1));
        if (t > g.maxT) break;
        if (t >= g.minT) g.ticks.push_back(t);
        index += months;
    }
}

// Reads one integer as the "%d" conversion of scanf does: white space skipped, an optional sign, at least
// one digit. Values beyond 32 bits saturate.
bool ScanInt(const std::wstring& s, size_t& pos, int64_t& value) {
    size_t i = pos;
    while (i < s.size() && iswspace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    size_t digits = i;
    int64_t v = 0;
    while (i < s.size() && s[i] >= L'0' && s[i] <= L'9') {
        v = std::min<int64_t>(v * 10 + (s[i] - L'0'), int64_t(INT_MAX) + 1);
        ++i;
    }
    if (i == digits) return false;
    value = negative ? -v : std::min<int64_t>(v, INT_MAX);
    pos = i;
    return true;
}

// Reads integers separated by one literal character, as scanf with "%d<sep>%d<sep>%d" does; returns how
// many were read.
int ScanInts(const std::wstring& s, wchar_t separator, int64_t* values, int count) {
    size_t pos = 0;
    for (int n = 0; n < count; ++n) {
        if (n > 0) {
            if (pos >= s.size() || s[pos] != separator) return n;
            ++pos;
        }
        if (!ScanInt(s, pos, values[n])) return n;
    }
    return count;
}

bool AllDigits(const std::wstring& s) {
    for (wchar_t c : s)
        if (c < L'0' || c > L'9') return false;
    return !s.empty();
}

bool InRange(double days) { return std::isfinite(days) && std::fabs(days) <= kGanttMaxDays; }

// How a date was written: with its day (a calendar date or Unix time), or as a time of day alone, which
// counts on day 0.
enum class GanttDateForm { None, Day, TimeOfDay };

// The tokens of a dateFormat, longest first where one begins another.
constexpr const wchar_t* kFormatTokens[] = {L"YYYY", L"YY", L"MMMM", L"MMM", L"MM", L"M", L"DDDD", L"DDD",
                                            L"Do", L"DD", L"D", L"HH", L"H", L"hh", L"h", L"mm", L"m", L"ss",
                                            L"s", L"SSS", L"SS", L"S", L"A", L"a", L"X", L"x", L"ZZ", L"Z"};

constexpr const wchar_t* kMonthNames[] = {L"january", L"february", L"march",     L"april",   L"may",      L"june",
                                          L"july",    L"august",   L"september", L"october", L"november", L"december"};

// Reads from min to max decimal digits at pos.
bool ReadDigits(const std::wstring& s, size_t& pos, size_t min, size_t max, int64_t& value) {
    size_t n = 0;
    value = 0;
    while (n < max && pos + n < s.size() && s[pos + n] >= L'0' && s[pos + n] <= L'9') value = value * 10 + (s[pos + n++] - L'0');
    if (n < min) return false;
    pos += n;
    return true;
}

// The letters at pos, lower-cased.
std::wstring ReadLetters(const std::wstring& s, size_t& pos) {
    std::wstring word;
    while (pos < s.size() && s[pos] < 0x80 && iswalpha(s[pos])) word.push_back(wchar_t(towlower(s[pos++])));
    return word;
}

int DaysInMonth(int64_t year, int64_t month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

GanttDateForm ReadGanttDate(const std::wstring& raw, double& days, const std::wstring* format = nullptr) {
    std::wstring text = TrimWhitespace(raw);
    if (text.empty()) return GanttDateForm::None;
    bool namesDay = false;
    if (format && !format->empty() && ParseGanttDateFormat(text, *format, days, namesDay))
        return namesDay ? GanttDateForm::Day : GanttDateForm::TimeOfDay;
    if (AllDigits(text) && (text.size() == 10 || text.size() == 13)) {
        days = std::wcstod(text.c_str(), nullptr) / (text.size() == 10 ? 86400.0 : 86400000.0);
        return GanttDateForm::Day;
    }
    int64_t v[3];
    if (ScanInts(text, L'-', v, 3) == 3 && text.size() >= 8 && text[4] == L'-') {
        days = double(GanttDaysFromCivil(v[0], v[1], v[2]));
        size_t sep = text.find_first_of(L" T");
        double time = 0;
        if (sep != std::wstring::npos && ParseTimeOfDay(text.substr(sep + 1), time)) days += time;
        return GanttDateForm::Day;
    }
    if (text.find(L':') != std::wstring::npos && ParseTimeOfDay(text, days)) return GanttDateForm::TimeOfDay;
    return GanttDateForm::None;
}

std::vector<std::wstring> SplitParts(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t begin = 0;
    for (;;) {
        size_t comma = text.find(L',', begin);
        parts.push_back(TrimWhitespace(text.substr(begin, comma == std::wstring::npos ? comma : comma - begin)));
        if (comma == std::wstring::npos) break;
        begin = comma + 1;
    }
    return parts;
}

const wchar_t* const kIgnoredKeywords[] = {
    L"dateformat", L"axisformat", L"tickinterval", L"excludes", L"includes", L"todaymarker", L"weekday",
    L"weekend", L"click", L"topaxis", L"inclusiveenddates"};

// How a task's start and end are given. References are resolved once the whole chart is read, so that a
// task may name a task written below it.
enum class StartKind { Previous, Date, After };
enum class EndKind { Date, Duration, Until };

struct TaskSpec {
    StartKind startKind = StartKind::Previous;
    EndKind endKind = EndKind::Date;
    double startDate = 0;
    double endValue = 0;  // the end date or the duration
    std::vector<std::wstring> startRefs;  // the ids after "after"
    std::vector<std::wstring> endRefs;    // the ids after "until"
    bool namesDay = false;                // a date of the line names its day, not a time of day alone
};

std::vector<std::wstring> Words(const std::wstring& text) {
    std::vector<std::wstring> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && iswspace(text[i])) ++i;
        size_t begin = i;
        while (i < text.size() && !iswspace(text[i])) ++i;
        if (i > begin) words.push_back(text.substr(begin, i - begin));
    }
    return words;
}

bool ReadStartSpec(const std::wstring& text, TaskSpec& spec, const std::wstring& format) {
    if (const GanttDateForm form = ReadGanttDate(text, spec.startDate, &format); form != GanttDateForm::None) {
        spec.startKind = StartKind::Date;
        spec.namesDay = form == GanttDateForm::Day;
        return InRange(spec.startDate);
    }
    std::wstring lower = ToLowerCopy(text);
    if (lower.size() > 5 && lower.compare(0, 5, L"after") == 0) {
        spec.startKind = StartKind::After;
        spec.startRefs = Words(text.substr(5));
    }
    return true;  // anything else starts when the task before it ends
}

// False when the text gives no end: the line is no task.
bool ReadEndSpec(const std::wstring& text, TaskSpec& spec, const std::wstring& format) {
    if (const GanttDateForm form = ReadGanttDate(text, spec.endValue, &format); form != GanttDateForm::None) {
        spec.endKind = EndKind::Date;
        spec.namesDay = spec.namesDay || form == GanttDateForm::Day;
        return InRange(spec.endValue);
    }
    if (ParseGanttDuration(text, spec.endValue)) {
        spec.endKind = EndKind::Duration;
        return InRange(spec.endValue);
    }
    if (ToLowerCopy(text).compare(0, 5, L"until") != 0) return false;
    spec.endKind = EndKind::Until;
    std::wstring rest = TrimWhitespace(text.substr(5));
    // An id may hold blanks; the whole rest is tried as one id first (see ResolveGanttTimes).
    spec.endRefs.push_back(rest);
    for (std::wstring& word : Words(rest))
        if (word != rest) spec.endRefs.push_back(std::move(word));
    return true;
}

// True when the parts hold a statement of the language that this chart does not draw ("vert" markers),
// so that the line is no task.
bool IsUndrawnMarker(const std::wstring& part) { return part == L"vert"; }

// A time spec as IsGanttTimeSpec tells it, with dates also in the chart's own form.
bool IsTimeSpecOf(const GanttChart& chart, const std::wstring& text) {
    double days = 0;
    return IsGanttTimeSpec(text) || ReadGanttDate(text, days, &chart.dateFormat) != GanttDateForm::None;
}

void ReadTaskLine(GanttChart& chart, std::vector<TaskSpec>& specs, const std::wstring& line, size_t colon) {
    GanttTask task;
    task.name = CleanLabelText(line.substr(0, colon));

    std::vector<std::wstring> parts = SplitParts(line.substr(colon + 1));
    size_t first = 0;
    for (; first < parts.size(); ++first) {
        const std::wstring& p = parts[first];
        if (p == L"done") task.done = true;
        else if (p == L"active") task.active = true;
        else if (p == L"crit") task.crit = true;
        else if (p == L"milestone") task.milestone = true;
        else if (IsUndrawnMarker(p)) return;
        else break;
    }
    if (parts.size() - first >= 2 && !IsTimeSpecOf(chart, parts[first])) task.id = parts[first++];
    size_t left = parts.size() - first;
    if (left == 0) return;
    TaskSpec spec;
    if (left >= 2 && !ReadStartSpec(parts[first], spec, chart.dateFormat)) return;
    if (!ReadEndSpec(left == 1 ? parts[first] : parts[first + 1], spec, chart.dateFormat)) return;
    if (chart.sections.empty()) chart.sections.emplace_back();
    task.section = int(chart.sections.size()) - 1;
    if (!task.id.empty()) chart.taskById[task.id] = int(chart.tasks.size());
    chart.datesNameDays = chart.datesNameDays || spec.namesDay;
    chart.tasks.push_back(std::move(task));
    specs.push_back(std::move(spec));
}

// The times of every task, from the specs read. Each task has two values, its start (node 2i) and its end
// (node 2i + 1); a node depends on the nodes its references name and on the end of the task before it.
// They are computed depth first with an explicit stack, each node once. A reference that would close a
// cycle, an unknown id and a task's own id count as unresolvable: "after" then starts when the task before
// ends, and "until" ends where the task starts.
struct ResolveFrame {
    int node = 0;
    std::vector<int> deps;
    size_t next = 0;
    bool any = false;        // a dependency gave a value
    double value = 0;        // the latest end (a start) or the earliest start (an end) of the dependencies
    bool triedPrevious = false;
};

struct GanttTimes {
    const GanttChart& chart;
    const std::vector<TaskSpec>& specs;
    std::map<std::wstring, std::vector<int>> tasksById;  // every task of each id, in row order
    std::vector<uint8_t> state;                          // 0 unvisited, 1 in progress, 2 done
    std::vector<double> value;
    double lastDone = 0;

    // The task an id names for the task in row i: the last one above it, else the first one below it.
    int Find(const std::wstring& id, int row) const {
        auto it = tasksById.find(id);
        if (it == tasksById.end()) return -1;
        const std::vector<int>& rows = it->second;
        auto above = std::lower_bound(rows.begin(), rows.end(), row);
        if (above != rows.begin()) return *(above - 1);
        if (above != rows.end() && *above == row) ++above;
        return above == rows.end() ? -1 : *above;
    }

    std::vector<int> Dependencies(int node) const {
        const int row = node / 2;
        const TaskSpec& spec = specs[size_t(row)];
        std::vector<int> deps;
        if (node % 2 == 0) {
            if (spec.startKind == StartKind::After)
                for (const std::wstring& id : spec.startRefs) {
                    int j = Find(id, row);
                    if (j >= 0) deps.push_back(2 * j + 1);
                }
            return deps;
        }
        deps.push_back(node - 1);  // an end needs its own start
        if (spec.endKind == EndKind::Until) {
            // The whole rest as one id, else its words.
            int whole = Find(spec.endRefs[0], row);
            if (whole >= 0) deps.push_back(2 * whole);
            for (size_t k = 1; whole < 0 && k < spec.endRefs.size(); ++k) {
                int j = Find(spec.endRefs[k], row);
                if (j >= 0) deps.push_back(2 * j);
            }
        }
        return deps;
    }

    // Whether a node can be used now: false while it, or the start its end needs, is being computed.
    bool Blocked(int node) const { return state[size_t(node)] == 1 || (node % 2 == 1 && state[size_t(node - 1)] == 1); }

    double Finish(const ResolveFrame& f) const {
        const int row = f.node / 2;
        const TaskSpec& spec = specs[size_t(row)];
        if (f.node % 2 == 0) {
            if (spec.startKind == StartKind::Date) return spec.startDate;
            if (f.any) return f.value;
            return row == 0 || !f.triedPrevious ? 0 : lastDone;  // the task before closes a cycle
        }
        const double start = value[size_t(f.node - 1)];
        double end = start;
        if (spec.endKind == EndKind::Date) end = spec.endValue;
        else if (spec.endKind == EndKind::Duration) end = start + spec.endValue;
        else if (f.any) end = f.value;
        return std::max(end, start);
    }

    void Resolve(int root) {
        if (state[size_t(root)] == 2) return;
        std::vector<ResolveFrame> stack;
        auto push = [&](int node) {
            state[size_t(node)] = 1;
            ResolveFrame f;
            f.node = node;
            f.deps = Dependencies(node);
            stack.push_back(std::move(f));
        };
        push(root);
        while (!stack.empty()) {
            ResolveFrame& f = stack.back();
            const int row = f.node / 2;
            if (f.next == f.deps.size() && f.node % 2 == 0 && !f.any && !f.triedPrevious && row > 0 &&
                specs[size_t(row)].startKind != StartKind::Date) {
                f.triedPrevious = true;  // nothing named gave a start: the end of the task before
                f.deps.push_back(f.node - 1);
            }
            if (f.next < f.deps.size()) {
                const int dep = f.deps[f.next];
                if (state[size_t(dep)] == 0 && !Blocked(dep)) {
                    push(dep);
                    continue;
                }
                ++f.next;
                if (Blocked(dep)) continue;
                const double v = value[size_t(dep)];
                const bool isOwnStart = f.node % 2 == 1 && dep == f.node - 1;
                if (isOwnStart) continue;
                if (!f.any) f.value = v;
                else f.value = f.node % 2 == 0 ? std::max(f.value, v) : std::min(f.value, v);
                f.any = true;
                continue;
            }
            const double v = std::clamp(Finish(f), -kGanttMaxDays, kGanttMaxDays);
            value[size_t(f.node)] = v;
            state[size_t(f.node)] = 2;
            lastDone = v;
            stack.pop_back();
        }
    }
};

void ResolveGanttTimes(GanttChart& chart, const std::vector<TaskSpec>& specs) {
    GanttTimes times{chart, specs, {}, std::vector<uint8_t>(2 * specs.size(), 0), std::vector<double>(2 * specs.size(), 0)};
    for (size_t i = 0; i < chart.tasks.size(); ++i)
        if (!chart.tasks[i].id.empty()) times.tasksById[chart.tasks[i].id].push_back(int(i));
    for (size_t node = 0; node < 2 * specs.size(); ++node) times.Resolve(int(node));
    for (size_t i = 0; i < chart.tasks.size(); ++i) {
        chart.tasks[i].start = times.value[2 * i];
        chart.tasks[i].end = times.value[2 * i + 1];
    }
}

}  // namespace

int64_t GanttDaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Months January and February count as months 13 and 14 of the year before; eras of 400 years.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m - 3) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void GanttCivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

bool ParseTimeOfDay(const std::wstring& text, double& days) {
    int64_t v[3] = {0, 0, 0};
    if (ScanInts(text, L':', v, 3) < 2) return false;
    days = (double(v[0]) * 3600 + double(v[1]) * 60 + double(v[2])) / 86400;
    return true;
}

bool ParseGanttDate(const std::wstring& raw, double& days) { return ReadGanttDate(raw, days) != GanttDateForm::None; }

bool ParseGanttDateFormat(const std::wstring& text, const std::wstring& format, double& days, bool& namesDay) {
    int64_t year = 1970, month = 1, day = 1, dayOfYear = 0, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    int meridiem = 0;  // 1 AM, 2 PM
    bool twelveHour = false, dated = false, unix = false;
    double unixDays = 0;
    size_t pos = 0;
    for (size_t f = 0; f < format.size();) {
        if (format[f] == L'[') {  // literal text
            const size_t close = format.find(L']', f + 1);
            const size_t end = close == std::wstring::npos ? format.size() : close;
            const std::wstring literal = format.substr(f + 1, end - f - 1);
            if (text.compare(pos, literal.size(), literal) != 0) return false;
            pos += literal.size();
            f = close == std::wstring::npos ? end : end + 1;
            continue;
        }
        const wchar_t* token = nullptr;
        for (const wchar_t* candidate : kFormatTokens)
            if (format.compare(f, std::wcslen(candidate), candidate) == 0) {
                token = candidate;
                break;
            }
        if (!token) {
            if (pos >= text.size() || text[pos] != format[f]) return false;
            ++pos;
            ++f;
            continue;
        }
        const std::wstring t = token;
        f += t.size();
        int64_t v = 0;
        if (t == L"YYYY" || t == L"YY") {
            if (!ReadDigits(text, pos, t.size(), t.size(), v)) return false;
            year = t == L"YY" ? v + (v > 68 ? 1900 : 2000) : v;
            dated = true;
        } else if (t == L"MMMM" || t == L"MMM") {
            const std::wstring word = ReadLetters(text, pos);
            month = 0;
            for (int m = 0; m < 12 && month == 0; ++m) {
                const std::wstring name = kMonthNames[m];
                if (t == L"MMMM" ? word == name : word == name.substr(0, 3)) month = m + 1;
            }
            if (month == 0) return false;
            dated = true;
        } else if (t == L"MM" || t == L"M" || t == L"DD" || t == L"D" || t == L"Do") {
            if (!ReadDigits(text, pos, t.size() == 2 && t != L"Do" ? 2 : 1, 2, v)) return false;
            if (t == L"Do") {
                const std::wstring suffix = ReadLetters(text, pos);
                if (suffix != L"st" && suffix != L"nd" && suffix != L"rd" && suffix != L"th") return false;
            }
            (t[0] == L'M' ? month : day) = v;
            dated = true;
        } else if (t == L"DDDD" || t == L"DDD") {
            if (!ReadDigits(text, pos, t == L"DDDD" ? 3 : 1, 3, dayOfYear) || dayOfYear < 1 || dayOfYear > 366) return false;
            dated = true;
        } else if (t == L"HH" || t == L"H" || t == L"hh" || t == L"h" || t == L"mm" || t == L"m" || t == L"ss" || t == L"s") {
            if (!ReadDigits(text, pos, t.size(), 2, v)) return false;
            if (t[0] == L'H' || t[0] == L'h') {
                hour = v;
                twelveHour = twelveHour || t[0] == L'h';
            } else {
                (t[0] == L'm' ? minute : second) = v;
            }
        } else if (t[0] == L'S') {
            if (!ReadDigits(text, pos, t.size(), t.size(), v)) return false;
            fraction = double(v) / std::pow(10.0, double(t.size()));
        } else if (t == L"A" || t == L"a") {
            const std::wstring word = ReadLetters(text, pos);
            if (word != L"am" && word != L"pm") return false;
            meridiem = word == L"am" ? 1 : 2;
        } else if (t == L"X" || t == L"x") {
            const size_t start = pos;
            if (pos < text.size() && text[pos] == L'-') ++pos;
            while (pos < text.size() && ((text[pos] >= L'0' && text[pos] <= L'9') || (t == L"X" && text[pos] == L'.'))) ++pos;
            if (pos == start || (pos == start + 1 && text[start] == L'-')) return false;
            unixDays = std::wcstod(text.substr(start, pos - start).c_str(), nullptr) / (t == L"X" ? 86400.0 : 86400000.0);
            unix = true;
        } else {  // Z, ZZ: "Z", or a sign, two digits and optionally a ':' and two more
            if (pos < text.size() && text[pos] == L'Z') {
                ++pos;
            } else {
                if (pos >= text.size() || (text[pos] != L'+' && text[pos] != L'-')) return false;
                ++pos;
                if (!ReadDigits(text, pos, 2, 2, v)) return false;
                if (pos < text.size() && text[pos] == L':') ++pos;
                ReadDigits(text, pos, 2, 2, v);
            }
        }
    }
    if (pos != text.size()) return false;
    if (unix) {
        days = unixDays;
        namesDay = true;
        return InRange(days);
    }
    if (meridiem) {
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    } else if (twelveHour && (hour < 1 || hour > 12)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return false;
    const double time = (double(hour) * 3600 + double(minute) * 60 + double(second) + fraction) / 86400;
    namesDay = dated;
    if (!dated) {
        days = time;
        return true;
    }
    days = double(dayOfYear > 0 ? GanttDaysFromCivil(year, 1, 1) + dayOfYear - 1 : GanttDaysFromCivil(year, month, day)) + time;
    return InRange(days);
}

double GanttMarkTime(const GanttTask& task) { return task.milestone ? (task.start + task.end) / 2 : task.start; }

bool ParseGanttDuration(const std::wstring& raw, double& days) {
    std::wstring text = TrimWhitespace(raw);
    if (text.size() < 2) return false;
    size_t n = 0;
    while (n < text.size() && ((text[n] >= L'0' && text[n] <= L'9') || text[n] == L'.')) ++n;
    if (n == 0 || n == text.size()) return false;
    double value = std::wcstod(text.substr(0, n).c_str(), nullptr);
    std::wstring unit = text.substr(n);
    if (unit == L"ms") days = value / 86400000;
    else if (unit == L"s") days = value / 86400;
    else if (unit == L"m") days = value / 1440;
    else if (unit == L"h") days = value / 24;
    else if (unit == L"d") days = value;
    else if (unit == L"w") days = value * 7;
    else if (unit == L"M") days = value * 30;
    else if (unit == L"y") days = value * 365;
    else return false;
    return true;
}

bool IsGanttTimeSpec(const std::wstring& text) {
    double days;
    if (ParseGanttDate(text, days) || ParseGanttDuration(text, days)) return true;
    std::wstring lower = ToLowerCopy(text);
    return lower.compare(0, 5, L"after") == 0 || lower.compare(0, 5, L"until") == 0;
}

bool ReadGanttChart(const std::vector<std::wstring>& lines, GanttChart& chart) {
    // The last dateFormat line holds for every date of the chart, above it as well as below.
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!StartsWithKeyword(ToLowerCopy(lines[i].substr(0, 11)), L"dateformat")) continue;
        const std::wstring value = lines[i].substr(10);
        chart.dateFormat = TrimWhitespace(value.substr(0, value.find_first_of(L"#;")));
    }
    std::vector<TaskSpec> specs;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        std::wstring lower = ToLowerCopy(line);
        if (StartsWithKeyword(lower, L"title")) {
            chart.title = CleanLabelText(line.substr(5));
            continue;
        }
        if (StartsWithKeyword(lower, L"section")) {
            chart.sections.push_back(CleanLabelText(line.substr(7)));
            continue;
        }
        bool ignored = SkipAccessibilityStatement(lines, i);
        for (const wchar_t* keyword : kIgnoredKeywords) ignored = ignored || StartsWithKeyword(lower, keyword);
        if (ignored) continue;
        size_t colon = line.find(L':');
        if (colon == std::wstring::npos) continue;
        ReadTaskLine(chart, specs, line, colon);
        if (chart.tasks.size() > kGanttMaxTasks) return false;  // no picture: stop reading
    }
    if (chart.tasks.empty()) return false;
    ResolveGanttTimes(chart, specs);
    return true;
}

GanttGeometry LayoutGanttChart(const GanttChart& chart, const ChartMeasure& measure) {
    GanttGeometry g;
    g.top = chart.title.empty() ? 8 : 40;
    double m = chart.tasks.empty() ? 0 : chart.tasks[0].start;
    double M = chart.tasks.empty() ? 0 : chart.tasks[0].end;
    for (const GanttTask& t : chart.tasks) {
        m = std::min(m, t.start);
        M = std::max(M, t.end);
    }
    if (M - m <= 0) M = m + kGanttInstantSpan;
    else if (M - m < kGanttMinSpan) M = m + kGanttMinSpan;
    double pad = (M - m) * 0.02;
    g.minT = m - pad;
    g.maxT = M + pad;
    g.pxPerDay = kGanttAxisWidth / (g.maxT - g.minT);

    double widest = 0;
    for (const std::wstring& name : chart.sections) widest = std::max(widest, measure(name, ChartFont::Bold, 0).width);
    g.sectionWidth = widest > 0 ? widest + 28 : 0;
    g.width = g.sectionWidth + kGanttAxisWidth + 16;
    g.height = double(chart.tasks.size()) * kGanttRowHeight + g.top + 34;
    g.axisY = double(chart.tasks.size()) * kGanttRowHeight + g.top;

    GanttTickStep step = kGanttTickSteps[std::size(kGanttTickSteps) - 1];
    for (const GanttTickStep& candidate : kGanttTickSteps) {
        if (candidate.days * g.pxPerDay >= kGanttMinTickPx) {
            step = candidate;
            break;
        }
    }
    // Ranges of centuries: the ten-year step would crowd the axis, so it is widened by whole decades.
    if (step.days * g.pxPerDay < kGanttMinTickPx) {
        double factor = std::ceil(kGanttMinTickPx / (step.days * g.pxPerDay));
        step.days *= factor;
        step.months = int(std::min(double(step.months) * factor, 1e9));
    }
    g.tickStep = step.days;
    if (step.months > 0) {
        AddMonthTicks(g, step.months);
    } else {
        double first = std::ceil((g.minT - step.anchor) / step.days);
        double last = std::floor((g.maxT - step.anchor) / step.days);
        for (double k = first; k <= last && g.ticks.size() < kGanttMaxTicks; k += 1)
            g.ticks.push_back(step.anchor + k * step.days);
    }
    // Times of day under the axis; the first tick of each day also shows its date, in a second row, where
    // the chart's dates name days (times of day alone count on a day no one wrote).
    g.dateRow = g.tickStep < 1 && chart.datesNameDays;
    if (g.dateRow) g.height += kGanttDateRowHeight;
    // Tick labels are centred on their ticks: where the first or the last would pass the chart's edge, the
    // left column or the room on the right grows to hold it.
    if (!g.ticks.empty()) {
        auto halfLabel = [&](size_t i) {
            double w = measure(GanttTickLabel(g.ticks[i], g.tickStep), ChartFont::Small, 0).width;
            if (GanttTickShowsDate(g, i)) w = std::max(w, measure(GanttTickLabel(g.ticks[i], 1), ChartFont::Small, 0).width);
            return w / 2 + 2;
        };
        const double left = halfLabel(0) - GanttX(g, g.ticks.front());
        if (left > 0) {
            g.sectionWidth += left;
            g.width += left;
        }
        const double right = GanttX(g, g.ticks.back()) + halfLabel(g.ticks.size() - 1) - g.width;
        if (right > 0) g.width += right;
    }
    return g;
}

bool GanttTickShowsDate(const GanttGeometry& g, size_t i) {
    if (!g.dateRow || i >= g.ticks.size()) return false;
    return i == 0 || GanttTickDay(g.ticks[i]) != GanttTickDay(g.ticks[i - 1]);
}

int64_t GanttTickDay(double t) { return int64_t(std::floor(t + 0.000000001)); }

double GanttX(const GanttGeometry& g, double t) { return (t - g.minT) * g.pxPerDay + g.sectionWidth; }

bool GanttLabelOnLeft(const GanttGeometry& g, double left, double right, double gap, double textWidth) {
    return right + gap + textWidth > g.width && left - gap - textWidth >= g.sectionWidth;
}

std::wstring GanttTickLabel(double t, double step) {
    double whole = double(GanttTickDay(t));
    wchar_t buffer[40];
    if (step < 1) {
        long m = std::lround((t - whole) * 1440);
        std::swprintf(buffer, 40, L"%02ld:%02ld", m / 60 - 24 * (m / 1440), m % 60);
    } else {
        int64_t year;
        int month, day;
        GanttCivilFromDays(int64_t(whole), year, month, day);
        std::swprintf(buffer, 40, L"%04d-%02d-%02d", int(year), month, day);  // years are bounded by kGanttMaxDays
    }
    return buffer;
}
