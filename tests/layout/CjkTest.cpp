// Chinese, Japanese and Korean text and emoji, measured and drawn with real glyphs: set-up installs a CJK
// and an emoji font and links them behind every face the layout asks for, so their breaking is exercised
// with the widths a user's machine gives rather than with boxes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "LayoutFixtures.h"
#include "LayoutTestSupport.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"

namespace {

// The pixels of one text drawn black on white in a font of the layout.
std::vector<uint32_t> Draw(Layout& layout, int font, const std::wstring& text, int size) {
    Canvas canvas(size, size);
    HGDIOBJ previous = SelectObject(canvas.dc, layout.fonts[size_t(font)].font);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    SetBkMode(canvas.dc, TRANSPARENT);
    ExtTextOutW(canvas.dc, 2, 2, 0, nullptr, text.data(), UINT(text.size()), nullptr);
    GdiFlush();
    std::vector<uint32_t> out(canvas.bits, canvas.bits + size_t(size) * size_t(size));
    SelectObject(canvas.dc, previous);
    return out;
}

struct ScriptCase {
    const char* name;
    std::wstring a, b;  // two different characters of the script
};

const ScriptCase kScripts[] = {
    {"Chinese", L"\u4e2d", L"\u6587"},
    {"Japanese kana", L"\u3042", L"\u30ab"},
    {"Korean", L"\ud55c", L"\uae00"},
    // Emoji of the Basic Multilingual Plane: GDI under wine draws none above it, whatever the fonts.
    {"emoji", L"\u2705", L"\u2b50"},
};

// Two different characters that draw alike are the same missing-glyph box; a real glyph of these scripts
// is about as wide as the font is high.
TEST(Cjk, EveryFaceOfTheLayoutHasRealGlyphs) {
    LayoutFixture f;
    struct Face {
        const char* name;
        int face;
        bool bold;
    };
    const Face kFaces[] = {{"text", FaceIndex::Text, false}, {"bold text", FaceIndex::Text, true},
                           {"code", FaceIndex::Code, false}};
    for (const Face& face : kFaces) {
        const int font = f.layout.GetFont(face.face, 24, face.bold, false);
        for (const ScriptCase& script : kScripts) {
            SCOPED_TRACE(std::string(face.name) + ", " + script.name);
            EXPECT_TRUE(Draw(f.layout, font, script.a, 40) != Draw(f.layout, font, script.b, 40))
                << "the two characters draw as the same box";
            const int width = f.layout.MeasureText(font, script.a.data(), int(script.a.size()));
            EXPECT_GE(width, 16);
            EXPECT_LE(width, 36);
        }
    }
}

// A CJK line breaks between any two characters, so every line but the last is filled to within one
// character of the width.
TEST(Cjk, CjkTextBreaksBetweenAnyTwoCharacters) {
    for (const ScriptCase& script : kScripts) {
        if (script.a.size() != 1) continue;
        SCOPED_TRACE(script.name);
        LayoutFixture f;
        std::wstring text;
        for (int i = 0; i < 30; ++i) text += i % 2 ? script.a : script.b;
        const int font = f.layout.GetFont(FaceIndex::Text, 20, false, false);
        const int glyph = f.layout.MeasureText(font, script.a.data(), 1);
        constexpr int kWidth = 200;
        f.Lay({TextSpanOf(text)}, kWidth);
        f.ExpectSoundGeometry(kWidth);
        ASSERT_GE(f.layout.lines.size(), 2u);
        for (size_t i = 0; i + 1 < f.layout.lines.size(); ++i) {
            const LayoutLine& line = f.layout.lines[i];
            EXPECT_LE(line.right - line.left, kWidth);
            EXPECT_GT(line.right - line.left, kWidth - 2 * glyph) << "line " << i;
        }
    }
}

// A word of emoji beyond the Basic Multilingual Plane is cut between characters, never between the two
// halves of one.
TEST(Cjk, AWordOfEmojiIsCutBetweenCharacters) {
    LayoutFixture f;
    std::wstring text;
    for (int i = 0; i < 40; ++i) text += i % 2 ? L"\U0001F600" : L"\U0001F680";
    constexpr int kWidth = 150;
    f.Lay({TextSpanOf(text)}, kWidth);
    f.ExpectSoundGeometry(kWidth);
    ASSERT_GE(f.layout.lines.size(), 3u);
    for (const LayoutLine& line : f.layout.lines) {
        for (const ::Run* run : f.LineRuns(line)) {
            EXPECT_EQ(run->textStart % 2, 0);
            EXPECT_EQ(run->textLength % 2, 0);
        }
        EXPECT_LE(line.right - line.left, kWidth);
    }
}

// Characters beyond the Basic Multilingual Plane, two UTF-16 units each: two emoji and a mathematical letter.
const std::wstring kBeyondBmp[] = {L"\U0001F600", L"\U0001F680", L"\U0001D538"};

// No run, line, hit or word range of the layout starts or ends between the halves of a pair.
void ExpectPairsWhole(Layout& layout) {
    const std::wstring& text = layout.text;
    for (const LayoutLine& line : layout.lines) EXPECT_FALSE(SplitsPair(text, size_t(line.textStart)));
    for (const ::Run* run : TextRuns(layout)) {
        EXPECT_FALSE(SplitsPair(text, size_t(run->textStart))) << "a run starts inside a pair";
        EXPECT_FALSE(SplitsPair(text, size_t(run->textStart + run->textLength))) << "a run ends inside a pair";
        const int y = (run->rect.top + run->rect.bottom) / 2;
        for (int x = run->rect.left - 1; x <= run->rect.right + 1; ++x)
            EXPECT_FALSE(SplitsPair(text, size_t(layout.HitTestText(x, y)))) << "hit at x " << x;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        int start = 0, end = 0;
        layout.WordRange(int(i), start, end);
        EXPECT_FALSE(SplitsPair(text, size_t(start)) || SplitsPair(text, size_t(end))) << "word range at " << i;
    }
}

// A surrogate pair is one character wherever the layout puts it, at any width down to a line narrower than
// one of them: in headings, paragraphs, lists, quotes, tables, inline and block code, and the
// source view.
TEST(Cjk, ASurrogatePairIsOneCharacterEverywhere) {
    const std::wstring all = kBeyondBmp[0] + kBeyondBmp[1] + kBeyondBmp[2];
    const std::wstring kDocuments[] = {
        L"# Title " + all + L" end\n",
        L"Text " + all + all + L" and more " + all + L"\n",
        L"- item " + all + L"\n\n> quote " + all + L"\n",
        L"| a | b |\n|---|---|\n| " + all + L" | x" + all + L" |\n",
        L"```python\nprint('" + all + all + L"')  # " + all + L"\nx = 1\n```\n",
        L"`" + all + L"` **" + all + L"**\n",
    };
    for (const std::wstring& markdown : kDocuments) {
        Document doc;
        ParseMarkdown(markdown, doc, doc.root);
        // The large font makes one character wider than the narrowest line.
        for (const auto& [width, fontPx] : {std::pair{50, 120.0}, {50, 20.0}, {90, 20.0}, {600, 20.0}}) {
            SCOPED_TRACE(testing::PrintToString(markdown) + " at width " + std::to_string(width) + ", font " +
                         std::to_string(int(fontPx)));
            RenderStyle style = TestStyle();
            style.contentWidth = width;
            style.fontPx = fontPx;
            Layout preview;
            LayoutDocument(preview, doc, style);
            EXPECT_NE(preview.text.find(all), std::wstring::npos);
            ExpectPairsWhole(preview);
            Layout source;
            LayoutSource(source, markdown, L"markdown", style);
            ExpectPairsWhole(source);
        }
    }
    LayoutFixture words;
    words.Lay({TextSpanOf(L"one " + kBeyondBmp[0] + L" " + kBeyondBmp[2] + kBeyondBmp[2] + L" two")}, 600);
    EXPECT_EQ(words.layout.wordCount, 4) << "a pair is one character of a word";
}

// Where the platform draws characters beyond the Basic Multilingual Plane, a paragraph of one paints its
// glyph and is as wide as the platform measures the pair. GDI under wine takes the units of ExtTextOutW and
// GetTextExtentPoint32W one by one and draws each half as the missing-glyph box, in every font, even one
// that has the glyph (a pair drawn alone in Symbola gives the same pixels for all three characters), so
// there the check has nothing to tell apart.
TEST(Cjk, ASurrogatePairIsDrawnAsOneGlyph) {
    LayoutFixture probe;
    const int font = probe.layout.GetFont(FaceIndex::Text, 20, false, false);
    if (Draw(probe.layout, font, kBeyondBmp[0], 40) == Draw(probe.layout, font, kBeyondBmp[1], 40))
        GTEST_SKIP() << "GDI here draws a character beyond U+FFFF as boxes, whatever the font";
    std::vector<std::vector<uint32_t>> painted;
    for (const std::wstring& character : kBeyondBmp) {
        LayoutFixture f;
        f.Lay({TextSpanOf(character)}, 200);
        ASSERT_EQ(TextRuns(f.layout).size(), 1u);
        const ::Run& run = *TextRuns(f.layout)[0];
        EXPECT_EQ(run.textLength, 2);
        EXPECT_EQ(run.rect.right - run.rect.left, f.layout.MeasureText(run.font, character.data(), 2));
        Canvas canvas(60, 40);
        f.layout.Paint(canvas.dc, 0, 0, RECT{0, 0, 60, 40}, 0, 0, -1, RGB(0, 200, 0));
        GdiFlush();
        painted.emplace_back(canvas.bits, canvas.bits + 60 * 40);
    }
    EXPECT_NE(painted[0], painted[1]) << "two emoji paint alike";
    EXPECT_NE(painted[0], painted[2]);
}

}  // namespace
