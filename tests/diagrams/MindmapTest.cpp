// Mindmaps: reading the tree from indentation, node shapes, and the two-sided placement.
#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "diagrams/mindmap/Mindmap.h"

namespace {

std::vector<MindmapNode> Read(const std::wstring& text, bool expectNodes = true) {
    std::vector<MindmapNode> nodes;
    EXPECT_EQ(ReadMindmap(text, nodes), expectNodes) << std::string(text.begin(), text.end());
    return nodes;
}

bool Overlap(const MindmapNode& a, const MindmapNode& b) {
    return std::abs(a.x - b.x) < (a.width + b.width) / 2 && std::abs(a.y - b.y) < (a.height + b.height) / 2;
}

}  // namespace

TEST(Mindmap, ShapesAndTexts) {
    std::vector<MindmapNode> nodes =
        Read(L"---\ntitle: x\n---\n%% note\nanything\n  root((Central))\n    A[Square]\n    B(Rounded)\n    C{{Hex}}\n"
             L"    D))Bang((\n    E)Cloud(\n    F[]\n    Text with (parens) inside\n    ::icon(fa fa-book)\n    Plain\n");
    static const struct {
        const wchar_t* text;
        MindmapShape shape;
    } kExpected[] = {
        {L"Central", MindmapShape::Circle}, {L"Square", MindmapShape::Square},   {L"Rounded", MindmapShape::Rounded},
        {L"Hex", MindmapShape::Hexagon},    {L"Bang", MindmapShape::Circle},     {L"Cloud", MindmapShape::Circle},
        {L"F", MindmapShape::Square},       {L"parens) inside", MindmapShape::Rounded},
        {L"Plain", MindmapShape::Rounded},
    };
    ASSERT_EQ(nodes.size(), std::size(kExpected));
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].text, kExpected[i].text) << i;
        EXPECT_EQ(nodes[i].shape, kExpected[i].shape) << i;
        EXPECT_EQ(nodes[i].depth, i == 0 ? 0 : 1) << i;
    }
}

TEST(Mindmap, IndentationMakesTheTree) {
    std::vector<MindmapNode> nodes = Read(L"mindmap\n  root\n    a\n\tb\n\t  c\n  d\n e\n");
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[1].parent, 0);
    EXPECT_EQ(nodes[2].parent, 0);  // a tab is four spaces: a sibling of a
    EXPECT_EQ(nodes[3].parent, 2);
    EXPECT_EQ(nodes[3].depth, 2);
    EXPECT_EQ(nodes[4].parent, 0);  // as deep as the root, or less: a child of the root
    EXPECT_EQ(nodes[4].depth, 1);
    EXPECT_EQ(nodes[5].parent, 0);
    Read(L"mindmap\n", false);
    Read(L"", false);
    std::wstring many = L"mindmap\nroot\n";
    for (size_t i = 1; i < kMindmapMaxNodes; ++i) many += L"  n\n";
    Read(many, true);
    Read(many + L"  n\n", false);
}

TEST(Mindmap, SidesSplitTheLeaves) {
    std::vector<MindmapNode> nodes = Read(L"mindmap\nr\n  a\n  b\n  c\n");
    LayoutMindmap(nodes, FixedMeasure);
    EXPECT_EQ(nodes[1].side, 1);  // middles 0.5, 1.5, 2.5 against a half of 1.5
    EXPECT_EQ(nodes[2].side, -1);
    EXPECT_EQ(nodes[3].side, -1);
    nodes = Read(L"mindmap\nr\n  a\n  b\n  c\n  d\n");
    LayoutMindmap(nodes, FixedMeasure);
    EXPECT_EQ(nodes[1].side + nodes[2].side + nodes[3].side + nodes[4].side, 0);
    EXPECT_EQ(nodes[2].side, 1);
    EXPECT_EQ(nodes[3].branch, 2);
    // One side's leaves are centred on the root: two 34 px boxes 10 apart.
    EXPECT_EQ(nodes[1].y, -22);
    EXPECT_EQ(nodes[2].y, 22);
    EXPECT_EQ(nodes[1].x, nodes[0].width / 2 + 54 + 44 / 2.0);
    EXPECT_EQ(nodes[3].x, -nodes[1].x);
}

TEST(Mindmap, ParentSitsBetweenItsFirstAndLastChild) {
    std::vector<MindmapNode> nodes =
        Read(L"mindmap\nr\n  parent with a long text that wraps over several lines\n    x\n    y\n    z\n");
    LayoutMindmap(nodes, FixedMeasure);
    EXPECT_EQ(nodes[1].y, (nodes[2].y + nodes[4].y) / 2);
    EXPECT_EQ(nodes[1].height, 18 * 3 + 16);
    EXPECT_EQ(nodes[3].depth, 2);
    EXPECT_EQ(nodes[3].side, nodes[1].side);
}

TEST(Mindmap, ProductFixtureHasNoOverlappingNodes) {
    std::vector<MindmapNode> nodes = Read(FixtureDiagram("mindmap-product.md"));
    ASSERT_EQ(nodes.size(), 44u);
    LayoutMindmap(nodes, FixedMeasure);
    int deepest = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        deepest = std::max(deepest, nodes[i].depth);
        for (size_t j = i + 1; j < nodes.size(); ++j) EXPECT_FALSE(Overlap(nodes[i], nodes[j])) << i << " " << j;
    }
    EXPECT_EQ(deepest, 3);
    MindmapBounds b = MindmapExtent(nodes);
    EXPECT_LT(b.minX, 0);
    EXPECT_GT(b.maxX, 0);
    EXPECT_NEAR(b.minY + b.maxY, 0, 40);  // both sides centred on the root
}

// A label written as a Markdown string is one node's text, over as many lines as it takes, without its
// backticks and emphasis stars; its lines do not become nodes.
TEST(Mindmap, MarkdownStringLabelsAreOneNode) {
    std::vector<MindmapNode> nodes = Read(FixtureDiagram("mindmap-markdown-labels.md"));
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].text, L"Root with\na second line");
    EXPECT_EQ(nodes[0].shape, MindmapShape::Square);
    EXPECT_EQ(nodes[1].text, L"The dog in the hog... a very long text that wraps to a new line");
    EXPECT_EQ(nodes[1].parent, 0);
    EXPECT_EQ(nodes[2].text, L"Regular labels still work");
    EXPECT_EQ(nodes[2].parent, 0);
    LayoutMindmap(nodes, FixedMeasure);
    EXPECT_EQ(nodes[0].height, 2 * 18 + 16 + 8);  // two lines of text in the root

    static const struct {
        const wchar_t* text;
        const wchar_t* label;
    } kCases[] = {
        {L"mindmap\nr\n  a(\"`2 * 3 **is** six`\")", L"2 * 3 is six"},  // a lone star is no emphasis
        {L"mindmap\nr\n  \"`plain ***strong***`\"", L"plain strong"},
        {L"mindmap\nr\n  a[\"`never closed\n  b\n  c", L"never closed\nb\nc"},  // runs to the end, once
    };
    for (const auto& c : kCases) {
        nodes = Read(c.text);
        ASSERT_EQ(nodes.size(), 2u) << std::wstring(c.text).size();
        EXPECT_EQ(nodes[1].text, c.label);
    }
}
