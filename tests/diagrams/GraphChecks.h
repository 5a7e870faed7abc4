// GraphChecks.h - what a laid-out graph of any kind must show: nodes that do not overlap, edges that start
// and end on their nodes' outlines and pass through no other node nor a foreign frame's title band, labels
// clear of nodes, of each other and of the other edges and touching their own edge, edges between the same
// two nodes apart in their middle, texts at edges' ends clear of nodes, labels and each other, subgraph
// frames around their nodes and the labels between them, clear of the nodes outside them and of the frames
// beside them, wide enough for their titles, and an extent that holds every node. And the reading of a
// diagram's text for the tests of each graph kind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "diagrams/graph/GraphLayout.h"

struct Box {
    double left, top, right, bottom;
};

inline bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
}

inline Box NodeBox(const GraphNode& n) {
    return {n.x - n.width / 2, n.y - n.height / 2, n.x + n.width / 2, n.y + n.height / 2};
}

// True when (x, y) lies on the node's outline: within the box and on its border for a box shape, inside
// the box for a diamond or a circle whose border lies within.
inline bool OnBorder(const GraphNode& n, double x, double y) {
    const Box b = NodeBox(n);
    const double e = 0.01;
    if (x < b.left - e || x > b.right + e || y < b.top - e || y > b.bottom + e) return false;
    if (n.shape == NodeShape::Diamond || n.shape == NodeShape::Circle) return true;
    return std::fabs(x - b.left) < e || std::fabs(x - b.right) < e || std::fabs(y - b.top) < e ||
           std::fabs(y - b.bottom) < e;
}

// True when the subgraph inner is outer or nested within it (inner -1: in none).
inline bool SubgraphWithin(const Graph& graph, int32_t inner, int32_t outer) {
    for (int32_t s = inner; s >= 0; s = graph.subgraphs[size_t(s)].parent)
        if (s == outer) return true;
    return false;
}

// True when the node lies in the subgraph or in one nested within it.
inline bool InSubgraph(const Graph& graph, const GraphNode& node, int32_t sub) {
    return SubgraphWithin(graph, node.subgraph, sub);
}

inline double DistanceToBox(const Box& b, double x, double y) {
    const double dx = std::max({b.left - x, 0.0, x - b.right});
    const double dy = std::max({b.top - y, 0.0, y - b.bottom});
    return std::sqrt(dx * dx + dy * dy);
}

// Calls visit(cross, rank) for points sampled along the edge's drawn curve (its Beziers between the path's
// points), steps per Bezier.
template <typename Visit>
void SampleEdgeCurve(const GraphLayout& layout, size_t edge, int steps, Visit visit) {
    SampleRoute(layout.edgePaths[edge], steps, visit);
}

// How near the edge's drawn curve comes to the box, sampled at steps points per Bezier.
inline double EdgeDistance(const GraphLayout& layout, size_t edge, const Box& box, int steps = 64) {
    double nearest = 1e18;
    SampleEdgeCurve(layout, edge, steps, [&](double cross, double rank) {
        double x = 0, y = 0;
        MapPoint(layout.graph.direction, cross, rank, x, y);
        nearest = std::min(nearest, DistanceToBox(box, x, y));
    });
    return nearest;
}

// The cross position of the edge's drawn curve where it passes the given rank (the nearest sampled point).
inline double CurveCrossAtRank(const GraphLayout& layout, size_t edge, double rank) {
    double best = 1e18, found = 0;
    SampleEdgeCurve(layout, edge, 256, [&](double cross, double r) {
        if (std::fabs(r - rank) < best) {
            best = std::fabs(r - rank);
            found = cross;
        }
    });
    return found;
}

// Edges between the same two nodes of adjacent layers stand at least this far apart half-way between them.
constexpr double kBundleApart = 12;

// A diagram's text read through the graph entry, and its nodes by id.
struct ReadGraph {
    Graph graph;
    std::vector<std::wstring> lines;
    DiagramKind kind = DiagramKind::Unknown;
    bool drawn = false;
    explicit ReadGraph(const std::wstring& source) { drawn = ParseDiagramSource(source, graph, lines, kind); }
    int32_t Index(const wchar_t* id) const { return graph.nodeIndex.at(id); }
    const GraphNode& Node(const wchar_t* id) const { return graph.nodes[size_t(Index(id))]; }
};

// A label's plate comes at least this near its edge's curve; a text at an edge's end this near.
constexpr double kLabelReach = 4;
constexpr double kEndTextReach = 24;

// No edge's curve passes through a node other than its two ends, nor (top-down and bottom-up) through the
// title band of a frame that holds neither end.
inline void ExpectRoutesClear(const std::string& name, const GraphLayout& layout) {
    const Graph& graph = layout.graph;
    auto inside = [](const Box& b, double x, double y) {
        return x > b.left + 0.5 && x < b.right - 0.5 && y > b.top + 0.5 && y < b.bottom - 0.5;
    };
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to) continue;
        std::vector<std::pair<Box, std::string>> foreign;
        for (size_t n = 0; n < graph.nodes.size(); ++n)
            if (!graph.nodes[n].isDummy && int32_t(n) != edge.from && int32_t(n) != edge.to)
                foreign.emplace_back(NodeBox(graph.nodes[n]), "node " + std::to_string(n));
        for (size_t s = 0; s < graph.subgraphs.size() && layout.vertical; ++s) {
            const Subgraph& sub = graph.subgraphs[s];
            if (!sub.hasBox || InSubgraph(graph, graph.nodes[size_t(edge.from)], int32_t(s)) ||
                InSubgraph(graph, graph.nodes[size_t(edge.to)], int32_t(s)))
                continue;
            foreign.emplace_back(Box{sub.left, sub.top, sub.right, sub.top + 24}, "title of " + std::to_string(s));
        }
        std::string hit;
        SampleEdgeCurve(layout, e, kRouteSamples, [&](double cross, double rank) {
            double x = 0, y = 0;
            MapPoint(graph.direction, cross, rank, x, y);
            for (const auto& [box, what] : foreign)
                if (hit.empty() && inside(box, x, y)) hit = what;
        });
        EXPECT_TRUE(hit.empty()) << name << ": edge " << e << " through " << hit;
    }
}

// True when, along the layers running across (left to right or right to left), the edge leaves a frame
// that holds one of its ends through the frame's title band, which runs beside the frame along the layers:
// its label keeps off that band and the frame's padding, and what is left of the edge, between frames, may
// hold no place clear of the other edges.
inline bool LeavesThroughTitleBand(const GraphLayout& layout, size_t e) {
    const Graph& graph = layout.graph;
    const GraphEdge& edge = graph.edges[e];
    if (layout.vertical || edge.from == edge.to) return false;
    for (size_t s = 0; s < graph.subgraphs.size(); ++s) {
        const Subgraph& sub = graph.subgraphs[s];
        const bool from = InSubgraph(graph, graph.nodes[size_t(edge.from)], int32_t(s));
        const bool to = InSubgraph(graph, graph.nodes[size_t(edge.to)], int32_t(s));
        if (sub.hasBox && from != to && EdgeDistance(layout, e, Box{sub.left, sub.top, sub.right, sub.top + 24}) == 0)
            return true;
    }
    return false;
}

// No drawn edge passes under the plate of another edge's label: the plate hides it there, and a label on a
// crossing reads as the label of either edge. Labels under which edges pass and for which excused (when
// given) is true are counted instead: the number is returned.
inline size_t ExpectLabelsClearOfEdges(const std::string& name, const GraphLayout& layout,
                                       bool (*excused)(const GraphLayout&, size_t) = nullptr) {
    const Graph& graph = layout.graph;
    size_t count = 0;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& l = graph.edges[e];
        if (l.label.empty() || l.from == l.to || l.lineStyle == LineStyle::Invisible) continue;
        const Box plate{l.labelX - l.labelWidth / 2, l.labelY - l.labelHeight / 2, l.labelX + l.labelWidth / 2,
                        l.labelY + l.labelHeight / 2};
        const bool excuse = excused && excused(layout, e);
        bool under = false;
        for (size_t o = 0; o < graph.edges.size(); ++o) {
            const GraphEdge& other = graph.edges[o];
            if (o == e || other.from == other.to || other.lineStyle == LineStyle::Invisible) continue;
            if (excuse)
                under = under || EdgeDistance(layout, o, plate) <= 1;
            else
                EXPECT_GT(EdgeDistance(layout, o, plate), 1) << name << ": edge " << o << " under the label of " << e;
        }
        count += under ? 1 : 0;
    }
    return count;
}

// Lays the graph out and checks it; name says which fixture failed.
inline void ExpectLaidOutCleanly(const std::string& name, GraphLayout& layout, bool labelsClearOfEdges = true) {
    const Graph& graph = layout.graph;
    const size_t realNodes = graph.nodes.size();
    ASSERT_TRUE(LayOutGraph(layout)) << name;
    std::vector<Box> boxes;
    for (size_t i = 0; i < realNodes; ++i) boxes.push_back(NodeBox(graph.nodes[i]));
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << name << ": " << i << " and " << j;
    std::vector<Box> labels;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to) continue;
        const std::vector<CrossRank>& points = layout.edgePaths[e];
        ASSERT_GE(points.size(), 2u) << name;
        double x = 0, y = 0;
        MapPoint(graph.direction, points.front().first, points.front().second, x, y);
        EXPECT_TRUE(OnBorder(graph.nodes[size_t(edge.from)], x, y)) << name << ": edge " << e << " start";
        MapPoint(graph.direction, points.back().first, points.back().second, x, y);
        EXPECT_TRUE(OnBorder(graph.nodes[size_t(edge.to)], x, y)) << name << ": edge " << e << " end";
        if (edge.label.empty()) continue;
        const Box label{edge.labelX - edge.labelWidth / 2, edge.labelY - edge.labelHeight / 2,
                        edge.labelX + edge.labelWidth / 2, edge.labelY + edge.labelHeight / 2};
        for (size_t i = 0; i < boxes.size(); ++i) EXPECT_FALSE(Overlap(label, boxes[i])) << name << ": label " << e;
        // Finely sampled: a label may stand beside a long Bezier, touching it at one point.
        EXPECT_LE(EdgeDistance(layout, e, label, 1024), kLabelReach) << name << ": label " << e << " beside its edge";
        labels.push_back(label);
    }
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(Overlap(labels[i], labels[j])) << name << ": labels " << i << " and " << j;
    // Edges of one bundle part in the middle, and no other edge of the bundle runs under a label.
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || edge.path.size() != 2) continue;
        const double middle = (graph.nodes[size_t(edge.from)].rank + graph.nodes[size_t(edge.to)].rank) / 2;
        for (size_t o = e + 1; o < graph.edges.size(); ++o) {
            const GraphEdge& other = graph.edges[o];
            if (other.path.size() != 2 || std::min(edge.from, edge.to) != std::min(other.from, other.to) ||
                std::max(edge.from, edge.to) != std::max(other.from, other.to) || other.from == other.to)
                continue;
            EXPECT_GE(std::fabs(CurveCrossAtRank(layout, e, middle) - CurveCrossAtRank(layout, o, middle)),
                      kBundleApart)
                << name << ": edges " << e << " and " << o << " apart";
            for (const size_t labelled : {e, o}) {
                const GraphEdge& l = graph.edges[labelled];
                if (l.label.empty()) continue;
                const Box plate{l.labelX - l.labelWidth / 2, l.labelY - l.labelHeight / 2, l.labelX + l.labelWidth / 2,
                                l.labelY + l.labelHeight / 2};
                EXPECT_GT(EdgeDistance(layout, labelled == e ? o : e, plate), 1)
                    << name << ": edge " << (labelled == e ? o : e) << " under the label of " << labelled;
            }
        }
    }
    std::vector<Box> ends;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        for (int end = 0; end < 2; ++end) {
            if ((end == 0 ? edge.startLabel : edge.endLabel).empty() || edge.from == edge.to) continue;
            const EndLabelPlace& p = end == 0 ? layout.startLabelPlaces[e] : layout.endLabelPlaces[e];
            ASSERT_GT(p.width, 0) << name << ": end text of edge " << e;
            const Box b{p.x - p.width / 2, p.y - p.height / 2, p.x + p.width / 2, p.y + p.height / 2};
            for (size_t i = 0; i < boxes.size(); ++i)
                EXPECT_FALSE(Overlap(b, boxes[i])) << name << ": end text of edge " << e << " and node " << i;
            for (size_t i = 0; i < labels.size(); ++i)
                EXPECT_FALSE(Overlap(b, labels[i])) << name << ": end text of edge " << e << " and label " << i;
            EXPECT_LE(EdgeDistance(layout, e, b), kEndTextReach)
                << name << ": end text of edge " << e << " beside its edge";
            ends.push_back(b);
        }
    }
    for (size_t i = 0; i < ends.size(); ++i)
        for (size_t j = i + 1; j < ends.size(); ++j)
            EXPECT_FALSE(Overlap(ends[i], ends[j])) << name << ": end texts " << i << " and " << j;
    auto encloses = [&](size_t outer, size_t inner) { return SubgraphWithin(graph, int32_t(inner), int32_t(outer)); };
    for (size_t s = 0; s < graph.subgraphs.size(); ++s) {
        const Subgraph& sub = graph.subgraphs[s];
        ASSERT_TRUE(sub.hasBox) << name;
        const Box frame{sub.left, sub.top, sub.right, sub.bottom};
        EXPECT_GE(sub.right - sub.left, sub.titleWidth + 24) << name << ": title of subgraph " << s;
        for (size_t o = s + 1; o < graph.subgraphs.size(); ++o) {
            const Subgraph& other = graph.subgraphs[o];
            const Box box{other.left, other.top, other.right, other.bottom};
            if (encloses(s, o)) {
                EXPECT_TRUE(box.left > frame.left && box.right < frame.right && box.top > frame.top &&
                            box.bottom < frame.bottom)
                    << name << ": subgraph " << o << " in subgraph " << s;
            } else if (!encloses(o, s)) {
                EXPECT_FALSE(Overlap(frame, box)) << name << ": subgraphs " << s << " and " << o;
            }
        }
        for (size_t i = 0; i < realNodes; ++i) {
            const Box b = boxes[i];
            if (InSubgraph(graph, graph.nodes[i], int32_t(s)))
                EXPECT_TRUE(b.left > sub.left && b.right < sub.right && b.top > sub.top && b.bottom < sub.bottom)
                    << name << ": node " << i << " in subgraph " << s;
            else
                EXPECT_FALSE(Overlap(b, frame)) << name << ": node " << i << " and subgraph " << s;
        }
        for (size_t e = 0; e < graph.edges.size(); ++e) {
            const GraphEdge& edge = graph.edges[e];
            if (edge.label.empty() || edge.from == edge.to ||
                !InSubgraph(graph, graph.nodes[size_t(edge.from)], int32_t(s)) ||
                !InSubgraph(graph, graph.nodes[size_t(edge.to)], int32_t(s)))
                continue;
            EXPECT_TRUE(edge.labelX - edge.labelWidth / 2 > sub.left && edge.labelX + edge.labelWidth / 2 < sub.right)
                << name << ": label " << e << " inside subgraph " << s;
        }
    }
    ExpectRoutesClear(name, layout);
    if (labelsClearOfEdges) ExpectLabelsClearOfEdges(name, layout);
    const DrawingExtent extent = ComputeDrawingExtent(layout);
    for (const Box& b : boxes)
        EXPECT_TRUE(b.left >= extent.minX && b.right <= extent.maxX && b.top >= extent.minY && b.bottom <= extent.maxY)
            << name;
}
