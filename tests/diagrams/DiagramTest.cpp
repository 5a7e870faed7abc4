// The diagram entry's portable side: line splitting, kind detection, colour helpers and the text
// functions every reader shares.
#include <gtest/gtest.h>

#include "diagrams/Diagram.h"
#include "diagrams/DiagramText.h"
#include "diagrams/graph/Graph.h"
#include "diagrams/mindmap/Mindmap.h"

namespace {

// Every line ends with '|', so an empty list joins to "" and empty lines would still show in the
// result.
std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring out;
    for (const std::wstring& line : lines) out += line + L"|";
    return out;
}

// CRLF ends are removed, lines are trimmed, and blank and "%%" lines are dropped. A front-matter
// block is dropped only at the start and only once. An unclosed block swallows everything. A "---"
// after the first block, or after content, stays as a line.
TEST(DiagramLines, SplitsTrimsAndDropsCommentsAndOneFrontMatterBlock) {
    static const struct {
        const wchar_t* text;
        const wchar_t* lines;
    } kCases[] = {
        {L"", L""},
        {L"\n  \n%% note\n\t\n", L""},
        {L"---\ntitle: x\n---", L""},
        {L"---\ntitle: x\n---\ngraph TD\nA-->B", L"graph TD|A-->B|"},
        {L"graph TD\r\n  A-->B  \r\n---\nC", L"graph TD|A-->B|---|C|"},
        {L"%% first\ngraph LR\n%% inner\nA", L"graph LR|A|"},
        {L"---\nnever closed\ngraph TD", L""},
        {L"---\na\n---\n---\nb", L"---|b|"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Join(SplitDiagramLines(c.text)), c.lines) << c.text;
}

// An init directive over several lines, as READMEs write it, once let its second line stand as the header.
TEST(DiagramLines, DirectivesOverSeveralLinesAreDroppedWhole) {
    // An init directive is dropped from "%%{" through "}%%", across lines and including the rest
    // of its closing line, wherever it stands. One that is never closed drops only its own line.
    static const struct {
        const wchar_t* text;
        const wchar_t* lines;
    } kCases[] = {
        {L"%%{init: {\n  \"theme\": \"dark\",\n  \"flowchart\": {\"curve\": \"basis\"}\n}}%%\ngraph TD\nA",
         L"graph TD|A|"},
        {L"  %%{init: {'theme': 'forest'}}%%\ngraph LR", L"graph LR|"},
        {L"%%{init:\r\n{}}%% and the rest of its line\r\ngantt\nx : 1d", L"gantt|x : 1d|"},
        {L"graph TD\n%%{wrap}%%\nA\n%%{init: {\nB: {}\n}}%%\nC", L"graph TD|A|C|"},
        // One that is never closed is a comment line, as before.
        {L"%%{init: {\ngraph TD\nA", L"graph TD|A|"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Join(SplitDiagramLines(c.text)), c.lines) << c.text;

    // Every reader: the kinds that read the lines, the flowchart and the mindmap, which read the text.
    const std::wstring directive =
        L"%%{init: {\n  \"theme\": \"base\",\n  \"themeVariables\": {\"primaryColor\": \"#f00\"}\n}}%%\n";
    // Each body gets the multi-line directive in front of it. Drawing is expected only for kinds
    // that make nodes, and the line count must equal that of the bare body, so the directive
    // leaves no line behind.
    static const struct {
        const wchar_t* body;
        DiagramKind kind;
        size_t nodes;
    } kReaders[] = {
        {L"flowchart LR\nA --> B", DiagramKind::Flowchart, 2},
        {L"classDiagram\nA <|-- B", DiagramKind::Class, 2},
        {L"stateDiagram-v2\n[*] --> S", DiagramKind::State, 2},
        {L"erDiagram\nA ||--o{ B : has", DiagramKind::ER, 2},
        {L"sequenceDiagram\nA->>B: hi", DiagramKind::Sequence, 0},
        {L"gantt\nT : 2024-01-01, 1d", DiagramKind::Gantt, 0},
        {L"pie\n\"a\" : 1", DiagramKind::Pie, 0},
        {L"timeline\n2024 : x", DiagramKind::Timeline, 0},
        {L"gitGraph\ncommit", DiagramKind::GitGraph, 0},
    };
    for (const auto& r : kReaders) {
        Graph graph;
        std::vector<std::wstring> lines;
        DiagramKind kind = DiagramKind::Unknown;
        const bool drawn = ParseDiagramSource(directive + r.body, graph, lines, kind);
        EXPECT_EQ(kind, r.kind) << r.body;
        EXPECT_EQ(drawn, r.nodes > 0) << r.body;
        EXPECT_EQ(graph.nodes.size(), r.nodes) << r.body;
        EXPECT_EQ(lines.size(), SplitDiagramLines(r.body).size()) << r.body;
    }
    // The mindmap reader takes the raw text, so it must skip the directive by itself.
    std::vector<MindmapNode> nodes;
    ASSERT_TRUE(ReadMindmap(directive + L"mindmap\n  root\n    child", nodes));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].text, L"root");
}

// The first word is compared case-insensitively. It may carry a suffix after '-', ';' or ':', as
// in "flowchart-elk" or "gitGraph:", but "flowchartx" matches nothing.
TEST(DiagramKinds, FirstWordLowerCasedPicksTheKind) {
    static const struct {
        const wchar_t* text;
        DiagramKind kind;
    } kCases[] = {
        {L"  Graph LR  ", DiagramKind::Flowchart},
        {L"graph TD;", DiagramKind::Flowchart},
        {L"flowchart-elk", DiagramKind::Flowchart},
        {L"flowchartx", DiagramKind::Unknown},
        {L"sequenceDiagram", DiagramKind::Sequence},
        {L"classDiagram-v2", DiagramKind::Class},
        {L"stateDiagram", DiagramKind::State},
        {L"erDiagram", DiagramKind::ER},
        {L"gantt", DiagramKind::Gantt},
        {L"mindmap", DiagramKind::Mindmap},
        {L"pie title Pets", DiagramKind::Pie},
        {L"timeline", DiagramKind::Timeline},
        {L"gitGraph:", DiagramKind::GitGraph},
        {L"gitGraph", DiagramKind::GitGraph},
        {L"%% only a comment", DiagramKind::Unknown},
        {L"\x01\x02 binary", DiagramKind::Unknown},
    };
    for (const auto& c : kCases) EXPECT_EQ(DetectDiagramKind(SplitDiagramLines(c.text)), c.kind) << c.text;
}

// Colours are 0x00BBGGRR and the weight moves toward the second colour: halfway from 0 to 255
// gives 127.5, which rounds to 0x80. Contrast weighs R, G and B by 0.299, 0.587 and 0.114. Yellow
// gives 76.245 + 149.685 = 225.93, above 150, so it gets dark text; 150 itself gets white.
TEST(DiagramColours, MixRoundsAndContrastPicksDarkOrWhite) {
    EXPECT_EQ(MixColors(0x000000, 0x0000FF, 0.5), 0x000080u);  // 127.5 rounds away from zero
    EXPECT_EQ(MixColors(0x00FFFFFF, 0x00000000, 0.0), 0x00FFFFFFu);
    EXPECT_EQ(MixColors(0xFF102030, 0x00102030, 1.0), 0x00102030u);  // top byte dropped
    EXPECT_EQ(ContrastTextColor(0x0000FFFF), 0x00191919u);           // yellow, luminance 225.93
    EXPECT_EQ(ContrastTextColor(kDiagramPalette[0]), 0x00FFFFFFu);   // #4285E0, about 123.3
    EXPECT_EQ(ContrastTextColor(0x00969696), 0x00FFFFFFu);           // exactly 150 is not above it
}

// A keyword must be followed by the end of the line or white space, so "classDef" and "class:" do
// not match.
TEST(DiagramText, KeywordTrimReplace) {
    EXPECT_TRUE(StartsWithKeyword(L"end", L"end"));
    EXPECT_FALSE(StartsWithKeyword(L"ending", L"end"));
    EXPECT_TRUE(StartsWithKeyword(L"end\tmore", L"end"));
    EXPECT_TRUE(StartsWithKeyword(L"class Foo", L"class"));
    EXPECT_FALSE(StartsWithKeyword(L"classDef x", L"class"));
    EXPECT_FALSE(StartsWithKeyword(L"class:", L"class"));
    EXPECT_EQ(TrimWhitespace(L" \t x y \r\n"), L"x y");
    std::wstring s = L"aaa";
    // Matching goes on after the inserted text, so each of the three 'a's is doubled once.
    ReplaceAll(s, L"a", L"aa");
    EXPECT_EQ(s, L"aaaaaa");  // inserted text is not matched again
    // Underscores, digits and non-ASCII letters count as identifier characters; '-' and '.' do
    // not.
    EXPECT_TRUE(IdentifierCharClass(L'_') && IdentifierCharClass(0x05D0) && IdentifierCharClass(L'7'));
    EXPECT_FALSE(IdentifierCharClass(L'-') || IdentifierCharClass(L'.'));
}

// Keywords match in any case, followed by a colon, white space or nothing. Only accDescr followed
// by '{' spans lines, and n is set to the line of '}'. An unclosed block runs to the last line,
// index 2 of 3. Non-statements leave n at 0.
TEST(DiagramText, AccessibilityStatementsAndClassSuffixes) {
    static const struct {
        std::vector<std::wstring> lines;
        bool statement;
        size_t last;  // the statement's last line
    } kCases[] = {
        {{L"accTitle: A --> B"}, true, 0},
        {{L"ACCDESCR : x", L"B"}, true, 0},
        {{L"accTitle x"}, true, 0},
        {{L"accdescr"}, true, 0},
        {{L"accDescr {", L"A --> B", L"}", L"C"}, true, 2},
        {{L"accDescr{ one }", L"C"}, true, 0},
        {{L"accDescr   {", L"never closed", L"C"}, true, 2},
        {{L"accTitle {", L"C", L"}"}, true, 0},  // only a description has a block
        {{L"accTitles: x"}, false, 0},
        {{L"acc: x"}, false, 0},
    };
    for (const auto& c : kCases) {
        size_t n = 0;
        EXPECT_EQ(SkipAccessibilityStatement(c.lines, n), c.statement) << c.lines[0];
        EXPECT_EQ(n, c.last) << c.lines[0];
    }
    // The label colon is the first single colon outside ":::". In "X:::cls : label" that is index
    // 8. "X::y" reports the colon at 1. Stripping removes a trailing ":::class" and trims, but
    // ":::" inside quotes stays.
    static const struct {
        const wchar_t* text;
        size_t colon;
        const wchar_t* stripped;
    } kSuffixes[] = {
        {L"X:::cls : label", 8, L"X"},
        {L"X : a:::b", 2, L"X : a"},
        {L"X::::c", std::wstring::npos, L"X"},
        {L"X::y", 1, L"X::y"},
        {L"p[\"a:::b\"]:::c ", std::wstring::npos, L"p[\"a:::b\"]"},
        {L" plain ", std::wstring::npos, L"plain"},
    };
    for (const auto& c : kSuffixes) {
        EXPECT_EQ(FindLabelColon(c.text), c.colon) << c.text;
        EXPECT_EQ(StripCssClassSuffix(c.text), c.stripped) << c.text;
    }
}

// Outer quotes go, every "<br>" spelling becomes a newline, known tags are removed and other angle
// text stays. Emphasis stars vanish only in a quoted backtick string. Tabs become spaces and are
// trimmed, a literal "\n" becomes a newline, and entities are decoded once.
TEST(DiagramText, CleanLabelText) {
    static const struct {
        const wchar_t* in;
        const wchar_t* out;
    } kCases[] = {
        {L"  \"word\"  ", L"word"},
        {L"\"A<br>B\"", L"A\nB"},
        {L"A<br/>B<br />C<BR>D", L"A\nB\nC\nD"},
        {L"x<bra>y", L"x<bra>y"},  // no HTML element: text
        {L"<b>bold</b>", L"bold"},
        {L"<span style=\"color:red\">red</span><BR/>", L"red"},
        {L"<remote KEK ID> and </cell-N> or List<T>", L"<remote KEK ID> and </cell-N> or List<T>"},
        {L"\"`**bold** and *it* 2 * 3`\"", L"bold and it 2 * 3"},  // a Markdown string
        {L"`**ticks**`", L"`**ticks**`"},                          // backticks alone are no Markdown string
        {L"one\ttwo\t", L"one two"},
        {L"a < b", L"a < b"},
        {L"a <b no close", L"a <b no close"},
        {L"one\\ntwo", L"one\ntwo"},
        {L"&amp;lt;", L"&lt;"},
        {L"&lt;tag&gt; #quot;q&quot;", L"<tag> \"q\""},
    };
    for (const auto& c : kCases) EXPECT_EQ(CleanLabelText(c.in), c.out) << c.in;
}

// "#ABC" doubles each digit into red AA, green BB and blue CC, stored as 0x00CCBBAA. Names are
// trimmed and matched in any case, but not every CSS name is known.
TEST(DiagramText, ParseColorAndStyleSpec) {
    uint32_t colour = 0;
    ASSERT_TRUE(ParseColor(L"#ABC", colour));
    EXPECT_EQ(colour, 0x00CCBBAAu);
    ASSERT_TRUE(ParseColor(L" Red ", colour));
    EXPECT_EQ(colour, 0x000000FFu);
    ASSERT_TRUE(ParseColor(L"#102030", colour));
    EXPECT_EQ(colour, 0x00302010u);
    for (const wchar_t* bad : {L"#ABCD", L"#12345g", L"darkred", L"rgb(1,2,3)", L"", L"#"})
        EXPECT_FALSE(ParseColor(bad, colour)) << bad;

    // "#f9f" is red FF, green 99 and blue FF, giving 0x00FF99FF. "4px" gives width 4. A bad fill
    // leaves hasFill false, unknown entries are skipped, and "px" alone gives width 0.
    StyleSpec spec = ParseStyleSpec(L"fill:#f9f,stroke:#333,stroke-width:4px");
    EXPECT_TRUE(spec.hasFill && spec.hasStroke && !spec.hasColor);
    EXPECT_EQ(spec.fill, 0x00FF99FFu);
    EXPECT_EQ(spec.strokeWidth, 4);
    spec = ParseStyleSpec(L"fill:notacolour, color : white, junk, stroke-width:px");
    EXPECT_FALSE(spec.hasFill);
    EXPECT_TRUE(spec.hasColor);
    EXPECT_EQ(spec.color, 0x00FFFFFFu);
    EXPECT_EQ(spec.strokeWidth, 0);
}

// One graph is reused across the cases. "diagonal" follows " BT ", which set 'U', so an unknown
// word leaves the direction as it was.
TEST(DiagramText, DirectionWords) {
    Graph graph;
    static const struct {
        const wchar_t* word;
        wchar_t direction;
    } kCases[] = {{L"bt", L'U'}, {L" BT ", L'U'}, {L"diagonal", L'U'}, {L"TB", L'D'},
                  {L"lr", L'R'}, {L"RL", L'L'},   {L"td", L'D'}};
    for (const auto& c : kCases) {
        SetGraphDirection(graph, c.word);
        EXPECT_EQ(graph.direction, c.direction) << c.word;
    }
}

// The default class applies first, then the node's classes in order, later ones winning and
// unknown names skipped, then the node's own values. Navy is blue 0x80, stored as 0x00800000. The
// width 3 comes only from the default.
TEST(DiagramText, ResolveNodeStyleLayersDefaultClassesAndOwn) {
    Graph graph;
    graph.classDefs[L"default"] = ParseStyleSpec(L"color:navy,stroke-width:3");
    graph.classDefs[L"a"] = ParseStyleSpec(L"fill:red");
    graph.classDefs[L"b"] = ParseStyleSpec(L"fill:blue");
    GraphNode node;
    node.classes = {L"a", L"missing", L"b"};
    node.hasStroke = true;
    node.stroke = 0x00123456;
    const StyleSpec style = ResolveNodeStyle(graph, node);
    EXPECT_EQ(style.fill, 0x00FF0000u);  // blue, the later class
    EXPECT_EQ(style.stroke, 0x00123456u);
    EXPECT_EQ(style.color, 0x00800000u);
    EXPECT_EQ(style.strokeWidth, 3);
}

}  // namespace
