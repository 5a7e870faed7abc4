// Flowchart.h - reads a flowchart in the Mermaid diagram language ("flowchart", "graph" or
// "flowchart-elk" header) into a Graph: nodes with their shapes and labels, chains of edges with line
// styles, arrow heads and labels, nested subgraphs, and styles from classDef, class, ":::" and style.
//
// Syntax it does not know is dropped from the point where reading stops; nothing is an error, except that a
// statement whose unread rest still holds a link makes the whole text unreadable (its source is shown rather
// than a drawing without those nodes and edges).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "diagrams/graph/Graph.h"

struct FlowchartParser {
    Graph* graph = nullptr;
    std::vector<int32_t> subgraphStack;  // open subgraphs, innermost last
    // Style statements for nodes not yet mentioned, by node id in statement order; applied when the node
    // is made. Keyed so that making a node does not walk every pending style.
    std::map<std::wstring, std::vector<StyleSpec>> pendingStyles;
    std::set<std::wstring> edgeIds;  // names given to links (‘A e1@--> B’), whose ‘e1@{ ... }’ draws nothing
    bool lost = false;               // a statement was cut short where its rest still held a link
};

// What one link operator says.
struct EdgeSpec {
    LineStyle lineStyle = LineStyle::Solid;
    ArrowHead endHead = ArrowHead::Arrow;
    ArrowHead startHead = ArrowHead::None;
    std::wstring label;
};

// True when the graph holds at least one node afterwards.
bool ParseFlowchart(Graph& graph, const std::wstring& source);

// The statements of the source: split at line feeds and at ';' outside quotes and brackets, trimmed,
// without empty ones and "%%" comments. A quoted label runs over line feeds to its closing quote, and so
// does a node's "@{ ... }" to its '}'; an accessible title or description is one statement to its line's
// end, an "accDescr {" block to its '}'. A statement that ends in a link or a '&', or whose next line
// begins with one (followed by more), goes on over the line feed, which becomes a blank.
std::vector<std::wstring> SplitFlowchartStatements(const std::wstring& source);

void ParseFlowchartStatement(FlowchartParser& parser, const std::wstring& statement);
// False when reading stopped before the end of the statement; what was read stays, and stop (when given)
// tells where reading stopped.
bool ParseNodeChain(FlowchartParser& parser, const std::wstring& statement, size_t* stop = nullptr);
bool ParseNodeGroup(FlowchartParser& parser, const std::wstring& statement, size_t& pos, std::vector<int32_t>& nodes);
// Whether the unit at pos continues a node id: identifier characters and the punctuation an id may hold
// ('.', '*', '!', '?', '#', '$', '+', '\'', '/', '\\'), and '-' or '=' that do not begin a link.
bool IsNodeIdUnit(const std::wstring& statement, size_t pos);
// The node's index, or -1 when no identifier stands at pos.
int32_t ParseNodeRef(FlowchartParser& parser, const std::wstring& statement, size_t& pos);
bool ParseEdgeOperator(const std::wstring& statement, size_t& pos, EdgeSpec& edge);
// Consumes a '>', 'x' or 'o' head; None when there is none.
ArrowHead ParseArrowHead(const std::wstring& statement, size_t& pos);
