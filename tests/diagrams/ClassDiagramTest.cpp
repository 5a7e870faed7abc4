// Class diagrams: relations with their marks, line styles, labels and multiplicities; class bodies,
// members, annotations, generics and titles; the lines that create nothing; and the domain-model fixture
// laid out completely.
#include <gtest/gtest.h>

#include "GraphChecks.h"
#include "TestSupport.h"
#include "diagrams/class/ClassDiagram.h"
#include "document/TextFile.h"

namespace {

using Read = ReadGraph;

// Each case pairs one relation line with the marks expected at each end, the line style and the
// label. Marks written left of the connector land on startHead, and marks on the right land on
// endHead. So "<|--" gives a start triangle and "..|>" gives an end triangle with a dotted line.
TEST(ClassDiagram, Relations) {
    static const struct {
        const wchar_t* line;
        ArrowHead startHead, endHead;
        LineStyle style;
        const wchar_t* label;
    } kCases[] = {
        {L"Animal <|-- Duck", ArrowHead::Triangle, ArrowHead::None, LineStyle::Solid, L""},
        {L"Animal ..|> Duck", ArrowHead::None, ArrowHead::Triangle, LineStyle::Dotted, L""},
        {L"Animal -.- Duck", ArrowHead::None, ArrowHead::None, LineStyle::Solid, L""},  // the first is '-'
        {L"Animal *-- Duck : has", ArrowHead::FilledDiamond, ArrowHead::None, LineStyle::Solid, L"has"},
        {L"Animal --o Duck", ArrowHead::None, ArrowHead::HollowDiamond, LineStyle::Solid, L""},
        {L"Animal <--> Duck : \"both <b>ways</b>\"", ArrowHead::Arrow, ArrowHead::Arrow, LineStyle::Solid,
         L"both ways"},
        {L"Animal --() Duck", ArrowHead::None, ArrowHead::Circle, LineStyle::Solid, L""},  // a lollipop
    };
    // Each line is read after a classDiagram header. It must make exactly two classes, Animal
    // first, and one edge from index 0 to index 1.
    for (const auto& c : kCases) {
        Read r(std::wstring(L"classDiagram\n") + c.line);
        ASSERT_TRUE(r.drawn) << c.line;
        ASSERT_EQ(r.graph.nodes.size(), 2u) << c.line;
        EXPECT_EQ(r.graph.nodes[0].id, L"Animal");
        EXPECT_EQ(r.graph.nodes[0].shape, NodeShape::ClassBox);
        ASSERT_EQ(r.graph.edges.size(), 1u) << c.line;
        const GraphEdge& e = r.graph.edges[0];
        EXPECT_EQ(e.from, 0);
        EXPECT_EQ(e.to, 1);
        EXPECT_EQ(e.startHead, c.startHead) << c.line;
        EXPECT_EQ(e.endHead, c.endHead) << c.line;
        EXPECT_EQ(e.lineStyle, c.style) << c.line;
        // Label text is expected after cleaning: the quoted "both <b>ways</b>" comes back as plain
        // "both ways".
        EXPECT_EQ(e.label, c.label) << c.line;
    }
    // Quoted text beside the connector is multiplicity. "1" before it becomes startLabel and "*"
    // after it becomes endLabel. The text after the colon stays the middle label.
    Read m(L"classDiagram\nCustomer \"1\" --> \"*\" Ticket : buys");
    ASSERT_EQ(m.graph.edges.size(), 1u);
    EXPECT_EQ(m.graph.edges[0].startLabel, L"1");
    EXPECT_EQ(m.graph.edges[0].endLabel, L"*");
    EXPECT_EQ(m.graph.edges[0].endHead, ArrowHead::Arrow);
    EXPECT_EQ(m.graph.edges[0].label, L"buys");
}

// Each line is read alone after the header and must draw nothing and make no node, yet the kind
// still resolves to Class. The cases are trailing words, a connector without spaces, reversed or
// unknown marks, a single dash, a bare name, a member of a spaced name, notes, styles, an unclosed
// annotation and a stray brace.
TEST(ClassDiagram, LinesThatCreateNothing) {
    for (const wchar_t* line : {L"A --> B extra", L"A<|--B", L"A |>-- B", L"A --< B", L"A -x- B", L"A - B", L"Duck",
                                L"Big Name : x", L"note for A \"hi\"", L"style A fill:#f00", L"<<interface", L"}"}) {
        Read r(std::wstring(L"classDiagram\n") + line);
        EXPECT_FALSE(r.drawn) << line;
        EXPECT_TRUE(r.graph.nodes.empty()) << line;
        EXPECT_EQ(r.kind, DiagramKind::Class);
    }
}

// The annotation inside the body moves to the front in guillemets, so titleLine 2 covers the
// annotation and the name. Attributes come before methods: "direction LR" is kept as the second
// attribute, ahead of "+deposit(amount) bool". It does not change the graph's direction.
TEST(ClassDiagram, BodiesMembersAndAnnotations) {
    Read r(
        L"classDiagram-v2\n"
        L"class BankAccount {\n  +String owner\n  +deposit(amount) bool\n  direction LR\n  <<abstract>>\n}\n"
        L"<<interface>> Shape\nShape : +area() double$\nShape : +sides int$\nShape : +name*\n"
        L"class Empty{}\nEmpty : +x\n");
    ASSERT_TRUE(r.drawn);
    const GraphNode& account = r.Node(L"BankAccount");
    EXPECT_EQ(account.memberLines, (std::vector<std::wstring>{L"\u00ABabstract\u00BB", L"BankAccount", L"+String owner",
                                                              L"direction LR", L"+deposit(amount) bool"}));
    EXPECT_EQ(account.titleLine, 2);
    EXPECT_EQ(account.attributeCount, 2);
    EXPECT_EQ(account.label, L"BankAccount");
    EXPECT_EQ(r.graph.direction, L'D');  // inside a body it is a member
    // The "$" and "*" classifier marks are dropped. The method "+area() double" goes last, though
    // it was declared first.
    const GraphNode& shape = r.Node(L"Shape");
    EXPECT_EQ(shape.memberLines, (std::vector<std::wstring>{L"\u00ABinterface\u00BB", L"Shape", L"+sides int", L"+name",
                                                            L"+area() double"}));
    EXPECT_EQ(shape.titleLine, 2);
    EXPECT_EQ(shape.attributeCount, 2);
    // "class Empty{}" with both braces on one line opens no body, so the later "Empty : +x" line
    // adds the member.
    EXPECT_EQ(r.Node(L"Empty").memberLines, (std::vector<std::wstring>{L"Empty", L"+x"}));  // {} opened no body
}

TEST(ClassDiagram, TitlesGenericsAndDirection) {
    Read r(
        L"classDiagram\ndirection LR\nclass Shape~T~\nclass X[\"Shown <i>title</i>\"]\nclass Y:::warn\n"
        L"class Map~K,List~V~~\n");
    // "direction LR" outside a body sets 'R'. "~T~" becomes "<T>", the bracketed quoted title is
    // cleaned, and the ":::warn" suffix leaves only the name.
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.graph.direction, L'R');
    EXPECT_EQ(r.Node(L"Shape").label, L"Shape<T>");
    EXPECT_EQ(r.Node(L"X").label, L"Shown title");
    EXPECT_EQ(r.Node(L"Y").memberLines, (std::vector<std::wstring>{L"Y"}));
    // In a class name, the first two tildes pair up, so "Map~K,List~V~~" gives "Map<K,List>V~~".
    EXPECT_EQ(r.Node(L"Map").label, L"Map<K,List>V~~");
    // A later bare declaration of the same class resets its label to the plain name.
    Read reset(L"classDiagram\nclass Shape~T~\nclass Shape\n");
    EXPECT_EQ(reset.Node(L"Shape").label, L"Shape");
    EXPECT_EQ(ConvertGenerics(L"List~int~ items"), L"List<int> items");
    EXPECT_EQ(ConvertGenerics(L"one~tilde"), L"one~tilde");
}

// Member generics nest. "List~List~int~~" resolves to "List<List<int>>", and a leading tilde
// before a name is visibility, not an opening.
TEST(ClassDiagram, MemberGenericsNest) {
    static const struct {
        const wchar_t* in;
        const wchar_t* out;
    } kCases[] = {
        {L"+functions Dict~Functions~", L"+functions Dict<Functions>"},
        {L"List~List~int~~ rows", L"List<List<int>> rows"},
        {L"+get(Map~K, V~ map, List~T~ list) Set~T~", L"+get(Map<K, V> map, List<T> list) Set<T>"},
        {L"~List~int~ packaged", L"~List<int> packaged"},  // a leading '~' is package visibility
        {L"~int count", L"~int count"},
        {L"no generics, at all", L"no generics, at all"},
    };
    for (const auto& c : kCases) EXPECT_EQ(ConvertMemberGenerics(c.in), c.out) << c.in;
    // Body members and "Name : member" lines merge into one list, attributes first. The "$" mark
    // is dropped.
    Read r(L"classDiagram\nclass Registry {\n+functions Dict~Functions~\n+find(Name~T~ n) Opt~T~\n}\n"
           L"Registry : -cache Map~K,V~$");
    EXPECT_EQ(r.Node(L"Registry").memberLines,
              (std::vector<std::wstring>{L"Registry", L"+functions Dict<Functions>", L"-cache Map<K,V>",
                                         L"+find(Name<T> n) Opt<T>"}));
    // A relation line that cannot be read would lose its classes and edge: the source is shown.
    EXPECT_FALSE(Read(L"classDiagram\nclass A\nA<|--B").drawn);
    EXPECT_FALSE(Read(L"classDiagram\nclass A\nA --> B extra").drawn);
    EXPECT_TRUE(Read(L"classDiagram\nclass A\nBig Name : x").drawn);
    // Names in backticks may hold any character.
    Read quoted(L"classDiagram\nclass `Animal Class!`\n`Animal Class!` <|-- Duck\n`Animal Class!` : +age int");
    ASSERT_TRUE(quoted.drawn);
    EXPECT_EQ(quoted.graph.nodes.size(), 2u);
    EXPECT_EQ(quoted.Node(L"Animal Class!").memberLines, (std::vector<std::wstring>{L"Animal Class!", L"+age int"}));
    EXPECT_EQ(quoted.graph.edges.size(), 1u);
}

// Accessibility lines and blocks once became classes with members, and a style class behind a title hid
// the title's bracket, so the class was named after the whole text.
TEST(ClassDiagram, AccessibilityAndStyleClassesMakeNoClasses) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/class-statements.mmd"), text, encoding));
    Read r(text);
    ASSERT_TRUE(r.drawn);
    ASSERT_EQ(r.graph.nodes.size(), 2u);
    // Shape's title text takes the place of its name as its only line.
    EXPECT_EQ(r.Node(L"Shape").memberLines, std::vector<std::wstring>{L"A shape"});
    EXPECT_EQ(r.Node(L"Circle").memberLines, (std::vector<std::wstring>{L"Circle", L"+radius double"}));
    ASSERT_EQ(r.graph.edges.size(), 1u);
    EXPECT_EQ(r.graph.edges[0].startHead, ArrowHead::Triangle);
    // The layout is built with the estimated text measure, then checked by the shared clean-layout
    // expectations.
    GraphLayout layout(r.graph, EstimatedMeasure());
    ExpectLaidOutCleanly("class-statements", layout);
}

TEST(ClassDiagram, DomainModelIsLaidOutCompletely) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/class-domain-model.mmd"), text, encoding));
    Read r(text);
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.graph.nodes.size(), 10u);
    EXPECT_EQ(r.graph.edges.size(), 9u);
    EXPECT_EQ(r.Node(L"OrderStatus").memberLines.front(), L"\u00ABenumeration\u00BB");
    EXPECT_EQ(r.Node(L"OrderStatus").attributeCount, 4);
    EXPECT_EQ(r.Node(L"Payment").memberLines.back(), L"+authorize() bool");
    // Edges are indexed in source order, so edge 6 is the Payment inheritance.
    const GraphEdge& inheritance = r.graph.edges[6];
    EXPECT_EQ(r.graph.nodes[size_t(inheritance.from)].id, L"Payment");
    EXPECT_EQ(inheritance.startHead, ArrowHead::Triangle);
    EXPECT_EQ(r.graph.edges[1].startHead, ArrowHead::FilledDiamond);
    EXPECT_EQ(r.graph.edges[1].endLabel, L"1..*");
    EXPECT_EQ(r.graph.edges[8].lineStyle, LineStyle::Dotted);
    GraphLayout layout(r.graph, EstimatedMeasure());
    ExpectLaidOutCleanly("class-domain-model", layout);
}

}  // namespace
