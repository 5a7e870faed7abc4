/*
 * Tests the YAML and Markdown tokenizers directly through tables of text and expected spans
 * checked by ExpectSpans. YAML cases run over the whole text through a small adapter, while two
 * further tests give a tokenizer a sub-range and expect spans only inside it. The Markdown
 * expectations cover front matter read as YAML keys, fences, lists, emphasis, links, code spans
 * and gemtext lines. A final test sends long lines through HighlightCode and checks only span
 * order and span count.
 */
#include "highlight/MarkdownTokenizers.h"

#include <gtest/gtest.h>

#include "SpanCheck.h"

using namespace tc;

namespace {

struct TokenizerCase {
    const char* name;
    std::wstring text;
    std::vector<ExpectedSpan> spans;
};

// Adapts TokenizeYaml, which takes a start and an end, to the two-argument form RunCases calls; 0
// and size_t(-1) cover the whole text.
void TokenizeWholeYaml(const std::wstring& text, std::vector<HighlightSpan>& spans) {
    TokenizeYaml(text, spans, 0, static_cast<size_t>(-1));
}

void RunCases(void (*tokenize)(const std::wstring&, std::vector<HighlightSpan>&),
              const std::vector<TokenizerCase>& cases) {
    for (const TokenizerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HighlightSpan> spans;
        tokenize(c.text, spans);
        // The fourth argument is true only for TokenizeMarkdown, whose expected lists are not all
        // in start order: in the first Markdown case a pipe at 137 is listed before the code span
        // at 131.
        ExpectSpans(c.text, spans, c.spans, tokenize == TokenizeMarkdown);
    }
}

}  // namespace

// In the first case !!timestamp and its date are expected as one Typ span from 49 to 71. The line
// under text: | is still read as key, colon and keyword, with on at 82 and yes at 86. In the
// numbers case "1 000" and "-x" get no Num span, while "12:30:00" is one Num span of 8.
TEST(YamlTokenizer, Cases) {
    RunCases(
        TokenizeWholeYaml,
        {
            {"anchors, aliases, tags and block scalars",
             L"base: &base\n"
             L"  name: \"x\" # note\n"
             L"copy: *base\n"
             L"when: !!timestamp 2024-01-31\n"
             L"text: |\n"
             L"  on: yes\r\n"
             L"fold: >-\n"
             L"- key: value\n"
             L"- - 42\n",
             {{0, 4, Att},  {4, 1, Pun},   {6, 5, Typ},   {14, 4, Att},  {18, 1, Pun},  {20, 3, Str},  {24, 6, Com},
              {31, 4, Att}, {35, 1, Pun},  {37, 5, Typ},  {43, 4, Att},  {47, 1, Pun},  {49, 22, Typ}, {72, 4, Att},
              {76, 1, Pun}, {78, 1, Pun},  {82, 2, Att},  {84, 1, Pun},  {86, 3, Kw},   {91, 4, Att},  {95, 1, Pun},
              {97, 1, Pun}, {100, 1, Pun}, {102, 3, Att}, {105, 1, Pun}, {113, 1, Pun}, {115, 1, Pun}, {117, 2, Num}}},
            {"comments and colours",
             L"color: #fff\n# whole line\nlink: a:b\na:b\nk: v # c",
             {{0, 5, Att}, {5, 1, Pun}, {12, 12, Com}, {25, 4, Att}, {29, 1, Pun}, {39, 1, Att}, {40, 1, Pun},
              {44, 3, Com}}},
            {"keywords are case-sensitive",
             L"on: yes\nenabled: Yes\nx: ~\ny: off",
             {{0, 2, Att}, {2, 1, Pun}, {4, 3, Kw}, {8, 7, Att}, {15, 1, Pun}, {21, 1, Att}, {22, 1, Pun}, {24, 1, Kw},
              {26, 1, Att}, {27, 1, Pun}, {29, 3, Kw}}},
            {"numbers",
             L"a: 42\nb: -1.5\nc: 0x1F\nd: 1e+3\ne: 12:30:00\nf: 1 000\ng: .5\nh: -x",
             {{0, 1, Att},  {1, 1, Pun},  {3, 2, Num},  {6, 1, Att},  {7, 1, Pun},  {9, 4, Num},
              {14, 1, Att}, {15, 1, Pun}, {17, 4, Num}, {22, 1, Att}, {23, 1, Pun}, {25, 4, Num},
              {30, 1, Att}, {31, 1, Pun}, {33, 8, Num}, {42, 1, Att}, {43, 1, Pun}, {51, 1, Att},
              {52, 1, Pun}, {54, 2, Num}, {57, 1, Att}, {58, 1, Pun}}},
            {"document markers", L"---\n--- \n----\n...\n", {{0, 3, Pun}, {4, 4, Pun}, {9, 4, Pun}, {14, 3, Pun}}},
            {"quoted keys and values",
             L"\"a b\": 'c' d\n'open: x\n\"k\\\"\": [1, 2]",
             {{0, 5, Att}, {5, 1, Pun}, {7, 5, Str}, {13, 8, Str}, {22, 5, Att}, {27, 1, Pun}, {29, 1, Pun}}},
            {"flow and trailing blanks",
             L"list: [a, b]   \nmap: {a: 1}",
             {{0, 4, Att}, {4, 1, Pun}, {6, 1, Pun}, {16, 3, Att}, {19, 1, Pun}, {21, 1, Pun}}},
            {"empty text", L"", {}},
        });
}

TEST(YamlTokenizer, RangeCoversWholeLinesOnly) {
    std::wstring text = L"a: 1\nb: 2\nc: 3";
    std::vector<HighlightSpan> spans;
    TokenizeYaml(text, spans, 5, 9);  // the second line only
    // Neither the first nor the third line may yield spans, even though the range ends right at
    // the second line's line feed.
    ExpectSpans(text, spans, {{5, 1, Att}, {6, 1, Pun}, {8, 1, Num}});
}

// In the table row the pipe inside `x|y` gets its own Pun span at 133 while also lying inside the
// code span from 131. The draft: false line of the front matter gives false as Kw, like a YAML
// keyword.
TEST(MarkdownTokenizer, Cases) {
    RunCases(
        TokenizeMarkdown,
        {
            {"document with front matter, a table, inline code and links",
             L"---\n"
             L"title: Notes\n"
             L"tags: [a, b]\n"
             L"draft: false\n"
             L"---\n"
             L"# Heading\n"
             L"Some **bold** and _soft_ text with `a|b` and [a link](https://x.y).\n"
             L"| A | `x|y` |\n"
             L"|---|---|\n"
             L"- item ![pic](p.png)\n"
             L"> quote\n"
             L"```js\n"
             L"let x = 1;\n"
             L"```\n"
             L"***\n",
             {{0, 3, Pun},   {4, 5, Att},    {9, 1, Pun},   {17, 4, Att},  {21, 1, Pun},  {23, 1, Pun},  {30, 5, Att},
              {35, 1, Pun},  {37, 5, Kw},    {43, 3, Pun},  {47, 9, Hd},   {62, 8, Kw},   {75, 6, Em},   {92, 5, Cod},
              {102, 8, Lnk}, {110, 13, Str}, {125, 1, Pun}, {129, 1, Pun}, {133, 1, Pun}, {137, 1, Pun}, {131, 5, Cod},
              {139, 1, Pun}, {143, 1, Pun},  {147, 1, Pun}, {149, 1, Pun}, {156, 6, Lnk}, {162, 7, Str}, {170, 7, Com},
              {178, 5, Cod}, {184, 10, Cod}, {195, 3, Cod}, {199, 3, Pun}}},
            {"later dashes are a thematic break", L"text\n---\n", {{5, 3, Pun}}},
            {"front matter ends at dots and carriage returns stay out",
             L"---\r\nk: v\r\n...\r\nx",
             {{0, 3, Pun}, {5, 1, Att}, {6, 1, Pun}, {11, 3, Pun}}},
            {"fence closing",
             L"```\n``` js\n````\nafter\n~~~~\n~~~\n~~~~ \n~~~~\n",
             {{0, 3, Cod}, {4, 6, Cod}, {11, 4, Cod}, {22, 4, Cod}, {27, 3, Cod}, {31, 5, Cod}, {37, 4, Cod}}},
            {"four backticks need four to close", L"````\n```\n````", {{0, 4, Cod}, {5, 3, Cod}, {9, 4, Cod}}},
            {"list markers",
             L"1) item\n2024 was\n+ item\n12. x\n  - nested\n-x",
             {{0, 2, Pun}, {17, 1, Pun}, {24, 3, Pun}, {32, 1, Pun}}},
            {"emphasis",
             L"**word** _word_ a * b * c *x* __a__ ** **",
             {{0, 8, Kw}, {9, 6, Em}, {26, 3, Em}, {30, 5, Kw}}},
            {"links", L"![alt](src) [text](url) [no target", {{0, 6, Lnk}, {6, 5, Str}, {12, 6, Lnk}, {18, 5, Str}}},
            {"code spans", L"`a``b` ``x`` ```y` `` z", {{0, 3, Cod}, {3, 3, Cod}, {7, 5, Cod}, {14, 7, Cod}}},
            {"tags", L"<b>x</b> a < b <br", {{0, 3, Tag}, {4, 4, Tag}}},
            {"gemtext", L"=> gemini://x Link\n* item\n## Title", {{0, 18, Lnk}, {19, 1, Pun}, {26, 8, Hd}}},
            {"list item starting with a heading mark", L"- # not a heading", {{0, 1, Pun}}},
            {"empty text", L"", {}},
        });
}

TEST(MarkdownTokenizer, InlineRange) {
    std::wstring text = L"`a` *b* `c`";
    std::vector<HighlightSpan> spans;
    TokenizeMarkdownInline(text, 4, 9, spans);  // the closing backtick of `c` lies past the end
    // Only the emphasis from 4 to 7 is expected; the backtick at 8 opens no code span, since its
    // closing partner at 10 lies outside the range.
    ExpectSpans(text, spans, {{4, 3, Em}});
}

// Lines built so that a scanner which searched the rest of the line again for every opener would take
// quadratic time; each must give its spans in one pass.
TEST(HighlightPathological, LongLinesOfOpeners) {
    // Target length of each pathological line; repeat appends whole pieces until the text reaches
    // at least n, so it may overshoot by part of a piece.
    constexpr size_t n = 200000;
    auto repeat = [](const std::wstring& piece) {
        std::wstring text;
        while (text.size() < n) text += piece;
        return text;
    };
    // Backtick runs from 600 down to 1, each of a different length and separated by spaces; the
    // case expects 300 spans from them.
    std::wstring fallingRuns = L"x ";
    for (size_t run = 600; run > 0; --run) fallingRuns += std::wstring(run, L'`') + L' ';
    static const struct {
        const char* name;
        const wchar_t* language;
        std::wstring text;
        size_t spans;
    } kCases[] = {
        {"backticks", L"markdown", L"x " + std::wstring(n, L'`'), 0},
        {"backtick runs of falling length", L"markdown", fallingRuns, 300},
        {"brackets", L"markdown", L"x " + std::wstring(n, L'['), 0},
        {"tag openers", L"markdown", L"x " + repeat(L"<a "), 0},
        {"stars", L"markdown", L"x " + std::wstring(n, L'*'), 0},
        {"underscores and a word", L"markdown", L"x " + repeat(L"__a"), n / 6},
        {"escaped line ends", L"yaml", repeat(L"\\\"\\\n"), 0},
        {"unclosed references", L"html", repeat(L"&abcdefghij "), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<HighlightSpan> spans = HighlightCode(c.text, c.language);
        // Every case must give an empty result from OrderRuleViolation, with true as its last
        // argument, as RunCases passes for Markdown, even for the yaml and html cases.
        EXPECT_EQ(OrderRuleViolation(c.text, spans, true), "");
        EXPECT_EQ(spans.size(), c.spans);
    }
}
