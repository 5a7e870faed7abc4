// GraphLayout.h - the layered layout of a Graph: cycles broken by a depth-first search, layers by longest
// path, routing nodes on the layers a long edge crosses, the order within layers improved by barycentre
// sweeps, coordinates from repeated alignment passes with minimum separations, edges as polylines with
// spread ports, and the boxes of subgraphs. Subgraphs are laid out as blocks whose frames hold their own
// nodes only and never meet (GraphFrames.cpp); labels are kept clear of the other edges (GraphLabels.cpp).
//
// Long node and edge labels are wrapped between words at a width of about 12 ems. Text is measured through
// a seam (DiagramMeasure), so the layout builds and runs without GDI+.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "diagrams/graph/Graph.h"

// The three fonts of the graph kinds, all of one family, in pixels.
enum class DiagramFont : int { Label = 0, Small = 1, SmallBold = 2 };  // 15 px, 13 px, 13 px bold

// Measures one string (it may hold line feeds): width and height in pixels, 0 x 0 for an empty string.
struct DiagramMeasure {
    void* context = nullptr;
    void (*measure)(void* context, DiagramFont font, const std::wstring& text, double& width, double& height) = nullptr;
};

// A measure that needs no fonts: a fixed advance per unit and line height per line. For tests, fuzzing
// and the benchmark of the layout alone.
DiagramMeasure EstimatedMeasure();

// Graphs beyond these are not laid out (the diagram shows its source).
constexpr size_t kMaxGraphNodes = 400;  // the picture of a larger graph is too big to read anyway
constexpr size_t kMaxGraphEdges = 1500;
// Long edges get one routing node per layer they cross; beyond this many in all, the layers are far
// taller than the 16000-pixel frame, and the routing nodes' memory is no longer small.
constexpr size_t kMaxRoutingNodes = 20000;
// No label longer than this fits in the 16000-pixel frame at 15 px, and measuring it would be slow.
constexpr size_t kMaxLabelLength = 4000;
// Class and entity rows in all: far more than a readable picture holds (100 classes of 20 members), and as
// each row is measured on its own this also bounds the time measuring takes.
constexpr size_t kMaxMemberLines = 2000;

// True when the graph is within the limits above.
bool GraphWithinLimits(const Graph& graph);

using CrossRank = std::pair<double, double>;  // a point as (cross, rank)

// Where a text at one end of an edge (a class diagram's multiplicity) stands: its centre in (x, y) and its
// size, beside the edge just outside the node it ends at. A width of 0: no text.
struct EndLabelPlace {
    double x = 0, y = 0, width = 0, height = 0;
};

struct GraphLayout {
    Graph& graph;
    DiagramMeasure measure;
    std::vector<std::vector<int32_t>> layers;
    std::vector<std::vector<int32_t>> predecessors;
    std::vector<std::vector<int32_t>> successors;
    bool vertical = true;  // the direction is 'D' or 'U': the cross axis is x
    std::vector<int32_t> orderIndex;
    std::vector<std::vector<CrossRank>> edgePaths;  // per edge, from its source to its target
    std::vector<EndLabelPlace> startLabelPlaces;    // per edge, of startLabel and endLabel
    std::vector<EndLabelPlace> endLabelPlaces;
    // Edges between the same two nodes of adjacent layers, two or more of them, each bundle in edge order
    // (AssignLayers).
    std::vector<std::vector<int32_t>> bundles;
    // Subgraph frames. Per node, routing and placeholder nodes included: the innermost subgraph it is laid
    // out in (-1 for none), and the separation from it to the next node of its layer. Per subgraph: the
    // extent along the cross axis its frame was given room for (low > high: none).
    std::vector<int32_t> cluster;
    std::vector<double> separationToNext;
    std::vector<double> frameLow;
    std::vector<double> frameHigh;
    // Per layer, along the rank axis: the room its nodes take, with the frames that begin or end on it.
    // Between one layer's band and the next lies nothing but edges and their labels.
    std::vector<double> bandLow;
    std::vector<double> bandHigh;
    // The gaps where a wide fan's labels found no room (the layer above each, the room wanted), and per layer
    // the room along the rank axis the gap below it is given for them when the layers are placed again.
    std::vector<std::pair<int32_t, double>> crowdedGaps;
    std::vector<double> fanRoom;
    double minX = 1e9;
    double minY = 1e9;
    double maxX = -1e9;
    double maxY = -1e9;

    GraphLayout(Graph& g, DiagramMeasure m);
};

// The steps in the order they run; LayOutGraph runs all of them. False when the routing nodes would pass
// kMaxRoutingNodes (nothing is then drawn).
bool LayOutGraph(GraphLayout& layout);
void MeasureNodes(GraphLayout& layout);
void MeasureSubgraphTitles(GraphLayout& layout);
bool AssignLayers(GraphLayout& layout);
void UpdateOrderIndex(GraphLayout& layout);
// Crossings of the segments between adjacent layers; -1 when one pair of layers has too many to count.
int64_t CountCrossings(const GraphLayout& layout);
void ReduceCrossings(GraphLayout& layout);
double NodeSeparation(const GraphLayout& layout, int32_t a, int32_t b);
void AlignLayer(GraphLayout& layout,
                const std::vector<int32_t>& layer,
                const std::vector<std::vector<int32_t>>& neighbours);
void AssignCoordinates(GraphLayout& layout);
void RouteEdges(GraphLayout& layout);
void ComputeSubgraphBoxes(GraphLayout& layout);
// Edges whose curves would pass through a node other than their ends, or through the title band of a frame
// that holds neither end, run straight through the band of every layer they cross instead, and bend only
// between the bands. The other edges keep their routes.
void KeepRoutesClear(GraphLayout& layout);
// Labels under which other edges pass, or which stand off their own edge, move along their own edge to the
// nearest place where no other edge passes under them, clear of nodes, other labels, end texts and frames
// not their own: on the edge, else on or beside it anywhere along its curve (there also inside a frame that
// holds one of its ends); where there is none, to the place under which the fewest pass. The gaps that held
// such a label are added to crowded (when given), with the room they would need; without crowded, their
// labels stand in rows. The other labels stay.
void KeepLabelsClear(GraphLayout& layout, std::vector<std::pair<int32_t, double>>* crowded);

// Calls visit(cross, rank) at steps + 1 points along each Bezier of a route, as the drawing curves it: from
// each point to the next, its control points half-way along the rank axis.
template <typename Visit>
void SampleBezier(const CrossRank& a, const CrossRank& b, int steps, Visit visit) {
    const double m = (a.second + b.second) / 2;
    for (int k = 0; k <= steps; ++k) {
        const double t = double(k) / steps, u = 1 - t;
        visit((u * u * u + 3 * u * u * t) * a.first + (3 * u * t * t + t * t * t) * b.first,
              u * u * u * a.second + 3 * u * t * (u + t) * m + t * t * t * b.second);
    }
}
template <typename Visit>
void SampleRoute(const std::vector<CrossRank>& points, int steps, Visit visit) {
    for (size_t i = 0; i + 1 < points.size(); ++i) SampleBezier(points[i], points[i + 1], steps, visit);
}
// Samples per Bezier that KeepRoutesClear tests a route at.
constexpr int kRouteSamples = 32;

// (cross, rank) to (x, y) by the graph's direction.
void MapPoint(wchar_t direction, double cross, double rank, double& x, double& y);

// The extent of the drawing: edge points and labels, nodes, subgraph boxes and self loops beside their
// node. minX > maxX when there is nothing to draw.
struct DrawingExtent {
    double minX = 1e9;
    double minY = 1e9;
    double maxX = -1e9;
    double maxY = -1e9;
};
DrawingExtent ComputeDrawingExtent(const GraphLayout& layout);

// How far a line stops short of an end with this marker, so that the marker's tip sits at the end.
double MarkerLength(ArrowHead head, double penWidth);

// The pen width of an edge: thick edges 3, all others 1.6.
double EdgePenWidth(const GraphEdge& edge);

// What the drawing strokes for an edge between two nodes, in (x, y): the points of its path with the ends
// moved back by their markers' lengths, the two tips (the path's ends before that), and the direction in
// which each marker points. False for a self loop or a path of fewer than two points.
struct EdgeStroke {
    std::vector<CrossRank> points;  // (cross, rank), the Beziers run between consecutive points
    double startTipX = 0, startTipY = 0, endTipX = 0, endTipY = 0;
    double startDirX = 0, startDirY = 0, endDirX = 0, endDirY = 0;
};
bool ComputeEdgeStroke(const GraphLayout& layout, size_t edge, EdgeStroke& stroke);

// Class and entity boxes: the top of member row i (18 high) below the box's top, after the annotations and
// title (rows before titleLine), the attributes and the methods, each group after the first 8 lower.
double ClassBoxRowOffset(const GraphNode& node, int row);
// The separators below the title and (not in entity boxes) below the attributes, from the box's top;
// false when there is only the first.
bool ClassBoxSeparators(const GraphNode& node, double& first, double& second);
