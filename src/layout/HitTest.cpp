// Hit tests, caret rectangles and text queries of Layout (declared with the layout). Points and rectangles
// are in layout coordinates, offsets are UTF-16 indices into Layout::text.
#include <climits>
#include <cwctype>
#include <vector>

#include <algorithm>

#include "layout/Layout.h"
#include "layout/LayoutInternal.h"

namespace {

// Weight of the vertical distance against the horizontal one when the nearest line is chosen: any line
// the point is vertically inside beats every line above or below it.
constexpr long long kVerticalWeight = 1000000;

int RunEnd(const Run& run) { return run.textStart + run.textLength; }

bool IsWordChar(wchar_t c) {
    if (std::iswalnum(wint_t(c)) || c == L'_') return true;
    return c >= 0x80 && !std::iswspace(wint_t(c)) && !std::iswpunct(wint_t(c));
}

// The first index in [0, size) at which pred turns false; pred holds for a prefix of the running bounds.
template <typename Pred>
size_t FirstNot(const std::vector<LineReach>& reach, Pred pred) {
    return size_t(std::partition_point(reach.begin(), reach.end(), pred) - reach.begin());
}

}  // namespace

void Layout::IndexLines() {
    if (lineReach.size() == lines.size()) return;
    const size_t n = lines.size();
    lineReach.assign(n, LineReach());
    int maxBottom = INT_MIN, maxRunStart = INT_MIN, maxRunEnd = INT_MIN;
    size_t order = 0;
    linesInRunOrder = true;
    for (size_t i = 0; i < n; ++i) {
        const LayoutLine& line = lines[i];
        LineReach& reach = lineReach[i];
        int lowStart = INT_MAX, highStart = INT_MIN, highEnd = INT_MIN;
        for (int k = 0; k < line.runCount; ++k) {
            const Run& run = runs[size_t(textRunOrder[size_t(line.firstRun + k)])];
            lowStart = std::min(lowStart, run.textStart);
            highStart = std::max(highStart, run.textStart);
            highEnd = std::max(highEnd, RunEnd(run));
        }
        if (line.runCount > 0) {
            linesInRunOrder = linesInRunOrder && size_t(line.firstRun) == order;
            order += size_t(line.runCount);
        }
        reach.maxBottom = maxBottom = std::max(maxBottom, line.bottom);
        reach.maxRunStart = maxRunStart = std::max(maxRunStart, highStart);
        reach.maxRunEnd = maxRunEnd = std::max(maxRunEnd, highEnd);
        reach.minRunStart = lowStart;  // made running below
    }
    linesInRunOrder = linesInRunOrder && order == textRunOrder.size();
    int minTop = INT_MAX, minRunStart = INT_MAX, minLineStart = INT_MAX;
    for (size_t i = n; i-- > 0;) {
        LineReach& reach = lineReach[i];
        reach.minTop = minTop = std::min(minTop, lines[i].top);
        reach.minRunStart = minRunStart = std::min(minRunStart, reach.minRunStart);
        reach.minLineStart = minLineStart = std::min(minLineStart, lines[i].textStart);
    }
}

int Layout::HitTestText(int x, int y) {
    if (lines.empty()) return 0;
    IndexLines();
    auto verticalDistance = [&](const LayoutLine& line) -> long long {
        return y < line.top ? (long long)line.top - y : (y >= line.bottom ? (long long)y - line.bottom + 1 : 0);
    };
    // The nearest vertical distance of any line: the lines before the first whose running bottom passes y
    // lie above it, those from the first whose running top passes y lie below it, and only the few between
    // are looked at one by one.
    const size_t n = lines.size();
    const size_t firstReaching = FirstNot(lineReach, [y](const LineReach& r) { return r.maxBottom <= y; });
    const size_t endStarted = FirstNot(lineReach, [y](const LineReach& r) { return r.minTop <= y; });
    long long nearest = LLONG_MAX;
    if (firstReaching > 0) nearest = (long long)y - lineReach[firstReaching - 1].maxBottom + 1;
    if (endStarted < n) nearest = std::min(nearest, (long long)lineReach[endStarted].minTop - y);
    for (size_t i = firstReaching; i < endStarted; ++i) {
        ++work.linesExamined;
        nearest = std::min(nearest, verticalDistance(lines[i]));
    }
    // Every line at that distance lies in the band around y, and so between these two indexes.
    const size_t from = FirstNot(lineReach, [&](const LineReach& r) { return r.maxBottom <= y - nearest; });
    const size_t to = FirstNot(lineReach, [&](const LineReach& r) { return r.minTop <= y + nearest; });
    size_t best = std::min(from, n - 1);
    long long bestScore = LLONG_MAX;
    for (size_t i = from; i < to; ++i) {
        ++work.linesExamined;
        const LayoutLine& line = lines[i];
        long long dy = verticalDistance(line);
        long long dx = x < line.left ? line.left - x : (x > line.right ? x - line.right : 0);
        long long score = dy * kVerticalWeight + dx;
        if (score < bestScore) {
            bestScore = score;
            best = i;
            if (score == 0) break;
        }
    }
    const LayoutLine& line = lines[best];
    if (line.runCount <= 0) return line.textStart;
    auto runAt = [&](int k) -> const Run& { return runs[size_t(textRunOrder[size_t(line.firstRun + k)])]; };
    const Run& first = runAt(0);
    if (x <= first.rect.left) return first.rtl ? RunEnd(first) : first.textStart;
    const Run& last = runAt(line.runCount - 1);
    if (x >= last.rect.right) return last.rtl ? last.textStart : RunEnd(last);

    for (int k = 0; k < line.runCount; ++k) {
        const Run& run = runAt(k);
        if (k > 0 && x < run.rect.left) {
            const Run& before = runAt(k - 1);
            return before.rtl ? before.textStart : RunEnd(before);
        }
        if (x >= run.rect.right && k + 1 < line.runCount) continue;
        int d = run.rtl ? run.rect.right - x : x - run.rect.left;
        if (d <= 0 || run.textLength <= 0) return run.textStart;
        if (run.textStart < 0 || size_t(RunEnd(run)) > text.size()) return run.textStart;
        if (run.font >= 0 && size_t(run.font) < fonts.size() && run.font != selectedFont) {
            SelectObject(measureDC, fonts[size_t(run.font)].font);
            selectedFont = run.font;
        }
        std::vector<int> extents(size_t(run.textLength), 0);
        SIZE size = {0, 0};
        int fit = 0;
        if (!GetTextExtentExPointW(measureDC, text.data() + run.textStart, run.textLength, INT_MAX, &fit,
                                   extents.data(), &size))
            return run.textStart;
        for (int c = 0; c < run.textLength; ++c) {
            if (extents[size_t(c)] > d) {
                // The character holding the point, a surrogate pair as one, and the nearer of its edges.
                int first = c;
                if (first > 0 && SplitsPair(text, size_t(run.textStart + first))) --first;
                int last = first + 1;
                if (last < run.textLength && SplitsPair(text, size_t(run.textStart + last))) ++last;
                const int begin = first > 0 ? extents[size_t(first - 1)] : 0;
                const int end = std::max(extents[size_t(c)], extents[size_t(last - 1)]);
                return run.textStart + ((end - d) < (d - begin) ? last : first);
            }
        }
        return RunEnd(run);
    }
    return RunEnd(last);
}

int Layout::HitTestLink(int x, int y) {
    const int index = RunAt(x, y, [](const Run& run) {
        return run.linkId != -1 &&
               (run.kind == RunKind::Text || run.kind == RunKind::Label || run.kind == RunKind::Picture);
    });
    return index < 0 ? -1 : runs[size_t(index)].linkId;
}

int Layout::RunAt(int x, int y, bool (*accept)(const Run&)) {
    auto inside = [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    // Groups whose box misses the point are passed over: the mouse over a big document costs a few groups,
    // not every run.
    IndexRunGroups();
    int found = -1;
    // The rows of the point: a box holds it only when its top is at most y and its bottom beyond it.
    ForGroupsInRows(*this, int64_t(y) + 1, y, [&](size_t g) {
        if (!inside(paintGroups[g])) return false;
        ++work.runGroupsEntered;
        const size_t end = std::min(runs.size(), (g + 1) * kPaintGroupSize);
        for (size_t i = g * kPaintGroupSize; i < end; ++i) {
            if (inside(runs[i].rect) && accept(runs[i])) {
                found = int(i);
                return true;
            }
        }
        return false;
    });
    return found;
}

RECT Layout::OffsetRect(int offset) {
    const Run* found = nullptr;
    IndexLines();
    auto runAt = [&](const LayoutLine& line, int k) -> const Run& {
        return runs[size_t(textRunOrder[size_t(line.firstRun + k)])];
    };
    if (linesInRunOrder) {
        // The first run holding the offset lies on the first line that may hold it; failing one, the
        // first run starting after it lies on the first line with such a run.
        const int index = LineOfOffset(offset, false);
        if (index >= 0) {
            const LayoutLine& line = lines[size_t(index)];
            for (int k = 0; k < line.runCount && !found; ++k)
                if (runAt(line, k).textStart <= offset && offset < RunEnd(runAt(line, k))) found = &runAt(line, k);
        }
        const size_t after = FirstNot(lineReach, [offset](const LineReach& r) { return r.maxRunStart < offset; });
        if (!found && after < lines.size()) {
            ++work.linesExamined;
            const LayoutLine& line = lines[after];
            for (int k = 0; k < line.runCount && !found; ++k)
                if (runAt(line, k).textStart >= offset) found = &runAt(line, k);
        }
    } else {
        for (int index : textRunOrder) {
            const Run& run = runs[size_t(index)];
            if (run.textStart <= offset && offset < RunEnd(run)) {
                found = &run;
                break;
            }
        }
        if (!found) {
            for (int index : textRunOrder) {
                const Run& run = runs[size_t(index)];
                if (run.textStart >= offset) {
                    found = &run;
                    break;
                }
            }
        }
    }
    if (!found) return RECT{0, height, 0, height};
    int x = XAtOffset(*found, offset);
    return RECT{x, found->rect.top, x + 1, found->rect.bottom};
}

int Layout::LineOfOffset(int offset) {
    if (lines.empty()) return -1;
    IndexLines();
    for (bool atEnd : {false, true}) {
        const int index = LineOfOffset(offset, atEnd);
        if (index >= 0) return index;
    }
    // The last line starting at or before the offset.
    return int(FirstNot(lineReach, [offset](const LineReach& r) { return r.minLineStart <= offset; })) - 1;
}

int Layout::LineOfOffset(int offset, bool atEnd) {
    // Only the lines from the first whose runs reach the offset to the last whose runs start at or before
    // it may hold it.
    const size_t from = FirstNot(lineReach, [&](const LineReach& r) {
        return atEnd ? r.maxRunEnd < offset : r.maxRunEnd <= offset;
    });
    const size_t to = FirstNot(lineReach, [offset](const LineReach& r) { return r.minRunStart <= offset; });
    for (size_t i = from; i < to; ++i) {
        ++work.linesExamined;
        const LayoutLine& line = lines[i];
        for (int k = 0; k < line.runCount; ++k) {
            const Run& run = runs[size_t(textRunOrder[size_t(line.firstRun + k)])];
            if (run.textStart <= offset && (atEnd ? offset <= RunEnd(run) : offset < RunEnd(run))) return int(i);
        }
    }
    return -1;
}

void Layout::LineRange(int lineIndex, int& first, int& last) const {
    first = last = 0;
    if (lineIndex < 0 || size_t(lineIndex) >= lines.size()) return;
    const LayoutLine& line = lines[size_t(lineIndex)];
    if (line.runCount <= 0) {
        first = last = line.textStart;
        return;
    }
    first = INT_MAX;
    last = INT_MIN;
    for (int k = 0; k < line.runCount; ++k) {
        const Run& run = runs[size_t(textRunOrder[size_t(line.firstRun + k)])];
        first = std::min(first, run.textStart);
        last = std::max(last, RunEnd(run));
    }
}

RECT Layout::CaretRect(int offset) {
    int lineIndex = LineOfOffset(offset);
    if (lineIndex < 0) return RECT{0, 0, 1, 1};
    const LayoutLine& line = lines[size_t(lineIndex)];
    for (int k = 0; k < line.runCount; ++k) {
        const Run& run = runs[size_t(textRunOrder[size_t(line.firstRun + k)])];
        if (run.textStart <= offset && offset <= RunEnd(run)) {
            int x = XAtOffset(run, offset);
            return RECT{x, run.rect.top, x + 1, run.rect.bottom};
        }
    }
    return RECT{line.left, line.top, line.left + 1, line.bottom};
}

int Layout::MoveVertical(int offset, int direction, int x) {
    int start = LineOfOffset(offset);
    if (start < 0) return offset;
    RECT caret = CaretRect(offset);
    int step = std::max(2, int((caret.bottom - caret.top) / 4));
    int limit = std::max(1, height);
    for (long long k = 1; k * step < limit; ++k) {
        long long probe = direction < 0 ? caret.top - k * step : caret.bottom + k * step;
        if (probe < 0 || probe > height) break;
        int hit = HitTestText(x, int(probe));
        if (LineOfOffset(hit) != start) return hit;
    }
    return direction < 0 ? 0 : int(text.size());
}

std::wstring Layout::GetText(int a, int b) const {
    int from = std::max(0, std::min(a, b));
    int to = std::min(std::max(a, b), int(text.size()));
    std::wstring out;
    if (from >= to) return out;
    out.reserve(size_t(to - from) + size_t(to - from) / 16);
    for (int i = from; i < to; ++i) {
        if (text[size_t(i)] == L'\n') out.push_back(L'\r');
        out.push_back(text[size_t(i)]);
    }
    return out;
}

void Layout::WordRange(int offset, int& start, int& end) const {
    int length = int(text.size());
    int i = std::clamp(offset, 0, length);
    start = end = i;
    if (i < length && !IsWordChar(text[size_t(i)])) {
        end = i + 1;
        return;
    }
    while (start > 0 && IsWordChar(text[size_t(start - 1)])) --start;
    while (end < length && IsWordChar(text[size_t(end)])) ++end;
}
