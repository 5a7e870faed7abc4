/*
 * Tests how a laid-out document maps points to text offsets and links, and offsets back to
 * positions. The fixture lays out two paragraphs with TestStyle, so the layout text holds both
 * with an LF after each. Positions come from the runs' rects and from XAtOffset, and the hit tests
 * must land on the expected offsets. Other tests build their own documents to check links, a grid
 * of link probes before and after a paint, and right-to-left line ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "LayoutFixtures.h"
#include "layout/BlockLayout.h"

namespace {

struct TwoParagraphs : ::testing::Test {
    Document doc;
    Layout layout;
    void SetUp() override {
        AddParagraph(doc.root, L"alpha beta_gamma delta");
        AddParagraph(doc.root, L"second line");
        LayoutDocument(layout, doc, TestStyle());
    }
};

TEST_F(TwoParagraphs, MiddleOfAWordHitsThatWord) {
    const int word = int(layout.text.find(L"delta"));
    const ::Run& run = *TextRuns(layout).front();
    int left = layout.XAtOffset(run, word);
    int right = layout.XAtOffset(run, word + 5);
    // The probe point is halfway between the x of "delta"'s first character and the x after its
    // last, on the run's middle row.
    int hit = layout.HitTestText((left + right) / 2, (run.rect.top + run.rect.bottom) / 2);
    EXPECT_GT(hit, word);
    EXPECT_LT(hit, word + 5);
    int start = -1, end = -1;
    layout.WordRange(hit, start, end);
    EXPECT_EQ(start, word);
    EXPECT_EQ(end, word + 5);
}

TEST_F(TwoParagraphs, CharacterHalvesAndMargins) {
    const ::Run& run = *TextRuns(layout).front();
    int x0 = layout.XAtOffset(run, 0), x1 = layout.XAtOffset(run, 1);
    int y = (run.rect.top + run.rect.bottom) / 2;
    EXPECT_EQ(layout.HitTestText(x1 - 1, y), 1);  // right half of the first character
    EXPECT_EQ(layout.HitTestText(x0 + 1, y), 0);
    EXPECT_EQ(layout.HitTestText(-50, -50), 0);  // above the first line, in the margin
    // A point far right of the first line gives the offset of its LF.
    EXPECT_EQ(layout.HitTestText(5000, y), int(layout.text.find(L'\n')));
    EXPECT_EQ(layout.HitTestText(0, 100000), int(layout.text.find(L"second")));  // below the last line
    // Far below and to the right gives the last offset in the text.
    EXPECT_EQ(layout.HitTestText(5000, 100000), int(layout.text.size()) - 1);
}

TEST_F(TwoParagraphs, WordRanges) {
    static const struct {
        const wchar_t* at;
        int offsetInAt;
        const wchar_t* word;
    } kCases[] = {
        {L" beta", 0, L" "},                  // a space selects only itself
        {L"beta_gamma", 3, L"beta_gamma"},     // the underscore joins words
        {L"line", 2, L"line"},
        {L"line", 4, L"\n"},                  // the line feed after the last word
    };
    for (const auto& c : kCases) {
        // offsetInAt picks a character inside the found substring: 4 in "line" is the LF after it.
        int at = int(layout.text.find(c.at)) + c.offsetInAt;
        int start = -1, end = -1;
        layout.WordRange(at, start, end);
        EXPECT_EQ(layout.text.substr(size_t(start), size_t(end - start)), c.word);
    }
}

TEST_F(TwoParagraphs, LinesCaretsAndVerticalMoves) {
    ASSERT_EQ(layout.lines.size(), 2u);
    const int lf = int(layout.text.find(L'\n'));
    EXPECT_EQ(layout.LineOfOffset(lf), 0);  // just after the line's last character
    EXPECT_EQ(layout.LineOfOffset(lf + 1), 1);
    int first = -1, last = -1;
    layout.LineRange(1, first, last);
    EXPECT_EQ(layout.text.substr(size_t(first), size_t(last - first)), L"second line");
    RECT caret = layout.CaretRect(lf + 1);
    EXPECT_EQ(caret.left, 0);
    EXPECT_EQ(caret.top, layout.lines[1].top);
    EXPECT_EQ(layout.LineOfOffset(layout.MoveVertical(2, 1, 10)), 1);
    // Moving down from the last line goes to the end of the text; moving up from the first goes to
    // 0.
    EXPECT_EQ(layout.MoveVertical(lf + 3, 1, 10), int(layout.text.size()));
    EXPECT_EQ(layout.MoveVertical(2, -1, 10), 0);
    // The bounds may come in either order. The range from lf - 2 to lf + 1 is "ta" plus the LF,
    // and the LF is returned as CR LF.
    EXPECT_EQ(layout.GetText(lf + 1, lf - 2), L"ta\r\n");
}

TEST(HitTest, LinksAndOffsetRects) {
    Document doc;
    Block& p = doc.root.AppendChild(BlockKind::Paragraph);
    p.AddSpan(L"see ", 0, -1);
    // This is the document's first link, so HitTestLink reports it as id 0.
    p.AddSpan(L"here", 0, doc.AddLink(L"https://example.org", L""));
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    const ::Run* link = FindTextRun(layout, L"here");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(layout.HitTestLink(link->rect.left, link->rect.top), 0);
    EXPECT_EQ(layout.HitTestLink(link->rect.right, link->rect.top), -1);  // right edge is outside
    EXPECT_EQ(layout.HitTestLink(1, link->rect.top), -1);
    RECT r = layout.OffsetRect(link->textStart);
    EXPECT_EQ(r.left, link->rect.left);
    // An offset past the end of the text gives a rect whose top is the layout's height.
    RECT past = layout.OffsetRect(100);
    EXPECT_EQ(past.top, layout.height);
}

// Link hit tests pass over the run groups whose box misses the point; they find the link a walk over
// every run finds, before and after a paint, in a table whose unstriped rows have no fill.
TEST(HitTest, LinksAreFoundAsAWalkOverEveryRunFindsThem) {
    Document doc;
    for (int i = 0; i < 60; ++i) {
        Block& p = doc.root.AppendChild(BlockKind::Paragraph);
        p.AddSpan(L"words before ", 0, -1);
        p.AddSpan(L"link " + std::to_wstring(i), 0, doc.AddLink(L"https://example.org/" + std::to_wstring(i), L""));
        p.AddSpan(L" and after it", 0, -1);
        // Tables are added after paragraphs 10, 30 and 50, so runs are found both outside and
        // inside tables.
        if (i % 20 == 10) AddTable(doc, {{L"a", L"b"}, {L"c", L"d"}, {L"e", L"f"}, {L"g", L"h"}});
    }
    RenderStyle style = TestStyle();
    // A 150 px width wraps every paragraph, giving well over 200 runs to search.
    style.contentWidth = 150;
    Layout layout;
    LayoutDocument(layout, doc, style);
    ASSERT_GT(layout.runs.size(), 200u);
    // The reference result: the first text run with a link whose half-open rect holds the point.
    auto everyRun = [&](int x, int y) {
        for (const ::Run& run : layout.runs) {
            if (run.linkId == -1 || run.kind != RunKind::Text) continue;
            if (x >= run.rect.left && x < run.rect.right && y >= run.rect.top && y < run.rect.bottom) return run.linkId;
        }
        return -1;
    };
    auto probe = [&](bool indexed) {
        std::vector<int> found, expected;
        // A grid with steps of 7 and 9 px covers the whole layout, both on and off the links.
        for (int y = 0; y < layout.height; y += 7)
            for (int x = 0; x < layout.width; x += 9) {
                found.push_back(layout.HitTestLink(x, y));
                expected.push_back(everyRun(x, y));
            }
        EXPECT_EQ(found, expected) << (indexed ? "after a paint" : "before any paint");
        // More than 60 grid points must hit a link, so the comparison is not passed by finding
        // nothing.
        EXPECT_GT(std::count_if(found.begin(), found.end(), [](int id) { return id >= 0; }), 60);
    };
    probe(false);
    Canvas canvas(100, 100);
    // After painting into a 100 by 100 canvas, the same probe runs again and must still agree with
    // the walk over every run.
    layout.Paint(canvas.dc, 0, 0, RECT{0, 0, 100, 100}, 0, 0, -1, 0);
    probe(true);
}

TEST(HitTest, RightToLeftLineEnds) {
    Document doc;
    AddParagraph(doc.root, L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    ASSERT_EQ(layout.lines.size(), 1u);
    const ::Run& run = *TextRuns(layout).front();
    ASSERT_TRUE(run.rtl);
    const int y = (run.rect.top + run.rect.bottom) / 2;
    const int end = int(layout.text.size()) - 1;
    // On a right-to-left line, the left margin maps to the line's last offset.
    EXPECT_EQ(layout.HitTestText(run.rect.left - 20, y), end);  // left margin: the line's last offset
    EXPECT_EQ(layout.HitTestText(run.rect.right + 20, y), 0);
    EXPECT_EQ(layout.HitTestText(run.rect.right - 1, y), 0);  // just inside the right edge: before the first letter
    // Offset 0 is at the run's right edge and the last offset at its left.
    EXPECT_EQ(layout.XAtOffset(run, 0), run.rect.right);
    EXPECT_EQ(layout.XAtOffset(run, end), run.rect.left);
}

}  // namespace
