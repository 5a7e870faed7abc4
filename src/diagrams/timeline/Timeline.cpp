// Timeline.cpp - reading a timeline into its periods and sizing its columns.
#include "diagrams/timeline/Timeline.h"

#include <algorithm>
#include <cmath>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

// Each pass cuts the text at the next ':' and cleans the piece before it. Empty pieces are
// dropped, so "a::b" gives two pieces, "a" and "b", and a text with no colon gives at most one
// piece.
std::vector<std::wstring> SplitTimelineLine(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    size_t begin = 0;
    for (;;) {
        size_t colon = text.find(L':', begin);
        // When no colon is left, the length passed is npos, so the piece runs to the end of the
        // text.
        std::wstring piece = CleanLabelText(text.substr(begin, colon == std::wstring::npos ? colon : colon - begin));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        if (colon == std::wstring::npos) break;
        begin = colon + 1;
    }
    return pieces;
}

bool ReadTimeline(const std::vector<std::wstring>& lines, Timeline& timeline) {
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        std::wstring lower = ToLowerCopy(line);
        if (SkipAccessibilityStatement(lines, i)) continue;  // else ‘accTitle: x’ would be a period
        if (StartsWithKeyword(lower, L"title")) {
            // The offsets 5 and 7 skip the keyword itself ("title", "section"); the rest is
            // cleaned as the label.
            timeline.title = CleanLabelText(line.substr(5));
        } else if (StartsWithKeyword(lower, L"section")) {
            timeline.sections.push_back(CleanLabelText(line.substr(7)));
        } else if (StartsWithKeyword(lower, L"direction")) {
        } else if (!line.empty() && line[0] == L':') {
            // An event line before the first period has no column to join, so it is dropped.
            if (timeline.periods.empty()) continue;
            std::vector<std::wstring> pieces = SplitTimelineLine(line.substr(1));
            std::vector<std::wstring>& events = timeline.periods.back().events;
            for (std::wstring& p : pieces) events.push_back(std::move(p));
        } else {
            std::vector<std::wstring> pieces = SplitTimelineLine(line);
            if (pieces.empty()) continue;
            TimelinePeriod period;
            period.text = std::move(pieces[0]);
            period.events.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
            // The period belongs to the most recently read section. It gets -1 when no section has
            // been read yet, and TimelinePeriodColor then colours it by its own position.
            period.section = int(timeline.sections.size()) - 1;
            timeline.periods.push_back(std::move(period));
            // The check runs after the push, so reading stops on the 101st period. The periods
            // already read stay in the timeline.
            if (timeline.periods.size() > kTimelineMaxPeriods) return false;  // no picture: stop reading
        }
    }
    return !timeline.periods.empty();
}

// Columns run left to right. Each column is as wide as its widest text (the bold period text or
// any event) plus 24, rounded up. For example, a period text 80 wide with events 100 and 60 wide
// gives ceil(100 + 24) = 124. Each event box is its wrapped text height plus 18.
void LayoutTimeline(Timeline& t, const ChartMeasure& measure) {
    double tallest = 0, deepestStack = 0;
    t.columnX.clear();
    double x = 0;
    for (TimelinePeriod& p : t.periods) {
        TextExtent e = measure(p.text, ChartFont::Bold, kTimelineWrapWidth);
        p.textWidth = e.width;
        p.textHeight = e.height;
        p.columnWidth = e.width;
        p.eventHeights.clear();
        double stack = 0;
        for (const std::wstring& event : p.events) {
            TextExtent ev = measure(event, ChartFont::Text, kTimelineWrapWidth);
            p.columnWidth = std::max(p.columnWidth, ev.width);
            p.eventHeights.push_back(ev.height + 18);
            // The event stack height includes a trailing gap after the last event. The deepest
            // stack sets the picture's height.
            stack += ev.height + 18 + kTimelineEventGap;
        }
        p.columnWidth = std::ceil(p.columnWidth + 24);
        // The gap only goes between columns, so the first column starts at x = 0. With widths 124
        // and 100, the columns start at 0 and 146, and columnsWidth is 246.
        if (!t.columnX.empty()) x += kTimelineColumnGap;
        t.columnX.push_back(x);
        x += p.columnWidth;
        tallest = std::max(tallest, p.textHeight);
        deepestStack = std::max(deepestStack, stack);
    }
    t.columnsWidth = x;
    t.boxHeight = tallest + 18;
    t.titleFit = FitChartTitle(t.title, t.columnsWidth, measure);
    t.titleHeight = t.title.empty() ? 0 : std::max(32.0, std::ceil(t.titleFit.height + 8)) + 8;
    // A band is as tall as its section's name needs, wrapped at the band's width.
    double tallestName = 0;
    // Measuring a band needs columnX and columnWidth, so it must run after the column loop has
    // filled them.
    for (const TimelineBand& band : TimelineSectionBands(t)) {
        const double width = band.right - band.left;
        tallestName =
            std::max(tallestName, measure(t.sections[band.section], ChartFont::Bold, width - 2 * kTimelineTextInset).height);
    }
    t.bandHeight = t.sections.empty() ? 0 : std::max(34.0, std::ceil(tallestName + 12));
    // From the top: title, section band with a 12 gap below it when there are sections, period
    // boxes, 16 more to the axis, and 22 more to the first event.
    t.periodTop = t.titleHeight + t.bandHeight + (t.sections.empty() ? 0 : 12);
    t.axisY = t.periodTop + t.boxHeight + 16;
    t.eventsTop = t.axisY + 22;
    // The columns get a 30 margin, unless the fitted title is wider than that.
    t.width = std::max(t.columnsWidth + 30, t.titleFit.width);
    t.height = t.eventsTop + deepestStack + 4;
}

size_t TimelinePeriodColor(const Timeline& t, size_t period) {
    int s = t.periods[period].section;
    return s >= 0 ? size_t(s) : period;
}

std::vector<TimelineBand> TimelineSectionBands(const Timeline& t) {
    // The first and the last period of each section.
    std::vector<int> first(t.sections.size(), -1), last(t.sections.size(), -1);
    for (size_t i = 0; i < t.periods.size(); ++i) {
        const int s = t.periods[i].section;
        if (s < 0) continue;
        // Only a section's first period sets first, while every period of the section overwrites
        // last.
        if (first[size_t(s)] < 0) first[size_t(s)] = int(i);
        last[size_t(s)] = int(i);
    }
    std::vector<TimelineBand> bands;
    for (size_t s = 0; s < t.sections.size(); ++s) {
        if (first[s] < 0) continue;
        const size_t end = size_t(last[s]);
        // The right edge is the last period's left edge plus its width. For columns at 0 (width
        // 124) and 146 (width 100), the band spans 0 to 246.
        bands.push_back({s, t.columnX[size_t(first[s])], t.columnX[end] + t.periods[end].columnWidth});
    }
    return bands;
}
