/*
 * Lays out a table block in two passes. The first pass measures, for every column, the narrowest
 * width its cells can take without breaking a word and the width they want when nothing wraps;
 * those widths are then fitted into the box. The second pass lays each row's cells out between the
 * column edges and appends their runs, lines and plain text to the shared Layout, then centres
 * each cell vertically by shifting what it added. Measuring recurses through paragraphs, code,
 * quotes, lists and nested tables. Row fills, row borders and column edges are added as Fill runs,
 * and the caller's hook is asked once per row in both passes.
 */
#include "layout/Tables.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/LayoutInternal.h"
#include "layout/Paragraph.h"

namespace {

// A picture in a cell widens its column's minimum by at most this many base font sizes, so that one large
// picture cannot force a table wider than the page.
constexpr int kPictureMinimumFonts = 4;

// Turns a multiple of the base font size into pixels: with fontPx 19, a factor of 0.75 gives
// 14.25, which RoundHalfAway turns into 14.
int Px(const LayoutPass& pass, double factor) { return RoundHalfAway(factor * pass.style.fontPx); }

// Builds the paragraph into the layout's scratch paragraph and walks its items. The minimum is the
// longest stretch of items with no break opportunity, measured without its trailing space. The
// preferred width is the widest line between forced breaks. For example, A (30 wide, 35 with its
// space, may break after) followed by B (40 wide) gives a minimum of 40 and a preferred width of
// 35 + 40 = 75.
void MeasureParagraph(LayoutPass& pass, const Block& block, const LayoutBox& box, int& minimum, int& preferred) {
    ParagraphStyle style;
    // Level 1 or below is scaled by 2.0, level 2 by 1.5, level 3 by 1.25 and deeper levels by 1.0.
    if (block.kind == BlockKind::Heading)
        style.scale = block.level <= 1 ? 2.0 : block.level == 2 ? 1.5 : block.level == 3 ? 1.25 : 1.0;
    style.bold = block.kind == BlockKind::Heading;
    style.colour = box.colour;
    Borrowed<Paragraph> paragraph(ScratchOf(pass.layout).paragraph);
    BuildParagraph(pass, block.spans, style, box, paragraph.value);
    int run = 0;
    int line = 0;
    for (const LayoutItem& item : paragraph.value.items) {
        // A forced break ends both the unbreakable stretch and the line, so each restarts at 0.
        if (item.forcedBreak) {
            run = line = 0;
            continue;
        }
        int w = item.widthWithoutSpaces;
        // Only the minimum is capped; the preferred width keeps the full item width. With
        // baseFontPx 16, a picture 300 wide counts as 64 toward the minimum.
        if (item.picture) w = std::min(item.picWidth, kPictureMinimumFonts * pass.baseFontPx);
        minimum = std::max(minimum, run + w);
        // After a break opportunity the next stretch starts at 0; otherwise it grows by the item
        // and its space.
        run = item.breakAfter ? 0 : run + item.widthWithSpaces;
        preferred = std::max(preferred, line + item.widthWithoutSpaces);
        line += item.widthWithSpaces;
    }
}

// Code is never wrapped here, so the preferred width is the widest tab-expanded line in the code
// font plus padding. The minimum is the smaller of that and ten font sizes. The font size is
// floored at 6 px: a ratio of 0.85 × box scale 1 × 19 px gives 16.15, which rounds to 16.
void MeasureCode(LayoutPass& pass, const Block& block, const LayoutBox& box, int& minimum, int& preferred) {
    Layout& layout = pass.layout;
    std::wstring code = ExpandCodeTabs(block.text);
    int font = layout.GetFont(FaceIndex::Code,
                              std::max(6, RoundHalfAway(pass.style.codeRatio * box.scale * pass.style.fontPx)), false,
                              false);
    int widest = 0;
    size_t s = 0;
    // Using <= also measures the last line, even an empty one after a trailing newline; after the
    // last line s becomes size + 1 and the loop ends.
    while (s <= code.size()) {
        size_t e = code.find(L'\n', s);
        if (e == std::wstring::npos) e = code.size();
        widest = std::max(widest, layout.MeasureText(font, code.data() + s, int(e - s)));
        s = e + 1;
    }
    // With widest 300 and fontPx 19, c is 338, so the preferred width becomes 338 and the minimum
    // becomes min(190, 338) = 190.
    int c = widest + 2 * Px(pass, 1.0);
    preferred = std::max(preferred, c);
    minimum = std::max(minimum, std::min(Px(pass, 10.0), c));
}

// A table cell or list item: its own spans as a paragraph before its blocks.
void MeasureCell(LayoutPass& pass, const Block& cell, const LayoutBox& box, int& minimum, int& preferred) {
    // A cell's own spans are measured first, as a paragraph, and then its child blocks, all
    // against the same two widths.
    if (!cell.spans.empty()) MeasureParagraph(pass, cell, box, minimum, preferred);
    MeasureCellContent(pass, cell.children, box, minimum, preferred);
}

void MeasureBlock(LayoutPass& pass, const Block& block, const LayoutBox& box, int& minimum, int& preferred) {
    switch (block.kind) {
    case BlockKind::Paragraph:
    case BlockKind::Heading:
    case BlockKind::Caption: MeasureParagraph(pass, block, box, minimum, preferred); return;
    case BlockKind::CodeBlock:
    case BlockKind::Output: MeasureCode(pass, block, box, minimum, preferred); return;
    case BlockKind::Quote:
    case BlockKind::List: {
        // The content is measured on its own so that the two-font-size indent is added only once,
        // to its widest need. Quote children are plain blocks, while each list item is a cell with
        // its own spans.
        int innerMinimum = 0;
        int innerPreferred = 0;
        if (block.kind == BlockKind::Quote) {
            MeasureCellContent(pass, block.children, box, innerMinimum, innerPreferred);
        } else {
            for (const Block& item : block.children) MeasureCell(pass, item, box, innerMinimum, innerPreferred);
        }
        minimum = std::max(minimum, innerMinimum + Px(pass, 2.0));
        preferred = std::max(preferred, innerPreferred + Px(pass, 2.0));
        return;
    }
    case BlockKind::Table: {
        // In a nested table, each row adds up its cells' widths plus padding per cell, and the
        // widest row wins.
        const int padding = Px(pass, 1.5);
        for (const Block& row : block.children) {
            // When the hook answers false, measuring stops and the widths found so far are kept.
            if (!ContinueLayout(pass.layout)) return;
            int rowMinimum = 0;
            int rowPreferred = 0;
            for (const Block& cell : row.children) {
                int cellMinimum = 0;
                int cellPreferred = 0;
                MeasureCell(pass, cell, box, cellMinimum, cellPreferred);
                rowMinimum += cellMinimum + padding;
                rowPreferred += cellPreferred + padding;
            }
            minimum = std::max(minimum, rowMinimum);
            preferred = std::max(preferred, rowPreferred);
        }
        return;
    }
    case BlockKind::Rule: return;
    // Any other kind is measured by its child blocks alone.
    default: MeasureCellContent(pass, block.children, box, minimum, preferred); return;
    }
}

// Moves the runs and lines of one cell down, their baselines with them.
void ShiftDown(Layout& layout, size_t firstRun, size_t endRun, size_t firstLine, size_t endLine, int d) {
    for (size_t i = firstRun; i < endRun; ++i) {
        layout.runs[i].rect.top += d;
        layout.runs[i].rect.bottom += d;
        layout.runs[i].baseline += d;
    }
    for (size_t i = firstLine; i < endLine; ++i) {
        layout.lines[i].top += d;
        layout.lines[i].bottom += d;
        layout.lines[i].baseline += d;
    }
}

// A solid rectangle in one colour, used for row fills, row borders and column edges.
Run FillRun(RECT rect, COLORREF colour) {
    Run run;
    run.kind = RunKind::Fill;
    run.rect = rect;
    run.colour = colour;
    return run;
}

}  // namespace

void MeasureCellContent(LayoutPass& pass, const BlockList& blocks, const LayoutBox& box, int& minimum,
                        int& preferred) {
    // Only ever raises the two widths, so one pair can gather the needs of many blocks.
    for (const Block& block : blocks) MeasureBlock(pass, block, box, minimum, preferred);
}

// Returns y unchanged when no row has a cell. Rows stop being added once LayoutFullAt reports the
// layout full, and the hook can end the layout during measuring.
int LayoutTable(LayoutPass& pass, const Block& table, const LayoutBox& box, int y) {
    Layout& layout = pass.layout;
    size_t columns = 0;
    // The column count is the length of the longest row; shorter rows leave their last columns
    // empty.
    for (const Block& row : table.children) columns = std::max(columns, row.children.size());
    if (columns == 0) return y;

    // These are the horizontal and vertical cell padding. The border is at least one pixel: a
    // device scale of 1.25 gives 1.
    const int across = Px(pass, 0.75);
    const int down = Px(pass, 0.4);
    const int border = std::max(1, RoundHalfAway(pass.style.scale));
    LayoutBox cellTemplate = box;
    cellTemplate.align = Alignment::Default;
    cellTemplate.tight = 1;
    cellTemplate.cell = 1;
    cellTemplate.depth = 0;

    std::vector<int> minima(columns, 0);
    std::vector<int> maxima(columns, 0);
    for (const Block& row : table.children) {
        // Measuring a long table is as long as laying it out: its hook is called here too.
        if (!ContinueLayout(layout)) return y;
        for (size_t i = 0; i < row.children.size(); ++i) {
            const Block& cell = row.children[i];
            LayoutBox cellBox = cellTemplate;
            cellBox.bold = cell.header;
            int cellMinimum = 0;
            int cellPreferred = 0;
            MeasureCell(pass, cell, cellBox, cellMinimum, cellPreferred);
            // Each column width includes both side paddings and one border, its leading edge. The
            // table's closing edge is the extra border that tableWidth starts with.
            minima[i] = std::max(minima[i], cellMinimum + 2 * across + border);
            maxima[i] = std::max(maxima[i], cellPreferred + 2 * across + border);
        }
    }
    int64_t sumMin = 0;
    int64_t sumMax = 0;
    for (size_t i = 0; i < columns; ++i) {
        // Every column is at least two font sizes wide, and its preferred width is never below its
        // minimum.
        minima[i] = std::max(minima[i], Px(pass, 2.0));
        maxima[i] = std::max(maxima[i], minima[i]);
        sumMin += minima[i];
        sumMax += maxima[i];
    }
    // If all preferred widths fit, they are used. If even the minima do not fit, the minima are
    // used and the table is wider than the box. Otherwise each column gets its minimum plus a
    // share of the spare space in proportion to its max − min. Example: minima 50 and 100, maxima
    // 150 and 100, available 200: the spare is 50, so the widths are 50 + 100·50/100 = 100 and
    // 100.
    const int64_t available = int64_t(box.width) - border;
    std::vector<int> widths(columns);
    for (size_t i = 0; i < columns; ++i) {
        if (sumMax <= available)
            widths[i] = maxima[i];
        else if (sumMin >= available)
            widths[i] = minima[i];
        else
            widths[i] = minima[i] + int(int64_t(maxima[i] - minima[i]) * (available - sumMin) /
                                        std::max<int64_t>(1, sumMax - sumMin));
    }
    int tableWidth = border;
    for (int w : widths) tableWidth += w;

    const bool rtl = DirectionsOf(layout, table).RightToLeft(pass.documentRtl);
    // A right-to-left table narrower than its box is placed against the box's right side.
    const int x = rtl && tableWidth < box.width ? box.left + box.width - tableWidth : box.left;
    std::vector<int> edges(columns + 1);
    int sum = 0;
    for (size_t k = 0; k <= columns; ++k) {
        edges[k] = rtl ? x + tableWidth - border - sum : x + sum;
        if (k < columns) sum += widths[k];
    }

    // Where each cell of the row being laid out begins and ends, made once for all the rows.
    struct CellExtent {
        size_t firstRun, firstLine;
        size_t endRun, endLine;
        int height;
    };
    std::vector<CellExtent> cells(columns);
    int bodyRows = 0;
    const int top = y;
    for (const Block& row : table.children) {
        if (LayoutFullAt(layout, y)) break;
        // A row is a header row when its first cell is a header cell. Only body rows are counted,
        // so the stripes fall on the 2nd, 4th, … body row whether or not a header comes first.
        const bool header = !row.children.empty() && row.children.front().header;
        if (!header) ++bodyRows;
        // The header and every second body row are filled; the fill is made before the cells so that it
        // is painted beneath them. The other rows have none.
        const bool filled = header || bodyRows % 2 == 0;
        // The fill's slot is reserved before the cells and completed once the row height is known.
        const size_t fillRun = layout.runs.size();
        if (filled) layout.runs.emplace_back();

        for (size_t k = 0; k < columns; ++k) {
            CellExtent& extent = cells[k];
            extent.firstRun = layout.runs.size();
            extent.firstLine = layout.lines.size();
            extent.height = 0;
            const size_t textBefore = layout.text.size();
            // In the plain text, TAB separates cells and a newline ends the row.
            const wchar_t separator = k + 1 == columns ? L'\n' : L'\t';
            // A full layout still ends each cell with its separator, so the text keeps its table shape.
            if (k < row.children.size() && !LayoutFull(layout)) {
                const Block& cell = row.children[k];
                LayoutBox cellBox = cellTemplate;
                cellBox.left = std::min(edges[k], edges[k + 1]) + border + across;
                cellBox.width = std::max(1, widths[k] - 2 * across - border);
                cellBox.align = cell.align;
                cellBox.bold = cell.header;
                int bottom = LayoutSpansAndChildren(pass, cell, cellBox, y + down);
                // The height is the content plus the vertical padding above and below, because
                // layout started at y + down.
                extent.height = bottom - y + down;
            }
            // A newline that ends a cell's text becomes the separator. A cell that added no text
            // gets the separator appended.
            if (layout.text.size() > textBefore && layout.text.back() == L'\n')
                layout.text.back() = separator;
            else if (layout.text.size() == textBefore)
                layout.text.push_back(separator);
            extent.endRun = layout.runs.size();
            extent.endLine = layout.lines.size();
        }
        // A row is at least 1.5 font sizes high plus its vertical padding. Each shorter cell is
        // moved down by half its shortfall: a 40-high cell in a 60-high row moves down 10.
        int rowHeight = Px(pass, 1.5) + 2 * down;
        for (const CellExtent& extent : cells) rowHeight = std::max(rowHeight, extent.height);
        for (const CellExtent& extent : cells) {
            int d = (rowHeight - extent.height) / 2;
            if (d > 0) ShiftDown(layout, extent.firstRun, extent.endRun, extent.firstLine, extent.endLine, d);
        }

        if (filled) {
            Run& fill = layout.runs[fillRun];
            fill.kind = RunKind::Fill;
            fill.colour = header ? pass.style.headerFill : pass.style.stripeFill;
            // The fill spans the whole table width, not only the cells that exist.
            fill.rect = RECT{x, y, x + tableWidth, y + rowHeight};
        }
        // Each row draws the border line along its top.
        layout.runs.push_back(FillRun(RECT{x, y, x + tableWidth, y + border}, pass.style.border));
        y += rowHeight;
    }
    // The column edges run from the top of the table to its bottom, one run each: a run per edge and row
    // would take most of the memory of a long table of short cells.
    if (y > top) {
        for (size_t k = 0; k <= columns; ++k)
            layout.runs.push_back(FillRun(RECT{edges[k], top, edges[k] + border, y}, pass.style.border));
    }
    // Closes the table with a bottom border and widens the layout to the table's right side.
    layout.runs.push_back(FillRun(RECT{x, y, x + tableWidth, y + border}, pass.style.border));
    y += border;
    layout.width = std::max(layout.width, x + tableWidth);
    return y;
}
