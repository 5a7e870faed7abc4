#include "layout/LineBreak.h"

#include <usp10.h>

#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 2
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <string_view>

#include "layout/LayoutInternal.h"

namespace {

constexpr int32_t kBoxStyles = SpanStyle::Code | SpanStyle::Kbd | SpanStyle::Mark;

bool IsTextItem(const LayoutItem& item) { return !item.picture && item.glyph.empty(); }

// Measuring a word that is cut to fit never needs more characters than could stand on one line: every
// character of a real font advances at least a pixel, so a line of W pixels holds at most about W. The
// slack covers zero-width marks. Without this bound a word of a megabyte would be measured in full for
// every line it is cut into.
int MaxCharsForWidth(int width) { return 2 * std::max(1, width) + 64; }

// Runs a paragraph's lines make at least for their room to be taken before they are made (LayoutLines).
constexpr size_t kPlannedRuns = 4096;

// The first prefix measured when a word is cut; it doubles until the cut is found.
constexpr int kFirstSplitProbe = 64;

#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 2
// True when the word units below U+0080 are the letters and digits, which CountWords then finds several at
// a time without asking the class table; asked of the table once.
bool AsciiWordUnitsAreAlnum() {
    static const bool alnum = [] {
        for (wchar_t c = 0; c < 0x80; ++c) {
            const bool letterOrDigit =
                (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
            if (((WideClassesOf(c) >> WideClass::WordUnitShift) & 1u) != unsigned(letterOrDigit)) return false;
        }
        return true;
    }();
    return alnum;
}
#endif

int CountWords(std::wstring_view text) {
    // A word starts where a word unit follows anything else; counted without branches.
    unsigned words = 0;
    unsigned inWord = 0;
    auto countOne = [&](wchar_t c) {
        const unsigned wordChar = (WideClassesOf(c) >> WideClass::WordUnitShift) & 1u;
        words += wordChar & (inWord ^ 1u);
        inWord = wordChar;
    };
    size_t i = 0;
#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 2
    if (AsciiWordUnitsAreAlnum()) {
        // Sixteen units at a time, then eight, as a mask of their word units, one bit each, when all of them
        // are below U+0080.
        const __m128i zero = _mm_setzero_si128();
        auto wordUnitsOf = [](__m128i units) {  // all ones where a unit is a letter or digit
            const __m128i folded = _mm_or_si128(units, _mm_set1_epi16(0x20));  // upper case letters to lower
            const __m128i letters = _mm_and_si128(_mm_cmpgt_epi16(folded, _mm_set1_epi16(L'a' - 1)),
                                                  _mm_cmplt_epi16(folded, _mm_set1_epi16(L'z' + 1)));
            const __m128i digits = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(L'0' - 1)),
                                                 _mm_cmplt_epi16(units, _mm_set1_epi16(L'9' + 1)));
            return _mm_or_si128(letters, digits);
        };
        // Counts the words that start among the n units (8 or 16) of a and b, b being zero when n is 8;
        // false, counting nothing, when one of them is not below U+0080.
        auto countMany = [&](__m128i a, __m128i b, unsigned n) {
            const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(short(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF) return false;
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(wordUnitsOf(a), wordUnitsOf(b))));
            unsigned starts = mask & ~((mask << 1) | inWord) & 0xFFFFu;
            starts = starts - ((starts >> 1) & 0x5555u);
            starts = (starts & 0x3333u) + ((starts >> 2) & 0x3333u);
            starts = (starts + (starts >> 4)) & 0x0F0Fu;
            words += (starts + (starts >> 8)) & 0x1Fu;
            inWord = (mask >> (n - 1)) & 1u;
            return true;
        };
        auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)); };
        for (; i + 16 <= text.size(); i += 16)
            if (!countMany(load(i), load(i + 8), 16))
                for (size_t k = i; k < i + 16; ++k) countOne(text[k]);
        if (i + 8 <= text.size()) {
            if (!countMany(load(i), zero, 8))
                for (size_t k = i; k < i + 8; ++k) countOne(text[k]);
            i += 8;
        }
    }
#endif
    for (; i < text.size(); ++i) countOne(text[i]);
    return int(words);
}

void FitPictures(Paragraph& paragraph, int W) {
    for (LayoutItem& item : paragraph.items) {
        if (!item.picture) continue;
        if (item.percentWidth > 0) {
            const int oldWidth = item.picWidth;
            const int newWidth = std::max(1, int(int64_t(W) * item.percentWidth / 100));
            item.picHeight = std::max(1, int(int64_t(item.picHeight) * newWidth / oldWidth));
            item.picWidth = newWidth;
        }
        if (item.picWidth > W) {
            item.picHeight = std::max(1, int(int64_t(item.picHeight) * W / item.picWidth));
            item.picWidth = W;
        }
        item.widthWithSpaces = item.widthWithoutSpaces = item.picWidth;
    }
}

// Cuts an item too wide for the available width: the item keeps the part that fits and second receives the
// remainder. False when the item cannot be cut.
bool CutItem(LayoutPass& pass, const Paragraph& paragraph, LayoutItem& item, LayoutItem& second,
             int availableWidth) {
    Layout& layout = pass.layout;
    const wchar_t* chars = paragraph.text.data() + item.start;
    const int maxExtent = std::max(1, availableWidth - item.padLeft);
    const int limit = std::min(item.length, MaxCharsForWidth(availableWidth));
    // Adding up advances stops at the first character that does not fit.
    int fit = SummedFit(layout, item.fontIndex, chars, limit, maxExtent);
    if (fit < 0 && item.fontIndex >= 0 && size_t(item.fontIndex) < layout.fonts.size() &&
        layout.selectedFont != item.fontIndex) {
        SelectObject(layout.measureDC, layout.fonts[size_t(item.fontIndex)].font);
        layout.selectedFont = item.fontIndex;
    }
    // Else measure a growing prefix until it no longer fits, so a long word costs about one line per cut.
    int measured = std::min(limit, kFirstSplitProbe);
    while (fit < 0) {
        SIZE size = {0, 0};
        GetTextExtentExPointW(layout.measureDC, chars, measured, maxExtent, &fit, nullptr, &size);
        ++layout.work.measurements;
        layout.work.measuredChars += measured;
        if (fit < measured || measured >= limit) break;
        measured = std::min(limit, measured * 2);
        fit = -1;
    }
    int n = std::max(1, std::min(fit, item.length - 1));
    // A surrogate pair is one character: the cut goes before it, or after it when it alone is the part.
    if (IsHighSurrogate(chars[n - 1]) && IsLowSurrogate(chars[n])) n += n == 1 ? 1 : -1;
    if (n >= item.length) return false;

    second = item;
    item.length = n;
    item.breakAfter = 1;
    item.padRight = 0;
    second.start = item.start + n;
    second.length -= n;
    second.padLeft = 0;
    MeasureItem(pass, paragraph, item);
    // A rest too long to stand on one line needs no exact width: a prefix that already overflows is all that
    // breaking compares, and the rest is measured when it is cut again.
    for (int probe : {2 * n + kFirstSplitProbe, MaxCharsForWidth(availableWidth)}) {
        if (second.length <= probe) break;
        const int prefix = layout.MeasureText(second.fontIndex, paragraph.text.data() + second.start, probe);
        if (prefix > availableWidth) {
            second.widthWithSpaces = second.widthWithoutSpaces = prefix;
            second.summed = 0;
            return true;
        }
    }
    MeasureItem(pass, paragraph, second);
    return true;
}

// The width of a piece whose items' widths were added up from advances: the sum of theirs, which is what
// adding up the piece's own characters gives. Counted as that measurement.
int CountedSum(Layout& layout, int width, int length) {
    ++layout.work.measurements;
    ++layout.work.summedMeasurements;
    layout.work.measuredChars += length;
    return width;
}

// Greedy breaking into lines of item indexes in logical order. The first part of a word cut to fit goes to
// the cuts array and the rest takes the word's place, so a cut never moves the items after it; an index at
// or past the paragraph's item count names a cut (see LayoutLines). A paragraph stops at kMaxParagraphLines:
// false when it did, leaving items out.
bool BreakLines(LayoutPass& pass, Paragraph& paragraph, int W, std::vector<LayoutItem>& cuts,
                std::vector<size_t>& lineItems, std::vector<BrokenLine>& lines) {
    std::vector<LayoutItem>& items = paragraph.items;
    const size_t count = items.size();
    size_t lineBegin = 0;  // where the current line starts in lineItems
    int lineWidth = 0;
    int lastBreak = -1;  // position in the line after which it may end
    auto closeLine = [&](int emptyStart) {
        lines.push_back({lineBegin, lineItems.size() - lineBegin, emptyStart});
        lineBegin = lineItems.size();
        lineWidth = 0;
        lastBreak = -1;
    };
    auto place = [&](size_t index, const LayoutItem& item) {
        lineItems.push_back(index);
        lineWidth += item.widthWithSpaces;
        if (item.breakAfter) lastBreak = int(lineItems.size() - lineBegin) - 1;
    };
    size_t i = 0;
    while (i < count) {
        ++pass.layout.work.itemsExamined;
        if (lines.size() >= kMaxParagraphLines) {
            lineItems.resize(lineBegin);
            pass.layout.truncated = true;
            return false;
        }
        LayoutItem& item = items[i];
        if (item.forcedBreak) {
            closeLine(item.start);
            ++i;
            continue;
        }
        const size_t lineSize = lineItems.size() - lineBegin;
        if (lineSize > 0 && lineWidth + item.widthWithoutSpaces > W) {
            // A cut part always starts its line and may end it, so what moves back is paragraph items only.
            if (lastBreak >= 0 && size_t(lastBreak) + 1 < lineSize) {
                i = lineItems[lineBegin + size_t(lastBreak) + 1];
                lineItems.resize(lineBegin + size_t(lastBreak) + 1);
            }
            closeLine(0);
            continue;
        }
        if (lineSize == 0 && item.widthWithoutSpaces > W && IsTextItem(item) && item.length > 1) {
            LayoutItem rest;
            if (CutItem(pass, paragraph, item, rest, W)) {
                cuts.push_back(std::move(item));
                item = std::move(rest);
                place(count + cuts.size() - 1, cuts.back());
                continue;  // the rest is examined next
            }
        }
        place(i, item);
        ++i;
    }
    if (lineItems.size() > lineBegin) closeLine(0);
    return true;
}

}  // namespace

void MeasureItem(LayoutPass& pass, const Paragraph& paragraph, LayoutItem& item) {
    const wchar_t* chars = paragraph.text.data() + item.start;
    int trimmed = item.length;
    while (trimmed > 0 && chars[trimmed - 1] == L' ') --trimmed;
    const int pads = item.padLeft + item.padRight;
    Layout& layout = pass.layout;
    int width = 0;
    if (layout.SumAdvances(item.fontIndex, chars, item.length, -1, width) == item.length) {
        // Advances add up, so the two widths differ by the trailing spaces' own advances.
        int spaces = 0;
        layout.SumAdvances(item.fontIndex, chars + trimmed, item.length - trimmed, -1, spaces);
        layout.work.measurements += trimmed < item.length ? 2 : 1;
        layout.work.summedMeasurements += trimmed < item.length ? 2 : 1;
        layout.work.measuredChars += item.length;
        item.widthWithSpaces = width + pads;
        item.widthWithoutSpaces = width - spaces + pads;
        item.summed = trimmed > 0;
        return;
    }
    item.summed = 0;
    item.widthWithoutSpaces = pass.layout.MeasureText(item.fontIndex, chars, trimmed) + pads;
    item.widthWithSpaces = trimmed < item.length ? pass.layout.MeasureText(item.fontIndex, chars, item.length) + pads
                                                 : item.widthWithoutSpaces;
}

void SplitItemToFit(LayoutPass& pass, Paragraph& paragraph, size_t itemIndex, int availableWidth) {
    LayoutItem second;
    if (!CutItem(pass, paragraph, paragraph.items[itemIndex], second, availableWidth)) return;
    paragraph.items.insert(paragraph.items.begin() + std::ptrdiff_t(itemIndex) + 1, std::move(second));
}

int LayoutLines(LayoutPass& pass, Paragraph& paragraph, const LayoutBox& box, Alignment alignment, int y,
                bool countWords) {
    if (paragraph.items.empty()) return y;
    Layout& layout = pass.layout;
    if (LayoutFull(layout)) return y;
    const double fontPx = pass.style.fontPx;
    const int W = std::max(1, box.width);
    FitPictures(paragraph, W);
    LayoutScratch& scratch = ScratchOf(layout);
    Borrowed<std::vector<LayoutItem>> cutBuffer(scratch.items);
    Borrowed<std::vector<size_t>> lineItemBuffer(scratch.lineItems);
    Borrowed<std::vector<BrokenLine>> lineBuffer(scratch.brokenLines);
    const std::vector<size_t>& lineItemsAll = lineItemBuffer.value;
    const std::vector<BrokenLine>& lines = lineBuffer.value;
    const bool allBroken = BreakLines(pass, paragraph, W, cutBuffer.value, lineItemBuffer.value, lineBuffer.value);
    const std::vector<LayoutItem>& cuts = cutBuffer.value;
    const size_t itemCount = paragraph.items.size();
    auto itemAt = [&](size_t index) -> const LayoutItem& {
        return index < itemCount ? paragraph.items[index] : cuts[index - itemCount];
    };
    // A piece of a line is a run of items of one look that follow each other in the text.
    auto joins = [&](const LinePiece& last, const LayoutItem& item) {
        const LayoutItem& lastItem = itemAt(last.item);
        return IsTextItem(item) && IsTextItem(lastItem) && item.fontIndex == lastItem.fontIndex &&
               item.colour == lastItem.colour && item.style == lastItem.style && item.linkId == lastItem.linkId &&
               item.titleIndex == lastItem.titleIndex && item.bidiLevel == lastItem.bidiLevel &&
               last.padRight == 0 && item.padLeft == 0 && item.start == last.start + last.length;
    };
    // The runs the lines will make at most, counted before they are made: a paragraph of many thousands of
    // pieces takes their room in one step, rather than doubling the runs made so far while its items are
    // still held. Smaller paragraphs leave the growth to push_back, which an estimate above what is made
    // would only bring forward.
    size_t runsAhead = 0;
    // A piece makes at most two runs: a paragraph of few items cannot reach the planned count.
    const size_t linesToCount = 2 * lineItemsAll.size() >= kPlannedRuns ? lines.size() : 0;
    for (size_t l = 0; l < linesToCount; ++l) {
        const BrokenLine& broken = lines[l];
        LinePiece last{};
        for (size_t n = 0; n < broken.count; ++n) {
            const size_t index = lineItemsAll[broken.first + n];
            const LayoutItem& item = itemAt(index);
            if (n > 0 && joins(last, item)) {
                last.length += item.length;
                last.padRight = item.padRight;
                continue;
            }
            last = {index, item.start, item.length, item.padLeft, item.padRight};
            runsAhead += IsTextItem(item) && (item.style & kBoxStyles) ? 2 : 1;
        }
    }
    if (runsAhead >= kPlannedRuns) ReserveLayoutRoom(layout, runsAhead);

    const int textBase = int(layout.text.size());
    layout.text += paragraph.text;
    layout.text.push_back(L'\n');

    if (alignment == Alignment::Default) alignment = box.align;
    if (alignment == Alignment::Default) alignment = paragraph.rtl ? Alignment::Right : Alignment::Left;

    const LayoutFont& baseFont = layout.fonts[size_t(paragraph.baseFontIndex)];
    const int H = RoundHalfAway(baseFont.pixelSize * paragraph.lineHeight);
    const int baseAscent = baseFont.ascent;
    const int baseDescent = baseFont.descent;

    Borrowed<std::vector<LinePiece>> pieceBuffer(scratch.pieces);
    Borrowed<std::vector<BYTE>> levelBuffer(scratch.byteLevels);
    Borrowed<std::vector<int>> visualBuffer(scratch.visualToLogical);
    Borrowed<std::vector<int>> logicalBuffer(scratch.logicalToVisual);
    std::vector<LinePiece>& pieces = pieceBuffer.value;
    std::vector<BYTE>& levels = levelBuffer.value;
    std::vector<int>& visualToLogical = visualBuffer.value;
    std::vector<int>& logicalToVisual = logicalBuffer.value;
    // The line heights of the fonts of the text met so far, by font index modulo kLeadSlots: a paragraph
    // has few fonts, and its pieces turn back to them line after line. The base font's is H.
    constexpr int kLeadSlots = 8;
    int leadFonts[kLeadSlots];
    int leadHeights[kLeadSlots];
    std::fill(std::begin(leadFonts), std::end(leadFonts), -1);
    leadFonts[paragraph.baseFontIndex % kLeadSlots] = paragraph.baseFontIndex;
    leadHeights[paragraph.baseFontIndex % kLeadSlots] = H;
    size_t linesLaid = 0;
    for (const BrokenLine& broken : lines) {
        size_t bytes;
        if (LayoutFullAt(layout, y, &bytes)) break;
        // Until the runs are made only measuring changes the layout, and only by adding to the width cache:
        // while the cache holds as many widths, the bytes the check found stand.
        const size_t cachedWidths = layout.widthCache.size();
        ++linesLaid;
        const size_t* lineItems = lineItemsAll.data() + broken.first;
        pieces.clear();
        for (size_t n = 0; n < broken.count; ++n) {
            const size_t index = lineItems[n];
            const LayoutItem& item = itemAt(index);
            const int summedWidth = item.widthWithSpaces - item.padLeft - item.padRight;
            if (!pieces.empty() && joins(pieces.back(), item)) {
                LinePiece& piece = pieces.back();
                piece.length += item.length;
                piece.padRight = item.padRight;
                piece.lastItem = index;
                piece.summed = piece.summed && item.summed;
                piece.summedWidth += summedWidth;
                continue;
            }
            pieces.push_back({index, item.start, item.length, item.padLeft, item.padRight, 0, index, item.summed != 0,
                              summedWidth});
        }
        if (!pieces.empty() && IsTextItem(itemAt(pieces.back().item))) {
            LinePiece& last = pieces.back();
            const int untrimmed = last.length;
            while (last.length > 0 && paragraph.text[size_t(last.start + last.length - 1)] == L' ') --last.length;
            // An item whose widths were added up ends in a word, so the spaces cut are its own.
            const LayoutItem& tail = itemAt(last.lastItem);
            if (last.length < untrimmed) last.summedWidth -= tail.widthWithSpaces - tail.widthWithoutSpaces;
        }
        // One pass over the pieces gives their widths, the line's extent above and below the baseline and
        // whether any piece reads right to left or carries a label too long for a run's own record.
        int lineWidth = 0;
        bool anyOdd = false;
        bool shortLabels = true;
        int above = baseAscent + (H - baseAscent - baseDescent) / 2;
        int below = H - above;
        for (LinePiece& piece : pieces) {
            const LayoutItem& item = itemAt(piece.item);
            if (item.picture)
                piece.width = item.picWidth;
            else if (!item.glyph.empty())
                piece.width = layout.MeasureText(item.fontIndex, item.glyph.data(), int(item.glyph.size()));
            else if (piece.summed && piece.length > 0)
                piece.width = piece.padLeft + CountedSum(layout, piece.summedWidth, piece.length) + piece.padRight;
            else
                piece.width = piece.padLeft +
                              layout.MeasureText(item.fontIndex, paragraph.text.data() + piece.start, piece.length) +
                              piece.padRight;
            lineWidth += piece.width;
            anyOdd = anyOdd || (item.bidiLevel & 1);
            shortLabels = shortLabels && item.glyph.size() <= CompactWString::kInlineUnits;
            if (item.picture) {
                above = std::max(above, item.picHeight);
                continue;
            }
            const LayoutFont& font = layout.fonts[size_t(item.fontIndex)];
            const int a = font.ascent;
            const int d = font.descent;
            int lead;
            if (item.glyph.empty()) {
                const int slot = item.fontIndex % kLeadSlots;
                if (leadFonts[slot] != item.fontIndex) {
                    leadFonts[slot] = item.fontIndex;
                    leadHeights[slot] = RoundHalfAway(font.pixelSize * paragraph.lineHeight);
                }
                lead = (leadHeights[slot] - a - d) / 2;
            } else {
                lead = std::max(0, (H - a - d) / 2);
            }
            const int s = item.baselineShift;
            below = std::max(below, d + s + lead);
            above = std::max(above, lead + a - s);
        }

        // The pieces in visual order: as they stand unless some read right to left.
        const int count = int(pieces.size());
        const int* visualOrder = nullptr;
        if (anyOdd && count >= 2) {
            visualToLogical.resize(size_t(count));
            for (int k = 0; k < count; ++k) visualToLogical[size_t(k)] = k;
            levels.resize(size_t(count));
            logicalToVisual.resize(size_t(count));
            for (int k = 0; k < count; ++k) levels[size_t(k)] = BYTE(itemAt(pieces[size_t(k)].item).bidiLevel);
            if (FAILED(ScriptLayout(count, levels.data(), visualToLogical.data(), logicalToVisual.data())))
                for (int k = 0; k < count; ++k) visualToLogical[size_t(k)] = k;
            visualOrder = visualToLogical.data();
        }

        const int baseline = y + above;
        const int bottom = y + above + below;

        int x = box.left;
        if (lineWidth < W) {
            if (alignment == Alignment::Center)
                x += (W - lineWidth) / 2;
            else if (alignment == Alignment::Right)
                x += W - lineWidth;
        }

        LayoutLine line;
        line.top = y;
        line.bottom = bottom;
        line.left = x;
        line.right = x + lineWidth;
        line.baseline = baseline;
        line.firstRun = int(layout.textRunOrder.size());
        line.textStart = textBase + (broken.count == 0 ? broken.emptyStart : itemAt(lineItems[0]).start);

        // A piece makes at most two runs (a box and its text) and one entry in the run order.
        if (layout.widthCache.size() != cachedWidths) bytes = kBytesUnknown;
        const bool unchecked = shortLabels && RoomForRuns(layout, 2 * size_t(count), bytes);
        for (int k = 0; k < count && (unchecked || !LayoutFull(layout)); ++k) {
            const LinePiece& piece = pieces[size_t(visualOrder ? visualOrder[k] : k)];
            const LayoutItem& item = itemAt(piece.item);
            // Runs are made in place, where they stay: a run is too large to build aside and move.
            auto newRun = [&]() -> Run& {
                Run& run = layout.runs.emplace_back();
                run.linkId = item.linkId;
                run.titleIndex = item.titleIndex;
                return run;
            };
            if (item.picture) {
                Run& run = newRun();
                run.kind = RunKind::Picture;
                run.picture = item.picture;
                run.rect = {x, baseline - item.picHeight, x + piece.width, baseline};
            } else if (!item.glyph.empty()) {
                Run& run = newRun();
                run.kind = RunKind::Label;
                run.label = item.glyph;
                layout.stringBytes += StringHeapBytes(run.label);
                run.font = int16_t(item.fontIndex);
                run.colour = item.colour;
                run.rect = {x, y, x + piece.width, bottom};
                run.baseline = baseline + RoundHalfAway(0.05 * fontPx);
            } else {
                const LayoutFont& font = layout.fonts[size_t(item.fontIndex)];
                if (item.style & kBoxStyles) {
                    const int halfHeight = std::max(1, RoundHalfAway(0.12 * fontPx)) + (font.ascent + font.descent + 1) / 2;
                    const int centre = baseline + item.baselineShift - RoundHalfAway(0.33 * font.pixelSize);
                    Run& box = layout.runs.emplace_back();
                    box.kind = RunKind::RoundBox;
                    box.rect = {x, centre - halfHeight, x + piece.width, centre + halfHeight};
                    box.colour = (item.style & SpanStyle::Mark) ? pass.style.markBackground : pass.style.codeBackground;
                    box.colour2 = (item.style & SpanStyle::Kbd) ? pass.style.border : box.colour;
                    box.radius = int16_t(std::max(2, RoundHalfAway(0.3 * fontPx)));
                }
                if (piece.length > 0) {
                    layout.textRunOrder.push_back(int(layout.runs.size()));
                    Run& run = newRun();
                    run.kind = RunKind::Text;
                    run.font = int16_t(item.fontIndex);
                    run.colour = item.colour;
                    run.rect = {x + piece.padLeft, y, x + piece.width - piece.padRight, bottom};
                    run.baseline = baseline + item.baselineShift;
                    run.textStart = textBase + piece.start;
                    run.textLength = piece.length;
                    run.rtl = uint8_t(item.bidiLevel & 1);
                    if (item.style & SpanStyle::Underline) run.decoration |= RunDecoration::Underline;
                    if (item.style & SpanStyle::Strike) run.decoration |= RunDecoration::Strike;
                    ++line.runCount;
                }
            }
            x += piece.width;
        }
        layout.lines.push_back(line);
        y = bottom;
    }
    // A paragraph cut short keeps in the text, and counts, only what its lines show: what find reaches and
    // the status bar counts is what the layout holds.
    size_t shownEnd = paragraph.text.size();
    if (linesLaid < lines.size() || !allBroken) {
        shownEnd = 0;
        if (linesLaid > 0) {
            const BrokenLine& last = lines[linesLaid - 1];
            if (last.count == 0) {
                shownEnd = size_t(std::max(0, last.emptyStart));
            } else {
                const LayoutItem& item = itemAt(lineItemsAll[last.first + last.count - 1]);
                shownEnd = size_t(std::max(0, item.start + item.length));
            }
        }
        shownEnd = std::min(shownEnd, paragraph.text.size());
        layout.text.resize(size_t(textBase) + shownEnd);
        layout.text.push_back(L'\n');
    }
    if (paragraph.lineBreaks > 0) {
        for (const LayoutItem& item : paragraph.items)
            if (item.forcedBreak && size_t(item.start) < shownEnd) layout.breakFeeds.push_back(textBase + item.start);
    }
    if (countWords) layout.wordCount += CountWords(std::wstring_view(paragraph.text).substr(0, shownEnd));
    return y;
}

int LayoutInlines(LayoutPass& pass, const SpanList& spans, const ParagraphStyle& paragraphStyle,
                  const LayoutBox& box, int y, Alignment alignment) {
    if (LayoutFull(pass.layout)) return y;
    // The paragraph's text and items keep their room from one paragraph to the next.
    Borrowed<Paragraph> paragraph(ScratchOf(pass.layout).paragraph);
    BuildParagraph(pass, spans, paragraphStyle, box, paragraph.value);
    return LayoutLines(pass, paragraph.value, box, alignment, y, true);
}
