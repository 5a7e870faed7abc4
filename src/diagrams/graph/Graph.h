// Graph.h - the graph model shared by flowcharts, class, state and entity-relationship diagrams: nodes,
// edges and subgraphs as the readers fill them and the graph layout and drawing complete them, their
// styles, and the entry that hands a graph kind's text to its reader.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diagrams/Diagram.h"

enum class NodeShape : int32_t {
    Rect = 0,
    Rounded = 1,
    Stadium = 2,
    Subroutine = 3,
    Cylinder = 4,
    Circle = 5,
    Diamond = 6,
    Hexagon = 7,
    Asymmetric = 8,
    Parallelogram = 9,
    ParallelogramAlt = 10,
    Trapezoid = 11,
    TrapezoidAlt = 12,
    ClassBox = 13,
};

enum class ArrowHead : int32_t {
    None = 0,
    Arrow = 1,
    Circle = 2,
    Cross = 3,
    Triangle = 4,
    FilledDiamond = 5,
    HollowDiamond = 6,
    ExactlyOne = 10,
    ZeroOrOne = 11,
    ZeroOrMore = 12,
    OneOrMore = 13,
};

// An Invisible link (flowchart "~~~") is laid out like any other and drawn as nothing.
enum class LineStyle : int32_t { Solid = 0, Dotted = 1, Thick = 2, Invisible = 3 };

enum class NodeKind : int32_t { Normal = 0, StartPoint = 1, EndPoint = 2, ForkJoinBar = 3, Choice = 5, Entity = 6 };

// A node's or class's own colours; each colour counts only with its flag. A strokeWidth of 0 is unset.
struct StyleSpec {
    bool hasFill = false;
    bool hasStroke = false;
    bool hasColor = false;
    uint32_t fill = 0;
    uint32_t stroke = 0;
    uint32_t color = 0;
    double strokeWidth = 0;
};

struct GraphNode {
    std::wstring id;
    std::wstring label;  // may hold line feeds; the layout breaks long lines between words
    NodeShape shape = NodeShape::Rect;
    bool hasFill = false;
    bool hasStroke = false;
    bool hasColor = false;
    uint32_t fill = 0;
    uint32_t stroke = 0;
    uint32_t color = 0;
    double strokeWidth = 0;
    std::vector<std::wstring> classes;
    int32_t subgraph = -1;
    bool isDummy = false;  // a routing node the layout adds on long edges
    // Computed by the layout.
    double width = 0;
    double height = 0;
    double textWidth = 0;
    double textHeight = 0;
    double breadth = 0;  // size along the cross axis
    double depth = 0;    // size along the rank axis
    double cross = 0;
    double rank = 0;
    double x = 0;  // centre
    double y = 0;
    int32_t layer = 0;
    NodeKind kind = NodeKind::Normal;
    std::vector<std::wstring> memberLines;  // class and entity boxes
    int32_t titleLine = 0;                  // 1-based, drawn bold
    int32_t attributeCount = 0;
    double labelExtent = 0;  // widest cross-axis label of the edges ending here
};

struct GraphEdge {
    int32_t from = 0;
    int32_t to = 0;
    LineStyle lineStyle = LineStyle::Solid;
    ArrowHead endHead = ArrowHead::Arrow;
    ArrowHead startHead = ArrowHead::None;
    std::wstring label;  // as a node's
    double labelWidth = 0;
    double labelHeight = 0;
    bool reversed = false;      // set by the layout when the edge closes a cycle
    std::vector<int32_t> path;  // node chain through routing nodes, from the upper end down
    double labelX = 0;          // label centre
    double labelY = 0;
    std::wstring startLabel;
    std::wstring endLabel;
};

struct Subgraph {
    std::wstring id;
    std::wstring title;
    int32_t parent = -1;
    std::vector<int32_t> nodes;     // nodes directly in it
    std::vector<int32_t> children;  // subgraphs directly in it
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool hasBox = false;
    double titleWidth = 0;
};

struct Graph {
    std::vector<GraphNode> nodes;
    std::vector<GraphEdge> edges;
    std::vector<Subgraph> subgraphs;  // a parent always comes before its children
    std::map<std::wstring, int32_t> nodeIndex;
    std::map<std::wstring, StyleSpec> classDefs;
    wchar_t direction = L'D';  // 'D' top-down, 'U' bottom-up, 'R' left to right, 'L' right to left
};

// Reads the text into lines and a kind; for a graph kind also into the graph. True when the graph holds
// at least one node and can be laid out.
bool ParseDiagramSource(const std::wstring& source, Graph& graph, std::vector<std::wstring>& lines, DiagramKind& kind);

// "lr", "rl", "bt", "tb" or "td" in any case; any other word leaves the direction.
void SetGraphDirection(Graph& graph, const std::wstring& word);

// A comma-separated list of key:value pairs (fill, stroke, color, stroke-width).
StyleSpec ParseStyleSpec(const std::wstring& text);

// Copies the colours that source sets, and its width when above 0, over target.
void MergeStyle(StyleSpec& target, const StyleSpec& source);

// Sets the node's own colours that spec sets, and its width when above 0.
void ApplyNodeStyle(GraphNode& node, const StyleSpec& spec);

// The node's effective style: the class "default", then its classes in order, then its own fields.
StyleSpec ResolveNodeStyle(const Graph& graph, const GraphNode& node);
