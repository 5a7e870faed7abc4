/*
 * Tests how source text and code blocks are turned into a Layout: tab expansion, line counting,
 * the code block's panel, where long lines wrap or stay whole, right alignment, right-to-left
 * reordering and the fonts and colours of highlighted tokens. Most tests call LayoutSource with
 * TestStyle, sometimes with a language, then inspect the layout's text, lines and runs. A line's
 * runs are reached through textRunOrder, starting at its firstRun and running for runCount
 * entries, so the runs come out in left-to-right visual order rather than storage order.
 */
#include <gtest/gtest.h>

#include "LayoutFixtures.h"
#include "layout/CodeLayout.h"

namespace {

// Tab stops fall every four columns. With "abc\tx", 'x' would sit at column 3, so the TAB pads one
// space to reach 4. With "abcd\tx" it is already at 4, so the TAB pads a full four. In "a\tb\t\tc"
// the TABs pad 3, 3 and 4 spaces, to columns 4, 8 and 12. A CR before an LF is dropped.
TEST(CodeLayout, ExpandsTabsToFourColumns) {
    static const struct {
        const wchar_t* input;
        const wchar_t* expected;
    } kCases[] = {
        {L"abc\tx", L"abc x"},
        {L"abcd\tx", L"abcd    x"},
        {L"\tx\n\ty", L"    x\n    y"},
        {L"a\r\nb", L"a\nb"},
        // A TAB's column counts from the last LF, across CRs and earlier TABs.
        {L"xy\nab\tc", L"xy\nab  c"},
        {L"ab\r\tc", L"ab  c"},
        {L"a\tb\t\tc", L"a   b       c"},
        {L"\n\n\t", L"\n\n    "},
        {L"\t", L"    "},
        {L"", L""},
    };
    // A failure is labelled with the input's first four wide characters, each narrowed to char.
    for (const auto& c : kCases) EXPECT_EQ(ExpandCodeTabs(c.input), c.expected) << std::string(c.input, c.input + 4);
}

TEST(CodeLayout, TheSourceViewsTextTakesTheRoomItNeeds) {
    // Tabs at every column, CRs that go, and no tab at all: the laid-out text and its LF fill the room
    // reserved for them instead of growing past it to twice the file.
    static const wchar_t* const kLines[] = {L"\tx = 1;\r\n", L"a\tbc\td\t\te\n", L"plain line\n"};
    for (const wchar_t* line : kLines) {
        std::wstring text;
        // 4000 copies make the text large enough that growing it by reallocation would leave a
        // capacity far above its size.
        for (int i = 0; i < 4000; ++i) text += line;
        Layout layout;
        LayoutSource(layout, text, L"", TestStyle());
        // The source view's text must be exactly what ExpandCodeTabs gives, so the room reserved
        // for it can match its expanded length.
        EXPECT_EQ(layout.text, ExpandCodeTabs(text)) << std::string(line, line + 4);
        // A slack of at most 16 characters shows the buffer was sized once, not doubled while
        // appending.
        EXPECT_LE(layout.text.capacity(), layout.text.size() + 16) << std::string(line, line + 4);
    }
}

struct SourceCase {
    std::wstring text;
    int lines;
};

TEST(CodeLayout, SourceViewCountsLines) {
    // Empty text still counts as one line. A final LF does not start another line, so "a\nb\n" has
    // 2 lines, while the empty line in "a\n\n" counts.
    const SourceCase cases[] = {{L"", 1}, {L"a\nb", 2}, {L"a\nb\n", 2}, {L"a\n\n", 2}};
    for (const SourceCase& c : cases) {
        Layout layout;
        LayoutSource(layout, c.text, L"", TestStyle());
        EXPECT_EQ(layout.lineCount, c.lines);
    }
}

TEST(CodeLayout, CodeBlockTextLinesAndPanel) {
    Layout layout;
    RenderStyle style = TestStyle();
    layout.SetFaces(style);
    LayoutPass pass(layout, style);
    LayoutBox box;
    box.width = 600;
    // The code block is placed at top 10 in a 600-wide box; the call returns the bottom of its
    // panel.
    int bottom = LayoutCodeBlock(pass, L"one\r\n\ttwo\n\n\n", L"", box, 10, true, style.codeText, true, 0,
                                 Alignment::Default);
    EXPECT_EQ(layout.text, L"one\n    two\n");  // trailing empty lines are not shown
    ASSERT_EQ(layout.lines.size(), 2u);
    // The first run is the rounded panel, spanning from the block's top to the bottom the call
    // returned.
    ASSERT_EQ(layout.runs[0].kind, RunKind::RoundBox);
    EXPECT_EQ(layout.runs[0].rect.top, 10);
    EXPECT_EQ(layout.runs[0].rect.bottom, bottom);
    // 30 is the block top of 10 plus 20 of padding.
    EXPECT_EQ(layout.lines[0].top, 30);  // panel padding of one font size
    EXPECT_EQ(layout.lines[1].top, layout.lines[0].bottom);
    // "one" and its LF take offsets 0 to 3, so the second line starts at 4.
    EXPECT_EQ(layout.lines[1].textStart, 4);
    // The same 20 of padding is added below the last line.
    EXPECT_EQ(bottom, layout.lines[1].bottom + 20);
}

// When no space fits, the first line is cut at exactly as many characters as fit. When a space
// falls late enough, the break comes right after it. The early space in "x " is ignored, and the
// line is cut as if it had none.
TEST(CodeLayout, WrapsAfterASpaceInTheSecondHalfOnly) {
    RenderStyle style = TestStyle();
    style.contentWidth = 200;
    struct Case {
        const char* name;
        std::wstring text;
    } cases[] = {
        {"no space", std::wstring(100, L'x')},
        {"space late", std::wstring(12, L'x') + L" " + std::wstring(100, L'y')},
        {"space early", L"x " + std::wstring(100, L'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        LayoutSource(layout, c.text, L"", style);
        ASSERT_GE(layout.lines.size(), 2u);
        // textRunOrder[0] is the first run of the first line, which holds the text from offset 0.
        const ::Run& first = layout.runs[size_t(layout.textRunOrder[0])];
        EXPECT_LE(first.rect.right, 200);
        int fit = first.textLength;
        std::wstring piece = RunText(layout, first);
        if (std::string(c.name) == "space late") {
            EXPECT_EQ(piece.back(), L' ');
        } else {
            EXPECT_NE(piece.back(), L' ');
            // Exactly what fits: one more character would not.
            int wider = layout.MeasureText(first.font, c.text.data(), fit + 1);
            EXPECT_GT(wider, 200);
        }
        // Every character is laid out once, in order.
        int next = 0;
        // Each line must start where the first run of the line before ended; here each line's text
        // sits in that first run.
        for (const LayoutLine& line : layout.lines) {
            EXPECT_EQ(line.textStart, next);
            const ::Run& run = layout.runs[size_t(layout.textRunOrder[size_t(line.firstRun)])];
            next = run.textStart + run.textLength;
        }
        EXPECT_EQ(next, int(c.text.size()));
    }
}

// Where a line wraps is where it would wrap uncoloured: a token is never cut because its colour span starts
// or ends beside a space, whatever the width.
TEST(CodeLayout, WrapsColouredCodeWhereItWrapsPlainCode) {
    struct Case {
        const wchar_t* language;
        const wchar_t* line;
    } cases[] = {
        {L"bash", L"defaults write com.apple.finder AppleShowAllFiles -bool false && killall Finder # done"},
        {L"python", L"if value is not None and len(items) > 10: print(\"many items\", count, sep=\" \")"},
        {L"json", L"{\"name\": \"wrapped\", \"count\": 12345, \"flags\": [true, false, null]}"},
    };
    for (const Case& c : cases) {
        bool coloured = false;
        // Forty-one widths from 60 to 420 px, so that token edges land at many different break
        // points.
        for (int width = 60; width <= 420; width += 9) {
            SCOPED_TRACE(testing::Message() << c.language << " at " << width << " px");
            RenderStyle style = TestStyle();
            style.contentWidth = width;
            Layout plain;
            LayoutSource(plain, c.line, L"", style);
            Layout highlighted;
            LayoutSource(highlighted, c.line, c.language, style);
            // Highlighting changes only colours and fonts, never the laid-out text.
            ASSERT_EQ(highlighted.text, plain.text);
            std::vector<int> plainStarts, highlightedStarts;
            for (const LayoutLine& line : plain.lines) plainStarts.push_back(line.textStart);
            for (const LayoutLine& line : highlighted.lines) highlightedStarts.push_back(line.textStart);
            // The lines break at the same offsets with and without colouring.
            EXPECT_EQ(highlightedStarts, plainStarts);
            // Every character is on one line, in order, and no line is wider than the view.
            int next = 0;
            for (const LayoutLine& line : highlighted.lines) {
                EXPECT_EQ(line.textStart, next);
                EXPECT_LE(line.right, std::max(width, 50)) << "line at " << line.textStart;
                for (int k = 0; k < line.runCount; ++k) {
                    const ::Run& run = highlighted.runs[size_t(highlighted.textRunOrder[size_t(line.firstRun + k)])];
                    EXPECT_EQ(run.textStart, next);
                    next = run.textStart + run.textLength;
                    // Remembers whether any run got a colour other than plain text; this is
                    // checked once all widths are done.
                    coloured = coloured || run.colour != style.text;
                }
            }
            EXPECT_EQ(next, int(wcslen(c.line)));
        }
        EXPECT_TRUE(coloured) << "the tokenizer coloured the line";
    }
}

TEST(CodeLayout, UnwrappedSourceKeepsLongLinesWhole) {
    RenderStyle style = TestStyle();
    style.contentWidth = 200;
    style.wrap = false;
    // The 10000-character line is long enough that it is split into several runs.
    for (size_t length : {size_t(300), size_t(10000)}) {
        SCOPED_TRACE(length);
        Layout layout;
        LayoutSource(layout, std::wstring(length, L'x'), L"", style);
        ASSERT_EQ(layout.lines.size(), 1u);
        // A very long line is made of several runs that follow one another without gaps.
        const LayoutLine& line = layout.lines[0];
        int next = 0, x = 0;
        for (int k = 0; k < line.runCount; ++k) {
            const ::Run& run = layout.runs[size_t(layout.textRunOrder[size_t(line.firstRun + k)])];
            EXPECT_EQ(run.textStart, next);
            // Each run starts at the x where the previous one ended, beginning at 0, so the runs
            // leave no gaps.
            EXPECT_EQ(run.rect.left, x);
            next = run.textStart + run.textLength;
            x = run.rect.right;
        }
        EXPECT_EQ(next, int(length));
        EXPECT_EQ(line.right, x);
        EXPECT_EQ(layout.width, x);
        // A point past the right end of the only line gives the offset just after its last
        // character.
        EXPECT_EQ(layout.HitTestText(x + 10, 5), int(length));
    }
}

TEST(CodeLayout, RightAlignedLinesIgnoreTrailingSpaces) {
    RenderStyle style = TestStyle();
    // A sourceAlign of 2 is the right-aligned case, here against TestStyle's 600 px width.
    style.sourceAlign = 2;
    Layout layout;
    LayoutSource(layout, L"abc   \nlonger line", L"", style);
    ASSERT_EQ(layout.lines.size(), 2u);
    const ::Run& first = layout.runs[size_t(layout.textRunOrder[0])];
    int visible = layout.MeasureText(first.font, L"abc", 3);
    // Only the ink of "abc" reaches the right edge; the three trailing spaces lie beyond it and do
    // not push the text left.
    EXPECT_EQ(first.rect.left + visible, 600);
    EXPECT_EQ(layout.lines[1].right, 600);
}

TEST(CodeLayout, HebrewLineIsReorderedButStaysLeft) {
    Layout layout;
    LayoutSource(layout, L"\u05D0\u05D1 \u05D2\u05D3 abc", L"", TestStyle());
    ASSERT_EQ(layout.lines.size(), 1u);
    const LayoutLine& line = layout.lines[0];
    // Although the line is reordered right to left, it is placed from the left edge at 0.
    EXPECT_EQ(line.left, 0);
    ASSERT_GE(line.runCount, 2);
    // Right to left: the Latin word comes first from the left, the Hebrew after it.
    const ::Run& leftmost = layout.runs[size_t(layout.textRunOrder[size_t(line.firstRun)])];
    EXPECT_EQ(RunText(layout, leftmost).find(L"abc"), 0u);
    const ::Run& rightmost = layout.runs[size_t(layout.textRunOrder[size_t(line.firstRun + line.runCount - 1)])];
    EXPECT_TRUE(rightmost.rtl);
}

TEST(CodeLayout, TokenFontsAndColours) {
    RenderStyle style = TestStyle();
    // Three distinct colours, so a token's colour shows which rule chose it.
    style.headingColor = RGB(1, 2, 3);
    style.keywordColor = RGB(4, 5, 6);
    style.emphasisColor = RGB(7, 8, 9);
    struct Case {
        const wchar_t* language;
        const wchar_t* source;
        const wchar_t* token;
        COLORREF colour;
        bool bold, italic;
    } cases[] = {
        {L"markdown", L"# Title", L"# Title", style.headingColor, true, false},
        {L"markdown", L"a **strong** b", L"**strong**", style.keywordColor, true, false},
        {L"markdown", L"a *soft* b", L"*soft*", style.emphasisColor, false, true},
        {L"python", L"return 1", L"return", style.keywordColor, false, false},
        {L"", L"return 1", L"return 1", style.text, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << std::string(c.source, c.source + wcslen(c.source)));
        Layout layout;
        LayoutSource(layout, c.source, c.language, style);
        // FindTextRun locates the run that holds the token. The case with no language expects the
        // whole source in one plain run.
        const ::Run* run = FindTextRun(layout, c.token);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->colour, c.colour);
        EXPECT_EQ(bool(layout.fonts[size_t(run->font)].bold), c.bold);
        EXPECT_EQ(bool(layout.fonts[size_t(run->font)].italic), c.italic);
    }
}

}  // namespace
