// State diagrams: states, pseudo-states and their order, descriptions, declarations with choices, forks
// and quoted descriptions, composites with edges into and out of them, notes, and the order-process
// fixture laid out completely.
#include <gtest/gtest.h>

#include "GraphChecks.h"
#include "TestSupport.h"
#include "diagrams/state/StateDiagram.h"
#include "document/TextFile.h"

namespace {

using Read = ReadGraph;

TEST(StateDiagram, StatesAndTransitionsInOrder) {
    Read r(L"stateDiagram-v2\n[*] --> Still\nStill --> Moving : push\nMoving --> [*]\nStill : waiting\n");
    ASSERT_TRUE(r.drawn);
    ASSERT_EQ(r.graph.nodes.size(), 4u);
    EXPECT_EQ(r.graph.nodes[0].kind, NodeKind::StartPoint);
    EXPECT_EQ(r.graph.nodes[0].shape, NodeShape::Circle);
    EXPECT_EQ(r.graph.nodes[1].label, L"Still\nwaiting");
    EXPECT_EQ(r.graph.nodes[1].shape, NodeShape::Rounded);
    EXPECT_EQ(r.graph.nodes[2].id, L"Moving");
    EXPECT_EQ(r.graph.nodes[3].kind, NodeKind::EndPoint);
    ASSERT_EQ(r.graph.edges.size(), 3u);
    const int32_t ends[][2] = {{0, 1}, {1, 2}, {2, 3}};
    for (size_t e = 0; e < 3; ++e) {
        EXPECT_EQ(r.graph.edges[e].from, ends[e][0]);
        EXPECT_EQ(r.graph.edges[e].to, ends[e][1]);
        EXPECT_EQ(r.graph.edges[e].endHead, ArrowHead::Arrow);
        EXPECT_EQ(r.graph.edges[e].lineStyle, LineStyle::Solid);
    }
    EXPECT_EQ(r.graph.edges[1].label, L"push");
}

TEST(StateDiagram, Declarations) {
    Read r(
        L"stateDiagram\nstate \"Accumulating<br/>values\" as Acc\nstate \"No id here\"\nstate Decide <<choice>>\n"
        L"state Bar <<fork>>\nstate Join <<JOIN>>\nstate Plain:::hot\nA:::hot --> B\nLone\nTwo words\n"
        L"classDef hot fill:#f00\nhide empty description\n");
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.Node(L"Acc").label, L"Accumulating\nvalues");
    EXPECT_EQ(r.graph.nodeIndex.count(L"No"), 0u);
    EXPECT_EQ(r.Node(L"Decide").kind, NodeKind::Choice);
    EXPECT_EQ(r.Node(L"Decide").shape, NodeShape::Diamond);
    EXPECT_TRUE(r.Node(L"Decide").label.empty());
    EXPECT_EQ(r.Node(L"Bar").kind, NodeKind::ForkJoinBar);
    EXPECT_EQ(r.Node(L"Join").kind, NodeKind::ForkJoinBar);
    EXPECT_EQ(r.Node(L"Plain").label, L"Plain");
    EXPECT_EQ(r.graph.edges.size(), 1u);
    EXPECT_EQ(r.graph.nodes.size(), 8u);  // Acc, Decide, Bar, Join, Plain, A, B, Lone
    EXPECT_EQ(r.graph.nodeIndex.count(L"Two"), 0u);
}

TEST(StateDiagram, CompositesAreFramesThatEdgesEnterAndLeaveInside) {
    Read r(
        L"stateDiagram-v2\ndirection LR\nstate Outer {\ndirection TB\n[*] --> Inner\nInner --> Deep\n"
        L"state Deep {\n[*] --> D1\nD1 --> [*]\n}\n--\nOther\n}\nA --> Outer\nOuter --> B\nstate Empty {\n}\n"
        L"Empty --> A\n}\n");
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.graph.direction, L'R');  // the inner direction is ignored
    ASSERT_EQ(r.graph.subgraphs.size(), 2u);
    const Subgraph& outer = r.graph.subgraphs[0];
    const Subgraph& deep = r.graph.subgraphs[1];
    EXPECT_EQ(outer.title, L"Outer");
    EXPECT_EQ(deep.parent, 0);
    EXPECT_EQ(outer.children, (std::vector<int32_t>{1}));
    EXPECT_EQ(r.graph.nodeIndex.count(L"Outer"), 0u);  // drawn as its frame only
    EXPECT_EQ(r.graph.nodeIndex.count(L"Deep"), 0u);
    EXPECT_EQ(r.Node(L"Inner").subgraph, 0);
    EXPECT_EQ(r.Node(L"D1").subgraph, 1);
    EXPECT_EQ(r.Node(L"Empty").subgraph, -1);  // an empty composite is an ordinary state
    EXPECT_EQ(r.Node(L"Empty").shape, NodeShape::Rounded);
    auto edgeTo = [&](int32_t from) {
        for (const GraphEdge& e : r.graph.edges)
            if (e.from == from) return e.to;
        return -1;
    };
    const int32_t outerStart = outer.nodes[0];
    EXPECT_EQ(r.graph.nodes[size_t(outerStart)].kind, NodeKind::StartPoint);
    EXPECT_EQ(edgeTo(r.Index(L"A")), outerStart);  // into Outer: its inner start dot
    // Out of Outer: it has no end of its own, so from its last inner state, Other.
    EXPECT_EQ(edgeTo(r.Index(L"Other")), r.Index(L"B"));
    // Into Deep from Inner: Deep's start dot; Deep's D1 goes on to Deep's end dot.
    const int32_t deepStart = deep.nodes[0];
    EXPECT_EQ(edgeTo(r.Index(L"Inner")), deepStart);
    EXPECT_EQ(r.graph.nodes[size_t(edgeTo(r.Index(L"D1")))].kind, NodeKind::EndPoint);
}

// Which composite each state lies in, as "state>frame" with "-" for the top level, in node order; the
// pseudo-states show as "*". A state given its description before the composite that holds it, and a
// composite named inside another after its own block, go into the composite where they are met.
TEST(StateDiagram, StatesLieInTheCompositeThatHoldsThem) {
    static const struct {
        const wchar_t* source;
        const wchar_t* layout;  // where each node lies
    } kCases[] = {
        {L"stateDiagram-v2\nEventHandle : handles events\nIdle : waits\nstate Sync {\n[*] --> EventHandle\n"
         L"EventHandle --> Idle\n}\nstate Full {\n[*] --> Fetch\n}\nIdle --> Full",
         L"EventHandle>Sync Idle>Sync *>Sync *>Full Fetch>Full"},
        {L"stateDiagram-v2\nstate Outer {\n[*] --> Inner\n}\nstate Wrap {\nOuter --> X\n}",
         L"*>Outer Inner>Outer X>Wrap | Outer in Wrap"},
        // A composite named inside its own block stays where it is; so does a state met at the top level
        // after a composite has held it.
        {L"stateDiagram-v2\nstate A {\nA --> B\n}\nB --> C", L"B>A C>-"},
        // Two composites that each name the other end, whatever they hold.
        {L"stateDiagram-v2\nstate P {\nX\n}\nstate X {\nP\n}\nP --> X", L"P>X"},
    };
    for (const auto& c : kCases) {
        Read r(c.source);
        ASSERT_TRUE(r.drawn) << c.source;
        std::wstring where;
        for (const GraphNode& node : r.graph.nodes) {
            if (!where.empty()) where += L' ';
            const bool pseudo = node.kind == NodeKind::StartPoint || node.kind == NodeKind::EndPoint;
            where += (pseudo ? L"*" : node.id) + L">" +
                     (node.subgraph < 0 ? std::wstring(L"-") : r.graph.subgraphs[size_t(node.subgraph)].id);
        }
        for (const Subgraph& sub : r.graph.subgraphs)
            if (sub.parent >= 0) where += L" | " + sub.id + L" in " + r.graph.subgraphs[size_t(sub.parent)].id;
        EXPECT_EQ(where, c.layout) << c.source;
        for (size_t s = 0; s < r.graph.subgraphs.size(); ++s)
            EXPECT_LT(r.graph.subgraphs[s].parent, int32_t(s)) << c.source;  // a parent before its children
        GraphLayout layout(r.graph, EstimatedMeasure());
        ExpectLaidOutCleanly("composites", layout);
    }
    // The edge into Full enters at its start dot; the descriptions stay with their states.
    Read r(kCases[0].source);
    EXPECT_EQ(r.Node(L"EventHandle").label, L"EventHandle\nhandles events");
    EXPECT_EQ(r.graph.nodes[size_t(r.graph.edges.back().to)].kind, NodeKind::StartPoint);
}

// A declaration may give its state a description behind a colon, with or without a quoted title; the
// statement names one state.
TEST(StateDiagram, DeclarationsWithDescriptions) {
    Read r(L"stateDiagram-v2\nstate \"Full sync\" as FullSync : GET /all\nstate Busy : working\nstate Idle: resting\n"
           L"FullSync --> Busy\nBusy --> Idle");
    ASSERT_TRUE(r.drawn);
    ASSERT_EQ(r.graph.nodes.size(), 3u);
    EXPECT_EQ(r.Node(L"FullSync").label, L"Full sync\nGET /all");
    EXPECT_EQ(r.Node(L"Busy").label, L"Busy\nworking");
    EXPECT_EQ(r.Node(L"Idle").label, L"Idle\nresting");
    EXPECT_EQ(r.graph.edges.size(), 2u);
    // A transition without a source or a target would lose its edge: the source is shown instead.
    EXPECT_FALSE(Read(L"stateDiagram-v2\nA --> B\n--> C").drawn);
}

TEST(StateDiagram, Notes) {
    Read r(
        L"stateDiagram-v2\nStill --> Moving\nnote right of Still : a <b>note</b>\nnote left of Moving\n"
        L"first line\n  second line\nend note\nnote over Still: no side word\nnote right of Moving\n");
    ASSERT_TRUE(r.drawn);
    ASSERT_EQ(r.graph.nodes.size(), 4u);
    EXPECT_EQ(r.graph.nodes[2].label, L"a note");
    EXPECT_EQ(r.graph.nodes[2].shape, NodeShape::Rect);
    EXPECT_EQ(r.graph.nodes[3].label, L"first line\nsecond line");
    ASSERT_EQ(r.graph.edges.size(), 3u);
    EXPECT_EQ(r.graph.edges[1].from, 0);
    EXPECT_EQ(r.graph.edges[1].to, 2);
    EXPECT_EQ(r.graph.edges[1].lineStyle, LineStyle::Dotted);
    EXPECT_EQ(r.graph.edges[1].endHead, ArrowHead::None);
    EXPECT_EQ(r.graph.edges[2].from, 1);
}

// Accessibility lines and blocks once became states and transitions, and a ‘:::class’ suffix behind a
// state became its description or the label "::class" of the transition into it.
TEST(StateDiagram, AccessibilityAndStyleClassesMakeNoStatesOrLabels) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/state-statements.mmd"), text, encoding));
    Read r(text);
    ASSERT_TRUE(r.drawn);
    ASSERT_EQ(r.graph.nodes.size(), 3u);  // the start dot, Closed and Open
    EXPECT_EQ(r.Node(L"Closed").label, L"Closed\nshut tight");
    EXPECT_EQ(r.Node(L"Open").label, L"Open");
    ASSERT_EQ(r.graph.edges.size(), 3u);
    EXPECT_EQ(r.graph.edges[1].label, L"push");
    EXPECT_EQ(r.graph.edges[1].to, r.Index(L"Open"));
    EXPECT_EQ(r.graph.edges[2].label, L"pull");
    GraphLayout layout(r.graph, EstimatedMeasure());
    ExpectLaidOutCleanly("state-statements", layout);
}

TEST(StateDiagram, OrderProcessIsLaidOutCompletely) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/state-order.mmd"), text, encoding));
    Read r(text);
    ASSERT_TRUE(r.drawn);
    ASSERT_EQ(r.graph.subgraphs.size(), 2u);
    EXPECT_EQ(r.graph.subgraphs[0].title, L"Fulfilment");
    EXPECT_EQ(r.Node(L"check").kind, NodeKind::Choice);
    // Paid enters Fulfilment at its start dot; Fulfilment leaves from its end dot to the choice.
    for (const GraphEdge& e : r.graph.edges) {
        if (e.from == r.Index(L"Paid")) {
            EXPECT_EQ(r.graph.nodes[size_t(e.to)].kind, NodeKind::StartPoint);
        }
        if (e.to == r.Index(L"check")) {
            EXPECT_EQ(r.graph.nodes[size_t(e.from)].kind, NodeKind::EndPoint);
        }
    }
    GraphLayout layout(r.graph, EstimatedMeasure());
    ExpectLaidOutCleanly("state-order", layout);
}

}  // namespace
