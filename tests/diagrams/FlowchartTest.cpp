// The flowchart reader: statements, headers, node shapes, link operators, chains, subgraphs and styles,
// checked on a compact dump of the graph.
#include <gtest/gtest.h>

#include <string>

#include "GraphChecks.h"
#include "TestSupport.h"
#include "diagrams/flowchart/Flowchart.h"
#include "document/ReaderWork.h"
#include "document/TextFile.h"

namespace {

// Nodes as id(shape)"label", then edges as from>to:style/end/start"label", then the direction.
std::wstring Dump(const Graph& graph) {
    std::wstring out;
    for (const GraphNode& node : graph.nodes)
        out += node.id + L"(" + std::to_wstring(int(node.shape)) + L")\"" + node.label + L"\" ";
    out += L"|";
    for (const GraphEdge& edge : graph.edges) {
        out += L" " + graph.nodes[size_t(edge.from)].id + L">" + graph.nodes[size_t(edge.to)].id + L":" +
               std::to_wstring(int(edge.lineStyle)) + L"/" + std::to_wstring(int(edge.endHead)) + L"/" +
               std::to_wstring(int(edge.startHead));
        if (!edge.label.empty()) out += L"\"" + edge.label + L"\"";
    }
    out += L" |";
    out.push_back(graph.direction);
    return out;
}

std::wstring Read(const std::wstring& source, bool* result = nullptr) {
    Graph graph;
    const bool ok = ParseFlowchart(graph, source);
    if (result) *result = ok;
    return Dump(graph);
}

TEST(Flowchart, HeadersAndDirections) {
    static const struct {
        const wchar_t* source;
        const wchar_t* dump;
    } kCases[] = {
        {L"graph LR; A-->B; B-->C", L"A(0)\"A\" B(0)\"B\" C(0)\"C\" | A>B:0/1/0 B>C:0/1/0 |R"},
        {L"flowchart TD\nA", L"A(0)\"A\" | |D"},
        {L"graph\nA", L"A(0)\"A\" | |D"},
        {L"graph BT\nA", L"A(0)\"A\" | |U"},
        {L"flowchart-elk RL\nA", L"A(0)\"A\" | |L"},
        {L"---\ntitle: x\n---\ngraph tb\nA", L"A(0)\"A\" | |D"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Read(c.source), c.dump) << c.source;
    for (const wchar_t* nothing :
         {L"graph TD", L"graph TD\n%% A-->B", L"sequenceDiagram\nA->>B: x", L"---\ngraph TD\nA", L""}) {
        bool ok = true;
        Read(nothing, &ok);
        EXPECT_FALSE(ok) << nothing;
    }
}

TEST(Flowchart, StatementsSplitOutsideQuotesAndBrackets) {
    const std::vector<std::wstring> statements = SplitFlowchartStatements(L"a;b\r\n\"c;d\";[e;f]\n  %% x;y\n(g\nh;");
    const std::vector<std::wstring> expected = {L"a", L"b",  L"\"c;d\"", L"[e;f]",
                                                L"y", L"(g", L"h"};  // ";" splits a comment too
    EXPECT_EQ(statements, expected);
    EXPECT_EQ(Read(L"graph TD\nA[\"one; two\"] --> B"), L"A(0)\"one; two\" B(0)\"B\" | A>B:0/1/0 |D");
}

TEST(Flowchart, QuotedLabelsRunOverLineFeedsToTheirClosingQuote) {
    static const struct {
        const wchar_t* source;
        std::vector<std::wstring> statements;
    } kCases[] = {
        // The lines of a quoted label are joined by line feeds, without their indentation.
        {L"A[\"one  \n     two\"] --> B\nC", {L"A[\"one\ntwo\"] --> B", L"C"}},
        {L"A -->|\"yes\n  sure\"| B", {L"A -->|\"yes\nsure\"| B"}},
        {L"A -- \"go\non\" --> B", {L"A -- \"go\non\" --> B"}},
        // A quote that no later quote closes ends at its line feed, as do one inside a label's text and one
        // in a comment.
        {L"A[\"open\nB\nC", {L"A[\"open", L"B", L"C"}},
        {L"A[5\" screen] --> B\nC\nD[\"x\"]", {L"A[5\" screen] --> B", L"C", L"D[\"x\"]"}},
        {L"%% a \"stray\nA\nB[\"x\"]", {L"A", L"B[\"x\"]"}},
    };
    for (const auto& c : kCases) EXPECT_EQ(SplitFlowchartStatements(c.source), c.statements) << c.source;
}

// The fixture's statements hold what the reader once cut short: accessibility lines and blocks that became
// nodes, a label over two lines that split its statement, links with marks at both ends or none drawn, and
// a class name with a '-', each of which lost the rest of its statement.
TEST(Flowchart, StatementsAreReadToTheirEnd) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/flowchart-statements.mmd"), text, encoding));
    EXPECT_EQ(Read(text),
              L"A(0)\"line one\nline two\" B(0)\"B\" C(0)\"C\" D(0)\"D\" E(0)\"E\" F(0)\"F\" | "
              L"A>B:0/1/0 B>C:0/2/2 C>D:0/3/3 D>E:3/0/0 E>F:0/1/0 |R");
    ReadGraph r(text);
    EXPECT_EQ(r.Node(L"E").classes, std::vector<std::wstring>{L"warn-box"});
    GraphLayout layout(r.graph, EstimatedMeasure());
    layout.vertical = false;  // left to right
    ExpectLaidOutCleanly("flowchart-statements", layout);
    EXPECT_EQ(Read(L"graph TD\nA:::warn-->B\nC:::a-b --- D"),
              L"A(0)\"A\" B(0)\"B\" C(0)\"C\" D(0)\"D\" | A>B:0/1/0 C>D:0/0/0 |D");
    // An accDescr block that is never closed holds the rest of the text, as an unclosed body does.
    EXPECT_EQ(Read(L"graph TD\nA\naccDescr{ one\nB --> C"), L"A(0)\"A\" | |D");
    EXPECT_EQ(Read(L"graph TD\naccdescr {x} \nA\nACCTITLE : t\naccTitleB --> C"),
              L"A(0)\"A\" accTitleB(0)\"accTitleB\" C(0)\"C\" | accTitleB>C:0/1/0 |D");
}

TEST(Flowchart, NodeShapes) {
    static const struct {
        const wchar_t* node;
        NodeShape shape;
        const wchar_t* label;
    } kCases[] = {
        {L"A[text]", NodeShape::Rect, L"text"},
        {L"A(text)", NodeShape::Rounded, L"text"},
        {L"A([text])", NodeShape::Stadium, L"text"},
        {L"A[[text]]", NodeShape::Subroutine, L"text"},
        {L"A[(text)]", NodeShape::Cylinder, L"text"},
        {L"A((text))", NodeShape::Circle, L"text"},
        {L"A(((text)))", NodeShape::Circle, L"text"},
        {L"A{text}", NodeShape::Diamond, L"text"},
        {L"A{{text}}", NodeShape::Hexagon, L"text"},
        {L"A>text]", NodeShape::Asymmetric, L"text"},
        {L"A[/text/]", NodeShape::Parallelogram, L"text"},
        {L"A[\\text\\]", NodeShape::ParallelogramAlt, L"text"},
        {L"A[/text\\]", NodeShape::Trapezoid, L"text"},
        {L"A[\\text/]", NodeShape::TrapezoidAlt, L"text"},
        {L"A[ \"a ] b\" ]", NodeShape::Rect, L"a ] b"},
        {L"A[\"x\"\"]", NodeShape::Rect, L"x\""},
        {L"A[unclosed", NodeShape::Rect, L"A"},
        {L"A[\"unclosed]", NodeShape::Rect, L"A"},
        {L"Größe[Maß]", NodeShape::Rect, L"Maß"},
    };
    for (const auto& c : kCases) {
        Graph graph;
        ASSERT_TRUE(ParseFlowchart(graph, std::wstring(L"graph TD\n") + c.node)) << c.node;
        ASSERT_EQ(graph.nodes.size(), 1u) << c.node;
        EXPECT_EQ(graph.nodes[0].shape, c.shape) << c.node;
        EXPECT_EQ(graph.nodes[0].label, c.label) << c.node;
    }
    // A later bracket replaces the label and shape; a bare mention keeps them.
    EXPECT_EQ(Read(L"graph TD\nA[one] --> B\nA --> C\nA((two))"),
              L"A(5)\"two\" B(0)\"B\" C(0)\"C\" | A>B:0/1/0 A>C:0/1/0 |D");
}

TEST(Flowchart, LinkOperators) {
    static const struct {
        const wchar_t* link;
        const wchar_t* edge;  // the edge A>B as dumped; empty: none is read
    } kCases[] = {
        {L"-->", L"0/1/0"},
        {L"---->", L"0/1/0"},
        {L"---", L"0/0/0"},
        {L"--x", L"0/3/0"},
        {L"--o", L"0/2/0"},
        {L"<-->", L"0/1/1"},
        {L"==>", L"2/1/0"},
        {L"===", L"2/0/0"},
        {L"==x", L"2/3/0"},
        {L"==o", L"2/2/0"},
        {L"-.->", L"1/1/0"},
        {L"-.-", L"1/0/0"},
        {L"-..->", L"1/1/0"},
        {L"-- yes -->", L"0/1/0\"yes\""},
        {L"-- text ---", L"0/0/0\"text\""},
        {L"== go ==>", L"2/1/0\"go\""},
        {L"-. maybe .->", L"1/1/0\"maybe\""},
        {L"-. maybe .-", L"1/0/0\"maybe\""},
        {L"-->|no|", L"0/1/0\"no\""},
        {L"-- a -->|b|", L"0/1/0\"b\""},
        {L"~~~", L"3/0/0"},
        {L"~~~~|hidden|", L"3/0/0\"hidden\""},
        {L"o--o", L"0/2/2"},
        {L"x--x", L"0/3/3"},
        {L"o==o", L"2/2/2"},
        {L"x-.-x", L"1/3/3"},
        {L"o-- both --o", L"0/2/2\"both\""},
        {L"o-->", L"0/1/0"},  // a start mark that the end does not repeat is dropped
        {L"x---", L"0/0/0"},
        {L"<~~~", L""},
        {L"~~", L""},
        {L"--text-->", L"0/1/0\"text\""},  // no blank: read as "-- text -->"
        {L"==go==>", L"2/1/0\"go\""},
        {L"-.>", L""},
        {L"-- never closed", L""},
    };
    for (const auto& c : kCases) {
        const std::wstring dump = Read(std::wstring(L"graph TD\nA ") + c.link + L" B");
        const size_t bar = dump.find(L'|');
        const std::wstring edges = dump.substr(bar + 1, dump.rfind(L'|') - bar - 1);
        EXPECT_EQ(edges, c.edge[0] ? std::wstring(L" A>B:") + c.edge + L" " : std::wstring(L" ")) << c.link;
    }
    EXPECT_EQ(Read(L"graph TD\nA --oB"), L"A(0)\"A\" | |D");
    EXPECT_EQ(Read(L"graph TD\nA --> oB"), L"A(0)\"A\" oB(0)\"oB\" | A>oB:0/1/0 |D");
    EXPECT_EQ(Read(L"graph TD\nA --o B"), L"A(0)\"A\" B(0)\"B\" | A>B:0/2/0 |D");
}

TEST(Flowchart, ChainsAndGroups) {
    EXPECT_EQ(Read(L"graph TD\nA --> B --> C"), L"A(0)\"A\" B(0)\"B\" C(0)\"C\" | A>B:0/1/0 B>C:0/1/0 |D");
    EXPECT_EQ(Read(L"graph TD\nA & B --> C"), L"A(0)\"A\" B(0)\"B\" C(0)\"C\" | A>C:0/1/0 B>C:0/1/0 |D");
    EXPECT_EQ(
        Read(L"graph TD\nA & B -->|x| C & D"),
        L"A(0)\"A\" B(0)\"B\" C(0)\"C\" D(0)\"D\" | A>C:0/1/0\"x\" A>D:0/1/0\"x\" B>C:0/1/0\"x\" B>D:0/1/0\"x\" |D");
    // Reading stops where it stops understanding; what came before stays.
    EXPECT_EQ(Read(L"graph TD\nA --> B -.> C --> D"), L"A(0)\"A\" B(0)\"B\" | A>B:0/1/0 |D");
    EXPECT_EQ(Read(L"graph TD\nA -->"), L"A(0)\"A\" | |D");
}

// Statements of real diagrams that the reader once dropped in part or whole: ids with '.', '*' or a '-'
// inside, statements continued on the next line, Markdown-string labels, "@{ ... }" shapes, named links,
// tabs and angle-bracket texts in labels. Each must keep every node, edge and label it writes.
TEST(Flowchart, WhatTheLanguageAllowsIsRead) {
    static const struct {
        const wchar_t* source;
        const wchar_t* dump;
    } kCases[] = {
        {L"flowchart LR\n.git --> repo*\nrepo* -. borrow .-> .cache/x\nmy-node --> a.b",
         L".git(0)\".git\" repo*(0)\"repo*\" .cache/x(0)\".cache/x\" my-node(0)\"my-node\" a.b(0)\"a.b\" | "
         L".git>repo*:0/1/0 repo*>.cache/x:1/1/0\"borrow\" my-node>a.b:0/1/0 |R"},
        // Continued over a line feed: a link or '&' ending a line, or beginning the next.
        {L"graph TD\nA -->\n\n   B\nC &\n  D --> E\nF\n  -->|yes| G\nH -->|no|\nI\nJ --o\nK",
         L"A(0)\"A\" B(0)\"B\" C(0)\"C\" D(0)\"D\" E(0)\"E\" F(0)\"F\" G(0)\"G\" H(0)\"H\" I(0)\"I\" J(0)\"J\" "
         L"K(0)\"K\" | A>B:0/1/0 C>E:0/1/0 D>E:0/1/0 F>G:0/1/0\"yes\" H>I:0/1/0\"no\" J>K:0/2/0 |D"},
        // Markdown strings, a tab, and angle brackets around what is no HTML tag.
        {L"graph TD\nA[\"`**bold** text`\"] -->|\"`*em*`\"| B[\"one\ttwo\"]\nC[\"<remote KEK ID> <b>b</b>\"] -- <cell-N> --> D",
         L"A(0)\"bold text\" B(0)\"one two\" C(0)\"<remote KEK ID> b\" D(0)\"D\" | A>B:0/1/0\"em\" "
         L"C>D:0/1/0\"<cell-N>\" |D"},
        // Shapes by name, with and without a label, over several lines, and in a chain.
        {L"graph TD\nA@{ shape: diam, label: \"Is it, then?\" } --> B@{shape: f-circ}\nC@{ shape: doc }\n"
         L"D@{\n  shape: cyl\n  label: 'Store'\n} --> C",
         L"A(6)\"Is it, then?\" B(5)\"\" C(0)\"C\" D(4)\"Store\" | A>B:0/1/0 D>C:0/1/0 |D"},
        // A named link, and the statement that sets its motion, which draws nothing.
        {L"graph LR\nA e1@--> B\ne1@{ animate: true }", L"A(0)\"A\" B(0)\"B\" | A>B:0/1/0 |R"},
    };
    for (const auto& c : kCases) {
        bool ok = false;
        EXPECT_EQ(Read(c.source, &ok), c.dump) << c.source;
        EXPECT_TRUE(ok) << c.source;
        ReadGraph r(c.source);
        GraphLayout layout(r.graph, EstimatedMeasure());
        layout.vertical = r.graph.direction == L'D';
        ExpectLaidOutCleanly("fixture " + std::to_string(&c - kCases), layout);
    }
    ReadGraph junction(L"graph TD\nA@{ shape: f-circ } --> B@{ shape: stop }\nB --> C[Text]\nC@{ shape: sm-circ }");
    EXPECT_EQ(junction.Node(L"A").kind, NodeKind::StartPoint);
    EXPECT_EQ(junction.Node(L"B").kind, NodeKind::EndPoint);
    EXPECT_EQ(junction.Node(L"C").kind, NodeKind::StartPoint);
    // The dashes around front matter are no links to go on from.
    EXPECT_EQ(Read(L"---\ntitle: x --\n---\ngraph TD\nA --- B"), L"A(0)\"A\" B(0)\"B\" | A>B:0/0/0 |D");
}

// A statement cut short where its rest still holds a link (or behind a link whose target cannot be read)
// would drop edges without a trace: the whole diagram counts as unreadable, so that its source is shown.
// Rests without a link (a comment, a stray word, an unclosed bracket) keep the diagram.
TEST(Flowchart, StatementsThatWouldLoseEdgesMakeTheDiagramUnreadable) {
    for (const wchar_t* lost : {L"A --> B\nB -.> C --> D", L"A --> B\nA B --> C", L"A --> B\nB --> (C)",
                                L"A --> B\n[x] --> C", L"A --> B\nA[x --> C"}) {
        bool ok = true;
        Read(std::wstring(L"graph TD\n") + lost, &ok);
        EXPECT_FALSE(ok) << lost;
    }
    for (const wchar_t* kept : {L"A --> B %% a note --> x", L"A --> B extra", L"A[unclosed", L"A[\"x --> C[(\" y",
                                L"A -->"}) {
        bool ok = false;
        Read(std::wstring(L"graph TD\n") + kept, &ok);
        EXPECT_TRUE(ok) << kept;
    }
}

TEST(Flowchart, Subgraphs) {
    Graph graph;
    ASSERT_TRUE(ParseFlowchart(graph,
                               L"graph TD\nX\nsubgraph one [Title]\nA --> X\nsubgraph "
                               L"two\nB\nend\nEND\nC\nend\nsubgraph \"Quoted <b>t</b>\"\nend"));
    ASSERT_EQ(graph.subgraphs.size(), 3u);
    EXPECT_EQ(graph.subgraphs[0].id, L"one");
    EXPECT_EQ(graph.subgraphs[0].title, L"Title");
    EXPECT_EQ(graph.subgraphs[0].parent, -1);
    EXPECT_EQ(graph.subgraphs[0].children, std::vector<int32_t>{1});
    EXPECT_EQ(graph.subgraphs[1].id, L"two");
    EXPECT_EQ(graph.subgraphs[1].title, L"two");
    EXPECT_EQ(graph.subgraphs[1].parent, 0);
    EXPECT_EQ(graph.subgraphs[2].title, L"Quoted t");
    EXPECT_EQ(graph.subgraphs[2].parent, -1);
    const auto sub = [&](const wchar_t* id) { return graph.nodes[size_t(graph.nodeIndex.at(id))].subgraph; };
    EXPECT_EQ(sub(L"X"), 0);  // first mentioned outside, moved into the first subgraph that names it
    EXPECT_EQ(sub(L"A"), 0);
    EXPECT_EQ(sub(L"B"), 1);
    EXPECT_EQ(sub(L"C"), -1);  // "END" closed the first subgraph
    EXPECT_EQ(graph.subgraphs[0].nodes, (std::vector<int32_t>{1, 0}));
}

// An edge to a subgraph's id enters its first node that no edge inside it enters; an edge from it leaves
// its last node that leaves nothing inside it; no node is made for the id. A node named like a subgraph
// keeps its name when it is given a label, or stands inside that subgraph, or the subgraph has no node.
TEST(Flowchart, EdgesToSubgraphsJoinTheirNodes) {
    static const struct {
        const wchar_t* source;
        const wchar_t* dump;
    } kCases[] = {
        {L"flowchart TB\nc1-->a2\nsubgraph one\na1-->a2\nend\nsubgraph two\nb1-->b2\nend\nsubgraph three\n"
         L"c1-->c2\nend\none --> two\nthree --> two\ntwo --> c2",
         L"c1(0)\"c1\" a2(0)\"a2\" a1(0)\"a1\" b1(0)\"b1\" b2(0)\"b2\" c2(0)\"c2\" | c1>a2:0/1/0 a1>a2:0/1/0 "
         L"b1>b2:0/1/0 c1>c2:0/1/0 a2>b1:0/1/0 c2>b1:0/1/0 b2>c2:0/1/0 |D"},
        {L"graph TD\nsubgraph outer\nsubgraph one\na\nend\nsubgraph two\nb\nend\none --> two\nend\nx --> outer",
         L"a(0)\"a\" b(0)\"b\" x(0)\"x\" | a>b:0/1/0 x>a:0/1/0 |D"},
        {L"graph TD\nsubgraph one\na\nend\none[Own] --> a", L"a(0)\"a\" one(0)\"Own\" | one>a:0/1/0 |D"},
        {L"graph TD\nsubgraph one\none --> a\nend", L"one(0)\"one\" a(0)\"a\" | one>a:0/1/0 |D"},
        {L"graph TD\nsubgraph empty\nend\nx --> empty", L"x(0)\"x\" empty(0)\"empty\" | x>empty:0/1/0 |D"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Read(c.source), c.dump) << c.source;

    Graph graph;
    ASSERT_TRUE(ParseFlowchart(graph, L"graph TD\nsubgraph outer\nsubgraph one\na\nend\none --> b\nend"));
    EXPECT_EQ(graph.nodes.size(), 2u);
    EXPECT_EQ(graph.nodeIndex.count(L"one"), 0u);
    EXPECT_EQ(graph.subgraphs[0].nodes, std::vector<int32_t>{int32_t(graph.nodeIndex.at(L"b"))});
    EXPECT_EQ(graph.subgraphs[1].nodes, std::vector<int32_t>{int32_t(graph.nodeIndex.at(L"a"))});
}

TEST(Flowchart, Styles) {
    Graph graph;
    ASSERT_TRUE(ParseFlowchart(graph,
                               L"graph TD\nstyle X fill:#f00\nstyle X stroke:#0f0,stroke-width:3px\n"
                               L"A:::warn:::big --> X\nclassDef warn,big fill:#f96\nclassDef warn color:white\n"
                               L"class A,X,Nope hot\nstyle A color:#123\nclick A call x\nlinkStyle 0 stroke:red\n"
                               L"direction LR\ntitle Hello"));
    ASSERT_EQ(graph.nodes.size(), 2u);
    const GraphNode& a = graph.nodes[0];
    const GraphNode& x = graph.nodes[1];
    EXPECT_EQ(a.classes, (std::vector<std::wstring>{L"warn", L"big", L"hot"}));
    EXPECT_TRUE(a.hasColor && !a.hasFill);
    EXPECT_EQ(a.color, 0x00332211u);
    EXPECT_TRUE(x.hasFill && x.hasStroke);  // the pending styles, applied when X was made
    EXPECT_EQ(x.fill, 0x000000FFu);
    EXPECT_EQ(x.strokeWidth, 3);
    EXPECT_EQ(x.classes, std::vector<std::wstring>{L"hot"});
    ASSERT_EQ(graph.classDefs.count(L"warn"), 1u);
    EXPECT_TRUE(graph.classDefs[L"warn"].hasFill && graph.classDefs[L"warn"].hasColor);
    EXPECT_TRUE(graph.classDefs[L"big"].hasFill && !graph.classDefs[L"big"].hasColor);
    EXPECT_EQ(graph.direction, L'D');  // "direction" statements are ignored in flowcharts
}

// Units the reader's searches scan per input unit; a search restarted at every node or line would take
// about as many as the text is long.
constexpr double kMaxWorkPerUnit = 8.0;

// Hostile texts that would rescan the rest of a statement at every node or label cost a bounded number
// of units scanned per input unit: each must finish, with the graph read so far.
TEST(Flowchart, HostileTextsStayLinear) {
    std::wstring openTags = L"graph TD\nA[\"";
    for (int i = 0; i < 100000; ++i) openTags += L"<a";
    openTags += L"\"]";
    std::wstring references = L"graph TD\nA[\"";
    for (int i = 0; i < 100000; ++i) references += L"&lt;";
    references += L"\"]";
    std::wstring slashes = L"graph LR\n";
    for (int i = 0; i < 20000; ++i) slashes += L"n" + std::to_wstring(i) + L"[/x/] --> ";
    slashes += L"end1";
    // Quotes over line feeds: a stray quote before many statements, labels that each run over a line
    // feed, one label over many lines, unclosed quotes on every line, and many accessibility blocks on one
    // line with an unclosed one behind them.
    std::wstring stray = L"graph TD\nA[\"stray\n";
    for (int i = 0; i < 20000; ++i) stray += L"n" + std::to_wstring(i) + L" --> m" + std::to_wstring(i) + L"\n";
    std::wstring spanning = L"graph TD\n";
    for (int i = 0; i < 20000; ++i) spanning += L"n" + std::to_wstring(i) + L"[\"a\nb\"] --> ";
    spanning += L"last";
    std::wstring tall = L"graph TD\nA[\"";
    for (int i = 0; i < 50000; ++i) tall += L"  row ]\n";
    tall += L"\"]";
    std::wstring unclosed = L"graph TD\nA\n";
    for (int i = 0; i < 20000; ++i) unclosed += L"B[\"x --> C[(\" y\naccTitle: \"\n";
    std::wstring blocks = L"graph TD\nA\n";
    for (int i = 0; i < 20000; ++i) blocks += L"accDescr{}";
    blocks += L"\naccDescr {";
    // One chain continued over many lines, a label of angle brackets around no tag, and many shapes by
    // name with one that never closes.
    std::wstring continued = L"graph TD\n      start";
    for (int i = 0; i < 5000; ++i) continued += L" -->|x|\n  n" + std::to_wstring(i);
    std::wstring angles = L"graph TD\nA[\"";
    for (int i = 0; i < 100000; ++i) angles += L"<x";
    angles += L">\"]";
    std::wstring named = L"graph TD\n";
    for (int i = 0; i < 5000; ++i) named += L"n" + std::to_wstring(i) + L"@{ shape: circle, label: \"}\" } --> ";
    named += L"last@{ shape: \"";
    for (const std::wstring* source :
         {&openTags, &references, &slashes, &stray, &spanning, &tall, &unclosed, &blocks, &continued, &angles, &named}) {
        Graph graph;
        g_readerWork = 0;
        EXPECT_TRUE(ParseFlowchart(graph, *source));
        EXPECT_LE(double(g_readerWork) / double(source->size()), kMaxWorkPerUnit) << source->substr(0, 40);
    }
    Graph graph;
    ParseFlowchart(graph, references);
    EXPECT_EQ(graph.nodes[0].label, std::wstring(100000, L'<'));
    graph = Graph();
    ParseFlowchart(graph, stray);
    EXPECT_EQ(graph.nodes.size(), 40001u);  // the stray quote ended at its line feed
    graph = Graph();
    ParseFlowchart(graph, spanning);
    EXPECT_EQ(graph.edges.size(), 20000u);
    EXPECT_EQ(graph.nodes[0].label, L"a\nb");
    graph = Graph();
    ParseFlowchart(graph, continued);
    EXPECT_EQ(graph.edges.size(), 5000u);
    graph = Graph();
    ParseFlowchart(graph, angles);
    EXPECT_EQ(graph.nodes[0].label.size(), 200001u);
}

}  // namespace
