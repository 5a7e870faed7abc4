// Layout.h - the result of laying out one document or source text: positioned runs, text lines, the plain
// text of everything shown, and the fonts and measuring device context used to make them.
//
// Two conventions are shared with the viewer:
//  - Text offsets are UTF-16 indices into Layout::text, where each laid-out paragraph and code block ends
//    in one LF, lines wrapped by the layout add none, table cells end in TAB and each table row in LF.
//  - Link ids: 0 or more indexes the document's link tables, -1 is none, and a value below -1 is the
//    expand/collapse toggle of block id -(value + 2).
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/CompactHolders.h"
#include "document/Document.h"
#include "images/Picture.h"
#include "layout/ChunkedVector.h"
#include "layout/RenderStyle.h"


enum class RunKind : uint8_t { Text = 0, Label = 1, Fill = 2, RoundBox = 3, Picture = 4, Checkbox = 5 };

// Bits of Run::decoration.
namespace RunDecoration {
constexpr uint8_t Underline = 0x1;
constexpr uint8_t Strike = 0x2;
}  // namespace RunDecoration

struct Run {
    RunKind kind = RunKind::Text;
    uint8_t decoration = 0;
    uint8_t rtl = 0;      // odd bidi level
    uint8_t checked = 0;  // a ticked Checkbox
    int16_t font = 0;     // index into Layout::fonts
    int16_t radius = 0;   // of a RoundBox's or Checkbox's corners; beside the font, where it takes no room
    COLORREF colour = 0;   // text; fill of Fill and RoundBox; border of an unticked Checkbox
    COLORREF colour2 = 0;  // border of a RoundBox; fill and border of a ticked Checkbox
    COLORREF colour3 = 0;  // fill of an unticked Checkbox
    RECT rect = {0, 0, 0, 0};  // layout coordinates, origin at the top left of the content
    int baseline = 0;
    int textStart = 0;  // Text: slice of Layout::text; Label: of Layout::labelText when label is empty
    int textLength = 0;
    int linkId = -1;
    int titleIndex = -1;  // index into Layout::titles
    // Most runs have neither: each holds nothing while it is empty, in the room of one pointer.
    CompactWString label;  // Label: its own text when its own bytes hold it (Layout::LabelOf)
    CompactShared<Picture> picture;
};

struct LayoutLine {
    int top = 0;
    int bottom = 0;
    int left = 0;   // extent of its runs
    int right = 0;
    int baseline = 0;
    int firstRun = 0;  // index into Layout::textRunOrder
    int runCount = 0;  // number of Text runs
    int textStart = 0;  // offset of its first character in logical order
};

// Face indexes of LayoutFont::faceIndex and Layout::faces.
namespace FaceIndex {
constexpr int Text = 0;
constexpr int Code = 1;
constexpr int Icon = 2;
constexpr int Rtl = 3;
}  // namespace FaceIndex

// Fonts one layout makes at most. Each is a GDI object of the host's process, which has 10,000 for
// everything; a real document uses a few dozen, but the sizes of nested blocks and inline styles multiply,
// most of all at a printer's resolution.
constexpr size_t kMaxLayoutFonts = 128;

struct LayoutFont {
    int faceIndex = 0;
    int pixelSize = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    HFONT font = nullptr;
    int ascent = 0;
    int descent = 0;
    int height = 0;
    // Advance widths of the characters met so far, by character below kSummedChars, made on first use:
    // kUnknownAdvance until measured, kMeasuredByGdi for one that a sum of advances would not give.
    std::vector<int16_t> advances;
};

// The halves of a surrogate pair, which together are one character: no offset of the text, cut of a word
// or edge of a run falls between them.
inline bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Whether offset i of the text stands between the halves of a pair.
inline bool SplitsPair(const std::wstring& text, size_t i) {
    return i > 0 && i < text.size() && IsLowSurrogate(text[i]) && IsHighSurrogate(text[i - 1]);
}

// Characters below this may have their advances added up instead of the text being measured by GDI.
constexpr wchar_t kSummedChars = 0x205F;
constexpr int16_t kUnknownAdvance = -1;
constexpr int16_t kMeasuredByGdi = -2;

struct LayoutAnchor {
    std::wstring id;
    int y = 0;  // top of the block that carries the anchor
};

// Measured widths of short texts by font. A look-up hashes the characters where they stand, so finding a
// width builds no key and allocates nothing; the texts of the entries are kept in one array.
struct WidthCache {
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void clear();
    bool Find(int font, const wchar_t* chars, int length, int& width) const;
    void Insert(int font, const wchar_t* chars, int length, int width);
    // The entry under the key made of one character with the value font + 1 followed by the text.
    int& operator[](const std::wstring& key);

    struct Slot {
        uint32_t hash = 0;
        uint32_t offset = 0;  // of the text in chars
        int32_t width = 0;
        uint16_t font = 0;    // font index + 1; 0 marks a free slot
        uint16_t length = 0;
    };
    // The slot of the text; with add, a new one (width 0) when it is missing and the cache is not full.
    Slot* Lookup(int font, const wchar_t* chars, int length, bool add);

    std::vector<Slot> slots;  // open addressing, a power of two in size
    std::vector<wchar_t> chars;
    size_t count = 0;
};

// What one layout measured and examined, so that tests can bound the work of a hostile input without timing it.
struct LayoutWork {
    int64_t measurements = 0;   // texts measured, by GDI or by adding up advance widths
    int64_t measuredChars = 0;  // characters handed to them
    int64_t summedMeasurements = 0;  // of the measurements, those answered by adding up advance widths
    int64_t itemsExamined = 0;  // steps of line breaking, items looked at again after a step back included
    int64_t runGroupsEntered = 0;  // groups of runs whose box painting or a point query looked inside
    int64_t diagramsRendered = 0;    // diagrams drawn anew, those that gave no picture included
    int64_t diagramsReused = 0;      // pictures of the layout before shown again
    int64_t diagramsOverBudget = 0;  // diagrams shown as source because the diagram bounds were reached
    int64_t diagramBytes = 0;        // memory the layout's diagram pictures hold once painted
    int64_t linesExamined = 0;       // lines a hit test or offset query looked at
    int64_t runGroupsTested = 0;     // groups of runs whose box a paint or point query compared with its area
    int64_t hookSteps = 0;           // calls of the layout's hook (RenderStyle::progress)
};

// A diagram picture of a layout and what it was drawn from, so that the next layout of the document can
// show it again instead of drawing it anew.
struct DiagramPicture {
    uint64_t textKey = 0;   // hash of the diagram's text
    uint64_t styleKey = 0;  // hash of its font, colours and scale
    std::shared_ptr<Picture> picture;  // empty when the diagram gave none
};

// A diagram of a layout made for a printer (RenderStyle::printing): laid out at its size, and drawn only
// for the pages it lies on (DrawPrintedDiagrams), so that a job holds the pictures of one page at a time
// at the printer's resolution, however many diagrams the document has.
struct PrintedDiagram {
    size_t run = 0;                // its Picture run; the run's picture is empty while it is not drawn
    const Block* block = nullptr;  // the diagram's block, which outlives the job's layout
    int availableWidth = 0;        // the box it was laid out in
};

// Running bounds over Layout::lines, so that a point or offset query searches them rather than walking
// every line. Lines inside a table row go back up, so neither their tops nor their offsets are in order.
struct LineReach {
    int maxBottom = 0;     // the largest bottom of this line and those before it
    int minTop = 0;        // the smallest top of this line and those after it
    int maxRunStart = 0;   // over the text runs of this line and those before it
    int maxRunEnd = 0;
    int minRunStart = 0;   // over the text runs of this line and those after it
    int minLineStart = 0;  // the smallest LayoutLine::textStart of this line and those after it
};

// Buffers reused from one paragraph and one line to the next (LayoutInternal.h).
struct LayoutScratch;

// The memory one layout holds at most, its buffers included (LayoutBytes, LayoutInternal.h): its runs,
// lines, text and strings, the indexes queries make of them and the width cache. Beyond it the layout is
// cut, and says so where it ends. A 32-bit host has 2 GB for everything, the document and pictures too.
constexpr size_t kMaxLayoutBytes = sizeof(void*) == 8 ? size_t(1024) << 20 : size_t(512) << 20;

struct Layout {
    // In the order made; painting walks them twice. Chunks of runs never move, and Clear keeps them for
    // the next layout.
    ChunkedVector<Run> runs;
    std::vector<std::wstring> titles;
    std::vector<int> textRunOrder;  // Text runs line by line, left to right within a line
    // The texts of labels longer than a run holds in its own bytes (ordered list markers past 99), one
    // after another: a heap block for each would cost an allocation per list item.
    std::wstring labelText;
    ChunkedVector<LayoutLine> lines;  // in chunks, as the runs
    std::wstring text;
    // The offsets in text of the line feeds that stand for hard line breaks, ascending: find reads them as
    // the spaces that the two lines' words are apart by.
    std::vector<int> breakFeeds;
    int width = 0;
    int height = 0;
    std::vector<int> headingY;  // one per Document::headings entry
    std::vector<LayoutAnchor> anchors;
    int64_t wordCount = 0;
    int lineCount = 0;
    std::vector<LayoutFont> fonts;
    std::wstring faces[4];
    HDC measureDC = nullptr;
    int selectedFont = -1;  // font selected into measureDC, -1 when not one of fonts
    WidthCache widthCache;
    LayoutWork work;
    std::vector<DiagramPicture> diagrams;  // in the order laid out
    std::vector<PrintedDiagram> printedDiagrams;  // in a layout for a printer, in the order laid out
    bool sumAdvances = true;  // texts of simple characters are measured by adding up advances; Clear keeps it
    bool truncated = false;  // the layout stopped at one of its bounds and shows only part of the document
    bool cancelled = false;  // its hook stopped the layout part-way: it is to be thrown away, not shown
    // What the layout's own records may hold (LayoutBytes): kMaxLayoutBytes less the most the buffers of
    // one paragraph take. Tests lower it; Clear keeps it.
    size_t memoryCeiling;
    size_t stringBytes = 0;  // heap bytes of labels, titles and anchor names beyond their records
    std::unique_ptr<LayoutScratch> scratch;
    // The bounding box of each group of runs, made by the first paint or point query after Clear, so that
    // they pass over whole groups outside the clip or away from the point. Runs without area are left out.
    std::vector<RECT> paintGroups;
    // Made with paintGroups: the smallest top and largest bottom of ranges of groups, as a tree in an array
    // (node 1 covers every group, node n covers the nodes 2n and 2n + 1, the leaves are the groups in order
    // from the first power of two on), so that a paint or point query finds the groups reaching its rows
    // without comparing each: a page of a long print job costs what lies on it.
    std::vector<std::pair<int, int>> paintTree;
    // One per line, made by the first query after Clear; linesInRunOrder tells whether the lines' runs
    // follow one another through the whole of textRunOrder.
    std::vector<LineReach> lineReach;
    bool linesInRunOrder = false;

    Layout();
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // Deletes every font and empties every result; each layout starts with it.
    void Clear();
    void SetFaces(const RenderStyle& style);
    // Index of the cached font of this face, size and weight, made on first use. Once kMaxLayoutFonts are
    // made, the made font nearest to the one asked for (the same face and style first, then the nearest size).
    int GetFont(int faceIndex, int pixelSize, bool bold, bool italic);
    int MeasureText(int fontIndex, const wchar_t* chars, int length);
    // A Label run's text, and the setting of it (room for a long one is made before the run is touched).
    std::wstring_view LabelOf(const Run& run) const;
    void SetLabel(Run& run, std::wstring_view label);
    // The leading characters of the text that fit in maxExtent (any extent when it is negative), as
    // GetTextExtentExPointW counts them, from the font's advance widths, and their width; -1 when a character
    // before the end or the first one that does not fit has no advance that adds up.
    int SumAdvances(int fontIndex, const wchar_t* chars, int length, int maxExtent, int& width);
    // X in layout coordinates of a text offset inside a Text run.
    int XAtOffset(const Run& run, int offset);

    // Draws the runs moved by the origin, skipping those outside the clip (device coordinates). The
    // selection is two text offsets in either order; hoveredLink follows the link id convention.
    void Paint(HDC hdc, int originX, int originY, const RECT& clip, int selectionAnchor, int selectionCaret,
               int hoveredLink, COLORREF selectionColour);

    // Makes paintGroups for the runs when they do not match them.
    void IndexRunGroups();

    // Hit tests and text queries, in layout coordinates (HitTest.cpp).
    int HitTestText(int x, int y);
    int HitTestLink(int x, int y);
    // Index of the first run, in the order made, that holds the point and that accept takes; -1 if none.
    int RunAt(int x, int y, bool (*accept)(const Run&));
    RECT OffsetRect(int offset);
    int LineOfOffset(int offset);
    // The first line with a run holding the offset, its end included with atEnd; -1 if none (needs lineReach).
    int LineOfOffset(int offset, bool atEnd);
    // Makes lineReach for the lines when it does not match them.
    void IndexLines();
    void LineRange(int lineIndex, int& first, int& last) const;
    RECT CaretRect(int offset);
    // Direction below 0 moves up, otherwise down.
    int MoveVertical(int offset, int direction, int x);
    // The text between two offsets in either order, with CR before every LF.
    std::wstring GetText(int a, int b) const;
    void WordRange(int offset, int& start, int& end) const;
};

// The state of one layout run, handed to every layout function.
struct LayoutPass {
    Layout& layout;
    const RenderStyle& style;
    int baseFontPx;    // max(6, fontPx rounded)
    bool documentRtl;  // the document as a whole reads right to left; false in the source view
    // The diagram pictures of the layout before, for LayoutDiagram to take what it can show again.
    std::vector<DiagramPicture>* earlierDiagrams = nullptr;

    LayoutPass(Layout& target, const RenderStyle& renderStyle, bool rtlDocument = false);
};

// The horizontal frame of one block level, copied and adjusted for each nested level.
struct LayoutBox {
    int left = 0;
    int width = 0;
    Alignment align = Alignment::Default;
    COLORREF colour = 0;  // text colour inherited by the blocks inside
    double scale = 1.0;   // font scale of the level
    uint8_t tight = 0;    // no gap after paragraphs
    uint8_t bold = 0;     // table header cell
    uint8_t cell = 0;     // inside a table cell, whose neighbours leave no room beyond the box
    int depth = 0;        // list nesting
};

// Rounds half away from zero, as every size of the layout does. Inline, and without the library's call for
// the sizes a layout meets, since it rounds some for every span and line: inside int the fraction
// value - trunc(value) is exact, so the result is lround's. Anything else (NaN too) is lround's own.
inline int RoundHalfAway(double value) {
    constexpr double kExactBelow = 2147483647.0;
    if (!(value > -kExactBelow && value < kExactBelow)) return int(std::lround(value));
    const long long whole = (long long)value;  // toward zero
    const double fraction = value - double(whole);
    return int(fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole);
}
