// Entity-relationship diagrams: relationships with their cardinalities, line styles and labels, the lines
// that are no relationship, attribute blocks, aliases and lone entities, and the schema fixture laid out
// completely.
#include <gtest/gtest.h>

#include "GraphChecks.h"
#include "TestSupport.h"
#include "diagrams/er/ErDiagram.h"
#include "document/TextFile.h"

namespace {

using Read = ReadGraph;

TEST(ErDiagram, Relationships) {
    static const struct {
        const wchar_t* line;
        ArrowHead startHead, endHead;
        LineStyle style;
        const wchar_t* label;
    } kCases[] = {
        {L"CUSTOMER ||--o{ ORDER : places", ArrowHead::ExactlyOne, ArrowHead::ZeroOrMore, LineStyle::Solid, L"places"},
        {L"CUSTOMER |o..|{ ORDER : \"contains\"", ArrowHead::ZeroOrOne, ArrowHead::OneOrMore, LineStyle::Dotted,
         L"contains"},
        {L"CUSTOMER }|--|| ORDER", ArrowHead::OneOrMore, ArrowHead::ExactlyOne, LineStyle::Solid, L""},
        {L"CUSTOMER }o--o|ORDER", ArrowHead::ZeroOrMore, ArrowHead::ZeroOrOne, LineStyle::Solid, L""},
        // Either spelling of a cardinality stands on either side: the crow's foot of o{ on the left.
        {L"CUSTOMER o{--|| ORDER", ArrowHead::ZeroOrMore, ArrowHead::ExactlyOne, LineStyle::Solid, L""},
        {L"CUSTOMER |{..}| ORDER", ArrowHead::OneOrMore, ArrowHead::OneOrMore, LineStyle::Dotted, L""},
        {L"CUSTOMER o|--|o ORDER", ArrowHead::ZeroOrOne, ArrowHead::ZeroOrOne, LineStyle::Solid, L""},
    };
    for (const auto& c : kCases) {
        Read r(std::wstring(L"erDiagram\n") + c.line);
        ASSERT_TRUE(r.drawn) << c.line;
        ASSERT_EQ(r.graph.nodes.size(), 2u) << c.line;
        EXPECT_EQ(r.graph.nodes[0].id, L"CUSTOMER");
        EXPECT_EQ(r.graph.nodes[1].id, L"ORDER");
        EXPECT_EQ(r.graph.nodes[0].kind, NodeKind::Entity);
        ASSERT_EQ(r.graph.edges.size(), 1u) << c.line;
        const GraphEdge& e = r.graph.edges[0];
        EXPECT_EQ(e.startHead, c.startHead) << c.line;
        EXPECT_EQ(e.endHead, c.endHead) << c.line;
        EXPECT_EQ(e.lineStyle, c.style) << c.line;
        EXPECT_EQ(e.label, c.label) << c.line;
    }
    for (const wchar_t* line : {L"A {o--|| B", L"A ||--o B", L"A ||-.o{ B", L"||--o{ B"}) {
        Read r(std::wstring(L"erDiagram\n") + line);
        EXPECT_FALSE(r.drawn) << line;
    }
    Read glued(L"erDiagram\nA||--o{B");  // no white space before the token: one entity named by the line
    ASSERT_EQ(glued.graph.nodes.size(), 1u);
    EXPECT_EQ(glued.graph.nodes[0].id, L"A||--o{B");
    // Beside other entities, a relationship that cannot be read shows the source rather than losing it.
    EXPECT_FALSE(glued.drawn);
    EXPECT_FALSE(Read(L"erDiagram\nA ||--o{ B\nB ||--o C").drawn);
}

TEST(ErDiagram, BlocksAliasesAndLoneEntities) {
    Read r(
        L"erDiagram\ndirection LR\nCUSTOMER {\n  string\tname PK\n  string email \"the login\"\n  \"only a comment\"\n"
        L"  direction TB\n}\np[Person] {\nint age\n}\np ||--|| q[\"The Q\"] : knows\nLONE\ntitle Schema\n"
        L"two words\nOPEN {\nstring rest\n");
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.graph.direction, L'R');
    const GraphNode& customer = r.Node(L"CUSTOMER");
    EXPECT_EQ(customer.memberLines,
              (std::vector<std::wstring>{L"CUSTOMER", L"string name PK", L"string email", L"direction TB"}));  // its tab drawn as a blank
    EXPECT_EQ(customer.titleLine, 1);
    EXPECT_EQ(customer.attributeCount, 3);
    EXPECT_EQ(customer.shape, NodeShape::ClassBox);
    EXPECT_EQ(r.Node(L"p").label, L"Person");
    EXPECT_EQ(r.Node(L"p").memberLines, (std::vector<std::wstring>{L"Person", L"int age"}));
    EXPECT_EQ(r.Node(L"q").label, L"The Q");
    ASSERT_EQ(r.graph.edges.size(), 1u);
    EXPECT_EQ(r.graph.edges[0].from, r.graph.nodeIndex.at(L"p"));
    EXPECT_EQ(r.Node(L"LONE").memberLines.size(), 1u);
    EXPECT_EQ(r.graph.nodes.size(), 5u);  // CUSTOMER, p, q, LONE, OPEN
    EXPECT_EQ(r.Node(L"OPEN").attributeCount, 1);
}

// An "accDescr {" block once opened an entity of that name, and a ‘:::class’ suffix made a second entity
// named with it (or a label starting "::").
TEST(ErDiagram, AccessibilityAndStyleClassesMakeNoEntities) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/er-statements.mmd"), text, encoding));
    Read r(text);
    ASSERT_TRUE(r.drawn);
    ASSERT_EQ(r.graph.nodes.size(), 4u);  // CUSTOMER, ORDER, SHOP, LONELY
    EXPECT_EQ(r.Node(L"CUSTOMER").memberLines, (std::vector<std::wstring>{L"CUSTOMER", L"string name"}));
    EXPECT_EQ(r.Node(L"LONELY").label, L"LONELY");
    ASSERT_EQ(r.graph.edges.size(), 2u);
    const GraphEdge& sold = r.graph.edges[1];
    EXPECT_EQ(sold.from, r.Index(L"ORDER"));
    EXPECT_EQ(sold.to, r.Index(L"SHOP"));
    EXPECT_EQ(sold.startHead, ArrowHead::ZeroOrMore);
    EXPECT_EQ(sold.endHead, ArrowHead::ExactlyOne);
    EXPECT_EQ(sold.label, L"sold by");
    GraphLayout layout(r.graph, EstimatedMeasure());
    ExpectLaidOutCleanly("er-statements", layout);
}

TEST(ErDiagram, SchemaIsLaidOutCompletelyWithItsMarks) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/er-schema.mmd"), text, encoding));
    Read r(text);
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.graph.nodes.size(), 8u);
    ASSERT_EQ(r.graph.edges.size(), 7u);
    EXPECT_EQ(r.Node(L"CUSTOMER").memberLines.back(), L"string email");
    EXPECT_EQ(r.Node(L"ORDER_LINE").memberLines[1], L"int order_id PK, FK");
    EXPECT_EQ(r.graph.edges[1].label, L"lives at");
    EXPECT_EQ(r.graph.edges[6].lineStyle, LineStyle::Dotted);
    GraphLayout layout(r.graph, EstimatedMeasure());
    ExpectLaidOutCleanly("er-schema", layout);
    for (const GraphEdge& edge : r.graph.edges)
        EXPECT_TRUE(int(edge.startHead) >= 10 && int(edge.endHead) >= 10);  // crow's-foot marks at both ends
}

}  // namespace
