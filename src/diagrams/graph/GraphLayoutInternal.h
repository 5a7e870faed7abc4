// GraphLayoutInternal.h - what the graph layout's files share: the frames of subgraphs laid out as
// blocks (GraphFrames.cpp), the constants of the frames' boxes, and what the placing of labels clear of
// other edges (GraphLabels.cpp) takes from the routing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "diagrams/graph/GraphLayout.h"

constexpr double kSubgraphPadding = 14;
constexpr double kSubgraphTitleBand = 24;
constexpr double kFrameGap = 16;      // between a frame and whatever lies beyond it along the rank axis
constexpr double kFrameSideGap = 24;  // and along the cross axis

// The two passes that push a row of n items apart as little as needed, each item wanting target(j) and
// item j standing at least separation(j) before item j + 1: left[j] is where a pass from the first item
// puts it, right[j] where a pass from the last one does. Their average is the placement.
template <typename Target, typename Separation>
void SeparationPasses(size_t n, const Target& target, const Separation& separation, std::vector<double>& left,
                      std::vector<double>& right) {
    left.assign(n, 0);
    right.assign(n, 0);
    if (n == 0) return;
    left[0] = target(0);
    for (size_t j = 1; j < n; ++j) left[j] = std::max(left[j - 1] + separation(j - 1), target(j));
    right[n - 1] = target(n - 1);
    for (size_t j = n - 1; j-- > 0;) right[j] = std::min(right[j + 1] - separation(j), target(j));
}

// Where the labels of a crowded gap find no room, it grows to this many times their height: the edges part
// enough towards their far ends for two rows to stand between them.
constexpr double kFanRoom = 4;

// The cross position at the given rank of the Bezier from a to b, as the drawing curves it (its rank runs
// monotonically from a's to b's).
double CrossAtRank(const CrossRank& a, const CrossRank& b, double rank);

// (x, y) back to (cross, rank) by the graph's direction.
void UnmapPoint(wchar_t direction, double x, double y, double& cross, double& rank);

// The subgraphs as the layout sees them, rebuilt from GraphLayout::cluster whenever the nodes change.
struct ClusterTree {
    std::vector<int32_t> parent;       // an earlier subgraph, or -1
    std::vector<int32_t> depth;        // 1 at the top level
    std::vector<int32_t> lo, hi;       // layers spanned, lo > hi when the subgraph holds no node
    std::vector<uint8_t> ordering;     // a block of its own: nodes of its own or two non-empty children
    std::vector<int32_t> orderParent;  // the nearest enclosing block, -1 none
    std::vector<int32_t> orderDepth;
    std::vector<int32_t> chainTop;              // of a block: its outermost enclosing subgraph below orderParent
    std::vector<std::vector<int32_t>> members;  // nodes laid out directly in it
    size_t size() const { return parent.size(); }
};

// A frame's padding on each side of its nodes, the title band included.
struct FramePads {
    double crossLow, crossHigh, rankLow, rankHigh;
};
FramePads FramePadding(const GraphLayout& layout);

// True when the graph has subgraphs and the layout has placed every node in one or none.
bool HasClusters(const GraphLayout& layout);
ClusterTree BuildClusterTree(const GraphLayout& layout);
// The innermost block holding both; a and b are blocks or -1.
int32_t CommonBlock(const ClusterTree& tree, int32_t a, int32_t b);
// Appends at most budget placeholder nodes, one in each layer a block spans without a node of its own.
void AddFramePlaceholders(GraphLayout& layout, size_t budget);
// Fills GraphLayout::separationToNext for the current order of the layers.
void ComputeFrameSeparations(GraphLayout& layout, const ClusterTree& tree);
// Moves nodes along the cross axis so that no frame covers a node outside it; fills frameLow, frameHigh.
void KeepFramesClear(GraphLayout& layout, const ClusterTree& tree);

// A node or a block in the order of the block holding it, and the lists ArrangeLayers reuses.
struct BlockItem {
    double key;
    int32_t tie;  // -1 for a node, the subgraph's number for a block
    int32_t id;   // a node, or a subgraph when tie >= 0
};

struct ArrangeScratch {
    std::vector<std::vector<BlockItem>> items;  // per subgraph, and the layer's top level last
    std::vector<uint32_t> stamp;
    uint32_t round = 0;
    std::vector<int32_t> touched;
    std::vector<int32_t> chain;
    std::vector<std::pair<int32_t, size_t>> stack;
};

// Orders every layer, top down or bottom up, by the mean position of each node's neighbours in the given
// lists (its own position without them or without lists), keeping each block's nodes together.
void ArrangeLayers(GraphLayout& layout, const ClusterTree& tree, const std::vector<std::vector<int32_t>>* neighbours,
                   bool downward, ArrangeScratch& scratch);
