/*
 * Tests how paragraphs are built. DirectionCounter counts right-to-left and left-to-right words
 * and picks a paragraph's direction. SpanCollector collapses white space into a Paragraph's text.
 * PickFont chooses a font and baseline shift for each span style. BuildParagraph splits text into
 * break items carrying fonts, bidi levels and padding. Each test makes its own LayoutFixture and
 * LayoutPass, so no layout state passes between tests.
 */
#include <gtest/gtest.h>

#include "LayoutTestSupport.h"
#include "layout/Paragraph.h"

namespace {

const wchar_t kShalom[] = L"\u05E9\u05DC\u05D5\u05DD";  // Hebrew "shalom"
const wchar_t kOlam[] = L"\u05E2\u05D5\u05DC\u05DD";    // Hebrew "olam"

// In these cases firstStrong is 1 when the first counted word is right to left, 0 when it is left
// to right, and -1 when no word was found. For example, shalom followed by "abc" starts with a
// Hebrew letter, so it counts as one right-to-left word and sets firstStrong to 1.
TEST(DirectionCounter, CountsWordsByTheirFirstLetter) {
    static const struct {
        std::wstring text;
        int rtl, ltr, first;
    } kCases[] = {
        {L"hello world", 0, 2, 0},
        {L"123 456", 0, 0, -1},  // digits neither start nor end a word
        {std::wstring(kShalom) + L"abc", 1, 0, 1},  // a Hebrew letter then Latin letters: one word
        {L"don't", 0, 2, 0},  // punctuation ends a word
        {std::wstring(kShalom) + L" " + kOlam + L" and", 2, 1, 1},
        {L"x1y " + std::wstring(kShalom) + L"2z", 1, 1, 0},  // digits inside a word do not end it
        {L"", 0, 0, -1},
    };
    for (const auto& c : kCases) {
        DirectionCounter counter;
        counter.CountText(c.text);
        // The failing case is identified by the text's length, streamed in place of the wide text
        // itself.
        EXPECT_EQ(counter.rtlWords, c.rtl) << c.text.size();
        EXPECT_EQ(counter.ltrWords, c.ltr) << c.text.size();
        EXPECT_EQ(counter.firstStrong, c.first) << c.text.size();
    }
}

// Traced cases: {2,4,1} starts right to left and 2×2=4 ≥ 4, so the paragraph is right to left,
// while {2,5,1} gives 4 < 5, so it is left to right. {5,2,0} starts left to right and 2×2=4 < 5,
// so it flips to right to left, while {4,2,0} gives 4 < 4, which is false.
TEST(DirectionCounter, DirectionRule) {
    static const struct {
        int rtl, ltr, first;
        bool fallback, expected;
    } kCases[] = {
        {0, 0, -1, true, true},   {0, 0, -1, false, false},  // no word: the fallback
        {2, 5, 1, false, false},  {2, 4, 1, false, true},    // first word right to left: 2 x rtl >= ltr
        {5, 2, 0, false, true},   {4, 2, 0, false, false},   // first word left to right: 2 x ltr < rtl
    };
    for (const auto& c : kCases) {
        DirectionCounter counter;
        // The counts are set directly rather than through CountText, so only RightToLeft's rule is
        // exercised.
        counter.rtlWords = c.rtl;
        counter.ltrWords = c.ltr;
        counter.firstStrong = c.first;
        EXPECT_EQ(counter.RightToLeft(c.fallback), c.expected) << c.rtl << "/" << c.ltr << "/" << c.first;
    }
}

// The code block's four words and the Code and Kbd spans must add nothing. The paragraph sits
// under 1001 nested quotes, yet its shalom and "english" must still be counted.
TEST(DirectionCounter, CountBlockSkipsCodeAndWalksDeepTrees) {
    Block root(BlockKind::Root);
    root.AppendChild(BlockKind::CodeBlock).AddSpan(L"int main code here", 0, -1);
    Block* quote = &root.AppendChild(BlockKind::Quote);
    for (int i = 0; i < 1000; ++i) quote = &quote->AppendChild(BlockKind::Quote);
    Block& para = quote->AppendChild(BlockKind::Paragraph);
    para.AddSpan(kShalom, 0, -1);
    para.AddSpan(L"inline code words", SpanStyle::Code, -1);
    para.AddSpan(L"kbd", SpanStyle::Kbd, -1);
    para.AddSpan(L"english", 0, -1);
    DirectionCounter counter;
    counter.CountBlock(root);
    EXPECT_EQ(counter.rtlWords, 1);
    EXPECT_EQ(counter.ltrWords, 1);
    EXPECT_EQ(counter.firstStrong, 1);
}

// Outside code, each run of spaces, tabs, CR and LF becomes one space, and a leading run at the
// paragraph's start is dropped. In code, each white-space character becomes one space, except that
// a CR LF pair gives a single space.
TEST(SpanCollector, CollapsesWhiteSpaceOutsideCode) {
    static const struct {
        std::wstring text;
        int32_t style;
        std::wstring expected;
    } kCases[] = {
        {L"a  b", 0, L"a b"},
        {L"  lead", 0, L"lead"},
        {L"trail ", 0, L"trail "},
        {L"a\r\nb\tc", 0, L"a b c"},
        {L"v\vt", 0, L"v\vt"},  // VT is an ordinary character
        {L"  x\t\ny ", SpanStyle::Code, L"  x  y "},  // code keeps every space, without tab expansion
        {L"a\r\n", SpanStyle::Code, L"a "},
    };
    for (const auto& c : kCases) {
        Paragraph p;
        SpanCollector collector(p);
        // Link id 3 must reach the span, and the span's length must equal the characters actually
        // appended.
        collector.AddText(c.text, c.style, 3);
        EXPECT_EQ(p.text, c.expected);
        ASSERT_EQ(collector.spans.size(), 1u);
        EXPECT_EQ(collector.spans[0].linkId, 3);
        EXPECT_EQ(collector.spans[0].length, int(c.expected.size()));
    }
    Paragraph p;
    SpanCollector collector(p);
    // At the start of an empty paragraph the whole " \r " run is leading white space, so nothing
    // is appended.
    collector.AddText(L" \r ", 0, -1);
    EXPECT_TRUE(collector.spans.empty()) << "a span that appends nothing is not added";
}

TEST(Paragraph, SuperscriptAndSubscriptAreSmallerAndShifted) {
    LayoutFixture f;
    LayoutPass pass(f.layout, f.style);
    ParagraphStyle body;
    LayoutBox box;
    int shift = 0;
    // With a default body style, superscript gives a 15-pixel font and a shift of -7, so a
    // negative shift raises the text. Subscript then gives +4.
    int sup = PickFont(pass, SpanStyle::Superscript, body, box, shift, false);
    EXPECT_EQ(f.layout.fonts[size_t(sup)].pixelSize, 15);
    EXPECT_EQ(shift, -7);
    PickFont(pass, SpanStyle::Subscript, body, box, shift, false);
    EXPECT_EQ(shift, 4);
    // The last argument is true here. Code text still gets the Code face, while plain Small text
    // gets the Rtl face at 17 pixels with its shift back to 0.
    int code = PickFont(pass, SpanStyle::Code | SpanStyle::Bold, body, box, shift, true);
    EXPECT_EQ(f.layout.fonts[size_t(code)].faceIndex, FaceIndex::Code);
    EXPECT_EQ(f.layout.fonts[size_t(code)].pixelSize, 17);
    EXPECT_TRUE(f.layout.fonts[size_t(code)].bold);
    int rtl = PickFont(pass, SpanStyle::Small, body, box, shift, true);
    EXPECT_EQ(f.layout.fonts[size_t(rtl)].faceIndex, FaceIndex::Rtl);
    EXPECT_EQ(f.layout.fonts[size_t(rtl)].pixelSize, 17);
    EXPECT_EQ(shift, 0);
}

TEST(Paragraph, ItemsBreakAtSpacesAndAroundEachCjkCharacter) {
    LayoutFixture f;
    LayoutPass pass(f.layout, f.style);
    Paragraph p;
    BuildParagraph(pass, {TextSpanOf(L"ab cd\u6F22\u5B57ef"), TextSpanOf(L"gh", SpanStyle::Bold)}, ParagraphStyle(),
                   LayoutBox(), p);
    EXPECT_EQ(p.text, L"ab cd\u6F22\u5B57efgh");
    static const struct {
        int start, length;
        bool breakAfter;
    } kItems[] = {{0, 3, true}, {3, 2, true}, {5, 1, true}, {6, 1, true}, {7, 2, false}, {9, 2, false}};
    ASSERT_EQ(p.items.size(), std::size(kItems));
    for (size_t i = 0; i < p.items.size(); ++i) {
        EXPECT_EQ(p.items[i].start, kItems[i].start) << i;
        EXPECT_EQ(p.items[i].length, kItems[i].length) << i;
        EXPECT_EQ(bool(p.items[i].breakAfter), kItems[i].breakAfter) << i;
    }
    // The first item holds its trailing space, so its width with spaces exceeds its width without.
    EXPECT_GT(p.items[0].widthWithSpaces, p.items[0].widthWithoutSpaces);
    EXPECT_NE(p.items[5].fontIndex, p.items[4].fontIndex) << "the bold span has its own font";
}

TEST(Paragraph, CodeInsideRightToLeftTextReadsLeftToRight) {
    LayoutFixture f;
    LayoutPass pass(f.layout, f.style);
    Paragraph p;
    BuildParagraph(pass,
                   {TextSpanOf(std::wstring(kShalom) + L" " + kOlam + L" "), TextSpanOf(L"x = 1", SpanStyle::Code),
                    TextSpanOf(std::wstring(L" ") + kShalom)},
                   ParagraphStyle(), LayoutBox(), p);
    // The paragraph's words are Hebrew, so it is right to left and its base font uses the Rtl
    // face. Ordinary words sit at level 1, and code is embedded left to right at level 2.
    EXPECT_TRUE(p.rtl);
    EXPECT_EQ(f.layout.fonts[size_t(p.baseFontIndex)].faceIndex, FaceIndex::Rtl);
    int codeItems = 0;
    for (const LayoutItem& item : p.items) {
        if (item.style & SpanStyle::Code) {
            ++codeItems;
            EXPECT_EQ(item.bidiLevel, 2);
        } else if (item.length > 0 && p.text[size_t(item.start)] != L' ') {
            EXPECT_EQ(item.bidiLevel, 1);
        }
    }
    // The code "x = 1" breaks at its spaces into three items.
    EXPECT_EQ(codeItems, 3) << "x, = and 1";
    // Inline code keeps its padding on its outer items only.
    const LayoutItem* first = nullptr;
    const LayoutItem* last = nullptr;
    for (const LayoutItem& item : p.items)
        if (item.style & SpanStyle::Code) {
            if (!first) first = &item;
            last = &item;
        }
    EXPECT_GT(first->padLeft, 0);
    EXPECT_EQ(first->padRight, 0);
    EXPECT_GT(last->padRight, 0);
}

TEST(Paragraph, ParagraphWithoutLettersTakesTheDocumentDirection) {
    for (bool documentRtl : {false, true}) {
        LayoutFixture f;
        LayoutPass pass(f.layout, f.style, documentRtl);
        Paragraph p;
        // Digits and punctuation make no word, so the direction falls back to the document's flag
        // given to LayoutPass.
        BuildParagraph(pass, {TextSpanOf(L"1 2 3 !")}, ParagraphStyle(), LayoutBox(), p);
        EXPECT_EQ(bool(p.rtl), documentRtl);
    }
}

TEST(Paragraph, DirectionComesFromTheWordsOutsideCode) {
    static const struct {
        const wchar_t* text;
        const wchar_t* code;  // a code span after the text
        int expected;         // 1 right to left, 0 left to right, -1 the document's direction
    } kCases[] = {
        {L"1 2 x", L"", 0},
        {L"(1) ", L"abc", -1},                          // words in code do not count
        {L"7 ", L"\u05E9\u05DC\u05D5\u05DD", -1},       // nor right-to-left ones
        {L"\u05E9\u05DC\u05D5\u05DD abc def", L"", 1},  // the first word leads: one of two is enough
        {L"abc \u05E9\u05DC\u05D5\u05DD", L"", 0},
        {L"abc \u05E9\u05DC\u05D5\u05DD \u05E9\u05DC\u05D5\u05DD \u05E9\u05DC\u05D5\u05DD", L"", 1},
    };
    for (const auto& c : kCases) {
        for (bool documentRtl : {false, true}) {
            LayoutFixture f;
            LayoutPass pass(f.layout, f.style, documentRtl);
            SpanList spans = {TextSpanOf(c.text)};
            // An empty code string means the case has no code span.
            if (*c.code) spans.push_back(TextSpanOf(c.code, SpanStyle::Code));
            Paragraph p;
            BuildParagraph(pass, spans, ParagraphStyle(), LayoutBox(), p);
            // An expected value below zero means the result must follow the document's direction.
            EXPECT_EQ(bool(p.rtl), c.expected < 0 ? documentRtl : c.expected == 1)
                << std::string(c.text, c.text + wcslen(c.text)) << " in a document " << (documentRtl ? "rtl" : "ltr");
        }
    }
}

TEST(Paragraph, IconGlyphLeadsTheTextWithOneSpace) {
    LayoutFixture f;
    LayoutPass pass(f.layout, f.style);
    ParagraphStyle title;
    // A paragraph style with an icon glyph, a colour and a negative link id.
    title.iconGlyph = 0xE946;
    title.colour = RGB(9, 9, 9);
    title.linkId = -5;
    Paragraph p;
    BuildParagraph(pass, {TextSpanOf(L"  Note")}, title, LayoutBox(), p);
    // The icon is its own first item, so the text keeps one space after it; the two leading spaces
    // of "  Note" collapse into that one.
    EXPECT_EQ(p.text, L" Note");
    ASSERT_GE(p.items.size(), 2u);
    EXPECT_EQ(p.items[0].glyph, std::wstring(1, wchar_t(0xE946)));
    EXPECT_EQ(p.items[0].colour, RGB(9, 9, 9));
    EXPECT_EQ(p.items[0].linkId, -5);
    EXPECT_EQ(f.layout.fonts[size_t(p.items[0].fontIndex)].faceIndex, FaceIndex::Icon);
    // The style's link id is applied to the last span too, yet its colour stays the style's colour
    // rather than a link colour.
    EXPECT_EQ(p.items.back().linkId, -5) << "the forced link reaches every span";
    EXPECT_EQ(p.items.back().colour, RGB(9, 9, 9)) << "a toggle id is no link: no link colour";
}

}  // namespace
