// Texts measured by adding up advance widths lay out exactly as texts measured by GDI.
#include <gtest/gtest.h>

#include <string>

#include "LayoutFixtures.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"

namespace {

// Latin with accents and letter pairs fonts kern, punctuation, tabs, code, emphasis, headings of every size, Arabic and Hebrew, CJK,
// emoji, combining marks, soft hyphens, zero-width characters and words too long for a narrow line.
const wchar_t kVariedMarkdown[] =
    L"# Überschrift: « Ça, c’est ça » — 2024\n\n"
    L"## Second level with `inline code` and **bold *nested italic***\n\n"
    L"### Third\tlevel\t\ttabs\n\n#### Fourth ~~struck~~ level\n\n##### Fifth\n\n###### Sixth, smallest\n\n"
    L"Plain text: naïve café, Ærøskøbing, Łódź, Ševčík, “quotes”, ‘single’, dash – and — ellipsis… "
    L"Pairs a font may kern: AV AW AY Ta Te To Tr Ty Va Wa We Yo LT LV P. F, r. y. ff fi fl. "
    L"price 12,50 € or $3.99; 50% off! (brackets) [square] {curly} <angle> a/b\\c | pipe ^ caret ~ tilde.\n"
    L"**Bold words that wrap across a line or two of the paragraph**, *italic words likewise*, "
    L"***both at once***, `code span with  two spaces`, <kbd>Ctrl</kbd>+<kbd>C</kbd>, ==marked==.\n\n"
    L"Greek αβγδε ΩΨΦ and Cyrillic Съешь же ещё этих мягких французских булок. Soft hy\u00adphen, "
    L"zero\u200bwidth, joiner\u200d here, combining e\u0301 and a\u0308, no-break\u00a0space, narrow\u202fspace.\n\n"
    L"العربية نص من اليمين إلى اليسار مع English في الوسط ١٢٣ and עברית גם כן.\n\n"
    L"日本語の文章と中文句子，还有한국어 문장도 있습니다。Emoji 😀👍🏽 and 👨‍👩‍👧 family, flag 🇩🇪.\n\n"
    L"Supercalifragilisticexpialidociousandthensomemorelettersthatneverendatallinthisonelongword "
    L"https://example.com/a/very/long/path/without/any/spaces/at/all/to/break/on?query=value&more=1\n\n"
    L"- a list item with **bold**\n  - nested *item* with `code`\n1. numbered one\n2. numbered two\n\n"
    L"> a quote with a [link](https://example.com) and text that runs on for a while to wrap\n\n"
    L"| col | Çolumn two | ✔ |\n|---|:---:|--:|\n| a | b é | 3 |\n| long cell text here | ü | ∑ |\n\n"
    L"```cpp\nint main() {\n\tstd::printf(\"héllo, wörld\\n\");  // comment — done\n"
    L"    return 0; /* a long code line that goes on and on and on well past the width of a narrow view */\n}\n```\n\n"
    L"```\nplain\tcode\twith\ttabs and العربية and 日本語\n```\n";

// Compares two layouts field by field: run kinds, fonts, rectangles, baselines and text ranges,
// then line edges and starts; sizes are asserted first so the indexing below stays in range.
void ExpectSameLayout(const Layout& a, const Layout& b) {
    ASSERT_EQ(a.runs.size(), b.runs.size());
    ASSERT_EQ(a.lines.size(), b.lines.size());
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.text, b.text);
    for (size_t i = 0; i < a.runs.size(); ++i) {
        const ::Run& x = a.runs[i];
        const ::Run& y = b.runs[i];
        SCOPED_TRACE("run " + std::to_string(i));
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.font, y.font);
        EXPECT_EQ(x.rect.left, y.rect.left);
        EXPECT_EQ(x.rect.top, y.rect.top);
        EXPECT_EQ(x.rect.right, y.rect.right);
        EXPECT_EQ(x.rect.bottom, y.rect.bottom);
        EXPECT_EQ(x.baseline, y.baseline);
        EXPECT_EQ(x.textStart, y.textStart);
        EXPECT_EQ(x.textLength, y.textLength);
        // Stops at the first run that differs so one shift is not reported for every later run;
        // HasFailure covers the whole test, so any earlier failure also ends this loop after one
        // run.
        if (testing::Test::HasFailure()) return;
    }
    for (size_t i = 0; i < a.lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(a.lines[i].top, b.lines[i].top);
        EXPECT_EQ(a.lines[i].bottom, b.lines[i].bottom);
        EXPECT_EQ(a.lines[i].left, b.lines[i].left);
        EXPECT_EQ(a.lines[i].right, b.lines[i].right);
        EXPECT_EQ(a.lines[i].textStart, b.lines[i].textStart);
        if (testing::Test::HasFailure()) return;
    }
}

TEST(Measure, AddedUpAdvancesLayOutExactlyAsGdiMeasures) {
    Document document;
    ParseMarkdownDocument(kVariedMarkdown, document);
    struct Faces {
        const wchar_t* text;
        const wchar_t* code;
    };
    // Two pairs of text and code faces, each at three widths; 60 px forces long words and the URL
    // to be cut.
    for (const Faces faces : {Faces{L"Segoe UI", L"Consolas"}, Faces{L"Times New Roman", L"Courier New"}}) {
        for (const int width : {900, 300, 60}) {
            SCOPED_TRACE(testing::Message() << "faces " << std::string(faces.text, faces.text + wcslen(faces.text))
                                            << ", width " << width);
            RenderStyle style = TestStyle();
            style.textFace = faces.text;
            style.codeFace = faces.code;
            style.contentWidth = width;
            Layout summed, measured;
            // With summing turned off, every measurement goes to GDI, which gives the reference
            // layout.
            measured.sumAdvances = false;
            LayoutDocument(summed, document, style);
            LayoutDocument(measured, document, style);
            // More than half of all measurements must come from summed advances, so the comparison
            // exercises the summing path and not just GDI.
            EXPECT_GT(summed.work.summedMeasurements, summed.work.measurements / 2);
            // The reference layout made no summed measurements at all.
            EXPECT_EQ(measured.work.summedMeasurements, 0);
            ExpectSameLayout(summed, measured);

            // The source view of the same text, both wrapped and unwrapped, as markdown and as
            // cpp, must also match exactly.
            for (const bool wrap : {true, false}) {
                style.wrap = wrap;
                LayoutSource(summed, kVariedMarkdown, L"markdown", style);
                LayoutSource(measured, kVariedMarkdown, L"markdown", style);
                EXPECT_GT(summed.work.summedMeasurements, 0);
                ExpectSameLayout(summed, measured);
                LayoutSource(summed, kVariedMarkdown, L"cpp", style);
                LayoutSource(measured, kVariedMarkdown, L"cpp", style);
                ExpectSameLayout(summed, measured);
            }
        }
    }
}

TEST(Measure, AdvancesAreLearnedOncePerCharacterAndFont) {
    Layout layout;
    RenderStyle style = TestStyle();
    layout.SetFaces(style);
    // The same face and size, plain and bold: two separate fonts, each with its own advance table.
    const int font = layout.GetFont(0, 16, false, false);
    const int bold = layout.GetFont(0, 16, true, false);
    int width = 0;
    // Arguments are font, text, length, pixel limit (-1 for none) and width out; the result is how
    // many characters were summed.
    ASSERT_EQ(layout.SumAdvances(font, L"abba", 4, -1, width), 4);
    EXPECT_GT(width, 0);
    int ab = 0;
    ASSERT_EQ(layout.SumAdvances(font, L"ab", 2, -1, ab), 2);
    // "abba" is twice "ab" in width, so advances are added one by one with no kerning between
    // pairs.
    EXPECT_EQ(2 * ab, width);
    // The first sum fills this font's whole table of kSummedChars entries at once.
    EXPECT_EQ(layout.fonts[size_t(font)].advances.size(), size_t(kSummedChars));
    EXPECT_GE(layout.fonts[size_t(font)].advances[L'a'], 0);
    // Summing with the plain font leaves the bold font's table untouched.
    EXPECT_TRUE(layout.fonts[size_t(bold)].advances.empty()) << "each font learns its own";
    // What cannot be summed is left to GDI, learned as such once.
    EXPECT_EQ(layout.SumAdvances(font, L"a\u0301", 2, -1, width), -1);
    EXPECT_EQ(layout.fonts[size_t(font)].advances[0x301], kMeasuredByGdi);
    // An ideograph also returns -1, leaving the measurement to GDI.
    EXPECT_EQ(layout.SumAdvances(font, L"\u65e5", 1, -1, width), -1);
    // A limit counts the characters that fit, as GetTextExtentExPointW does.
    int fitWidth = 0;
    // With a limit of exactly the width of "ab", two characters fit and the third does not; the
    // sum stops there and returns 2 before reaching the mark that would give -1.
    EXPECT_EQ(layout.SumAdvances(font, L"abba\u0301", 5, ab, fitWidth), 2) << "stops before what does not fit";
    EXPECT_EQ(fitWidth, ab);
    // A zero limit fits no characters.
    EXPECT_EQ(layout.SumAdvances(font, L"abba", 4, 0, fitWidth), 0);
    layout.sumAdvances = false;
    // With sumAdvances off, every call returns -1.
    EXPECT_EQ(layout.SumAdvances(font, L"ab", 2, -1, width), -1);
}

}  // namespace
