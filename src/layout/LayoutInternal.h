// LayoutInternal.h - the buffers one layout reuses from paragraph to paragraph and from line to line, so
// that laying out a document allocates per document, not per word or per line.
//
// A user takes a buffer out of the scratch record and puts it back when done; a nested user finds it
// empty and grows its own, so reuse never changes a result.
#pragma once

#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "layout/Layout.h"
#include "layout/Paragraph.h"

// The bounds that keep a layout's memory under a ceiling whatever the document (about 1 GB on x64 for the
// largest file the viewer opens, less on x86), reached by design rather than by running out of memory.
//
// Runs of a whole layout: about 450 MB of runs on x64, half as many in a 32-bit host, which has 2 GB for
// everything; a real 10 MB document makes about half a million.
constexpr size_t kMaxLayoutRuns = sizeof(void*) == 8 ? 4000000 : 2000000;
// Lines of a whole layout, as many as the runs (a line is a quarter of a run's size).
constexpr size_t kMaxLayoutLines = kMaxLayoutRuns;
// Room kept ahead of the runs, lines and run order near the ceiling, so that their arrays grow to the
// ceiling in one planned step instead of doubling past it: more than one line or block adds between checks.
constexpr size_t kLayoutHeadroom = 65536;
// Lines one paragraph or one line of code wraps into; the rest of it is cut so the blocks after it still
// show. Twenty megabytes of text at a usual width.
constexpr size_t kMaxParagraphLines = 200000;
// Items one paragraph is made of (about 130 MB); more words than kMaxParagraphLines lines can hold.
constexpr size_t kMaxParagraphItems = size_t(1) << 20;
// A nested block's column never narrows below this many base font sizes (its left edge still moves in), so
// deep nesting does not leave a column a character wide in which every character becomes a line.
constexpr double kMinColumnFonts = 10.0;

// Once the array's next doubling would pass its ceiling, grows it to the ceiling and its headroom instead.
template <typename T>
void GrowTowardCeiling(std::vector<T>& array, size_t ceiling) {
    const size_t capacity = array.capacity();
    if (capacity >= ceiling + kLayoutHeadroom || array.size() + kLayoutHeadroom <= capacity || 2 * capacity < ceiling)
        return;
    array.reserve(ceiling + kLayoutHeadroom);
}

// Room for more elements in one of the layout's arrays, taken in one step: at least what is needed and,
// like push_back, twice the old room, never past the ceiling and its headroom. Near the ceiling the
// headroom is taken too, so that LayoutFull need not grow the array again.
template <typename T>
void ReserveForMore(std::vector<T>& array, size_t more, size_t ceiling) {
    const size_t needed = array.size() + more;
    if (needed <= array.capacity()) return;
    size_t target = std::max(needed, 2 * array.capacity());
    if (2 * target >= ceiling) target = std::max(target, needed + kLayoutHeadroom);
    array.reserve(std::min(target, ceiling + kLayoutHeadroom));
}

// A chunked array takes one chunk at a time and never moves what it holds: it has nothing to plan.
template <typename T, size_t kShift>
void GrowTowardCeiling(ChunkedVector<T, kShift>&, size_t) {}
template <typename T, size_t kShift>
void ReserveForMore(ChunkedVector<T, kShift>&, size_t, size_t) {}

// Runs per group of the paint index (Layout::paintGroups): small enough that a screen of a big document
// touches few groups, large enough that walking the groups costs little next to drawing.
constexpr size_t kPaintGroupSize = 64;

// True, and marks the layout truncated, once it holds as many runs or lines as it may. Checked before every
// block, line and piece of a line.
inline bool LayoutFull(Layout& layout) {
    if (layout.runs.size() < kMaxLayoutRuns && layout.lines.size() < kMaxLayoutLines) {
        GrowTowardCeiling(layout.runs, kMaxLayoutRuns);
        GrowTowardCeiling(layout.textRunOrder, kMaxLayoutRuns);
        GrowTowardCeiling(layout.lines, kMaxLayoutLines);
        return false;
    }
    layout.truncated = true;
    return true;
}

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

// The word counts of one block's tree (DirectionCounter::CountBlock), kept for the blocks whose direction
// the layout asks for.
struct BlockDirections {
    const Block* block;
    DirectionCounter counter;
};

struct LayoutScratch {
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
    std::vector<BYTE> byteLevels;
    std::vector<int> visualToLogical;
    std::vector<int> logicalToVisual;
};

template <typename T>
void EmptyForReuse(std::vector<T>& buffer) {
    buffer.clear();
}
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

// Gives every buffer of the scratch record back to the heap. Assigning a fresh record would not: a string
// assigned a short one keeps its room. Allocates nothing, so it may run once memory has run out.
inline void ReleaseScratch(LayoutScratch& scratch) {
    LayoutScratch fresh;
    std::swap(scratch, fresh);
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
