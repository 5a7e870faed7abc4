// Gantt.cpp - reading a gantt chart into its model, the date arithmetic and the chart's geometry.
#include "diagrams/gantt/Gantt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// Times further than this from 1970 (about 270,000 years) give no task: day numbers stay exact and the
// years of the axis labels stay small integers, whatever duration a line asks for.
constexpr double kGanttMaxDays = 1e8;

// Ticks closer than this would make their labels (90 px wide) run into each other.
constexpr double kGanttMinTickPx = 86;

constexpr double kGanttTickSteps[] = {1.0 / 24, 0.125, 0.25, 0.5, 1, 2, 7, 14, 30, 91, 182, 365, 730, 3650};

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

void ReadTaskLine(GanttChart& chart, const std::wstring& line, size_t colon, double& prev) {
    GanttTask task;
    task.name = CleanLabelText(line.substr(0, colon));
    if (chart.sections.empty()) chart.sections.emplace_back();
    task.section = int(chart.sections.size()) - 1;

    std::vector<std::wstring> parts = SplitParts(line.substr(colon + 1));
    size_t first = 0;
    for (; first < parts.size(); ++first) {
        const std::wstring& p = parts[first];
        if (p == L"done") task.done = true;
        else if (p == L"active") task.active = true;
        else if (p == L"crit") task.crit = true;
        else if (p == L"milestone") task.milestone = true;
        else break;
    }
    if (parts.size() - first >= 2 && !IsGanttTimeSpec(parts[first])) task.id = parts[first++];
    size_t left = parts.size() - first;
    if (left == 0) return;
    const std::wstring& endSpec = left == 1 ? parts[first] : parts[first + 1];
    task.start = prev;
    double start = 0;
    if (left >= 2 && ResolveGanttStart(chart, parts[first], start)) task.start = start;
    double end = 0;
    if (!ResolveGanttEnd(chart, endSpec, task.start, end)) return;
    task.end = task.milestone ? task.start : std::max(end, task.start);
    if (!InRange(task.start) || !InRange(task.end)) return;
    if (!task.id.empty()) chart.taskById[task.id] = int(chart.tasks.size());
    prev = task.end;
    chart.tasks.push_back(std::move(task));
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

bool ParseGanttDate(const std::wstring& raw, double& days) {
    std::wstring text = TrimWhitespace(raw);
    if (text.empty()) return false;
    if (AllDigits(text) && (text.size() == 10 || text.size() == 13)) {
        days = std::wcstod(text.c_str(), nullptr) / (text.size() == 10 ? 86400.0 : 86400000.0);
        return true;
    }
    int64_t v[3];
    if (ScanInts(text, L'-', v, 3) == 3 && text.size() >= 8 && text[4] == L'-') {
        days = double(GanttDaysFromCivil(v[0], v[1], v[2]));
        size_t sep = text.find_first_of(L" T");
        double time = 0;
        if (sep != std::wstring::npos && ParseTimeOfDay(text.substr(sep + 1), time)) days += time;
        return true;
    }
    if (text.find(L':') != std::wstring::npos) return ParseTimeOfDay(text, days);
    return false;
}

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

bool ResolveGanttStart(const GanttChart& chart, const std::wstring& text, double& days) {
    if (ParseGanttDate(text, days)) return true;
    std::wstring lower = ToLowerCopy(text);
    if (lower.size() <= 5 || lower.compare(0, 5, L"after") != 0) return false;
    bool found = false;
    double latest = 0;
    size_t i = 5;
    while (i < text.size()) {
        while (i < text.size() && iswspace(text[i])) ++i;
        size_t begin = i;
        while (i < text.size() && !iswspace(text[i])) ++i;
        if (i == begin) break;
        auto it = chart.taskById.find(text.substr(begin, i - begin));
        if (it == chart.taskById.end()) continue;
        double end = chart.tasks[size_t(it->second)].end;
        latest = found ? std::max(latest, end) : end;
        found = true;
    }
    if (found) days = latest;
    return found;
}

bool ResolveGanttEnd(const GanttChart& chart, const std::wstring& text, double start, double& days) {
    if (ParseGanttDate(text, days)) return true;
    double duration;
    if (ParseGanttDuration(text, duration)) {
        days = start + duration;
        return true;
    }
    std::wstring lower = ToLowerCopy(text);
    if (lower.compare(0, 5, L"until") != 0) return false;
    auto it = chart.taskById.find(TrimWhitespace(text.substr(5)));
    if (it == chart.taskById.end()) return false;
    days = chart.tasks[size_t(it->second)].start;
    return true;
}

bool ReadGanttChart(const std::vector<std::wstring>& lines, GanttChart& chart) {
    double prev = 0;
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
        ReadTaskLine(chart, line, colon, prev);
        if (chart.tasks.size() > kGanttMaxTasks) return false;  // no picture: stop reading
    }
    return !chart.tasks.empty();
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
    if (M - m < 1.0 / 24) M = m + 1;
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

    g.tickStep = 3650;
    for (double step : kGanttTickSteps) {
        if (step * g.pxPerDay >= kGanttMinTickPx) {
            g.tickStep = step;
            break;
        }
    }
    // Ranges of centuries: the ten-year step would crowd the axis, so it is widened by whole decades.
    if (g.tickStep * g.pxPerDay < kGanttMinTickPx)
        g.tickStep *= std::ceil(kGanttMinTickPx / (g.tickStep * g.pxPerDay));
    double first = std::ceil(g.minT / g.tickStep);
    double last = std::floor(g.maxT / g.tickStep);
    for (double k = first; k <= last; k += 1) g.ticks.push_back(k * g.tickStep);
    return g;
}

double GanttX(const GanttGeometry& g, double t) { return (t - g.minT) * g.pxPerDay + g.sectionWidth; }

bool GanttLabelOnLeft(const GanttGeometry& g, double left, double right, double gap, double textWidth) {
    return right + gap + textWidth > g.width && left - gap - textWidth >= g.sectionWidth;
}

std::wstring GanttTickLabel(double t, double step) {
    double whole = std::floor(t + 0.000000001);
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
