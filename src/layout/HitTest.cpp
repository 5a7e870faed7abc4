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

}  // namespace

int Layout::HitTestText(int x, int y) {
    if (lines.empty()) return 0;
    size_t best = 0;
    long long bestScore = LLONG_MAX;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LayoutLine& line = lines[i];
        long long dy = y < line.top ? line.top - y : (y >= line.bottom ? y - line.bottom + 1 : 0);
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
                int begin = c > 0 ? extents[size_t(c - 1)] : 0;
                int end = extents[size_t(c)];
                return run.textStart + c + ((end - d) < (d - begin) ? 1 : 0);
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
    for (size_t g = 0; g < paintGroups.size(); ++g) {
        if (!inside(paintGroups[g])) continue;
        ++work.runGroupsEntered;
        const size_t end = std::min(runs.size(), (g + 1) * kPaintGroupSize);
        for (size_t i = g * kPaintGroupSize; i < end; ++i)
            if (inside(runs[i].rect) && accept(runs[i])) return int(i);
    }
    return -1;
}

RECT Layout::OffsetRect(int offset) {
    const Run* found = nullptr;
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
    if (!found) return RECT{0, height, 0, height};
    int x = XAtOffset(*found, offset);
    return RECT{x, found->rect.top, x + 1, found->rect.bottom};
}

int Layout::LineOfOffset(int offset) const {
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const LayoutLine& line = lines[i];
            for (int k = 0; k < line.runCount; ++k) {
                const Run& run = runs[size_t(textRunOrder[size_t(line.firstRun + k)])];
                bool inside = pass == 0 ? (run.textStart <= offset && offset < RunEnd(run))
                                        : (run.textStart <= offset && offset <= RunEnd(run));
                if (inside) return int(i);
            }
        }
    }
    int result = -1;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].textStart <= offset) result = int(i);
    return result;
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
