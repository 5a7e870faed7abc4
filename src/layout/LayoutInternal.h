// LayoutInternal.h - the buffers one layout reuses from paragraph to paragraph and from line to line, so
// that laying out a document allocates per document, not per word or per line.
//
// A user takes a buffer out of the scratch record and puts it back when done; a nested user finds it
// empty and grows its own, so reuse never changes a result.
#pragma once

#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "highlight/Highlight.h"
#include "layout/Layout.h"
#include "layout/Paragraph.h"

// The bounds that keep a layout's memory under kMaxLayoutBytes whatever the document, reached by design
// rather than by running out of memory: the counts below, and the bytes LayoutBytes counts.
//
// Runs of a whole layout: about 450 MB of runs on x64, half as many in a 32-bit host, which has 2 GB for
// everything; a real 10 MB document makes about half a million.
constexpr size_t kMaxLayoutRuns = sizeof(void*) == 8 ? 4000000 : 2000000;
// Lines of a whole layout, as many as the runs (a line is a quarter of a run's size).
constexpr size_t kMaxLayoutLines = kMaxLayoutRuns;
// Room kept ahead of the runs, lines and run order near the ceiling, so that their arrays grow to the
// ceiling in one planned step instead of doubling past it: more than one line or block adds between checks.
constexpr size_t kLayoutHeadroom = 65536;
// Elements an array of the layout keeps free before it must grow, for what one check lets through and for
// the cut notice: an array that has less may fill and grow only while its new room stays within the
// memory ceiling (LayoutBytes), so a layout cut at the ceiling still has room for its notice.
constexpr size_t kNoticeRoom = 4096;
// Lines one paragraph or one line of code wraps into; the rest of it is cut so the blocks after it still
// show. Twenty megabytes of text at a usual width.
constexpr size_t kMaxParagraphLines = 200000;
// Items one paragraph is made of (about 130 MB); more words than kMaxParagraphLines lines can hold.
constexpr size_t kMaxParagraphItems = size_t(1) << 20;
// The longest side of a picture in the layout, in pixels, whatever size the document or the picture asks.
constexpr int kMaxPictureItemSide = 1 << 17;
// The y past which a layout stops: far below any real document, and far enough from INT_MAX that a line
// or block started above it (each at most a few kMaxPictureItemSide tall) still ends inside int.
constexpr int kMaxLayoutHeight = 1 << 30;
// The most the buffers of one paragraph take while it is laid out: its items, their text spans and line
// slots, and the cut parts and lines of its breaking. The layout's own records get the rest of
// kMaxLayoutBytes (Layout::memoryCeiling).
constexpr size_t kParagraphBufferBytes =
    kMaxParagraphItems * (sizeof(LayoutItem) + sizeof(TextSpan) + sizeof(size_t)) +
    kMaxParagraphLines * (sizeof(LayoutItem) + sizeof(size_t) + 3 * sizeof(size_t));
static_assert(kParagraphBufferBytes < kMaxLayoutBytes / 2, "the records keep most of the layout's memory");
constexpr size_t kLayoutRecordCeiling = kMaxLayoutBytes - kParagraphBufferBytes;
// A nested block's column never narrows below this many base font sizes (its left edge still moves in), so
// deep nesting does not leave a column a character wide in which every character becomes a line.
constexpr double kMinColumnFonts = 10.0;

// Once the array's next doubling would pass its ceiling, grows it to the ceiling and its headroom instead.
template <typename T>
inline void GrowTowardCeiling(std::vector<T>& array, size_t ceiling) {
    const size_t capacity = array.capacity();
    if (capacity >= ceiling + kLayoutHeadroom || array.size() + kLayoutHeadroom <= capacity || 2 * capacity < ceiling)
        return;
    array.reserve(ceiling + kLayoutHeadroom);
}

// The room for more elements in one of the layout's arrays, taken in one step: at least what is needed and,
// like push_back, twice the old room, never past the ceiling and its headroom. Near the ceiling the
// headroom is taken too, so that LayoutFull need not grow the array again. An array with room enough keeps
// the room it has.
template <typename T>
size_t ReservedRoom(const std::vector<T>& array, size_t more, size_t ceiling) {
    const size_t needed = array.size() + more;
    if (needed <= array.capacity()) return array.capacity();
    size_t target = std::max(needed, 2 * array.capacity());
    if (2 * target >= ceiling) target = std::max(target, needed + kLayoutHeadroom);
    return std::max(array.capacity(), std::min(target, ceiling + kLayoutHeadroom));
}

// Room in the layout's run order for so many more runs (ReservedRoom), taken ahead when a paragraph or code
// block knows how many it will make, unless that would pass the memory ceiling: the array then grows step
// by step under LayoutFull's checks. The runs and lines grow by chunks and need no planning.
void ReserveLayoutRoom(Layout& layout, size_t runs);

// The leading characters of the text that fit in maxExtent, found by adding up the font's advances
// (Layout::SumAdvances) and counted as one measurement of the characters looked at; -1 when they do not add
// up, and the text must be measured on the DC.
inline int SummedFit(Layout& layout, int font, const wchar_t* chars, int count, int maxExtent) {
    int width = 0;
    const int fit = layout.SumAdvances(font, chars, count, maxExtent, width);
    if (fit >= 0) {
        ++layout.work.measurements;
        ++layout.work.summedMeasurements;
        layout.work.measuredChars += std::min(count, fit + 1);
    }
    return fit;
}

// Runs per group of the paint index (Layout::paintGroups): small enough that a screen of a big document
// touches few groups, large enough that walking the groups costs little next to drawing.
constexpr size_t kPaintGroupSize = 64;

// The leaves of the tree over paintGroups (Layout::paintTree): the first power of two not below the groups.
inline size_t PaintTreeLeaves(size_t groups) {
    size_t leaves = 1;
    while (leaves < groups) leaves *= 2;
    return leaves;
}
// Bytes the paint index takes for each group, the tree included (whose nodes are at most four per group).
constexpr size_t kPaintIndexBytesPerGroup = sizeof(RECT) + 4 * sizeof(std::pair<int, int>);

// Calls visit with the index of each group of runs, in order, whose box may reach from top down to bottom
// (layout coordinates: its bottom is at least top and its top at most bottom), until visit returns true.
// Only the groups the tree does not rule out are visited; every group when the tree does not match them.
template <typename Visit>
void ForGroupsInRows(Layout& layout, int64_t top, int64_t bottom, Visit&& visit) {
    const size_t groups = layout.paintGroups.size();
    const std::vector<std::pair<int, int>>& tree = layout.paintTree;
    const size_t leaves = PaintTreeLeaves(groups);
    if (groups == 0) return;
    if (tree.size() != 2 * leaves) {
        for (size_t g = 0; g < groups; ++g) {
            ++layout.work.runGroupsTested;
            if (visit(g)) return;
        }
        return;
    }
    // Depth first, the left child before the right: at most two nodes wait per level.
    size_t pending[2 * sizeof(size_t) * 8];
    size_t count = 0;
    pending[count++] = 1;
    while (count > 0) {
        const size_t node = pending[--count];
        ++layout.work.runGroupsTested;
        const std::pair<int, int>& span = tree[node];
        if (span.first > bottom || span.second < top) continue;
        if (node >= leaves) {
            if (node - leaves < groups && visit(node - leaves)) return;
            continue;
        }
        pending[count++] = 2 * node + 1;
        pending[count++] = 2 * node;
    }
}

// The characters a string holds in its own record, without heap memory.
inline size_t InRecordChars() {
    static const size_t chars = std::wstring().capacity();
    return chars;
}

// The heap bytes a string holds beyond its record: none while its text fits in the record itself.
inline size_t StringHeapBytes(const std::wstring& text) {
    return text.capacity() > InRecordChars() ? (text.capacity() + 1) * sizeof(wchar_t) : 0;
}
inline size_t StringHeapBytes(const CompactWString& text) { return text.HeapBytes(); }

// The bytes the layout's records hold as allocated, at most until one of its arrays next grows: the room
// of its runs, run order, lines and text (not only what they use), the strings beyond their records, the
// width cache, the indexes a paint or point query makes of the runs and lines, and the new room of an array
// that may grow before the next check, which is held beside the old one while the elements move. The buffers of the
// paragraph being laid out are not counted (kParagraphBufferBytes). Counts capacities only, so it may
// run before every run made.
size_t LayoutBytes(const Layout& layout);

// Makes the paint index of the layout's runs (Layout::paintGroups) and gives the right edge of the widest run,
// at least width, from the same walk over the runs.
int IndexRunGroupsFindingWidth(Layout& layout, int width);

// Leaves a layout that ran out of memory part-way consistent, showing what it laid out so far: every line's
// runs exist, the run order holds no run that was never made, the size covers what was made, and the
// reusable buffers are given back to the heap.
void SettlePartialLayout(Layout& layout);

// A run of consecutive paragraph items merged for measuring and painting.
struct LinePiece {
    size_t item;  // the first item; font, colour, style, link and level come from it
    int start;
    int length;
    int padLeft;
    int padRight;
    int width = 0;
    size_t lastItem = 0;  // the last item joined into it
    bool summed = false;  // every item's widths were added up from advances (LayoutItem::summed)
    int summedWidth = 0;  // then the sum of their widths less the pads, trailing spaces cut off
};

// One line of a broken paragraph: a slice of LayoutScratch::lineItems.
struct BrokenLine {
    size_t first = 0;
    size_t count = 0;
    int emptyStart = 0;  // for a line without items: where its text would start
};

// One piece of a visual code line: a stretch of one font and colour.
struct CodePiece {
    int start = 0;
    int length = 0;
    int width = 0;
    int font = 0;
    COLORREF colour = 0;
    int level = 0;
};

// A stretch of a code line in one font and colour, still to be placed.
struct CodeSegment {
    int start = 0;
    int end = 0;
    int font = 0;
    COLORREF colour = 0;
};

// The word counts of one block's tree (DirectionCounter::CountBlock), kept for the blocks whose direction
// the layout asks for.
struct BlockDirections {
    const Block* block;
    DirectionCounter counter;
};

struct LayoutScratch {
    // The hook of the layout running (RenderStyle::progress), and the checks since it was last called.
    LayoutHook hook;
    uint32_t checksSinceStep = 0;
    // The cut notice is being laid out: the bounds do not stop it, it takes the room kept ahead (kNoticeRoom).
    bool pastBounds = false;
    // LayoutFull or LayoutFullAt stopped the layout: nothing after that point is shown. (A paragraph or code
    // line cut at its own bound leaves the blocks after it shown.)
    bool stopped = false;
    // The counts of the quotes, lists and tables of the document being laid out, sorted by address (see
    // CountTreeDirections).
    std::vector<BlockDirections> directions;
    Paragraph paragraph;
    std::vector<TextSpan> spans;
    std::vector<uint8_t> levels;
    std::vector<SCRIPT_ITEM> scriptItems;
    std::vector<LayoutItem> items;  // the items of a paragraph as breaking cuts them
    std::vector<size_t> lineItems;
    std::vector<BrokenLine> brokenLines;
    std::vector<LinePiece> pieces;
    std::vector<CodePiece> codePieces;
    std::vector<CodePiece> codeParts;
    std::vector<CodeSegment> codeCarried;  // the pieces a wrapped code line carries to the next one
    std::vector<CodeSegment> codeSpare;
    std::vector<BYTE> byteLevels;
    std::vector<int> visualToLogical;
    std::vector<int> logicalToVisual;
    std::wstring codeText;  // a code block with its tabs expanded
    std::vector<HighlightSpan> codeSpans;
};

template <typename T>
void EmptyForReuse(std::vector<T>& buffer) {
    buffer.clear();
}
inline void EmptyForReuse(std::wstring& text) { text.clear(); }
inline void EmptyForReuse(Paragraph& paragraph) {
    paragraph.text.clear();
    paragraph.items.clear();
}

// Takes a buffer out of the layout's scratch record; it goes back, emptied, when the holder ends.
template <typename T>
struct Borrowed {
    T& home;
    T value;
    explicit Borrowed(T& slot) : home(slot), value(std::move(slot)) { EmptyForReuse(value); }
    ~Borrowed() {
        EmptyForReuse(value);
        home = std::move(value);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
};

inline LayoutScratch& ScratchOf(Layout& layout) { return *layout.scratch; }

// Checks of the layout (LayoutFull, and each row a table measures) between two calls of its hook: a check
// comes before every block, line and piece of a line, so a call comes every few hundred lines at most,
// a few milliseconds of work.
constexpr uint32_t kChecksPerLayoutStep = 256;

// Counts one check toward the next call of the layout's hook and makes the call when it is due, or at once
// when now is set (after a picture was decoded, so that pictures are decoded one per call at most). False
// once the hook has stopped the layout: it is then marked cancelled, and every check after it stops too.
inline bool ContinueLayout(Layout& layout, bool now = false) {
    if (layout.cancelled) return false;
    LayoutScratch& scratch = ScratchOf(layout);
    if (!scratch.hook.step) return true;
    if (!now && ++scratch.checksSinceStep < kChecksPerLayoutStep) return true;
    scratch.checksSinceStep = 0;
    ++layout.work.hookSteps;
    if (scratch.hook.step(scratch.hook.context)) return true;
    layout.cancelled = true;
    scratch.stopped = true;
    return false;
}

// What a check gives for the layout's bytes when it did not find them.
constexpr size_t kBytesUnknown = ~size_t(0);

// True, and marks the layout truncated, once it holds as many runs or lines as it may, or its records
// would pass Layout::memoryCeiling; true also once the layout's hook stopped it (ContinueLayout). Checked
// before every block, line and piece of a line. When it is not,
// bytes (if given) receives what LayoutBytes gives the layout as the check leaves it, or kBytesUnknown.
inline bool LayoutFull(Layout& layout, size_t* bytes = nullptr) {
    if (bytes) *bytes = kBytesUnknown;
    if (ScratchOf(layout).pastBounds) return false;
    if (!ContinueLayout(layout)) return true;
    if (layout.runs.size() < kMaxLayoutRuns && layout.lines.size() < kMaxLayoutLines) {
        const size_t held = LayoutBytes(layout);
        if (held <= layout.memoryCeiling) {
            // The runs and lines grow by chunks that never move: only the run order needs its growth planned.
            const size_t orderRoom = layout.textRunOrder.capacity();
            GrowTowardCeiling(layout.textRunOrder, kMaxLayoutRuns);
            if (bytes && layout.textRunOrder.capacity() == orderRoom) *bytes = held;
            return false;
        }
    }
    layout.truncated = true;
    ScratchOf(layout).stopped = true;
    return true;
}

// True when so many more runs, each with at most one entry in the run order and no label longer than a
// run's label holds in itself (CompactWString::kInlineUnits), cannot make LayoutFull true: the runs and the run order have room for them and
// their notice room, so neither grows (nor would GrowTowardCeiling grow the run order), and the part of the
// paint index they add still leaves LayoutBytes within the ceiling. Their LayoutFull checks can then be left
// out, which a line of many short runs would otherwise spend on every one. bytes is what LayoutBytes gives
// the layout, when the caller knows it, or kBytesUnknown.
inline bool RoomForRuns(Layout& layout, size_t runs, size_t bytes = kBytesUnknown) {
    if (ScratchOf(layout).pastBounds) return true;
    if (layout.runs.size() + runs >= kMaxLayoutRuns || layout.lines.size() >= kMaxLayoutLines) return false;
    if (layout.runs.size() + runs + kNoticeRoom > layout.runs.capacity()) return false;
    const std::vector<int>& order = layout.textRunOrder;
    if (order.size() + runs + kNoticeRoom > order.capacity() || 2 * order.capacity() >= kMaxLayoutRuns) return false;
    if (bytes == kBytesUnknown) bytes = LayoutBytes(layout);
    return bytes + (runs / kPaintGroupSize + 1) * kPaintIndexBytesPerGroup <= layout.memoryCeiling;
}

// LayoutFull, or the next block or line would start below kMaxLayoutHeight.
inline bool LayoutFullAt(Layout& layout, int y, size_t* bytes = nullptr) {
    if (LayoutFull(layout, bytes)) return true;
    if (y <= kMaxLayoutHeight || ScratchOf(layout).pastBounds) return false;
    layout.truncated = true;
    ScratchOf(layout).stopped = true;
    return true;
}

// Lays out, below y and past the bounds that cut the layout, the notice that it ends there before the
// document or text does; the y below it.
int LayoutCutNotice(LayoutPass& pass, const LayoutBox& box, int y);
// Ends a layout that stopped before the end of its document or text (at its bounds, or when the memory ran
// out) with the cut notice below its content; any other layout is left as it is.
void EndWithCutNotice(LayoutPass& pass, const LayoutBox& box, bool outOfMemory);

// Gives every buffer of the scratch record back to the heap. Assigning a fresh record would not: a string
// assigned a short one keeps its room. Allocates nothing, so it may run once memory has run out.
inline void ReleaseScratch(LayoutScratch& scratch) {
    LayoutScratch fresh;
    std::swap(scratch, fresh);
}

// The C library's wide character classes that word counting and text direction read, learned once per
// character for the whole process: asking the library for every character of a document cost about as much
// as all the rest of building a paragraph. Its wide classes come from its Unicode tables, not from the
// locale, so an answer holds for the life of the process.
namespace WideClass {
constexpr uint8_t Alpha = 0x01;  // iswalpha
constexpr uint8_t Space = 0x02;  // iswspace
constexpr uint8_t Punct = 0x04;  // iswpunct
constexpr uint8_t WordUnitShift = 3;
constexpr uint8_t WordUnit = 1 << WordUnitShift;  // counted into the status bar's words: iswalnum, or above U+058F
constexpr uint8_t Known = 0x80;  // the entry has been learned
}  // namespace WideClass

// By UTF-16 unit; 0 until learned. Every writer stores the same value, so the table may be shared by
// layouts on any thread.
extern std::atomic<uint8_t> g_wideClasses[0x10000];
uint8_t LearnWideClasses(wchar_t c);

inline uint8_t WideClassesOf(wchar_t c) {
    const uint8_t classes = g_wideClasses[uint16_t(c)].load(std::memory_order_relaxed);
    return classes ? classes : LearnWideClasses(c);
}

// Counts the words of every quote, list and table of the tree, and of its root, in one pass over it, so
// that nested blocks are not counted again for every level around them.
void CountTreeDirections(const Block& root, std::vector<BlockDirections>& out);

// The word counts of a block's tree: from the layout's table when the block is in it, else counted now.
DirectionCounter DirectionsOf(Layout& layout, const Block& block);

// Gives every character the bidi level of the Uniscribe item that holds it (UAX #9, paragraph level 1 when
// rtl). False when itemisation fails: every character then keeps the paragraph's own level.
bool ItemizeBidiLevels(const wchar_t* chars, int count, bool rtl, std::vector<uint8_t>& levels,
                       std::vector<SCRIPT_ITEM>& items);
