#include <gtest/gtest.h>

#include "LayoutFixtures.h"
#include "layout/BlockLayout.h"

namespace {

std::vector<const ::Run*> Fills(const Layout& layout, COLORREF colour) {
    std::vector<const ::Run*> out;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Fill && run.colour == colour) out.push_back(&run);
    return out;
}

TEST(Tables, PlainTextSeparatesCellsByTabAndRowsByLf) {
    Document doc;
    AddTable(doc, {{L"a", L"b", L"c"}, {L"", L"e"}, {L"f", L"g", L""}});
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    EXPECT_EQ(layout.text, L"a\tb\tc\n\te\t\nf\tg\t\n");
    EXPECT_EQ(layout.GetText(0, int(layout.text.size())), L"a\tb\tc\r\n\te\t\r\nf\tg\t\r\n");
}

TEST(Tables, ColumnWidthsFitThePage) {
    RenderStyle style = TestStyle();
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
        EXPECT_EQ(grid.back()->rect.left, 0);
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
    // Column edges are the grid runs after the first row's top line: three edges for two columns.
    auto grid = Fills(layout, style.border);
    ASSERT_GE(grid.size(), 4u);
    int firstColumn = grid[2]->rect.left - grid[1]->rect.left;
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
    ASSERT_EQ(header.size(), 1u);
    EXPECT_LT(header[0]->rect.left, header[0]->rect.right);
    // The second and fourth body rows have a stripe; the others have no fill run at all.
    auto stripes = Fills(layout, style.stripeFill);
    ASSERT_EQ(stripes.size(), 2u);
    const wchar_t* striped[] = {L"2", L"4"};
    for (size_t i = 0; i < stripes.size(); ++i) {
        SCOPED_TRACE(i);
        const ::Run* cell = FindTextRun(layout, striped[i]);
        ASSERT_NE(cell, nullptr);
        EXPECT_LT(stripes[i]->rect.left, stripes[i]->rect.right);
        EXPECT_LE(stripes[i]->rect.top, cell->rect.top);
        EXPECT_GE(stripes[i]->rect.bottom, cell->rect.bottom);
    }
    const ::Run* headerText = FindTextRun(layout, L"h");
    ASSERT_NE(headerText, nullptr);
    EXPECT_TRUE(layout.fonts[size_t(headerText->font)].bold);
}

TEST(Tables, ShortCellIsCentredBesideTallOne) {
    Document doc;
    Block& table = AddTable(doc, {{L"a", L"b"}});
    Block& tall = table.children[0].children[1];
    for (int i = 0; i < 4; ++i) AddParagraph(tall, L"more");
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    const ::Run* a = FindTextRun(layout, L"a");
    ASSERT_NE(a, nullptr);
    auto grid = Fills(layout, style.border);
    const ::Run* edge = grid[1];  // the first column edge spans the row
    int rowTop = edge->rect.top, rowBottom = edge->rect.bottom;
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
    EXPECT_GT(first->rect.left, second->rect.right);
    EXPECT_GT(first->rect.right, 500);  // a narrow table sits at the right edge of the page
}

}  // namespace
