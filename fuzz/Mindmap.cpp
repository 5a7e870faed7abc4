// Fuzz target: the mindmap reader and layout; parents come before their children, depths follow the
// tree, and every coordinate is a number.
#include "ChartFuzz.h"
#include "diagrams/mindmap/Mindmap.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<MindmapNode> nodes;
    if (!ReadMindmap(FuzzText(data, size), nodes)) return 0;
    CHART_REQUIRE(nodes.size() <= kMindmapMaxNodes && nodes[0].parent == -1);
    LayoutMindmap(nodes, FuzzMeasure);
    for (size_t i = 1; i < nodes.size(); ++i) {
        const MindmapNode& n = nodes[i];
        CHART_REQUIRE(n.parent >= 0 && size_t(n.parent) < i);
        CHART_REQUIRE(n.depth == nodes[size_t(n.parent)].depth + 1);
        CHART_REQUIRE(n.side == 1 || n.side == -1);
        CHART_REQUIRE(std::isfinite(n.x) && std::isfinite(n.y) && n.width > 0 && n.height > 0);
    }
    return 0;
}
