// GraphFuzz.h - the body of the graph fuzz targets: a diagram's text (UTF-8, after an optional header the
// target puts in front) read and, when it is a graph within the limits, laid out with the estimated text
// measure; the laid-out graph must be finite, and every edge between two nodes must have a route from its
// source to its target of a few points for each node of its path.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagrams/graph/Graph.h"
#include "diagrams/graph/GraphLayout.h"
#include "document/TextFile.h"

inline int FuzzGraphDiagram(const char* header, const uint8_t* data, size_t size) {
    Graph graph;
    std::vector<std::wstring> lines;
    DiagramKind kind = DiagramKind::Unknown;
    const std::string text = std::string(header) + std::string(reinterpret_cast<const char*>(data), size);
    if (!ParseDiagramSource(Utf8ToWide(text), graph, lines, kind)) return 0;
    if (!GraphWithinLimits(graph)) return 0;
    GraphLayout layout(graph, EstimatedMeasure());
    if (!LayOutGraph(layout)) return 0;
    for (const GraphNode& node : graph.nodes)
        if (!std::isfinite(node.x) || !std::isfinite(node.y)) std::abort();
    std::vector<uint8_t> bundled(graph.edges.size(), 0);
    for (const std::vector<int32_t>& bundle : layout.bundles)
        for (int32_t e : bundle) bundled[size_t(e)] = 1;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to) continue;
        const size_t points = layout.edgePaths[e].size();
        // A point per node of its path; an edge of a bundle between two nodes of adjacent layers bows to its
        // lane, two points in the middle; a route kept clear of other boxes runs straight through each band,
        // a point where it enters and one where it leaves, those of its ends' layers included. Where a gap's
        // labels stand in a row, every edge crossing the gap bends to it: two points in the row, and one
        // where it leaves the band above and enters the band below when it has none there. At most, then,
        // two at each end, three at each routing node (its own, and where it enters and leaves its band)
        // and two in each gap: 5 n - 4 for a path of n nodes. A bundle's lane lies half-way between its
        // ends' ports, which may be within a band taller than its nodes: the row keeps the lane's points
        // there, two more.
        const size_t nodes = edge.path.size();
        if (points < 2 || points < nodes || points + 4 > 5 * nodes + (bundled[e] ? 2 : 0)) std::abort();
        if (!edge.label.empty() && (!std::isfinite(edge.labelX) || !std::isfinite(edge.labelY))) std::abort();
    }
    for (const GraphNode& node : graph.nodes)
        if (node.shape == NodeShape::ClassBox && (node.titleLine < 1 || size_t(node.titleLine) > node.memberLines.size()))
            std::abort();
    const DrawingExtent extent = ComputeDrawingExtent(layout);
    if (!graph.nodes.empty() && extent.minX > extent.maxX) std::abort();
    return 0;
}
