// Fuzz target: the flowchart reader on UTF-8 input; every edge and subgraph must refer to what exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "diagrams/flowchart/Flowchart.h"
#include "document/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Graph graph;
    ParseFlowchart(graph, Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size)));
    const int32_t nodes = int32_t(graph.nodes.size());
    const int32_t subgraphs = int32_t(graph.subgraphs.size());
    if (graph.nodeIndex.size() != graph.nodes.size()) std::abort();
    for (const GraphEdge& edge : graph.edges)
        if (edge.from < 0 || edge.from >= nodes || edge.to < 0 || edge.to >= nodes) std::abort();
    for (const GraphNode& node : graph.nodes)
        if (node.subgraph < -1 || node.subgraph >= subgraphs) std::abort();
    for (int32_t i = 0; i < subgraphs; ++i)
        if (graph.subgraphs[size_t(i)].parent >= i) std::abort();  // parents come first
    return 0;
}
