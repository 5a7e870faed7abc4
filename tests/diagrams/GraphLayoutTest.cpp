// The layered graph layout: layers and cycle breaking, routing nodes, crossing counts, separations and
// layer gaps, ports, label shifts and subgraph boxes; and on the fixture flowcharts, that nothing
// overlaps and every edge ends on its nodes' borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "GraphChecks.h"
#include "TestSupport.h"
#include "diagrams/flowchart/Flowchart.h"
#include "diagrams/graph/GraphLayout.h"
#include "document/TextFile.h"

namespace {

struct Laid {
    Graph graph;
    GraphLayout layout{graph, EstimatedMeasure()};
    explicit Laid(const std::wstring& source) {
        ParseFlowchart(graph, source);
        layout.vertical = graph.direction == L'D' || graph.direction == L'U';
    }
    const GraphNode& Node(const wchar_t* id) const { return graph.nodes[size_t(graph.nodeIndex.at(id))]; }
};

TEST(GraphLayout, SingleNode) {
    Laid g(L"graph TD\nA");
    ASSERT_TRUE(LayOutGraph(g.layout));
    EXPECT_EQ(g.layout.layers.size(), 1u);
    EXPECT_EQ(g.Node(L"A").cross, 0);
    EXPECT_EQ(g.Node(L"A").rank, 0);
    EXPECT_TRUE(g.layout.edgePaths.empty());
}

TEST(GraphLayout, SpecialNodeSizes) {
    static const struct {
        NodeKind kind;
        wchar_t direction;
        double width, height, breadth;
    } kCases[] = {
        {NodeKind::StartPoint, L'D', 20, 20, 20}, {NodeKind::EndPoint, L'D', 26, 26, 26},
        {NodeKind::ForkJoinBar, L'D', 70, 8, 70}, {NodeKind::ForkJoinBar, L'R', 8, 70, 70},
        {NodeKind::Choice, L'D', 30, 30, 30},
    };
    for (const auto& c : kCases) {
        Graph graph;
        graph.direction = c.direction;
        graph.nodes.emplace_back();
        graph.nodes[0].kind = c.kind;
        graph.nodes[0].label = L"a label that is not measured";
        GraphLayout layout(graph, EstimatedMeasure());
        MeasureNodes(layout);
        EXPECT_EQ(graph.nodes[0].width, c.width) << int(c.kind);
        EXPECT_EQ(graph.nodes[0].height, c.height) << int(c.kind);
        EXPECT_EQ(graph.nodes[0].breadth, c.breadth) << int(c.kind);
    }
    Graph graph;
    graph.nodes.emplace_back();
    GraphNode& box = graph.nodes[0];
    box.shape = NodeShape::ClassBox;
    box.memberLines = {L"T", L"x"};
    box.titleLine = 1;
    GraphLayout layout(graph, EstimatedMeasure());
    MeasureNodes(layout);
    EXPECT_EQ(box.width, 64);  // narrow lines: the minimum
    EXPECT_EQ(box.height, 2 * 18 + 12 + 16);
    box.kind = NodeKind::Entity;
    MeasureNodes(layout);
    EXPECT_EQ(box.height, 2 * 18 + 12 + 8);
}

TEST(GraphLayout, CycleIsBrokenAndLongEdgesGetRoutingNodes) {
    Laid g(L"graph TD\nA --> B --> C --> A");
    ASSERT_TRUE(LayOutGraph(g.layout));
    EXPECT_EQ(g.Node(L"A").layer, 0);
    EXPECT_EQ(g.Node(L"B").layer, 1);
    EXPECT_EQ(g.Node(L"C").layer, 2);
    const GraphEdge& back = g.graph.edges[2];
    EXPECT_TRUE(back.reversed);
    EXPECT_FALSE(g.graph.edges[0].reversed || g.graph.edges[1].reversed);
    ASSERT_EQ(back.path.size(), 3u);
    EXPECT_EQ(back.path.front(), 0);
    EXPECT_EQ(back.path.back(), 2);
    const GraphNode& dummy = g.graph.nodes[size_t(back.path[1])];
    EXPECT_TRUE(dummy.isDummy);
    EXPECT_EQ(dummy.layer, 1);
    EXPECT_EQ(dummy.breadth, 8);
    EXPECT_EQ(dummy.depth, 0);
    // The points run from C to A after the reversal.
    const std::vector<CrossRank>& points = g.layout.edgePaths[2];
    ASSERT_EQ(points.size(), 3u);
    EXPECT_GT(points.front().second, points.back().second);

    Laid skip(L"graph TD\nA --> B --> C --> D\nA --> D");
    ASSERT_TRUE(LayOutGraph(skip.layout));
    EXPECT_EQ(skip.graph.edges[3].path.size(), 4u);  // two routing nodes
}

TEST(GraphLayout, NodeSizes) {
    Laid g(L"graph TD\nA[\" \"] --> B((\" \"))");
    MeasureNodes(g.layout);
    EXPECT_EQ(g.Node(L"A").width, 36);  // an empty label is 28 x 28, raised to the minimum
    EXPECT_EQ(g.Node(L"A").height, 30);
    EXPECT_EQ(g.Node(L"B").width, 38);  // ceil(0.95 * sqrt(28^2 + 28^2))
    EXPECT_EQ(g.Node(L"B").height, 38);
    Laid lr(L"graph LR\nA[\" \"]");
    MeasureNodes(lr.layout);
    EXPECT_EQ(lr.Node(L"A").breadth, 30);  // the cross axis is y
    EXPECT_EQ(lr.Node(L"A").depth, 36);
}

// The pairwise definition of a crossing, for comparing with the counting.
int64_t CountPairwise(const GraphLayout& layout) {
    int64_t total = 0;
    for (size_t t = 0; t + 1 < layout.layers.size(); ++t) {
        std::vector<std::pair<int, int>> segments;
        for (int32_t a : layout.layers[t])
            for (int32_t b : layout.successors[size_t(a)])
                segments.emplace_back(layout.orderIndex[size_t(a)], layout.orderIndex[size_t(b)]);
        for (size_t i = 0; i < segments.size(); ++i)
            for (size_t j = i + 1; j < segments.size(); ++j) {
                const auto [a1, b1] = segments[i];
                const auto [a2, b2] = segments[j];
                if ((a1 < a2 && b1 > b2) || (a1 > a2 && b1 < b2)) ++total;
            }
    }
    return total;
}

TEST(GraphLayout, CrossingCountMatchesThePairwiseDefinition) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::wstring source = L"graph TD\n";
        const int nodes = 3 + int(random() % 20);
        const int edges = int(random() % 60);
        for (int e = 0; e < edges; ++e)
            source += L"n" + std::to_wstring(random() % nodes) + L" --> n" + std::to_wstring(random() % nodes) + L"\n";
        Laid g(source + L"n0");
        MeasureNodes(g.layout);
        ASSERT_TRUE(AssignLayers(g.layout));
        UpdateOrderIndex(g.layout);
        for (auto& layer : g.layout.layers) std::shuffle(layer.begin(), layer.end(), random);
        UpdateOrderIndex(g.layout);
        EXPECT_EQ(CountCrossings(g.layout), CountPairwise(g.layout)) << round;
        ReduceCrossings(g.layout);
        EXPECT_EQ(CountCrossings(g.layout), CountPairwise(g.layout)) << round;
    }
    // Crossing reduction untangles a simple twist.
    Laid twist(L"graph TD\nA & B\nC & D\nA --> D\nB --> C");
    MeasureNodes(twist.layout);
    AssignLayers(twist.layout);
    UpdateOrderIndex(twist.layout);
    EXPECT_EQ(CountCrossings(twist.layout), 1);
    ReduceCrossings(twist.layout);
    EXPECT_EQ(CountCrossings(twist.layout), 0);
}

TEST(GraphLayout, LayerGaps) {
    // Two nodes 40 high: 54 + 20 + 20 apart; a label 40 high makes it 40 + 30 + 40; a subgraph border adds 46.
    static const struct {
        const wchar_t* source;
        double gap;
    } kCases[] = {
        {L"graph TD\nA --> B", 94},
        {L"graph TD\nA -->|x| B", 94},
        {L"graph TD\nA -->|x<br>y| B", 110},
        {L"graph TD\nsubgraph s\nA\nend\nA --> B", 140},
    };
    for (const auto& c : kCases) {
        Laid g(c.source);
        MeasureNodes(g.layout);
        for (GraphNode& node : g.graph.nodes) node.height = node.depth = 40;
        for (GraphEdge& edge : g.graph.edges)
            if (!edge.label.empty()) edge.labelHeight = edge.label.find(L'\n') == std::wstring::npos ? 20 : 40;
        ASSERT_TRUE(AssignLayers(g.layout));
        ReduceCrossings(g.layout);
        AssignCoordinates(g.layout);
        EXPECT_EQ(g.Node(L"B").rank - g.Node(L"A").rank, c.gap) << c.source;
    }
}

TEST(GraphLayout, PortsAndParallelLabelsSpread) {
    Laid g(L"graph TD\nA --> B & C & D");
    MeasureNodes(g.layout);
    g.graph.nodes[0].breadth = 60;
    ASSERT_TRUE(AssignLayers(g.layout));
    ReduceCrossings(g.layout);
    AssignCoordinates(g.layout);
    RouteEdges(g.layout);
    std::vector<std::pair<double, double>> starts;  // (far end's cross, start offset)
    for (size_t e = 0; e < 3; ++e)
        starts.emplace_back(g.layout.edgePaths[e].back().first,
                            g.layout.edgePaths[e].front().first - g.graph.nodes[0].cross);
    std::sort(starts.begin(), starts.end());
    EXPECT_DOUBLE_EQ(starts[0].second, -14);  // min(0.7 * 60 / 3, 16) apart, in the order of the far ends
    EXPECT_DOUBLE_EQ(starts[1].second, 0);
    EXPECT_DOUBLE_EQ(starts[2].second, 14);

    Laid p(L"graph TD\nA -->|a| B\nA -->|b| B");
    MeasureNodes(p.layout);
    p.graph.edges[0].labelWidth = 40;
    p.graph.edges[1].labelWidth = 60;
    ASSERT_TRUE(AssignLayers(p.layout));
    ReduceCrossings(p.layout);
    AssignCoordinates(p.layout);
    RouteEdges(p.layout);
    // The edges bow apart to lanes (40 + 60) / 2 + 14 apart, around the middle of the two nodes, in the
    // order of their ports; each lane runs straight along the labels (22 long) and 4 beyond, its label
    // centred on it half-way down.
    const double middle = (p.graph.nodes[0].rank + p.graph.nodes[1].rank) / 2;
    const std::vector<CrossRank>& a = p.layout.edgePaths[0];
    const std::vector<CrossRank>& b = p.layout.edgePaths[1];
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_DOUBLE_EQ(b[1].first - a[1].first, 64);
    EXPECT_LT(a[0].first, b[0].first);
    EXPECT_DOUBLE_EQ(a[1].first + b[1].first, p.graph.nodes[0].cross + p.graph.nodes[1].cross);
    for (const std::vector<CrossRank>* path : {&a, &b}) {
        EXPECT_DOUBLE_EQ((*path)[1].first, (*path)[2].first);
        EXPECT_NEAR((*path)[2].second - (*path)[1].second, 22 + 8, 1e-9);
    }
    for (size_t e = 0; e < 2; ++e) {
        EXPECT_DOUBLE_EQ(p.graph.edges[e].labelX, p.layout.edgePaths[e][1].first);
        EXPECT_NEAR(p.graph.edges[e].labelY, middle, 1e-9);
    }
}

TEST(GraphLayout, SubgraphBoxes) {
    Laid g(L"graph TD\nsubgraph outer\nsubgraph inner\nA\nend\nend\nsubgraph empty\nsubgraph alsoEmpty\nend\nend");
    MeasureNodes(g.layout);
    ASSERT_TRUE(AssignLayers(g.layout));
    ReduceCrossings(g.layout);
    AssignCoordinates(g.layout);
    RouteEdges(g.layout);
    g.graph.subgraphs[0].titleWidth = 200;
    g.graph.subgraphs[1].titleWidth = 10;
    ComputeSubgraphBoxes(g.layout);
    const GraphNode& a = g.Node(L"A");
    const Subgraph& inner = g.graph.subgraphs[1];
    const Subgraph& outer = g.graph.subgraphs[0];
    EXPECT_TRUE(inner.hasBox && outer.hasBox);
    EXPECT_EQ(inner.left, a.x - a.width / 2 - 14);
    EXPECT_EQ(inner.top, a.y - a.height / 2 - 38);
    EXPECT_EQ(inner.bottom, a.y + a.height / 2 + 14);
    EXPECT_EQ(outer.right - outer.left, 228);  // widened for its title, around its centre
    EXPECT_DOUBLE_EQ((outer.left + outer.right) / 2, a.x);
    EXPECT_EQ(outer.top, inner.top - 38);
    EXPECT_FALSE(g.graph.subgraphs[2].hasBox);
    EXPECT_FALSE(g.graph.subgraphs[3].hasBox);
}

TEST(GraphLayout, FixtureFlowchartsAreDrawnCompletelyWithoutOverlaps) {
    for (const char* name : {"ci-pipeline", "decision-tree", "state-loops", "nested-subgraphs", "long-labels",
                             "directions-bt", "directions-rl", "unicode-rtl", "shapes"}) {
        std::wstring text, encoding;
        ASSERT_TRUE(ReadTextFile(TestDataPath(std::string("diagrams/") + name + ".mmd"), text, encoding)) << name;
        Laid g(text);
        ASSERT_FALSE(g.graph.nodes.empty()) << name;
        ExpectLaidOutCleanly(name, g.layout);
    }
}

// Edges fanning out from one node meet at their source, so their midpoints are half as far apart as their
// targets: their labels are pushed apart there, while a label clear of others stays at its midpoint.
TEST(GraphLayout, LabelsOfEdgesFanningOutArePushedApart) {
    Laid g(L"graph TD\nA -->|payment received| B\nA -->|timed out after a while| C\nD -->|x| E");
    ASSERT_TRUE(LayOutGraph(g.layout));
    const GraphEdge& left = g.graph.edges[0];
    const GraphEdge& right = g.graph.edges[1];
    const Box a{left.labelX - left.labelWidth / 2, left.labelY - left.labelHeight / 2,
                left.labelX + left.labelWidth / 2, left.labelY + left.labelHeight / 2};
    const Box b{right.labelX - right.labelWidth / 2, right.labelY - right.labelHeight / 2,
                right.labelX + right.labelWidth / 2, right.labelY + right.labelHeight / 2};
    EXPECT_FALSE(Overlap(a, b));
    const std::vector<CrossRank>& lone = g.layout.edgePaths[2];
    EXPECT_DOUBLE_EQ(g.graph.edges[2].labelX, (lone.front().first + lone.back().first) / 2);
}

// Sizes far beyond the limits are refused by the limits; the largest graphs within them, and deep nesting,
// are laid out without recursion and within the routing-node cap.
TEST(GraphLayout, LargeGraphsStayBounded) {
    std::wstring big = L"graph TD\n";
    for (int i = 0; i < 5000; ++i)
        big += L"n" + std::to_wstring(i % 2000) + L" --> n" + std::to_wstring((i * 7 + 3) % 2000) + L"\n";
    Laid large(big);
    EXPECT_FALSE(GraphWithinLimits(large.graph));

    std::wstring complete = L"graph TD\n";
    for (int i = 0; i < 40; ++i)
        for (int j = i + 1; j < 40; ++j) complete += L"n" + std::to_wstring(i) + L" --> n" + std::to_wstring(j) + L"\n";
    Laid dense(complete);
    ASSERT_TRUE(GraphWithinLimits(dense.graph));
    ASSERT_TRUE(LayOutGraph(dense.layout));  // 780 edges over 40 layers: thousands of routing nodes
    EXPECT_LE(dense.graph.nodes.size(), 40 + kMaxRoutingNodes);

    std::wstring nested = L"graph TD\n";
    for (int i = 0; i < 5000; ++i) nested += L"subgraph s" + std::to_wstring(i) + L"\n";
    nested += L"A --> B\n";
    Laid deep(nested);
    ASSERT_TRUE(LayOutGraph(deep.layout));
    EXPECT_TRUE(deep.graph.subgraphs[0].hasBox);
    EXPECT_LT(deep.graph.subgraphs[0].top, deep.graph.subgraphs[4999].top);

    std::wstring wide = L"graph TD\nA[\"" + std::wstring(kMaxLabelLength + 1, L'x') + L"\"]";
    Laid label(wide);
    EXPECT_FALSE(GraphWithinLimits(label.graph));
}

TEST(GraphLayout, RoutingNodesAreCapped) {
    // A chain down 399 layers with every node also joined to the first: far more routing nodes than the cap.
    std::wstring source = L"graph TD\n";
    for (int i = 0; i < 399; ++i) source += L"n" + std::to_wstring(i) + L" --> n" + std::to_wstring(i + 1) + L"\n";
    for (int i = 2; i < 400; ++i) source += L"n0 --> n" + std::to_wstring(i) + L"\n";
    Laid g(source);
    ASSERT_TRUE(GraphWithinLimits(g.graph));
    EXPECT_FALSE(LayOutGraph(g.layout));
}

// The text in another direction: a flowchart's header names it, the other kinds take a statement.
std::wstring InDirection(const std::wstring& text, const char* direction) {
    const size_t lineEnd = text.find(L'\n');
    const std::wstring header = text.substr(0, lineEnd);
    const std::wstring rest = lineEnd == std::wstring::npos ? std::wstring() : text.substr(lineEnd);
    const std::wstring word(direction, direction + std::strlen(direction));
    if (header.rfind(L"flowchart", 0) == 0 || header.rfind(L"graph", 0) == 0)
        return header.substr(0, header.find(L' ')) + L" " + word + rest;
    return header + L"\ndirection " + word + rest;
}

// Frames side by side and nested (with directions of their own, which are not drawn), edges to subgraphs,
// composite states, texts at the ends of relations and labels of parallel and fanning edges, in every
// direction: every frame holds its members and no other node, frames beside each other never meet and
// are as wide as their titles, labels touch their edges, and end texts stand clear of everything else.
TEST(GraphLayout, FramesLabelsAndEndTextsHoldInEveryDirection) {
    for (const char* name :
         {"subgraphs-side-by-side", "subgraphs-nested", "nested-subgraphs", "state-composites", "state-order",
          "class-multiplicities", "class-domain-model", "er-schema", "parallel-labels", "er-tenants"}) {
        std::wstring text, encoding;
        ASSERT_TRUE(ReadTextFile(TestDataPath(std::string("diagrams/") + name + ".mmd"), text, encoding)) << name;
        for (const char* direction : {"TB", "BT", "LR", "RL"}) {
            ReadGraph r(InDirection(text, direction));
            ASSERT_TRUE(r.drawn) << name;
            GraphLayout layout(r.graph, EstimatedMeasure());
            ExpectLaidOutCleanly(std::string(name) + " " + direction, layout);
        }
    }
}

// Edges between the same two nodes of every graph kind, labelled or not, some running back, some in frames
// side by side, in every direction: each runs in its own lane, its label on it alone, frames and nodes
// beside them stay clear, and edges elsewhere keep their two points.
TEST(GraphLayout, ParallelEdgesRunInLanesOfTheirOwn) {
    int index = 0;
    for (const wchar_t* source : {
             L"flowchart TD\nA --> B\nA --> B\nA --> B\nB --> C",
             L"flowchart TD\nA -->|one| B\nB -->|a much longer way back| A\nA -->|three| B\nA -->|x| C",
             L"classDiagram\nOrder --> Customer : placed by\nOrder ..> Customer : notifies\nCustomer --> Address",
             L"stateDiagram-v2\nIdle --> Busy : start\nBusy --> Idle : done\nBusy --> Idle : failed\nBusy --> [*]",
             L"erDiagram\nPERSON ||--o{ CAR : owns\nPERSON }o--o{ CAR : \"has driven\"\nCAR ||--|| ENGINE : has",
             L"flowchart TD\nsubgraph one\nA -->|a long first reason| B\nA -->|another long reason| B\nend\n"
             L"subgraph two\nC -->|go| D\nC -->|also go on| D\nD --> C\nend\nX --> A & C & Y\nY --> Z",
         }) {
        ++index;
        for (const char* direction : {"TB", "BT", "LR", "RL"}) {
            const std::string name = "case " + std::to_string(index) + " " + direction;
            ReadGraph r(InDirection(source, direction));
            ASSERT_TRUE(r.drawn) << name;
            GraphLayout layout(r.graph, EstimatedMeasure());
            ExpectLaidOutCleanly(name, layout);
            size_t bowed = 0;
            for (size_t e = 0; e < r.graph.edges.size(); ++e)
                if (layout.edgePaths[e].size() == 4) ++bowed;
            EXPECT_GE(bowed, 2u) << name;
            EXPECT_LE(bowed, r.graph.edges.size() - 1) << name;
        }
    }
}

// Random flowcharts of up to 36 nodes in subgraphs nested four deep, with edges (some labelled) between
// any two nodes, in every direction: the same checks hold.
TEST(GraphLayout, FramesHoldInRandomNestedGraphs) {
    std::mt19937 random(13);
    // Labels whose edges leave their frames through a title band may find no place clear of the other
    // edges in graphs this dense: one of them does here, all other labels stand clear.
    size_t excused = 0;
    const char* directions[] = {"TB", "BT", "LR", "RL"};
    for (int round = 0; round < 200; ++round) {
        std::wstring source = L"flowchart TB\n";
        const int nodes = 6 + int(random() % 30);
        int depth = 0, subgraphs = 0;
        for (int i = 0; i < nodes; ++i) {
            const unsigned step = random() % 6;
            if (step <= 1 && depth < 4) {
                source += L"subgraph s" + std::to_wstring(subgraphs++) + L"\n";
                ++depth;
            } else if (step == 2 && depth > 0) {
                source += L"end\n";
                --depth;
            }
            source += L"n" + std::to_wstring(i) + L"\n";  // every subgraph gets a node
        }
        for (; depth > 0; --depth) source += L"end\n";
        const int edges = nodes + int(random() % unsigned(nodes));
        for (int e = 0; e < edges; ++e) {
            const int a = int(random() % unsigned(nodes)), b = int(random() % unsigned(nodes));
            if (a != b)
                source += L"n" + std::to_wstring(a) + (random() % 4 == 0 ? L" -->|label| n" : L" --> n") +
                          std::to_wstring(b) + L"\n";
        }
        const char* direction = directions[round % 4];
        ReadGraph r(InDirection(source, direction));
        GraphLayout layout(r.graph, EstimatedMeasure());
        const std::string name = "random graph " + std::to_string(round) + " " + direction;
        ExpectLaidOutCleanly(name, layout, false);
        excused += ExpectLabelsClearOfEdges(name, layout, &LeavesThroughTitleBand);
        if (HasFailure()) {
            ADD_FAILURE() << std::string(source.begin(), source.end());
            break;
        }
    }
    EXPECT_LE(excused, 1u);
}

// Edges once ran behind the boxes of the layer they crossed, where those were taller than the routing
// node's spot: in an entity diagram, TENANTS' edges to PROJECTS and TASKS ran behind USERS, which stands
// tall in the layer between; in a flowchart of retry loops, the edges back up to one decision crossed the
// boxes on their way.
TEST(GraphLayout, EdgesPassNoBoxButTheirEnds) {
    for (const char* name : {"er-tenants", "flowchart-retries"}) {
        std::wstring text, encoding;
        ASSERT_TRUE(ReadTextFile(TestDataPath(std::string("diagrams/") + name + ".mmd"), text, encoding)) << name;
        ReadGraph r(text);
        ASSERT_TRUE(r.drawn) << name;
        GraphLayout layout(r.graph, EstimatedMeasure());
        ASSERT_TRUE(LayOutGraph(layout)) << name;
        ExpectRoutesClear(name, layout);
        if (std::string(name) != "er-tenants") continue;
        const Box users = NodeBox(r.Node(L"USERS"));
        for (size_t e = 0; e < r.graph.edges.size(); ++e) {
            const GraphEdge& edge = r.graph.edges[e];
            if (edge.from != r.Index(L"TENANTS") || edge.to == r.Index(L"USERS")) continue;
            EXPECT_GT(layout.edgePaths[e].size(), 2u) << e;  // it crosses USERS' layer
            EXPECT_GT(EdgeDistance(layout, e, users), 1) << "edge " << e << " behind USERS";
        }
    }
}

// A node with eight labelled edges to eight nodes of the next layer once stood the eight labels in one row
// half-way down, pushed off their edges, where the neighbouring edges ran through them: each now stands on
// its own edge, clear of the other edges and labels, top-down and bottom-up; so do the labels of edges that
// come together into one node, and those of a fan beside other edges.
TEST(GraphLayout, LabelsOfAWideFanStandOnTheirOwnEdges) {
    const wchar_t* labels[] = {L"created", L"paid in full", L"on hold", L"refunded to the card",
                               L"shipped", L"returned",     L"lost",    L"cancelled by the customer"};
    std::vector<std::wstring> sources;
    for (int fan = 0; fan < 3; ++fan) {
        std::wstring source = L"flowchart TD\n";
        for (int i = 0; i < 8; ++i) {
            const std::wstring node = L"S" + std::to_wstring(i);
            const std::wstring label = std::wstring(L"|") + labels[i] + L"|";
            source += fan == 1 ? node + L" -->" + label + L" Hub\n" : L"Hub -->" + label + L" " + node + L"\n";
        }
        if (fan == 2) source += L"Start --> Hub\nStart --> Side\nSide -->|other| Beside\n";
        sources.push_back(source);
    }
    for (size_t c = 0; c < sources.size(); ++c)
        for (const char* direction : {"TB", "BT"}) {
            const std::string name = "fan " + std::to_string(c) + " " + direction;
            ReadGraph r(InDirection(sources[c], direction));
            ASSERT_TRUE(r.drawn) << name;
            GraphLayout layout(r.graph, EstimatedMeasure());
            ExpectLaidOutCleanly(name, layout);
            for (size_t e = 0; e < r.graph.edges.size(); ++e) {
                const GraphEdge& l = r.graph.edges[e];
                if (l.label.empty()) continue;
                const Box plate{l.labelX - l.labelWidth / 2, l.labelY - l.labelHeight / 2, l.labelX + l.labelWidth / 2,
                                l.labelY + l.labelHeight / 2};
                for (size_t o = 0; o < r.graph.edges.size(); ++o) {
                    if (o == e) continue;
                    EXPECT_GT(EdgeDistance(layout, o, plate), 1) << name << ": edge " << o << " under label " << e;
                }
            }
        }
}

// Seeded random graphs of each kind, with boxes of many heights, long edges, edges back up and crowded
// layers, in every direction: no edge passes through a box but its ends, nor under another edge's label.
TEST(GraphLayout, RoutesKeepClearOfForeignBoxesAndLabelsInRandomGraphs) {
    std::mt19937 random(29);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto id = [](const wchar_t* prefix, int i) { return prefix + std::to_wstring(i); };
    const char* directions[] = {"TB", "BT", "LR", "RL"};
    for (int round = 0; round < 160; ++round) {
        const int kind = round % 4;
        const int nodes = 4 + pick(14);
        std::wstring source;
        auto lines = [&](int count, const wchar_t* word) {
            std::wstring text;
            for (int k = 0; k < count; ++k) text += (k ? L"<br>" : L"") + std::wstring(word) + std::to_wstring(k);
            return text;
        };
        auto edge = [&](int a, int b) {
            const bool label = pick(3) == 0;
            switch (kind) {
                case 0: return id(L"n", a) + (label ? L" -->|go on| " : L" --> ") + id(L"n", b) + L"\n";
                case 1: return id(L"C", a) + L" --> " + id(L"C", b) + (label ? L" : uses\n" : L"\n");
                case 2: return id(L"S", a) + L" --> " + id(L"S", b) + (label ? L" : next\n" : L"\n");
                default: return id(L"E", a) + L" ||--o{ " + id(L"E", b) + L" : has\n";
            }
        };
        const wchar_t* headers[] = {L"flowchart TB\n", L"classDiagram\n", L"stateDiagram-v2\n", L"erDiagram\n"};
        source = headers[kind];
        for (int i = 0; i < nodes; ++i) {
            const int height = pick(4) == 0 ? 3 + pick(9) : pick(3);
            if (kind == 0) {
                const wchar_t* shapes[][2] = {{L"[\"", L"\"]"}, {L"{\"", L"\"}"}, {L"((\"", L"\"))"}, {L"(\"", L"\")"}};
                const int shape = pick(4);
                source += id(L"n", i) + shapes[shape][0] + (height ? lines(height, L"line ") : L"node") +
                          shapes[shape][1] + L"\n";
            } else if (kind == 1 || kind == 3) {
                source += id(kind == 1 ? L"C" : L"E", i) + L" {\n";
                for (int k = 0; k < height; ++k)
                    source += (kind == 1 ? L"+field" : L"string field") + std::to_wstring(k) + L"\n";
                source += L"}\n";
            } else {
                source += id(L"S", i) + L" : " + (height ? L"a state with a longer name" : L"s") + L"\n";
            }
        }
        // A chain down, edges skipping layers, edges back up and a crowded fan.
        for (int i = 0; i + 1 < nodes; ++i) source += edge(i, i + 1);
        for (int k = pick(nodes); k > 0; --k) {
            const int a = pick(nodes), b = pick(nodes);
            if (a != b) source += edge(std::min(a, b), std::max(a, b));
        }
        for (int k = pick(4); k > 0; --k) {
            const int a = pick(nodes), b = pick(nodes);
            if (a != b) source += edge(std::max(a, b), std::min(a, b));
        }
        const int hub = pick(nodes);
        for (int k = pick(5); k > 0; --k)
            if (const int b = pick(nodes); b != hub) source += edge(hub, b);
        const char* direction = directions[(round / 4) % 4];
        ReadGraph r(InDirection(source, direction));
        ASSERT_TRUE(r.drawn) << round;
        GraphLayout layout(r.graph, EstimatedMeasure());
        ASSERT_TRUE(LayOutGraph(layout)) << round;
        ExpectRoutesClear("random graph " + std::to_string(round) + " " + direction, layout);
        ExpectLabelsClearOfEdges("random graph " + std::to_string(round) + " " + direction, layout);
        if (HasFailure()) {
            ADD_FAILURE() << std::string(source.begin(), source.end());
            break;
        }
    }
}

}  // namespace

namespace {

EdgeStroke StrokeOf(Laid& g, size_t edge) {
    EXPECT_TRUE(LayOutGraph(g.layout));
    EdgeStroke stroke;
    EXPECT_TRUE(ComputeEdgeStroke(g.layout, edge, stroke));
    return stroke;
}

TEST(GraphDrawing, LinesStopShortOfTheirMarkersWhichTouchTheBorders) {
    static const struct {
        const wchar_t* source;
        double shortBy;  // how far the line's last point stops before the end tip
    } kCases[] = {
        {L"graph TD\nA --> B", 9}, {L"graph TD\nA ==> B", 11}, {L"graph TD\nA --- B", 0}, {L"graph TD\nA --x B", 5}};
    for (const auto& c : kCases) {
        Laid g(c.source);
        const EdgeStroke s = StrokeOf(g, 0);
        const GraphNode& b = g.Node(L"B");
        EXPECT_DOUBLE_EQ(s.endTipY, b.y - b.height / 2) << c.source;  // the tip touches B's top
        EXPECT_DOUBLE_EQ(s.endTipY - s.points.back().second, c.shortBy) << c.source;
        EXPECT_EQ(s.endDirX, 0);
        EXPECT_EQ(s.endDirY, 1);  // pointing down, into B
    }
}

TEST(GraphDrawing, MarkerDirectionsFollowTheDirectionAndReversal) {
    static const struct {
        const wchar_t* source;
        size_t edge;
        double endX, endY, startX, startY;
    } kCases[] = {
        {L"graph TD\nA --> B --> C --> A", 2, 0, -1, 0, 1},  // reversed: runs upwards into A
        {L"graph LR\nA <--> B", 0, 1, 0, -1, 0},
        {L"graph RL\nA --> B", 0, -1, 0, 1, 0},
        {L"graph BT\nA --> B", 0, 0, -1, 0, 1},
    };
    for (const auto& c : kCases) {
        Laid g(c.source);
        const EdgeStroke s = StrokeOf(g, c.edge);
        EXPECT_EQ(s.endDirX, c.endX) << c.source;
        EXPECT_EQ(s.endDirY, c.endY) << c.source;
        EXPECT_EQ(s.startDirX, c.startX) << c.source;
        EXPECT_EQ(s.startDirY, c.startY) << c.source;
    }
    Laid g(L"graph TD\nA --> B --> C --> A");
    const EdgeStroke s = StrokeOf(g, 2);
    const GraphNode& a = g.Node(L"A");
    EXPECT_DOUBLE_EQ(s.endTipY, a.y + a.height / 2);          // ends on A's bottom
    EXPECT_DOUBLE_EQ(s.points.back().second - s.endTipY, 9);  // moved down by the marker
}

TEST(GraphDrawing, ClassAndEntityBoxRows) {
    GraphNode box;
    box.shape = NodeShape::ClassBox;
    box.memberLines = {L"<<interface>>", L"Shape", L"+x", L"+y", L"+area()"};
    box.titleLine = 2;
    box.attributeCount = 2;
    const double rows[] = {7, 25, 51, 69, 95};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ClassBoxRowOffset(box, i), rows[i]) << i;
    double first = 0, second = 0;
    EXPECT_TRUE(ClassBoxSeparators(box, first, second));
    EXPECT_EQ(first, 46);
    EXPECT_EQ(second, 90);

    GraphNode entity;
    entity.shape = NodeShape::ClassBox;
    entity.kind = NodeKind::Entity;
    entity.memberLines = {L"CUSTOMER", L"id", L"name", L"email"};
    entity.titleLine = 1;
    entity.attributeCount = 3;
    const double entityRows[] = {7, 33, 51, 69};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ClassBoxRowOffset(entity, i), entityRows[i]) << i;
    EXPECT_FALSE(ClassBoxSeparators(entity, first, second));
    EXPECT_EQ(first, 28);
}

TEST(GraphDrawing, SelfLoopWidensTheExtentBesideItsNode) {
    Laid g(L"graph TD\nA -->|x| A");
    ASSERT_TRUE(LayOutGraph(g.layout));
    GraphNode& a = g.graph.nodes[0];
    a.width = 100;
    a.x = 0;
    g.graph.edges[0].labelWidth = 30;
    EXPECT_TRUE(g.layout.edgePaths[0].empty());
    const DrawingExtent extent = ComputeDrawingExtent(g.layout);
    EXPECT_EQ(extent.maxX, 124);  // 50 + 44 + 30
    EXPECT_EQ(extent.minX, -50);
}

}  // namespace

// Long node and edge labels of every graph kind wrap between words at about twelve ems (as mermaid's wrap at
// 200 px of its 16 px text), so that a diagram of long labels is drawn about as wide as mermaid draws it:
// every word kept in order, no line wider than the wrap width unless one word alone is, lines already
// broken kept, short labels as they were.
TEST(GraphLayout, LongLabelsWrapBetweenWords) {
    const std::wstring sentence = L"the request is retried with a longer timeout until the upstream service answers";
    const std::wstring word(40, L'w');
    static const struct {
        const wchar_t* source;
        bool edge;  // the label checked is edge 0's, else node 0's
        const wchar_t* label;
    } cases[] = {
        {L"flowchart TD\nA[%s] --> B", false, nullptr},
        {L"flowchart LR\nA -->|%s| B", true, nullptr},
        {L"stateDiagram-v2\nA --> B : %s", true, nullptr},
        {L"stateDiagram-v2\nA : %s\nA --> B", false, nullptr},
        {L"classDiagram\nA --> B : %s", true, nullptr},
        {L"flowchart TD\nA[short label] --> B", false, L"short label"},
        {L"flowchart TD\nA[first line<br>%s] --> B", false, nullptr},
        {L"flowchart TD\nA -->|%s| B", true, nullptr},
    };
    for (const auto& c : cases) {
        for (const std::wstring& text : {sentence, word + L" " + word}) {
            std::wstring source = c.source;
            const size_t at = source.find(L"%s");
            if (at != std::wstring::npos) source.replace(at, 2, text);
            const std::string name(source.begin(), source.end());
            ReadGraph r(source);
            ASSERT_TRUE(r.drawn) << name;
            const std::wstring before = c.edge ? r.graph.edges[0].label : r.graph.nodes[0].label;
            GraphLayout layout(r.graph, EstimatedMeasure());
            ExpectLaidOutCleanly(name, layout);
            const std::wstring after = c.edge ? r.graph.edges[0].label : r.graph.nodes[0].label;
            if (c.label) {
                EXPECT_EQ(after, c.label) << name;
                continue;
            }
            // The same words in the same order, the line breaks of the text kept.
            std::wstring joined = after;
            std::replace(joined.begin(), joined.end(), L'\n', L' ');
            std::wstring expected = before;
            std::replace(expected.begin(), expected.end(), L'\n', L' ');
            EXPECT_EQ(joined, expected) << name;
            const size_t firstBreak = before.find(L'\n');
            if (firstBreak != std::wstring::npos)
                EXPECT_EQ(after.compare(0, firstBreak + 1, before, 0, firstBreak + 1), 0);
            const double px = c.edge ? 13 : 15, limit = 12.5 * px;
            size_t lines = 0;
            for (size_t start = 0;;) {
                const size_t end = std::min(after.find(L'\n', start), after.size());
                const std::wstring line = after.substr(start, end - start);
                double w = 0, h = 0;
                EstimatedMeasure().measure(nullptr, c.edge ? DiagramFont::Small : DiagramFont::Label, line, w, h);
                if (line.find(L' ') != std::wstring::npos) EXPECT_LE(w, limit) << name << ": " << lines;
                ++lines;
                if (end >= after.size()) break;
                start = end + 1;
            }
            EXPECT_GE(lines, 2u) << name;
        }
    }
}
namespace {

// Labels of every graph kind where other edges ran under their plates: a state's fan of eight labelled
// transitions with some back to it (once in one row across the neighbouring edges), the same fan into states
// on several layers, edges crossing where their labels stood, a relation fan with its markers, and the first
// fan inside a composite state; in every direction each label stands on its own edge with no other edge
// under it.
TEST(GraphLayout, LabelsStandClearOfOtherEdges) {
    const std::wstring fan =
        L"stateDiagram-v2\n[*] --> Idle\nIdle --> Connecting : connect requested\nIdle --> Syncing : sync timer fired\n"
        L"Idle --> Failed : invalid configuration\nIdle --> Paused : user paused\nIdle --> Updating : update "
        L"available\n"
        L"Idle --> Closing : shutdown requested\nIdle --> Auth : token expired\nIdle --> Probe : health check\n";
    const std::wstring sources[] = {
        fan + L"Connecting --> Idle : connected\nSyncing --> Idle : done\nFailed --> [*]\nPaused --> Idle : resumed\n",
        fan + L"Connecting --> Syncing : connected\nSyncing --> Updating : done\nAuth --> Closing : denied\n",
        L"stateDiagram-v2\nA --> B : one\nA --> C : two\nB --> D : three\nC --> E : four\nB --> E : five\nC --> D : "
        L"six\n",
        L"flowchart TD\nA --> B\nA --> C\nB -->|cross one| E\nC -->|cross two| D\nB --> D\nC --> E\n",
        L"erDiagram\nT ||--o{ U : \"has members\"\nT ||--o{ P : owns\nT ||--o{ K : bills\nU ||--o{ P : leads\n"
        L"U ||--o{ K : \"is assigned\"\nP ||--|{ K : contains\n",
        L"stateDiagram-v2\n[*] --> Machine\nstate Machine {\n" + fan.substr(fan.find(L'\n') + 1) +
            L"Connecting --> Idle : connected\nSyncing --> Idle : done\n}\nMachine --> [*]\n",
    };
    for (size_t c = 0; c < std::size(sources); ++c)
        for (const char* direction : {"TB", "BT", "LR", "RL"}) {
            const std::string name = "case " + std::to_string(c) + " " + direction;
            ReadGraph r(InDirection(sources[c], direction));
            ASSERT_TRUE(r.drawn) << name;
            GraphLayout layout(r.graph, EstimatedMeasure());
            ExpectLaidOutCleanly(name, layout);
        }
}

}  // namespace
