/*
 * Lays out documents holding one table and checks the runs, text and width the layout produces for
 * it. Each test builds a Document with AddTable, lays it out with LayoutDocument under TestStyle
 * or a copy with one field changed, and then reads the Layout's runs. Fills picks the fill runs of
 * one colour, and Edges narrows the border-coloured ones to the vertical column edges, so grid
 * lines, header fill and row stripes are told apart by colour and shape. The pointers both helpers
 * return point into layout.runs and stay valid only while that Layout is not laid out again.
 */
#include <gtest/gtest.h>

#include "LayoutFixtures.h"
#include "layout/BlockLayout.h"

namespace {

// Keeps the order of layout.runs, which the tests rely on when they take the front or back of the
// result as the table's first or closing grid line.
std::vector<const ::Run*> Fills(const Layout& layout, COLORREF colour) {
    std::vector<const ::Run*> out;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Fill && run.colour == colour) out.push_back(&run);
    return out;
}

// The column edges: the grid's runs that are taller than wide, left to right in a left-to-right table.
std::vector<const ::Run*> Edges(const Layout& layout, const RenderStyle& style) {
    std::vector<const ::Run*> out;
    for (const ::Run* run : Fills(layout, style.border))
        if (run->rect.bottom - run->rect.top > run->rect.right - run->rect.left) out.push_back(run);
    return out;
}

TEST(Tables, PlainTextSeparatesCellsByTabAndRowsByLf) {
    Document doc;
    AddTable(doc, {{L"a", L"b", L"c"}, {L"", L"e"}, {L"f", L"g", L""}});
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    // Cells are joined by tabs and each row ends in a line feed, and a short row is padded to the
    // widest row's three columns: the second row {"", "e"} becomes an empty cell, a tab, "e", a
    // tab and an empty third cell.
    EXPECT_EQ(layout.text, L"a\tb\tc\n\te\t\nf\tg\t\n");
    // GetText over the whole text gives each line feed as a carriage return and line feed pair,
    // while layout.text itself keeps bare line feeds.
    EXPECT_EQ(layout.GetText(0, int(layout.text.size())), L"a\tb\tc\r\n\te\t\r\nf\tg\t\r\n");
}

TEST(Tables, ColumnWidthsFitThePage) {
    RenderStyle style = TestStyle();
    // Three cases: cells that fit, a cell whose words can wrap (the space inserted at 30 splits 60
    // letters into two 30-letter words), and two 80-letter words that cannot break, the only case
    // expected to push the table past contentWidth.
    struct Case {
        const char* name;
        std::vector<std::vector<std::wstring>> rows;
        bool widerThanPage;
    } cases[] = {
        {"short cells", {{L"one", L"two"}, {L"x", L"y"}}, false},
        {"long text wraps into the page",
         {{L"head", L"other"},
          {std::wstring(60, L'a').insert(30, L" ") + L" many more words to make this cell far too wide for one line",
           L"short"}},
         false},
        {"unbreakable words wider than the page",
         {{std::wstring(80, L'w'), std::wstring(80, L'v')}, {L"x", L"y"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        AddTable(doc, c.rows);
        Layout layout;
        LayoutDocument(layout, doc, style);
        auto grid = Fills(layout, style.border);
        ASSERT_FALSE(grid.empty());
        int tableRight = grid.back()->rect.right;  // the closing line spans the table
        // The closing line starts at x 0, so the table begins at the page's left edge.
        EXPECT_EQ(grid.back()->rect.left, 0);
        // A table that cannot fit widens the layout to the table's right edge; otherwise the
        // layout keeps the page width and every text run ends inside the table.
        if (c.widerThanPage) {
            EXPECT_GT(tableRight, style.contentWidth);
            EXPECT_EQ(layout.width, tableRight);
        } else {
            EXPECT_LE(tableRight, style.contentWidth);
            EXPECT_EQ(layout.width, style.contentWidth);
            for (const ::Run* run : TextRuns(layout)) EXPECT_LE(run->rect.right, tableRight);
        }
    }
}

TEST(Tables, PreferredWidthsAreKeptWhenTheyFit) {
    Document doc;
    AddTable(doc, {{L"a", L"b"}, {L"wide cell text", L"c"}});
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    // Three edges for two columns.
    auto edges = Edges(layout, style);
    ASSERT_EQ(edges.size(), 3u);
    // The first column's width is the distance from the left edge to the edge between the two
    // columns.
    int firstColumn = edges[1]->rect.left - edges[0]->rect.left;
    // Traced: if this text run is 100 pixels wide, the first column must measure 100 + 2 * 15 + 1
    // = 131.
    const ::Run* wide = FindTextRun(layout, L"wide cell text");
    ASSERT_NE(wide, nullptr);
    // Preferred width: the text, padding on both sides and one border.
    EXPECT_EQ(firstColumn, (wide->rect.right - wide->rect.left) + 2 * 15 + 1);
}

TEST(Tables, HeaderFilledAndEverySecondBodyRowStriped) {
    Document doc;
    AddTable(doc, {{L"h"}, {L"1"}, {L"2"}, {L"3"}, {L"4"}});
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    auto header = Fills(layout, style.headerFill);
    // The one-cell header row gets exactly one fill run in headerFill, and it is not empty.
    ASSERT_EQ(header.size(), 1u);
    EXPECT_LT(header[0]->rect.left, header[0]->rect.right);
    // The second and fourth body rows have a stripe; the others have no fill run at all.
    auto stripes = Fills(layout, style.stripeFill);
    // Of the four body rows "1" to "4", only "2" and "4" get stripes, so stripes[i] lines up with
    // striped[i] in run order.
    ASSERT_EQ(stripes.size(), 2u);
    const wchar_t* striped[] = {L"2", L"4"};
    for (size_t i = 0; i < stripes.size(); ++i) {
        SCOPED_TRACE(i);
        const ::Run* cell = FindTextRun(layout, striped[i]);
        ASSERT_NE(cell, nullptr);
        EXPECT_LT(stripes[i]->rect.left, stripes[i]->rect.right);
        // Each stripe covers its row's text vertically: its top is at or above the text's top and
        // its bottom at or below the text's bottom.
        EXPECT_LE(stripes[i]->rect.top, cell->rect.top);
        EXPECT_GE(stripes[i]->rect.bottom, cell->rect.bottom);
    }
    const ::Run* headerText = FindTextRun(layout, L"h");
    ASSERT_NE(headerText, nullptr);
    // The header's text run names its font by index into layout.fonts, and that font is bold.
    EXPECT_TRUE(layout.fonts[size_t(headerText->font)].bold);
}

TEST(Tables, ShortCellIsCentredBesideTallOne) {
    Document doc;
    Block& table = AddTable(doc, {{L"a", L"b"}});
    // children[0] is the table's only row and children[1] its second cell, which gets four more
    // paragraphs so that it stands far taller than the cell holding "a".
    Block& tall = table.children[0].children[1];
    for (int i = 0; i < 4; ++i) AddParagraph(tall, L"more");
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    const ::Run* a = FindTextRun(layout, L"a");
    ASSERT_NE(a, nullptr);
    auto edges = Edges(layout, style);
    ASSERT_FALSE(edges.empty());
    const ::Run* edge = edges[0];  // the table's one row: its edges span it
    int rowTop = edge->rect.top, rowBottom = edge->rect.bottom;
    // The space above "a" and below it within the row may differ by at most a pixel, and more than
    // 40 pixels above shows the text was moved down rather than left at the row's top.
    int above = a->rect.top - rowTop, below = rowBottom - a->rect.bottom;
    EXPECT_LE(std::abs(above - below), 1);
    EXPECT_GT(above, 40);
}

TEST(Tables, RightToLeftTablePutsFirstColumnOnTheRight) {
    Document doc;
    AddTable(doc, {{L"\u05D0\u05D1", L"\u05D2\u05D3"}, {L"\u05D4", L"\u05D5"}});
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    const ::Run* first = FindTextRun(layout, L"\u05D0\u05D1");
    const ::Run* second = FindTextRun(layout, L"\u05D2\u05D3");
    ASSERT_TRUE(first && second);
    // The first cell's left edge lies right of the second cell's right edge, so the columns run
    // from right to left.
    EXPECT_GT(first->rect.left, second->rect.right);
    EXPECT_GT(first->rect.right, 500);  // a narrow table sits at the right edge of the page
}

// A Markdown table's cells hold their spans themselves, without a paragraph block each; they lay out as
// cells holding a paragraph do.
TEST(Tables, CellsOfSpansLayOutAsCellsOfParagraphs) {
    const std::vector<std::vector<std::wstring>> rows = {
        {L"head", L"\u05D0\u05D1 right", L""},
        {L"a cell of many words that must wrap in its column when the page is narrow", L"b", L"c"},
        {L"", L"x", L"last"}};
    Document paragraphs;
    AddTable(paragraphs, rows);
    Document spans;
    // The third argument true builds cells that hold their spans directly; the first document gets
    // a paragraph in each cell.
    AddTable(spans, rows, true);
    RenderStyle style = TestStyle();
    // A 300-pixel page makes the long second-row cell wrap, so the comparison covers wrapped lines
    // too.
    style.contentWidth = 300;
    Layout want, got;
    LayoutDocument(want, paragraphs, style);
    LayoutDocument(got, spans, style);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.height, want.height);
    // The run counts must match before the loop, so a missing or extra run stops the test instead
    // of indexing past the shorter vector.
    ASSERT_EQ(got.runs.size(), want.runs.size());
    for (size_t i = 0; i < got.runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.runs[i].kind, want.runs[i].kind);
        // Runs are compared by kind, rectangle and font index only; their colours are not
        // compared.
        EXPECT_TRUE(EqualRect(&got.runs[i].rect, &want.runs[i].rect));
        EXPECT_EQ(got.runs[i].font, want.runs[i].font);
    }
}

// A long table's grid is one run per row line and one per column edge, the edges spanning the table.
TEST(Tables, LongTableGridIsARunPerRowLineAndColumnEdge) {
    std::vector<std::vector<std::wstring>> rows;
    // 200 rows of three columns, the middle cell numbered so each row's text differs.
    for (int r = 0; r < 200; ++r) rows.push_back({L"a", std::to_wstring(r), L"c"});
    Document doc;
    AddTable(doc, rows);
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    auto grid = Fills(layout, style.border);
    auto edges = Edges(layout, style);
    // The grid is one horizontal line per row, one closing line, and the vertical edges: 200 + 1 +
    // 4 = 205 border runs for the four edges of three columns.
    EXPECT_EQ(grid.size(), rows.size() + 1 + edges.size());
    ASSERT_EQ(edges.size(), 4u);
    for (const ::Run* edge : edges) {
        // Each edge runs from the top of the first grid line to the top of the closing line, one
        // run for the table's whole height rather than one per row.
        EXPECT_EQ(edge->rect.top, grid.front()->rect.top);
        EXPECT_EQ(edge->rect.bottom, grid.back()->rect.top);
    }
}

}  // namespace
