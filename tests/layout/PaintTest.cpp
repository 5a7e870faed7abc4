/*
 * Tests Layout::Paint and the hit-test queries by drawing into a Canvas and reading pixels back or
 * reading the layout's work counters. Pixel tests lay out a small document with TestStyle, paint
 * with a selection range, a hovered link id and kSelection, then look for colour spans on chosen
 * rows. Culling tests compare layout.work.runGroupsEntered and runGroupsTested before and after a
 * paint or a point query against a brute-force count of layout.paintGroups overlapping the clip.
 * Leak tests compare CountGdiObjects before and after repeated paints, including BufferedPaint on
 * a window.
 */
#include <gtest/gtest.h>

#include "GdiCount.h"
#include "TestSupport.h"
#include "LayoutFixtures.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/Paint.h"

namespace {

// Selected pixels are found by exact match with this colour.
constexpr COLORREF kSelection = RGB(0, 200, 0);

TEST(Paint, SelectionFillsExactlyTheSelectedRuns) {
    Document doc;
    AddParagraph(doc.root, L"first paragraph");
    AddParagraph(doc.root, L"second paragraph");
    AddParagraph(doc.root, L"third paragraph");
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    ASSERT_EQ(layout.lines.size(), 3u);
    Canvas canvas(600, layout.height + 10);
    RECT clip = {0, 0, canvas.width, canvas.height};
    const int from = int(layout.text.find(L"paragraph"));          // inside the first run
    const int to = int(layout.text.find(L"second")) + 3;           // inside the second run
    // The arguments are dc, origin x and y, clip, the two ends of the selection, the hovered link
    // (-1 for none) and the selection colour; the ends are passed reversed here.
    layout.Paint(canvas.dc, 0, 0, clip, to, from, -1, kSelection);  // either order

    const ::Run& first = *TextRuns(layout)[0];
    const ::Run& second = *TextRuns(layout)[1];
    int y1 = first.rect.top + 1, y2 = second.rect.top + 1, y3 = layout.lines[2].top + 1;
    auto s1 = canvas.Span(y1, kSelection);
    // Span gives the first and last x of the colour on a row; the fill starts at the x of the
    // selection start and runs to the last pixel of the first run.
    EXPECT_EQ(s1.first, layout.XAtOffset(first, from));
    EXPECT_EQ(s1.second, first.rect.right - 1);
    auto s2 = canvas.Span(y2, kSelection);
    EXPECT_EQ(s2.first, second.rect.left);
    // The end offset is exclusive: the fill stops one pixel before its x.
    EXPECT_EQ(s2.second, layout.XAtOffset(second, to) - 1);
    // -1 means no pixel of the colour on that row: the third line stays unselected.
    EXPECT_EQ(canvas.Span(y3, kSelection).first, -1);
    // A selection of length 0 paints nothing.
    Canvas empty(600, layout.height + 10);
    layout.Paint(empty.dc, 0, 0, clip, from, from, -1, kSelection);
    EXPECT_EQ(empty.Span(y1, kSelection).first, -1);
}

TEST(Paint, ClipAndOriginAndHoveredLinks) {
    Document doc;
    Block& p = doc.root.AppendChild(BlockKind::Paragraph);
    p.AddSpan(L"link text", 0, doc.AddLink(L"https://example.org", L""));
    Block& rule = doc.root.AppendChild(BlockKind::Rule);
    (void)rule;
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    const ::Run& ruleRun = layout.runs.back();
    ASSERT_EQ(ruleRun.kind, RunKind::Fill);

    Canvas moved(600, layout.height + 40);
    RECT all = {0, 0, moved.width, moved.height};
    // An origin of y 30 moves everything down 30 px, so the rule's fill is found 30 rows lower.
    layout.Paint(moved.dc, 0, 30, all, 0, 0, -1, kSelection);
    EXPECT_EQ(moved.At(5, ruleRun.rect.top + 30), style.border);

    Canvas missed(600, layout.height + 40);
    // A clip lying below all the content: nothing may be drawn anywhere.
    RECT nowhere = {0, layout.height + 35, 600, layout.height + 40};
    layout.Paint(missed.dc, 0, 0, nowhere, 0, 0, -1, kSelection);
    for (int y = 0; y < missed.height; y += 2) ASSERT_EQ(missed.Span(y, style.border).first, -1) << y;

    // Hovering the link underlines it: a line in the link colour appears below the baseline.
    const ::Run& link = *TextRuns(layout)[0];
    auto underlineRows = [&](int hovered) {
        Canvas c(600, layout.height + 10);
        layout.Paint(c.dc, 0, 0, all, 0, 0, hovered, kSelection);
        int rows = 0;
        for (int y = link.baseline + 1; y < link.rect.bottom; ++y) {
            auto s = c.Span(y, style.link);
            // A row counts as underline when the link colour covers more than nine tenths of the
            // run's width, e.g. more than 90 px of a 100 px run.
            if (s.first >= 0 && s.second - s.first > (link.rect.right - link.rect.left) * 9 / 10) ++rows;
        }
        return rows;
    };
    EXPECT_EQ(underlineRows(-1), 0);
    EXPECT_GE(underlineRows(0), 1);
}

TEST(Paint, ScrolledWindowOfALongDocumentIsDrawn) {
    Document doc;
    for (int i = 0; i < 400; ++i) {
        AddParagraph(doc.root, L"paragraph " + std::to_wstring(i));
        if (i == 300) doc.root.AppendChild(BlockKind::Rule);
    }
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    const ::Run* rule = nullptr;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Fill) rule = &run;
    ASSERT_NE(rule, nullptr);
    Canvas canvas(600, 200);
    RECT clip = {0, 0, canvas.width, canvas.height};
    // Scrolls so that the rule, after paragraph 300, lands on canvas row 100.
    const int scroll = rule->rect.top - 100;
    // The selection covers the whole text, so every visible line must show selection pixels.
    layout.Paint(canvas.dc, 0, -scroll, clip, 0, int(layout.text.size()), -1, kSelection);
    EXPECT_EQ(canvas.At(300, 100), style.border);
    // Every line in the window is selected, also those of runs that start above it.
    int lines = 0;
    for (const LayoutLine& line : layout.lines) {
        // Middle row of each line in canvas coordinates; lines outside the 200 px canvas are
        // skipped.
        int middle = (line.top + line.bottom) / 2 - scroll;
        if (middle < 0 || middle >= canvas.height) continue;
        ++lines;
        EXPECT_NE(canvas.Span(middle, kSelection).first, -1) << middle;
    }
    EXPECT_GE(lines, 3);
}

TEST(Paint, TickedTaskBoxGetsAContrastingTick) {
    Document doc;
    Block& list = doc.root.AppendChild(BlockKind::List);
    Block& item = list.AppendChild(BlockKind::ListItem);
    item.task = TaskState::Checked;
    AddParagraph(item, L"done");
    RenderStyle style = TestStyle();
    // With a dark accent as fill, the tick must be drawn light to stand out.
    style.link = RGB(0, 0, 120);  // dark accent: white tick
    Layout layout;
    LayoutDocument(layout, doc, style);
    const ::Run* box = nullptr;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Checkbox) box = &run;
    ASSERT_NE(box, nullptr);
    Canvas canvas(600, layout.height + 10);
    RECT all = {0, 0, canvas.width, canvas.height};
    layout.Paint(canvas.dc, 0, 0, all, 0, 0, -1, kSelection);
    int fill = 0, white = 0;
    // Only pixels inside the box's one-pixel border are sampled.
    for (int y = box->rect.top + 1; y < box->rect.bottom - 1; ++y)
        for (int x = box->rect.left + 1; x < box->rect.right - 1; ++x) {
            COLORREF c = canvas.At(x, y);
            fill += c == style.link;
            // A pixel counts as light when its red and green are both above 200.
            white += GetRValue(c) > 200 && GetGValue(c) > 200;
        }
    EXPECT_GT(fill, 0);
    EXPECT_GT(white, 0);
}

TEST(Paint, BufferedPaintOfAnEmptyClientAreaHasABitmap) {
    // A window with a zero-size client area.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    BufferedPaint paint;
    HDC dc = paint.Begin(window);
    EXPECT_NE(dc, nullptr);
    EXPECT_NE(paint.bitmap, nullptr);
    BITMAP info = {};
    ASSERT_NE(GetObjectW(paint.bitmap, sizeof(info), &info), 0);
    // Even an empty client area gets a 1 by 1 bitmap, so the returned dc can be drawn into.
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    paint.End();
    // End releases the bitmap and clears the member.
    EXPECT_EQ(paint.bitmap, nullptr);
    DestroyWindow(window);
}

// One screen at the top of a long document, and a point query there, look inside as few run groups as in
// a short document of the same blocks: no run stretches its group's box over the page.
TEST(Paint, TheTopOfALongDocumentCostsWhatAShortOneDoes) {
    const std::string fixture = ReadTestData("layout/every-block.md");
    ASSERT_FALSE(fixture.empty());
    RenderStyle style = TestStyle();
    struct Walk {
        int64_t paint;
        int64_t points;
        size_t groups;
    };
    // Lays out copies of the fixture, paints the top 700 by 800 screen, then makes a link and a
    // run query every 40 px down it, counting the groups entered by each.
    auto walk = [&](int copies, Layout& layout) {
        std::wstring text;
        for (int i = 0; i < copies; ++i) text += std::wstring(fixture.begin(), fixture.end()) + L"\n\n";
        Document doc;
        ParseMarkdownDocument(text, doc);
        LayoutDocument(layout, doc, style);
        Canvas canvas(700, 800);
        int64_t before = layout.work.runGroupsEntered;
        layout.Paint(canvas.dc, 0, 0, RECT{0, 0, canvas.width, canvas.height}, 0, 0, -1, kSelection);
        Walk result{layout.work.runGroupsEntered - before, 0, layout.paintGroups.size()};
        before = layout.work.runGroupsEntered;
        for (int y = 0; y < canvas.height; y += 40) {
            layout.HitTestLink(100, y);
            layout.RunAt(100, y, [](const ::Run& run) { return run.kind == RunKind::Text; });
        }
        result.points = layout.work.runGroupsEntered - before;
        return result;
    };
    Layout shortLayout, longLayout;
    const Walk small = walk(1, shortLayout);
    const Walk large = walk(150, longLayout);
    // The long document must really have many more groups, or the comparisons below would prove
    // nothing.
    ASSERT_GT(large.groups, 100 * small.groups);
    EXPECT_LE(large.paint, small.paint) << "of " << large.groups << " groups";
    EXPECT_LE(large.points, small.points) << "of " << large.groups << " groups";

    // A point far down the long document looks inside a few groups only.
    const int64_t before = longLayout.work.runGroupsEntered;
    const ::Run& middle = longLayout.runs[longLayout.runs.size() / 2];
    // A predicate that never matches makes the query look at every candidate group; at most 4 may
    // be entered.
    longLayout.RunAt(middle.rect.left, middle.rect.top, [](const ::Run&) { return false; });
    EXPECT_LE(longLayout.work.runGroupsEntered - before, 4);
}

// A window anywhere down a long document, the rows of a code block and a quote many windows long
// included (each with one run as tall as itself), compares few groups with its clip and enters exactly
// those a look at every group would: a page of a long print job costs what lies on it.
TEST(Paint, AWindowFarDownALongDocumentLooksAtWhatLiesInIt) {
    std::wstring text;
    for (int i = 0; i < 1500; ++i) text += L"Paragraph " + std::to_wstring(i) + L" of the document.\n\n";
    text += L"```\n";
    for (int i = 0; i < 3000; ++i) text += L"code line " + std::to_wstring(i) + L"\n";
    text += L"```\n\n";
    for (int i = 0; i < 1500; ++i) text += L"> Quoted paragraph " + std::to_wstring(i) + L".\n>\n";
    text += L"\n| a | b |\n|---|---|\n";
    for (int i = 0; i < 1500; ++i) text += L"| " + std::to_wstring(i) + L" | cell |\n";
    Document doc;
    ParseMarkdownDocument(text, doc);
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    const size_t groups = layout.paintGroups.size();
    ASSERT_GT(groups, size_t(100));
    size_t depth = 0;
    while ((size_t(1) << depth) < groups) ++depth;
    Canvas canvas(700, 800);
    const RECT clip = {0, 0, canvas.width, canvas.height};
    for (int step = 0; step <= 20; ++step) {
        // 21 scroll positions from the top to the full height.
        const int scroll = int(int64_t(layout.height) * step / 20);
        int64_t expected = 0;
        // Brute-force count of the groups whose box meets the clip after scrolling, edges
        // included.
        for (const RECT& box : layout.paintGroups)
            expected += int64_t(box.bottom) - scroll >= clip.top && int64_t(box.top) - scroll <= clip.bottom &&
                        box.right >= clip.left && box.left <= clip.right;
        const LayoutWork before = layout.work;
        layout.Paint(canvas.dc, 0, -scroll, clip, 0, 0, -1, kSelection);
        const int64_t entered = layout.work.runGroupsEntered - before.runGroupsEntered;
        const int64_t tested = layout.work.runGroupsTested - before.runGroupsTested;
        EXPECT_EQ(entered, 2 * expected) << "at " << scroll;  // painting passes over the runs twice
        // Groups compared with the clip are bounded by the visible count plus a margin times the
        // depth, for each of the two passes; for 5 visible groups at depth 9 that is 2 * 2 * 7 *
        // 10 = 280.
        EXPECT_LE(tested, 2 * int64_t(2 * (expected + 2) * (depth + 1))) << "at " << scroll << " of " << groups;
    }
}

// Painting makes no GDI object it does not delete: not per paint, not per run, with a selection and a
// hovered link; nor does a buffered paint keep its bitmap or its memory context.
TEST(Paint, PaintingLeaksNoGdiObjects) {
    Document doc;
    ParseMarkdownDocument(L"# Heading\n\n> a quote\n\n> [!NOTE]\n> an alert\n\n- [x] done\n- [ ] open\n- item\n\n"
                          L"```cpp\nint main() { return 0; }\n```\n\n| a | b |\n|---|---|\n| c | d |\n\n"
                          L"~~struck~~ <u>under</u> `code` <kbd>K</kbd> <mark>marked</mark> [a link](x)\n\n---\n",
                          doc);
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    // One flag per run kind value, used to check that each painted kind occurs in this layout.
    bool kinds[6] = {};
    for (const ::Run& run : layout.runs) kinds[int(run.kind)] = true;
    for (RunKind kind : {RunKind::Text, RunKind::Label, RunKind::Fill, RunKind::RoundBox, RunKind::Checkbox})
        EXPECT_TRUE(kinds[int(kind)]) << "run kind " << int(kind) << " is painted";
    Canvas canvas(700, layout.height + 10);
    RECT all = {0, 0, canvas.width, canvas.height};
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto cycle = [&] {
        // Each cycle paints with a selection and a hovered link, with a moved origin and a small
        // clip, and through a buffered paint on the window.
        layout.Paint(canvas.dc, 0, 0, all, 3, 40, 0, kSelection);
        layout.Paint(canvas.dc, 5, -20, RECT{0, 0, 200, 100}, 0, 0, -1, kSelection);
        InvalidateRect(window, nullptr, FALSE);
        BufferedPaint paint;
        HDC dc = paint.Begin(window);
        layout.Paint(dc, 0, 0, paint.client, 0, 10, 0, kSelection);
        paint.End();
    };
    // The first cycle runs before counting, so objects made once and kept are not counted.
    cycle();
    const int before = CountGdiObjects();
    // A brush made and deleted here shows that the counter sees a single new object.
    HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(CountGdiObjects(), before + 1) << "the counter sees a new object";
    DeleteObject(probe);
    for (int i = 0; i < 40; ++i) cycle();
    EXPECT_EQ(CountGdiObjects(), before);
    DestroyWindow(window);
}

}  // namespace
