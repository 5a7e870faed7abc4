// The text moves of the caret keys and the arithmetic of scrolling and zoom.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "plugin/DocumentWindow.h"
#include "plugin/Keyboard.h"

TEST(CaretMoves, CharactersWordsAndSurrogatePairs) {
    // "ab" U+1F600 "c": the emoji is two UTF-16 units at offsets 2 and 3.
    const std::wstring emoji = L"ab\xD83D\xDE00" L"c";
    const std::wstring words = L"foo_bar, baz  qux";
    static const struct {
        const std::wstring* text;
        int from;
        bool word;
        int left;
        int right;
    } kCases[] = {
        {&emoji, 2, false, 1, 4},  // right moves over both halves
        {&emoji, 4, false, 2, 5},  // left does too
        {&emoji, 0, false, 0, 1},
        {&emoji, 5, false, 4, 5},
        {&words, 0, true, 0, 9},   // "foo_bar" is one word; next word starts after ", "
        {&words, 9, true, 0, 14},
        {&words, 17, true, 14, 17},
        {&words, 12, true, 9, 14},
        {&words, 99, false, 16, 17},  // an offset past the end counts as the end
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CaretStepLeft(*c.text, c.from, c.word), c.left) << c.from;
        EXPECT_EQ(CaretStepRight(*c.text, c.from, c.word), c.right) << c.from;
    }
}

TEST(CaretMoves, WordCharactersAndLineEnds) {
    EXPECT_TRUE(IsCaretWordChar(L'a'));
    EXPECT_TRUE(IsCaretWordChar(L'7'));
    EXPECT_TRUE(IsCaretWordChar(L'_'));
    EXPECT_TRUE(IsCaretWordChar(L'\x05D0'));  // Hebrew letter
    EXPECT_FALSE(IsCaretWordChar(L' '));
    EXPECT_FALSE(IsCaretWordChar(L'-'));
    EXPECT_FALSE(IsCaretWordChar(L'\x00A0'));  // no-break space
    const std::wstring text = L"one\ntwo";
    EXPECT_EQ(LineEndStop(text, 0, 4), 3);  // stops before the line feed
    EXPECT_EQ(LineEndStop(text, 4, 7), 7);
    EXPECT_EQ(LineEndStop(text, 4, 4), 4);
}

TEST(CaretMoves, BlinkAsTheSystemSays) {
    static const struct {
        UINT system;
        UINT period;
    } kCases[] = {{530, 530}, {0, 500}, {INFINITE, 0}, {1, 1}};  // INFINITE: the caret must not blink
    for (const auto& c : kCases) EXPECT_EQ(CaretBlinkPeriod(c.system), c.period) << c.system;
}

TEST(ScrollArithmetic, PagesLinesWheelAndZoom) {
    EXPECT_EQ(PageStepCount(600, 20), 28);
    EXPECT_EQ(PageStepCount(30, 20), 1);
    EXPECT_EQ(PageStepCount(600, 0), 598);
    EXPECT_EQ(ScrollLineFor(96, 14, 100), 28);
    EXPECT_EQ(ScrollLineFor(144, 32, 500), 480);
    EXPECT_EQ(WheelScrollAmount(120, 3, 28, 500), -84);
    EXPECT_EQ(WheelScrollAmount(-120, 3, 28, 500), 84);
    EXPECT_EQ(WheelScrollAmount(-120, -1, 28, 500), 500);  // a page per notch
    EXPECT_EQ(HorizontalWheelTarget(100, 120, 96, 14, 100), 156);
    EXPECT_EQ(ClampZoom(510), 500);
    EXPECT_EQ(ClampZoom(30 - 10), 25);
    EXPECT_EQ(ClampZoom(25), 25);
    static const struct {
        int request;
        int expected;
    } kBar[] = {{SB_LINEUP, 272}, {SB_LINEDOWN, 328},  {SB_PAGEUP, -72},      {SB_PAGEDOWN, 672},
                {SB_THUMBTRACK, 77}, {SB_THUMBPOSITION, 77}, {SB_TOP, 0}, {SB_BOTTOM, 999}, {SB_ENDSCROLL, 300}};
    for (const auto& c : kBar) EXPECT_EQ(ScrollBarTarget(c.request, 300, 77, 400, 999, 28), c.expected) << c.request;
    // Steps near the ends of int stop there instead of wrapping around.
    EXPECT_EQ(ScrollBarTarget(SB_LINEDOWN, INT_MAX - 5, 0, 400, INT_MAX, 28), INT_MAX);
    EXPECT_EQ(ScrollBarTarget(SB_LINEUP, 0, 0, 400, 999, INT_MIN), INT_MAX);
    EXPECT_EQ(SaturatingAdd(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(HorizontalWheelTarget(INT_MAX - 1, 1200, 96, 14, 100), INT_MAX);
}
