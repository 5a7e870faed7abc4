/*
 * Tests the inline line breaker by laying out lists of spans with LayoutFixture and checking the
 * resulting Layout. Spans are built with TextSpanOf (text, style flags, optional link id),
 * LineBreakSpan or as image spans. Each case reads three things: layout.text (the paragraph text
 * plus one line feed at its end), the lines (each pointing into that text through textStart), and
 * the runs (each with geometry, font, colour, direction and kind). A last randomised test lays out
 * many mixed paragraphs, including zero and negative widths, to check that geometry and text stay
 * consistent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "GdiCount.h"
#include "LayoutTestSupport.h"
#include "images/ImageCache.h"

namespace {

// Hebrew words for the right-to-left cases; they are only ever compared whole, as substrings of
// run text.
const std::wstring kShalom = L"\u05E9\u05DC\u05D5\u05DD";
const std::wstring kOlam = L"\u05E2\u05D5\u05DC\u05DD";

// Long enough to wrap at each width tested below and written with single spaces only, so joining
// the lines with one space rebuilds it exactly.
const wchar_t kProse[] =
    L"The quick brown fox jumps over the lazy dog while the patient reader waits for the line to wrap at "
    L"a space, never inside a word, and the paragraph keeps its words in order.";


TEST(LineBreak, WrapsAtSpacesAndKeepsTheTextWhole) {
    // Starts far above any real count so the first width always passes the fewer-lines check.
    size_t previousLines = 1000;
    for (int width : {120, 240, 480, 2000}) {
        LayoutFixture f;
        f.Lay({TextSpanOf(kProse)}, width);
        SCOPED_TRACE("width " + std::to_string(width));
        EXPECT_EQ(f.layout.text, std::wstring(kProse) + L"\n") << "wrapped lines add no LF";
        f.ExpectSoundGeometry(width);
        EXPECT_LT(f.layout.lines.size(), previousLines) << "fewer lines when wider";
        previousLines = f.layout.lines.size();
        std::wstring joined;
        for (const std::wstring& line : f.LineTexts()) {
            // A line's trailing space belongs to no run, so the line text ends on a letter or
            // punctuation and the join below puts the space back.
            EXPECT_NE(line.back(), L' ') << "spaces at the end of a line are in no run";
            joined += line + L" ";
        }
        // Since each line got one space appended, the join ends in one extra space; matching
        // kProse plus a space shows no word was split or dropped.
        EXPECT_EQ(joined, std::wstring(kProse) + L" ") << "lines break at spaces only";
        // Each line's text starts where its first run does.
        for (const LayoutLine& line : f.layout.lines)
            EXPECT_EQ(f.layout.text[size_t(line.textStart) - 1 + (line.textStart == 0)], line.textStart ? L' ' : L'T');
    }
    // At a width far beyond the text, all of it fits on one line.
    LayoutFixture wide;
    wide.Lay({TextSpanOf(kProse)}, 100000);
    EXPECT_EQ(wide.layout.lines.size(), 1u);
    // One style throughout, so all the words on that one line join into a single run.
    EXPECT_EQ(wide.layout.runs.size(), 1u) << "words of one style merge into one run";
}

TEST(LineBreak, CutsAWordWiderThanTheLine) {
    LayoutFixture f;
    const std::wstring word = L"Pneumonoultramicroscopicsilicovolcanoconiosis";
    // At 60 px the long word must be cut, so its pieces take at least two lines between the lines
    // holding "a" and "b".
    f.Lay({TextSpanOf(L"a " + word + L" b")}, 60);
    f.ExpectSoundGeometry(60);
    std::vector<std::wstring> lines = f.LineTexts();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), L"a");
    EXPECT_EQ(lines.back(), L"b");
    std::wstring joined;
    // Joins only the middle lines; the pieces of the cut word must rebuild it with no characters
    // added or lost.
    for (size_t i = 1; i + 1 < lines.size(); ++i) joined += lines[i];
    EXPECT_EQ(joined, word);
    for (const LayoutLine& line : f.layout.lines) EXPECT_LE(line.right - line.left, 60);
}

TEST(LineBreak, NeverCutsBetweenTheHalvesOfASurrogatePair) {
    LayoutFixture f;
    std::wstring word;
    // Forty copies of one surrogate pair, with no spaces, so any break must fall inside this one
    // long word.
    for (int i = 0; i < 40; ++i) word += std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};
    f.Lay({TextSpanOf(word)}, 50);
    ASSERT_GT(f.layout.lines.size(), 1u);
    for (const ::Run& run : f.layout.runs) {
        // Each pair takes two UTF-16 units starting at offset 0, so an even start and an even
        // length mean no run begins or ends between a high and a low surrogate.
        EXPECT_EQ(run.textStart % 2, 0);
        EXPECT_EQ(run.textLength % 2, 0);
    }
}

TEST(LineBreak, BreaksBetweenCjkCharacters) {
    LayoutFixture f;
    std::wstring text;
    // Thirty ideographs 7 code points apart, with no spaces; any wrap here must come from breaking
    // between ideographs.
    for (int i = 0; i < 30; ++i) text += wchar_t(0x4E00 + i * 7);
    f.Lay({TextSpanOf(text)}, 100);
    f.ExpectSoundGeometry(100);
    ASSERT_GT(f.layout.lines.size(), 1u);
    std::wstring joined;
    for (const std::wstring& line : f.LineTexts()) joined += line;
    EXPECT_EQ(joined, text);
    // Breaking between ideographs inserts nothing into the text but the paragraph's final line
    // feed.
    EXPECT_EQ(f.layout.text, text + L"\n");
}

TEST(LineBreak, TouchingSpansOfTwoStylesStayTogether) {
    // "xx" + bold "yyyy" + "zz" touch without a space: at any width they fit, no line breaks between them.
    for (int width = 200; width < 420; width += 11) {
        LayoutFixture f;
        f.Lay({TextSpanOf(L"aaaa bbbb cccc dd xx"), TextSpanOf(L"yyyy", SpanStyle::Bold), TextSpanOf(L"zz eeee ffff")},
              width);
        for (const std::wstring& line : f.LineTexts()) {
            if (line.find(L'y') != std::wstring::npos) {
                // Whichever line holds the bold part also holds the plain letters on both sides of
                // it.
                EXPECT_NE(line.find(L"xxyyyyzz"), std::wstring::npos) << width;
            }
        }
    }
}

TEST(LineBreak, PutsRightToLeftWordsInVisualOrder) {
    LayoutFixture f;
    // Two Hebrew words of different styles inside English: they stay separate runs, in reversed order.
    f.Lay({TextSpanOf(L"Hello "), TextSpanOf(kShalom, SpanStyle::Bold), TextSpanOf(L" " + kOlam + L" world")}, 2000);
    ASSERT_EQ(f.layout.lines.size(), 1u);
    f.ExpectSoundGeometry(2000);
    std::vector<const ::Run*> runs = f.LineRuns(f.layout.lines[0]);
    std::vector<std::wstring> visual;
    for (const ::Run* r : runs) visual.push_back(f.RunText(*r));
    // Index of the first visual run containing s, or -1 when none does.
    auto pos = [&](const std::wstring& s) {
        for (size_t i = 0; i < visual.size(); ++i)
            if (visual[i].find(s) != std::wstring::npos) return int(i);
        return -1;
    };
    EXPECT_EQ(pos(L"Hello"), 0);
    EXPECT_EQ(pos(L"world"), int(visual.size()) - 1);
    // Between the Latin words, consecutive right-to-left words appear reversed: the later word
    // sits to the left.
    EXPECT_LT(pos(kOlam), pos(kShalom)) << "the second Hebrew word stands left of the first";
    EXPECT_TRUE(runs[size_t(pos(kShalom))]->rtl);
    EXPECT_FALSE(runs[0]->rtl);
    // The paragraph's direction comes out left-to-right here, so the line starts at the fixture's
    // left edge.
    EXPECT_EQ(f.layout.lines[0].left, LayoutFixture::kLeft) << "a left-to-right paragraph is left-aligned";
}

TEST(LineBreak, RightToLeftParagraphIsRightAlignedAndReversed) {
    LayoutFixture f;
    // Starts with a Hebrew word, so the paragraph takes right-to-left direction and is
    // right-aligned.
    const std::wstring text = kShalom + L" hello " + kOlam + L" ";
    f.Lay({TextSpanOf(text)}, 600);
    ASSERT_EQ(f.layout.lines.size(), 1u);
    const LayoutLine& line = f.layout.lines[0];
    // The line ends exactly at the right edge of the 600 px box even though the text ends in a
    // space.
    EXPECT_EQ(line.right, LayoutFixture::kLeft + 600) << "trailing spaces do not shift a right-aligned line";
    std::vector<const ::Run*> runs = f.LineRuns(line);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NE(f.RunText(*runs[0]).find(kOlam), std::wstring::npos);
    // The spaces around "hello" join the right-to-left runs on either side, leaving the Latin run
    // with the word alone.
    EXPECT_EQ(f.RunText(*runs[1]), L"hello") << "the space before a Hebrew word takes the paragraph's level";
    EXPECT_NE(f.RunText(*runs[2]).find(kShalom), std::wstring::npos);
    EXPECT_TRUE(runs[0]->rtl && runs[2]->rtl && !runs[1]->rtl);
}

TEST(LineBreak, AlignsInItsBox) {
    for (Alignment a : {Alignment::Left, Alignment::Center, Alignment::Right}) {
        LayoutFixture f;
        f.Lay({TextSpanOf(L"centred words ")}, 500, a);
        const LayoutLine& line = f.layout.lines[0];
        // Slack is the box width minus the line width; for a 300 px line, Center expects 100 and
        // Right expects 200.
        const int slack = 500 - (line.right - line.left);
        const int expected = a == Alignment::Left ? 0 : a == Alignment::Center ? slack / 2 : slack;
        EXPECT_EQ(line.left - LayoutFixture::kLeft, expected) << int(a);
    }
    LayoutFixture f;
    LayoutBox centred;
    centred.align = Alignment::Center;
    // With Alignment::Default passed to Lay, the box's own Center alignment decides, so the line
    // moves right of kLeft.
    f.Lay({TextSpanOf(L"in a centred box")}, 500, Alignment::Default, false, centred);
    EXPECT_GT(f.layout.lines[0].left, LayoutFixture::kLeft);
}

TEST(LineBreak, MixedStylesAndLinksMakeSeparateRuns) {
    LayoutFixture f;
    f.Lay({TextSpanOf(L"plain words "), TextSpanOf(L"bold", SpanStyle::Bold), TextSpanOf(L" "),
           TextSpanOf(L"a link", SpanStyle::Underline, 0), TextSpanOf(L" "), TextSpanOf(L"code", SpanStyle::Code),
           TextSpanOf(L" "), TextSpanOf(L"gone", SpanStyle::Strike)},
          2000);
    f.ExpectSoundGeometry(2000);
    std::vector<const ::Run*> runs = f.LineRuns(f.layout.lines[0]);
    std::vector<std::wstring> texts;
    for (const ::Run* r : runs) texts.push_back(f.RunText(*r));
    // One run per span: the change of style or link at each span boundary splits the run even
    // where the text is only a space.
    const std::vector<std::wstring> expected = {L"plain words ", L"bold", L" ", L"a link", L" ", L"code", L" ", L"gone"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(runs[3]->linkId, 0);
    // A link run takes the style's link colour and an underline, while plain text keeps link id -1
    // and the text colour.
    EXPECT_EQ(runs[3]->colour, f.style.link);
    EXPECT_EQ(runs[3]->decoration, RunDecoration::Underline);
    EXPECT_EQ(runs[0]->linkId, -1);
    EXPECT_EQ(runs[0]->colour, f.style.text);
    EXPECT_EQ(runs[5]->colour, f.style.inlineCodeText);
    EXPECT_EQ(runs[7]->decoration, RunDecoration::Strike);
    EXPECT_NE(runs[1]->font, runs[0]->font);
    // The plain space run has the same font as the plain text; only bold changes the font.
    EXPECT_EQ(runs[2]->font, runs[0]->font);
    // The code box is made just before its text and holds the padded text.
    auto code = std::find_if(f.layout.runs.begin(), f.layout.runs.end(),
                             [](const ::Run& r) { return r.kind == RunKind::RoundBox; });
    ASSERT_NE(code, f.layout.runs.end());
    // The run right after the rounded box holds the code text, and the box extends past it on both
    // sides.
    const ::Run& text = *(code + 1);
    EXPECT_EQ(f.RunText(text), L"code");
    EXPECT_LT(code->rect.left, text.rect.left);
    EXPECT_GT(code->rect.right, text.rect.right);
    EXPECT_EQ(code->linkId, -1);
}

TEST(LineBreak, LineBreaksMakeLinesAndLineFeeds) {
    LayoutFixture f;
    f.Lay({TextSpanOf(L"one"), LineBreakSpan(), LineBreakSpan(), TextSpanOf(L" two"), LineBreakSpan()}, 500);
    // Two breaks in a row leave an empty middle line; the trailing break adds no line of its own.
    ASSERT_EQ(f.layout.lines.size(), 3u) << "an empty line between, none after the last break";
    EXPECT_EQ(f.layout.lines[1].runCount, 0);
    // "one" fills offsets 0 to 2 and its line feed is at 3, so the second break's line feed is at
    // 4.
    EXPECT_EQ(f.layout.lines[1].textStart, 4) << "an empty line starts at its own line feed";
    const int H = f.layout.lines[1].bottom - f.layout.lines[1].top;
    EXPECT_EQ(H, 30) << "line height 1.5 x 20 px";
    // The leading space of " two" is dropped, so "two" starts at offset 5, right after the two
    // line feeds.
    EXPECT_EQ(f.layout.text, L"one\n\ntwo\n\n") << "each break is a line feed; a line's leading blank goes";
    EXPECT_EQ(f.layout.lines[2].textStart, 5);
    EXPECT_EQ(f.LineTexts()[2], L"two");
    // The break separates "one" from "two" even though neither side has a space.
    EXPECT_EQ(f.layout.wordCount, 2) << "the words on either side of a break are two";
}

TEST(LineBreak, ShiftedTextEnlargesTheLine) {
    LayoutFixture plain, sup, sub;
    plain.Lay({TextSpanOf(L"x")}, 500);
    sup.Lay({TextSpanOf(L"x"), TextSpanOf(L"2", SpanStyle::Superscript)}, 500);
    sub.Lay({TextSpanOf(L"x"), TextSpanOf(L"2", SpanStyle::Subscript)}, 500);
    const LayoutLine& p = plain.layout.lines[0];
    const LayoutLine& up = sup.layout.lines[0];
    const LayoutLine& down = sub.layout.lines[0];
    // A superscript can only raise the space above the baseline, and a subscript the space below
    // it, compared with plain "x".
    EXPECT_GE(up.baseline - up.top, p.baseline - p.top);
    EXPECT_GE(down.bottom - down.baseline, p.bottom - p.baseline);
    // y grows downward, so the raised run's baseline is above the line's and the lowered run's is
    // below it.
    EXPECT_LT(sup.layout.runs.back().baseline, up.baseline);
    EXPECT_GT(sub.layout.runs.back().baseline, down.baseline);
}

TEST(LineBreak, CountsWordsAndEndsEachParagraphInOneLf) {
    LayoutFixture f;
    // The apostrophe splits "don't" into two words, which gives 4 words in all.
    int y = f.Lay({TextSpanOf(L"We don't stop")}, 500);
    EXPECT_EQ(f.layout.wordCount, 4);
    LayoutPass pass(f.layout, f.style);
    LayoutBox box;
    box.width = 500;
    // A second paragraph is laid into the same layout starting at the y the first one returned,
    // adding lines, text and words to what is already there.
    int y2 = LayoutInlines(pass, {TextSpanOf(L"second  one")}, ParagraphStyle(), box, y, Alignment::Default);
    EXPECT_GT(y2, y);
    EXPECT_EQ(f.layout.lines[1].top, y);
    // The double space in "second  one" comes out as one space; each paragraph ends in exactly one
    // line feed.
    EXPECT_EQ(f.layout.text, L"We don't stop\nsecond one\n");
    // "We don't stop\n" is 14 units long, so the second line starts at 14.
    EXPECT_EQ(f.layout.lines[1].textStart, 14);
    // Word counts add up across paragraphs: 4 + 2.
    EXPECT_EQ(f.layout.wordCount, 6);
    // An empty span list returns y 0 and adds no line.
    EXPECT_EQ(f.Lay({}, 500, Alignment::Default), 0) << "no items: nothing laid out";
    EXPECT_EQ(f.layout.lines.size(), 2u);
}

TEST(LineBreak, CountsWordsAcrossRunsOfPlainAndOtherCharacters) {
    // Plain characters are counted several at a time: words across those groups, the characters just
    // beside letters and digits, and groups holding others must count as one by one.
    const struct {
        const wchar_t* text;
        int words;
    } cases[] = {
        {L"abcdefghijklmnopqrstuvwxyz", 1},
        {L"abcdefghijklmno pqrstuvwxyz", 2},
        {L"a@b[c`d{e/f:g", 7},
        {L"0123456789 AZaz", 2},
        {L"1234567\x00E9" L"abcdefghijklmnopqrstuvwxyz", 1},
        {L"word1234 \x00E9t\x00E9 caf\x00E9s and more words", 6},
        {L"abcdefg \x05D0\x05D1 h", 3},
        {L"x y", 2},
    };
    for (const auto& c : cases) {
        LayoutFixture f;
        f.Lay({TextSpanOf(c.text)}, 2000);
        EXPECT_EQ(f.layout.wordCount, c.words) << std::wstring(c.text).size() << " units";
    }
}

TEST(LineBreak, PicturesStandOnTheBaselineAndFitTheBox) {
    LayoutFixture f;
    ImageCache cache;
    f.style.images = &cache;
    auto picture = std::make_shared<Picture>();
    // A 200 by 100 picture, 4 bytes per pixel, all set to 255.
    picture->Assign(std::vector<uint8_t>(200 * 100 * 4, 255), 200, 100, 200, 100);
    InlineSpan image;
    image.kind = SpanKind::Image;
    image.text = L"alt";
    SpanImage shown;
    shown.title = L"A title";
    shown.imageBytes = std::make_shared<const std::string>("bytes");
    image.image = MakeSharedRecord<SpanImage>(shown);
    // The cache entry is keyed by "mem:" and the address of the span's byte buffer; the checks
    // below expect the layout to find this picture under that key.
    cache.pictures[L"mem:" + std::to_wstring(reinterpret_cast<uintptr_t>(shown.imageBytes.get()))] = picture;

    LayoutFixture plain;
    plain.Lay({TextSpanOf(L"x")}, 500);
    f.Lay({TextSpanOf(L"x "), image}, 500);
    const LayoutLine& line = f.layout.lines[0];
    auto run = std::find_if(f.layout.runs.begin(), f.layout.runs.end(),
                            [](const ::Run& r) { return r.kind == RunKind::Picture; });
    ASSERT_NE(run, f.layout.runs.end());
    // The picture's bottom sits on the baseline, so its full 100 px height lies above it.
    EXPECT_EQ(run->rect.bottom, line.baseline);
    EXPECT_EQ(run->rect.bottom - run->rect.top, 100);
    // The picture is taller than the text's ascent, so the line's ascent grows to the picture's
    // 100 px.
    EXPECT_EQ(line.baseline - line.top, 100) << "the picture is taller than the text's ascent";
    EXPECT_EQ(run->picture, picture);
    ASSERT_EQ(f.layout.titles.size(), 1u);
    EXPECT_EQ(run->titleIndex, 0);
    // The picture's alt text is not copied into layout.text.
    EXPECT_EQ(f.layout.text, L"x \n") << "a picture adds no text";

    LayoutFixture narrow;
    narrow.style.images = &cache;
    narrow.Lay({image}, 100);
    auto small = std::find_if(narrow.layout.runs.begin(), narrow.layout.runs.end(),
                              [](const ::Run& r) { return r.kind == RunKind::Picture; });
    ASSERT_NE(small, narrow.layout.runs.end());
    // In a 100 px box the 200 px picture is scaled by one half in both directions: 100 by 50.
    EXPECT_EQ(small->rect.right - small->rect.left, 100) << "twice as wide as the box: halved";
    EXPECT_EQ(small->rect.bottom - small->rect.top, 50);

    // A negative width is read as a percentage of the box: -50 in a 600 px box gives 300 px, and
    // the height keeps the 2:1 ratio, giving 150.
    shown.width = -50;
    image.image = MakeSharedRecord<SpanImage>(shown);
    LayoutFixture percent;
    percent.style.images = &cache;
    percent.Lay({image}, 600);
    auto half = std::find_if(percent.layout.runs.begin(), percent.layout.runs.end(),
                             [](const ::Run& r) { return r.kind == RunKind::Picture; });
    ASSERT_NE(half, percent.layout.runs.end());
    EXPECT_EQ(half->rect.right - half->rect.left, 300);
    EXPECT_EQ(half->rect.bottom - half->rect.top, 150);
}

TEST(LineBreak, PictureWithoutCacheShowsItsPlaceholder) {
    LayoutFixture f;
    InlineSpan image;
    image.kind = SpanKind::Image;
    auto shown = MakeSharedRecord<SpanImage>();
    // A 50-character name between a folder and an extension, with no image cache set on the style.
    shown->source = L"pictures/" + std::wstring(50, L'n') + L".png";
    image.image = std::move(shown);
    f.Lay({TextSpanOf(L"see"), image, TextSpanOf(L"here")}, 2000);
    // The placeholder name is cut to 40 characters followed by an ellipsis.
    const std::wstring name = std::wstring(40, L'n') + L"\u2026";
    // Spaces are added on both sides of the placeholder, and its text keeps neither the folder nor
    // the extension.
    EXPECT_EQ(f.layout.text, L"see " + name + L" here\n");
    auto label = std::find_if(f.layout.runs.begin(), f.layout.runs.end(),
                              [](const ::Run& r) { return r.kind == RunKind::Label; });
    ASSERT_NE(label, f.layout.runs.end());
    EXPECT_EQ(label->label, std::wstring(1, wchar_t(0xEB9F)));
    EXPECT_EQ(label->colour, f.style.mutedText);
    bool mutedName = false;
    for (const ::Run& r : f.layout.runs)
        if (r.kind == RunKind::Text && f.RunText(r).find(name) != std::wstring::npos) mutedName = r.colour == f.style.mutedText;
    EXPECT_TRUE(mutedName);
}

TEST(LineBreak, LayingOutAgainLeaksNoGdiObjects) {
    // Mixes long wrapped text, bold, right-to-left, code and small italic, so the fonts, boxes and
    // bidi runs all get made.
    SpanList spans = {TextSpanOf(kProse), TextSpanOf(L"bold", SpanStyle::Bold),
                                     TextSpanOf(L" " + kShalom + L" "), TextSpanOf(L"code", SpanStyle::Code),
                                     TextSpanOf(L" small", SpanStyle::Small | SpanStyle::Italic)};
    // Each cycle uses a fresh Layout and RenderStyle and lays out at three widths, clearing and
    // setting faces before each pass.
    auto cycle = [&] {
        Layout layout;
        RenderStyle style;
        for (int width : {80, 300, 900}) {
            layout.Clear();
            layout.SetFaces(style);
            LayoutPass pass(layout, style);
            LayoutBox box;
            box.width = width;
            LayoutInlines(pass, spans, ParagraphStyle(), box, 0, Alignment::Default);
        }
    };
    // The first cycle runs before counting, so objects made once and then kept are not taken for
    // leaks; thirty more cycles must leave the count unchanged.
    cycle();
    const int before = CountGdiObjects();
    for (int i = 0; i < 30; ++i) cycle();
    EXPECT_EQ(CountGdiObjects(), before);
}

}  // namespace

namespace {

// Random paragraphs of every kind of character and style at widths down to nothing: the geometry stays
// sound and the text whole.
TEST(LineBreak, HostileParagraphsStaySound) {
    // Words, spaces, tabs, CR and LF, two right-to-left scripts, ideographs, a surrogate pair, a
    // lone high surrogate, a combining mark, digits, punctuation and two bidi controls.
    const std::wstring pool[] = {L"word", L" ", L"  ", L"\t", L"\n", L"\r", kShalom, L"\u0645\u0631\u062D\u0628\u0627",
                                 L"\u6F22\u5B57", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)},
                                 std::wstring(1, wchar_t(0xD800)), L"\u0301", L"123", L"!?", L"\u200F", L"\u202E"};
    const int32_t styles[] = {0, SpanStyle::Bold, SpanStyle::Code, SpanStyle::Kbd | SpanStyle::Superscript,
                              SpanStyle::Mark | SpanStyle::Subscript, SpanStyle::Small | SpanStyle::Italic};
    unsigned seed = 7;
    // A fixed-seed linear congruential generator returning 15 bits, 0 to 32767, so every run of
    // the test replays the same 300 rounds.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 300; ++round) {
        SpanList spans;
        const int count = 1 + int(next() % 12);
        for (int s = 0; s < count; ++s) {
            if (next() % 9 == 0) {
                spans.push_back(LineBreakSpan());
                continue;
            }
            std::wstring text;
            const int parts = 1 + int(next() % 8);
            for (int k = 0; k < parts; ++k) text += pool[next() % std::size(pool)];
            // The third argument is -1, 0 or 1, so spans carry link 0, link 1 or no link.
            spans.push_back(TextSpanOf(text, styles[next() % std::size(styles)], int(next() % 3) - 1));
        }
        // Widths run from -20 to 279, so zero and negative widths are included.
        const int width = int(next() % 300) - 20;
        LayoutFixture f;
        // All four alignment values occur, with Lay's boolean fourth argument set both ways.
        f.Lay(spans, width, Alignment(next() % 4), next() % 2 == 0);
        SCOPED_TRACE("round " + std::to_string(round) + " width " + std::to_string(width));
        // The geometry check needs a positive width, so widths under 1 are checked against 1.
        f.ExpectSoundGeometry(std::max(1, width));
        if (!f.layout.text.empty()) {
            // Whatever the input, non-empty text ends in a line feed.
            EXPECT_EQ(f.layout.text.back(), L'\n');
        }
        for (const ::Run& run : f.layout.runs) {
            EXPECT_LE(run.rect.left, run.rect.right);
            EXPECT_LE(run.rect.top, run.rect.bottom);
        }
    }
}

}  // namespace
