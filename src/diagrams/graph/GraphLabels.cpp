#include "diagrams/graph/GraphLayoutInternal.h"

#include <algorithm>
#include <cmath>

namespace {

// A label stands at least this far from the edges, plates, nodes and frames beside it.
constexpr double kClearance = 2;
// And this far along the rank axis from a node, where the markers at edges' ends stand.
constexpr double kNodeClearance = 12;
// How near its own edge's curve a plate must come to count as that edge's.
constexpr double kOwnReach = 3;
// Places tried along a label's own edge, the nearest to where it stands first: at most this many, at steps
// of a third of its size along the edge, wider on a long edge.
constexpr int kPlaces = 40;
// Tests of places against what lies near them, for all the labels of a graph: past this the labels not yet
// looked at stay where they are (a graph that dense is not made readable by moving its labels).
constexpr size_t kMaxTests = 4000000;

struct Rect {
    double crossLow, crossHigh, rankLow, rankHigh;
};

// Where the route (its rank running one way) passes the rank along the cross axis; false when it does not.
bool RouteCrossAt(const std::vector<CrossRank>& route, double rank, double& cross) {
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        const double r0 = std::min(route[i].second, route[i + 1].second);
        const double r1 = std::max(route[i].second, route[i + 1].second);
        if (rank < r0 || rank > r1) continue;
        cross = r1 - r0 < 1e-9 ? route[i].first : CrossAtRank(route[i], route[i + 1], rank);
        return true;
    }
    return false;
}

bool Meets(const Rect& a, const Rect& b, double gap) {
    return a.crossLow < b.crossHigh + gap && b.crossLow < a.crossHigh + gap && a.rankLow < b.rankHigh + gap &&
           b.rankLow < a.rankHigh + gap;
}

bool Within(const Rect& inner, const Rect& outer) {
    return inner.crossLow >= outer.crossLow && inner.crossHigh <= outer.crossHigh && inner.rankLow >= outer.rankLow &&
           inner.rankHigh <= outer.rankHigh;
}

// One Bezier of a drawn edge; its rank and cross both run monotonically from a to b.
struct Piece {
    CrossRank a, b;
    int32_t edge;
    double rankLow, rankHigh;
};

// True when the curve comes within gap of the box.
bool PieceMeets(const Piece& p, const Rect& r, double gap) {
    const double r0 = r.rankLow - gap, r1 = r.rankHigh + gap;
    if (p.rankHigh < r0 || p.rankLow > r1) return false;
    const double c0 = r.crossLow - gap, c1 = r.crossHigh + gap;
    if (std::max(p.a.first, p.b.first) < c0 || std::min(p.a.first, p.b.first) > c1) return false;
    if (p.rankHigh - p.rankLow < 1e-9) return true;  // a run across at one rank, whose extent meets the box
    const double x0 = CrossAtRank(p.a, p.b, std::max(r0, p.rankLow));
    const double x1 = CrossAtRank(p.a, p.b, std::min(r1, p.rankHigh));
    return std::max(x0, x1) >= c0 && std::min(x0, x1) <= c1;
}

// Items by the stretch of the rank axis they span, in cells of equal length.
struct RankGrid {
    double origin = 0, cell = 1;
    std::vector<std::vector<int32_t>> cells;

    void Reset(double low, double high, size_t items) {
        origin = low;
        // About as many cells as items, and none shorter than a label is tall.
        const double span = std::max(high - low, 1.0);
        cell = std::max(span / double(std::max<size_t>(items, 1)), 24.0);
        cells.assign(size_t(span / cell) + 1, {});
    }
    size_t Index(double rank) const {
        const double at = std::floor((rank - origin) / cell);
        return at <= 0 ? 0 : std::min(size_t(at), cells.size() - 1);
    }
    void Add(double low, double high, int32_t id) {
        for (size_t i = Index(low), last = Index(high); i <= last; ++i) cells[i].push_back(id);
    }
};

struct Obstacle {
    Rect rect;
    int32_t label;  // the edge whose label it is, -1 for a node, an end text or a loop's label
    bool node;
    double marker;  // of a node: the longest marker at its border
};

struct Frame {
    Rect outer;  // the frame
    Rect inner;  // where the labels it holds may stand: inside its padding, below its title
};

struct LabelPlacer {
    GraphLayout& layout;
    const Graph& graph;
    std::vector<Piece> pieces;
    std::vector<Obstacle> obstacles;
    std::vector<Frame> frames;
    RankGrid pieceGrid, obstacleGrid;
    std::vector<int32_t> plateOf;  // per edge: its label's obstacle, -1 none
    std::vector<uint32_t> stamp;   // per piece or obstacle, against counting one twice
    uint32_t round = 0;
    double longestMarker = 0;
    // Per subgraph: the label's frame or one around it (home), a frame holding one end of its edge only,
    // or another.
    enum : uint8_t { kOther = 0, kHome = 1, kOneEnd = 2 };
    std::vector<uint8_t> homeChain;
    size_t tests = 0;
    bool looseFrames = false;
    std::vector<CrossRank> places;  // scratch of Place
    std::vector<size_t> chosen;

    explicit LabelPlacer(GraphLayout& l) : layout(l), graph(l.graph) {}

    Rect Plate(const GraphEdge& edge, double cross, double rank) const {
        const double w = layout.vertical ? edge.labelWidth : edge.labelHeight;
        const double h = layout.vertical ? edge.labelHeight : edge.labelWidth;
        return {cross - w / 2, cross + w / 2, rank - h / 2, rank + h / 2};
    }

    Rect FromXY(double left, double top, double right, double bottom) const {
        double c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        UnmapPoint(graph.direction, left, top, c0, r0);
        UnmapPoint(graph.direction, right, bottom, c1, r1);
        return {std::min(c0, c1), std::max(c0, c1), std::min(r0, r1), std::max(r0, r1)};
    }

    static bool Drawn(const GraphEdge& edge) { return edge.lineStyle != LineStyle::Invisible; }

    bool Placeable(size_t e) const {
        const GraphEdge& edge = graph.edges[e];
        return !edge.label.empty() && edge.from != edge.to && Drawn(edge) && e < layout.edgePaths.size() &&
               layout.edgePaths[e].size() >= 2;
    }

    void Build() {
        double low = 1e18, high = -1e18;
        for (size_t e = 0; e < graph.edges.size() && e < layout.edgePaths.size(); ++e) {
            const GraphEdge& edge = graph.edges[e];
            if (edge.from == edge.to || !Drawn(edge)) continue;
            const std::vector<CrossRank>& points = layout.edgePaths[e];
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                const double r0 = std::min(points[i].second, points[i + 1].second);
                const double r1 = std::max(points[i].second, points[i + 1].second);
                pieces.push_back({points[i], points[i + 1], int32_t(e), r0, r1});
                low = std::min(low, r0);
                high = std::max(high, r1);
            }
        }
        plateOf.assign(graph.edges.size(), -1);
        std::vector<double> markers(graph.nodes.size(), 0);
        for (const GraphEdge& edge : graph.edges) {
            const double pen = EdgePenWidth(edge);
            markers[size_t(edge.from)] = std::max(markers[size_t(edge.from)], MarkerLength(edge.startHead, pen));
            markers[size_t(edge.to)] = std::max(markers[size_t(edge.to)], MarkerLength(edge.endHead, pen));
        }
        for (size_t n = 0; n < graph.nodes.size(); ++n) {
            const GraphNode& node = graph.nodes[n];
            if (node.isDummy) continue;
            longestMarker = std::max(longestMarker, markers[n]);
            obstacles.push_back({FromXY(node.x - node.width / 2, node.y - node.height / 2, node.x + node.width / 2,
                                        node.y + node.height / 2),
                                 -1, true, markers[n]});
        }
        for (size_t e = 0; e < graph.edges.size(); ++e) {
            const GraphEdge& edge = graph.edges[e];
            if (edge.from == edge.to) {
                // A loop's label stands beside its node, where the drawing puts it.
                if (edge.label.empty() || !Drawn(edge)) continue;
                const GraphNode& node = graph.nodes[size_t(edge.from)];
                const double x = node.x + node.width / 2 + 40 + edge.labelWidth / 2;
                obstacles.push_back({FromXY(x - edge.labelWidth / 2, node.y - edge.labelHeight / 2,
                                            x + edge.labelWidth / 2, node.y + edge.labelHeight / 2),
                                     -1, false, 0});
                continue;
            }
            if (Placeable(e)) {
                plateOf[e] = int32_t(obstacles.size());
                obstacles.push_back({FromXY(edge.labelX - edge.labelWidth / 2, edge.labelY - edge.labelHeight / 2,
                                            edge.labelX + edge.labelWidth / 2, edge.labelY + edge.labelHeight / 2),
                                     int32_t(e), false, 0});
            }
            if (e >= layout.startLabelPlaces.size() || e >= layout.endLabelPlaces.size()) continue;
            for (const EndLabelPlace* place : {&layout.startLabelPlaces[e], &layout.endLabelPlaces[e]})
                if (place->width > 0)
                    obstacles.push_back({FromXY(place->x - place->width / 2, place->y - place->height / 2,
                                                place->x + place->width / 2, place->y + place->height / 2),
                                         -1, false, 0});
        }
        for (const Obstacle& o : obstacles) {
            low = std::min(low, o.rect.rankLow);
            high = std::max(high, o.rect.rankHigh);
        }
        for (const Subgraph& sub : graph.subgraphs) {
            Frame frame{{0, 0, 0, -1}, {0, 0, 0, -1}};  // a frame without a box meets nothing
            if (sub.hasBox) {
                frame.outer = FromXY(sub.left, sub.top, sub.right, sub.bottom);
                frame.inner = FromXY(sub.left + kSubgraphPadding, sub.top + kSubgraphPadding + kSubgraphTitleBand,
                                     sub.right - kSubgraphPadding, sub.bottom - kSubgraphPadding);
            }
            frames.push_back(frame);
        }
        if (low > high) return;
        pieceGrid.Reset(low, high, pieces.size() + obstacles.size());
        obstacleGrid.Reset(low, high, pieces.size() + obstacles.size());
        for (size_t i = 0; i < pieces.size(); ++i) pieceGrid.Add(pieces[i].rankLow, pieces[i].rankHigh, int32_t(i));
        for (size_t i = 0; i < obstacles.size(); ++i)
            obstacleGrid.Add(obstacles[i].rect.rankLow, obstacles[i].rect.rankHigh, int32_t(i));
        stamp.assign(std::max(pieces.size(), obstacles.size()), 0);
    }

    // The innermost frame holding both ends, and the frames around it, are the label's own.
    void MarkHome(const GraphEdge& edge) {
        homeChain.assign(graph.subgraphs.size(), 0);
        std::vector<uint8_t> fromChain(graph.subgraphs.size(), 0);
        size_t steps = 0;  // parents come before their children; a chain is never followed further
        for (int32_t s = graph.nodes[size_t(edge.from)].subgraph;
             s >= 0 && size_t(s) < fromChain.size() && steps++ <= fromChain.size();
             s = graph.subgraphs[size_t(s)].parent)
            fromChain[size_t(s)] = 1;
        steps = 0;
        bool found = false;
        for (int32_t s = graph.nodes[size_t(edge.to)].subgraph;
             s >= 0 && size_t(s) < homeChain.size() && steps++ <= homeChain.size();
             s = graph.subgraphs[size_t(s)].parent)
            if (found || fromChain[size_t(s)])
                homeChain[size_t(s)] = kHome, found = true;
            else
                homeChain[size_t(s)] = kOneEnd;
        for (size_t s = 0; s < fromChain.size(); ++s)
            if (fromChain[s] && homeChain[s] == kOther) homeChain[s] = kOneEnd;
    }

    // False when the plate would come nearer than gap to a node (along the rank axis nearer than nodeGap, or
    // than its markers reach when that is more), another plate or an end text, or stand across the border of
    // a frame, or outside its own, or inside another (with looseFrames, inside one that holds one end of the
    // edge is allowed).
    bool Free(const Rect& plate, int32_t edge, double gap, double nodeGap) {
        ++round;
        bool free = true;
        const double reach = std::max({gap, nodeGap, longestMarker + kClearance});
        for (size_t c = obstacleGrid.Index(plate.rankLow - reach), last = obstacleGrid.Index(plate.rankHigh + reach);
             c <= last && free; ++c)
            for (int32_t i : obstacleGrid.cells[c]) {
                if (stamp[size_t(i)] == round) continue;
                stamp[size_t(i)] = round;
                ++tests;
                const Obstacle& o = obstacles[size_t(i)];
                if (o.label == edge) continue;
                Rect r = o.rect;
                if (o.node) {
                    const double along = std::max(nodeGap, o.marker + (nodeGap > 0 ? kClearance : 0));
                    r.rankLow -= along - gap;
                    r.rankHigh += along - gap;
                }
                if (Meets(plate, r, gap)) {
                    free = false;
                    break;
                }
            }
        if (!free) return false;
        tests += frames.size();
        for (size_t s = 0; s < frames.size(); ++s) {
            const Frame& f = frames[s];
            const bool inside = Within(plate, f.inner);
            const bool mayEnter = homeChain[s] == kOneEnd && looseFrames;
            if (homeChain[s] == kHome ? !inside : !(mayEnter && inside) && Meets(plate, f.outer, gap)) return false;
        }
        return true;
    }

    // The other drawn edges whose curves pass under the plate, and whether its own edge does. An edge between
    // the same two nodes counts as many as there are pieces: the lanes of those edges keep their labels apart,
    // and a label is not moved to where one of them passes.
    int Crossings(const Rect& plate, int32_t edge, bool& own) {
        ++round;
        int count = 0;
        own = false;
        const GraphEdge& mine = graph.edges[size_t(edge)];
        for (size_t c = pieceGrid.Index(plate.rankLow - kClearance),
                    last = pieceGrid.Index(plate.rankHigh + kClearance);
             c <= last; ++c)
            for (int32_t i : pieceGrid.cells[c]) {
                if (stamp[size_t(i)] == round) continue;
                stamp[size_t(i)] = round;
                ++tests;
                const Piece& p = pieces[size_t(i)];
                if (p.edge == edge) {
                    own = own || PieceMeets(p, plate, kOwnReach);
                } else if (PieceMeets(p, plate, kClearance)) {
                    const GraphEdge& other = graph.edges[size_t(p.edge)];
                    const bool sibling = std::min(other.from, other.to) == std::min(mine.from, mine.to) &&
                                         std::max(other.from, other.to) == std::max(mine.from, mine.to);
                    count += sibling ? int(pieces.size()) : 1;
                }
            }
        return count;
    }

    // Moves the label along its own edge to the place nearest to where it stands at which nothing else
    // passes under it, or else to the one under which the fewest edges pass, when that is fewer than now;
    // false when edges still pass under it. The places on the edge at steps along the rank axis come
    // first; where none of them is clear and wide is set, places at steps along the whole curve, on it and
    // beside it.
    bool Place(size_t e, CrossRank& centre, bool wide) {
        const GraphEdge& edge = graph.edges[e];
        const std::vector<CrossRank>& route = layout.edgePaths[e];
        MarkHome(edge);
        const Rect now = Plate(edge, centre.first, centre.second);
        bool own = false;
        const int crossings = Crossings(now, int32_t(e), own);
        // Where it stands it only has to keep off what it would cover (the markers at nodes included); a new
        // place keeps its distance.
        const int score = crossings + (own ? 0 : 1) + (Free(now, int32_t(e), 0, 0) ? 0 : 1);
        if (score == 0) return true;
        const double w = now.crossHigh - now.crossLow, h = now.rankHigh - now.rankLow;
        int best = score;
        CrossRank bestCentre = centre;
        auto consider = [&](double cross, double rank) {
            const Rect plate = Plate(edge, cross, rank);
            if (!Free(plate, int32_t(e), kClearance, kNodeClearance)) return false;
            const int c = Crossings(plate, int32_t(e), own);
            if (c < best) {
                best = c;
                bestCentre = {cross, rank};
            }
            return c == 0;
        };
        double low = 1e18, high = -1e18;
        for (const CrossRank& p : route) low = std::min(low, p.second), high = std::max(high, p.second);
        low += h / 2;
        high -= h / 2;
        bool found = false;
        if (low <= high) {
            double step = std::max(h / 3, 2.0);
            step = std::max(step, (high - low) / kPlaces);
            const double start = std::clamp(centre.second, low, high);
            for (int k = 0; k <= 2 * kPlaces && tests < kMaxTests && !found; ++k) {
                const double rank = start + (k % 2 ? 1 : -1) * double((k + 1) / 2) * step;
                if (rank < low - 1e-9 || rank > high + 1e-9) continue;
                double cross = 0;
                if (RouteCrossAt(route, rank, cross)) found = consider(cross, rank);
            }
        }
        if (!found && wide && w > 0 && h > 0) {
            // Along the whole curve, at steps of a third of the plate's size in whichever direction the curve
            // runs farther (wider on a long edge): the plate on the curve, then beside it on either side,
            // the curve touching its border. These places may also lie inside a frame that holds one end of
            // the edge, where the edge runs too.
            places.clear();
            SampleRoute(route, kRouteSamples, [&](double cross, double rank) { places.push_back({cross, rank}); });
            double length = 0;
            for (size_t i = 1; i < places.size(); ++i)
                length += std::max(std::fabs(places[i].first - places[i - 1].first) / w,
                                   std::fabs(places[i].second - places[i - 1].second) / h);
            const double step = std::max(1.0 / 3, length / (2 * kPlaces));
            chosen.clear();
            double along = step;  // the first place is the start of the curve
            size_t nearest = 0;
            double nearestDistance = 1e18;
            for (size_t i = 0; i < places.size(); ++i) {
                if (i > 0)
                    along += std::max(std::fabs(places[i].first - places[i - 1].first) / w,
                                      std::fabs(places[i].second - places[i - 1].second) / h);
                if (along < step) continue;
                along = 0;
                const double d =
                    std::hypot((places[i].first - centre.first) / w, (places[i].second - centre.second) / h);
                if (d < nearestDistance) nearestDistance = d, nearest = chosen.size();
                chosen.push_back(i);
            }
            looseFrames = true;
            for (size_t k = 0; k < 2 * chosen.size() && tests < kMaxTests && !found; ++k) {
                const size_t j = k % 2 ? nearest + (k + 1) / 2 : nearest - k / 2;
                if (j >= chosen.size()) continue;  // past either end (an unsigned wrap below the first)
                const size_t i = chosen[j];
                const CrossRank p = places[i];
                const CrossRank& before = places[i > 0 ? i - 1 : i];
                const CrossRank& after = places[i + 1 < places.size() ? i + 1 : i];
                // Beside a curve running along the rank axis the plate moves across, else along.
                const bool alongRank =
                    std::fabs(after.second - before.second) / h >= std::fabs(after.first - before.first) / w;
                const double dc = alongRank ? w / 2 + 1 : 0, dr = alongRank ? 0 : h / 2 + 1;
                found = consider(p.first, p.second) || consider(p.first - dc, p.second - dr) ||
                        consider(p.first + dc, p.second + dr);
            }
            looseFrames = false;
        }
        if (best < score) {
            centre = bestCentre;
            obstacles[size_t(plateOf[e])].rect = Plate(edge, centre.first, centre.second);
            // The grid keeps the cells the plate spanned before as well: a test there is only wasted.
            obstacleGrid.Add(obstacles[size_t(plateOf[e])].rect.rankLow, obstacles[size_t(plateOf[e])].rect.rankHigh,
                             plateOf[e]);
        }
        return best == 0 || (best == score && crossings == 0);
    }
};

// The longest marker of the edges that cross the gap, with the clearance a label keeps from it.
double MarkerRoom(const GraphLayout& layout, size_t gap) {
    const Graph& graph = layout.graph;
    double longest = 0;
    for (size_t e = 0; e < graph.edges.size() && e < layout.edgePaths.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        double a = 0;
        if (edge.from == edge.to || !RouteCrossAt(layout.edgePaths[e], layout.bandHigh[gap], a) ||
            !RouteCrossAt(layout.edgePaths[e], layout.bandLow[gap + 1], a))
            continue;
        const double pen = EdgePenWidth(edge);
        longest = std::max({longest, MarkerLength(edge.startHead, pen), MarkerLength(edge.endHead, pen)});
    }
    return longest > 0 ? longest + kClearance : 0;
}

// The gap between layers that holds a label standing at the rank on its edge's route, or where it stands on
// a layer's band, the nearer of the gaps that the edge crosses; -1 for none.
int32_t LabelGap(const GraphLayout& layout, const std::vector<CrossRank>& route, double rank) {
    double low = 1e18, high = -1e18;
    for (const CrossRank& p : route) low = std::min(low, p.second), high = std::max(high, p.second);
    int32_t gap = -1;
    double distance = 1e18;
    for (size_t g = 0; g + 1 < layout.bandHigh.size(); ++g) {
        const double top = layout.bandHigh[g], bottom = layout.bandLow[g + 1];
        if (low > top || high < bottom) continue;
        const double d = rank < top ? top - rank : rank > bottom ? rank - bottom : 0;
        if (d < distance) distance = d, gap = int32_t(g);
    }
    return gap;
}

// A row of labels: where the labels of a gap found no places clear of the other edges, every edge crossing
// the gap runs straight along the rank axis through a band in its middle, as tall as the tallest label,
// each at its own place in a row along the cross axis, in the order the edges had there, pushed apart as
// little as needed for the labels on them, so that no plate stands on another edge. Between the layers'
// bands and the row the edges bend; through the bands they run straight, clear of the nodes beside them.
// Frames that run along the gap part the row into stretches, each kept to its side of their borders. Gaps
// whose stretches are too narrow for their labels keep their routes; so do gaps too short for the row and
// its bends.
constexpr double kRowGap = 16;       // between the places of two edges in the row, beyond their labels
constexpr double kRowBend = 12;      // the least room for the bends above and below the row
constexpr double kRowGapLeast = 4;   // or where there is no room for that, this much
constexpr double kRowClearance = 3;  // between a frame's border and an edge or label in the row outside it
constexpr double kRowTierGap = 4;    // between two rows of labels
constexpr double kRowLanes = 12;     // between two edges of the same two nodes, at the least
// Edges placed against the frames along their gaps, for all the rows of a graph: past this no more rows stand
// (a graph that dense with frames is not made readable by rows of labels).
constexpr size_t kMaxRowWork = size_t(1) << 22;
// The room a crowded gap asks for its bends: this much of the farthest its edges run across, within bounds.
constexpr double kBendPerSpread = 0.12;
constexpr double kMaxBend = 120;

// The labels in the gap stand in the row, and those of edges crossing it whose carried entry is the gap.
// The number of rows of labels (1 or 2), 0 when there is none. With apply false, nothing changes: the rows
// the frames would let stand in the gap, however tall. work adds up the edges placed against the frames.
int ArrangeLabelRow(GraphLayout& layout, int32_t gap, const std::vector<int32_t>& carried, bool apply, size_t& work) {
    Graph& graph = layout.graph;
    const double top = layout.bandHigh[size_t(gap)], bottom = layout.bandLow[size_t(gap) + 1];
    if (!(bottom > top)) return 0;
    struct Item {
        double key;
        int32_t edge;
        bool labelled;
        double size;                              // the label's size across
        double low = -1e18, high = 1e18;          // where the row may put its label
        double lineLow = -1e18, lineHigh = 1e18;  // and the edge itself, without a label
    };
    std::vector<Item> items;
    double tallest = 0;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        const std::vector<CrossRank>& route = layout.edgePaths[e];
        if (edge.from == edge.to || edge.lineStyle == LineStyle::Invisible || route.size() < 2) continue;
        double low = 1e18, high = -1e18;
        for (const CrossRank& p : route) low = std::min(low, p.second), high = std::max(high, p.second);
        if (low > top || high < bottom) continue;
        double key = route.front().first;
        RouteCrossAt(route, (top + bottom) / 2, key);
        double cross = 0, rank = 0;
        UnmapPoint(graph.direction, edge.labelX, edge.labelY, cross, rank);
        // The route changes between its last point above the gap and its first below: a label there joins
        // the row.
        double before = -1e18, after = 1e18;
        for (const CrossRank& p : route) {
            if (p.second <= top) before = std::max(before, p.second);
            if (p.second >= bottom) after = std::min(after, p.second);
        }
        const bool labelled = !edge.label.empty() && ((rank > before && rank < after) || carried[e] == gap);
        const double across = layout.vertical ? edge.labelWidth : edge.labelHeight;
        if (labelled) tallest = std::max(tallest, layout.vertical ? edge.labelHeight : edge.labelWidth);
        items.push_back({key, int32_t(e), labelled, labelled ? across : 0});
    }
    if (items.empty()) return 0;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    // Edges between the same two nodes of adjacent layers keep their lanes apart in the row.
    auto Siblings = [&](size_t a, size_t b) {
        const GraphEdge& x = graph.edges[size_t(items[a].edge)];
        const GraphEdge& y = graph.edges[size_t(items[b].edge)];
        return x.path.size() == 2 && y.path.size() == 2 && std::min(x.from, x.to) == std::min(y.from, y.to) &&
               std::max(x.from, x.to) == std::max(y.from, y.to);
    };
    // The frames beside one another across the gap part the row into stretches: an edge inside a frame
    // keeps its place in the row within the frame's inside, one outside it clear of its border, so that no
    // edge crosses a frame's border in the row and no frame grows. The frames run along the whole gap:
    // they begin and end in the layers' bands.
    for (size_t s = 0; s < graph.subgraphs.size(); ++s) {
        const Subgraph& sub = graph.subgraphs[s];
        if (!sub.hasBox) continue;
        double c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        UnmapPoint(graph.direction, sub.left, sub.top, c0, r0);
        UnmapPoint(graph.direction, sub.right, sub.bottom, c1, r1);
        if (std::max(r0, r1) <= top || std::min(r0, r1) >= bottom) continue;
        if (std::min(r0, r1) > top || std::max(r0, r1) < bottom) return 0;
        work += items.size();
        if (work > kMaxRowWork) return 0;
        const double outLow = std::min(c0, c1), outHigh = std::max(c0, c1);
        UnmapPoint(graph.direction, sub.left + kSubgraphPadding, sub.top + kSubgraphPadding + kSubgraphTitleBand, c0,
                   r0);
        UnmapPoint(graph.direction, sub.right - kSubgraphPadding, sub.bottom - kSubgraphPadding, c1, r1);
        for (Item& item : items) {
            if (item.key > outLow && item.key < outHigh) {
                item.low = std::max(item.low, std::min(c0, c1));
                item.high = std::min(item.high, std::max(c0, c1));
                // Along the layers a frame's title band runs on its side of lower cross positions.
                item.lineLow = std::max(item.lineLow, layout.vertical ? outLow + kRowClearance : std::min(c0, c1));
                item.lineHigh = std::min(item.lineHigh, outHigh - kRowClearance);
            } else if (item.key <= outLow) {
                item.high = std::min(item.high, outLow - kRowClearance);
                item.lineHigh = std::min(item.lineHigh, outLow - kRowClearance);
            } else {
                item.low = std::max(item.low, outHigh + kRowClearance);
                item.lineLow = std::max(item.lineLow, outHigh + kRowClearance);
            }
        }
    }
    // Each stretch is pushed apart on its own and kept within its bounds. Where the edges at their places
    // are spread wider than it, they are drawn together as far as needed, at last to the least distance
    // that keeps them clear of the labels beside them, the edges without a label then also in the
    // padding of the frame they run in. Where even that is too wide, its labels stand in two rows, by
    // turns, so that two labels side by side need only be apart by half the wider one. A stretch without
    // labels whose edges do not fit even so shares its room among them.
    std::vector<double> left, right, places(items.size(), 0), lower, upper;
    std::vector<uint8_t> tierOf(items.size(), 0);  // 1 and 2: the upper and lower of two rows
    int tiers = 1;
    for (size_t first = 0; first < items.size();) {
        size_t end = first + 1;
        while (end < items.size() && items[end].low == items[first].low && items[end].high == items[first].high &&
               items[end].lineLow == items[first].lineLow && items[end].lineHigh == items[first].lineHigh)
            ++end;
        const size_t n = end - first;
        const double inLow = items[first].low, inHigh = items[first].high;
        bool labelled = false;
        for (size_t j = first; j < end; ++j) labelled = labelled || items[j].labelled;
        auto target = [&](size_t j) { return items[first + j].key; };
        SeparationPasses(
            n, target, [&](size_t j) { return (items[first + j].size + items[first + j + 1].size) / 2 + kRowGap; },
            left, right);
        const double rowLow = (left.front() + right.front()) / 2 - items[first].size / 2;
        const double rowHigh = (left.back() + right.back()) / 2 + items[end - 1].size / 2;
        bool placed = rowHigh - rowLow <= inHigh - inLow;
        if (placed) {
            const double shift = std::max(inLow - rowLow, 0.0) - std::max(rowHigh - inHigh, 0.0);
            for (size_t j = 0; j < n; ++j) places[first + j] = (left[j] + right[j]) / 2 + shift;
        }
        for (const bool twoRows : {false, true}) {
            for (const double apart : {kRowGap, kRowGapLeast}) {
                if (placed) break;
                auto separation = [&](size_t j) {
                    const double a = items[first + j].size, b = items[first + j + 1].size;
                    const double d = (twoRows ? std::max(a, b) : a + b) / 2 + apart;
                    return Siblings(first + j, first + j + 1) ? std::max(d, kRowLanes) : d;
                };
                SeparationPasses(n, target, separation, left, right);
                // The places packed as tightly as the separations let them towards either side: each place
                // is kept between the two, which keeps the separations.
                lower.assign(n, 0);
                upper.assign(n, 0);
                auto bound = [&](size_t j, bool high) {
                    const Item& item = items[first + j];
                    return item.labelled ? (high ? item.high - item.size / 2 : item.low + item.size / 2)
                                         : (high ? item.lineHigh : item.lineLow);
                };
                for (size_t j = 0; j < n; ++j)
                    lower[j] = j == 0 ? bound(j, false) : std::max(bound(j, false), lower[j - 1] + separation(j - 1));
                for (size_t j = n; j-- > 0;)
                    upper[j] = j + 1 == n ? bound(j, true) : std::min(bound(j, true), upper[j + 1] - separation(j));
                bool fits = true;
                for (size_t j = 0; j < n && fits; ++j) fits = lower[j] <= upper[j];
                if (!fits) continue;
                uint8_t tier = 1;
                for (size_t j = 0; j < n; ++j) {
                    places[first + j] = std::clamp((left[j] + right[j]) / 2, lower[j], upper[j]);
                    if (twoRows && items[first + j].labelled) tierOf[first + j] = tier, tier = uint8_t(3 - tier);
                }
                if (twoRows) tiers = 2;
                placed = true;
            }
        }
        if (!placed && labelled) return 0;
        const double lineLow = items[first].lineLow, lineHigh = items[first].lineHigh;
        const double share = (lineHigh - lineLow) / double(n);
        for (size_t j = 0; j < n && !placed; ++j) {
            if (share < kRowLanes && j + 1 < n && Siblings(first + j, first + j + 1)) return 0;
            places[first + j] = share >= 0 ? lineLow + share * (double(j) + 0.5) : items[first + j].key;
        }
        first = end;
    }
    const double middle = (top + bottom) / 2;
    const double half = tiers == 2 ? tallest + kRowTierGap / 2 : tallest / 2;
    double rowTop = middle - half, rowBottom = middle + half;
    // Edges between the same two nodes stay apart half-way between the nodes, where the row reaches.
    std::vector<std::pair<std::pair<int32_t, int32_t>, double>> ends;
    for (const Item& item : items) {
        const GraphEdge& edge = graph.edges[size_t(item.edge)];
        if (edge.path.size() != 2) continue;
        const double between = (graph.nodes[size_t(edge.from)].rank + graph.nodes[size_t(edge.to)].rank) / 2;
        ends.push_back({{std::min(edge.from, edge.to), std::max(edge.from, edge.to)}, between});
    }
    std::sort(ends.begin(), ends.end());
    for (size_t j = 0; j + 1 < ends.size(); ++j) {
        if (ends[j].first != ends[j + 1].first) continue;
        rowTop = std::min(rowTop, ends[j].second - 1);
        rowBottom = std::max(rowBottom, ends[j].second + 1);
    }
    // The bends leave room for the markers at the edges' ends as well.
    const double bend = std::max(kRowBend, MarkerRoom(layout, size_t(gap)));
    if (!apply) return tiers;
    if (rowTop - top < bend || bottom - rowBottom < bend) return 0;
    std::vector<CrossRank> route;
    for (size_t j = 0; j < items.size(); ++j) {
        const double place = places[j];
        GraphEdge& edge = graph.edges[size_t(items[j].edge)];
        std::vector<CrossRank>& points = layout.edgePaths[size_t(items[j].edge)];
        // From the upper side down, as the route runs when it is not reversed.
        const bool upward = points.front().second > points.back().second;
        if (upward) std::reverse(points.begin(), points.end());
        route.clear();
        size_t i = 0;
        for (; i < points.size() && points[i].second <= top; ++i) route.push_back(points[i]);
        if (route.empty()) route.push_back(points.front());  // not reached: the route starts above the gap
        if (route.back().second < top) route.emplace_back(route.back().first, top);
        route.emplace_back(place, rowTop);
        if (rowBottom > rowTop) route.emplace_back(place, rowBottom);
        while (i < points.size() && points[i].second < bottom) ++i;
        if (i < points.size() && points[i].second > bottom) route.emplace_back(points[i].first, bottom);
        for (; i < points.size(); ++i) route.push_back(points[i]);
        if (upward) std::reverse(route.begin(), route.end());
        points = route;
        const double shift = tierOf[j] == 0   ? 0
                             : tierOf[j] == 1 ? -(tallest + kRowTierGap) / 2
                                              : (tallest + kRowTierGap) / 2;
        if (items[j].labelled) MapPoint(graph.direction, place, middle + shift, edge.labelX, edge.labelY);
    }
    return tiers;
}

}  // namespace

void KeepLabelsClear(GraphLayout& layout, std::vector<std::pair<int32_t, double>>* crowded) {
    Graph& graph = layout.graph;
    if (layout.edgePaths.size() != graph.edges.size() || layout.bandHigh.size() != layout.layers.size()) return;
    LabelPlacer placer(layout);
    placer.Build();
    if (placer.pieceGrid.cells.empty()) return;
    bool moved = false;
    std::vector<uint8_t> unresolved(layout.layers.size(), 0);
    std::vector<double> tallest(layout.layers.size(), 0);
    std::vector<int32_t> carried(graph.edges.size(), -1);  // per edge: the gap whose row its label joins
    size_t rowWork = 0;
    for (size_t e = 0; e < graph.edges.size() && placer.tests < kMaxTests; ++e) {
        if (!placer.Placeable(e)) continue;
        GraphEdge& edge = graph.edges[e];
        CrossRank centre;
        UnmapPoint(graph.direction, edge.labelX, edge.labelY, centre.first, centre.second);
        const CrossRank before = centre;
        // Before the crowded gaps grow, only the places on the edge are tried: where the grown gaps leave
        // room there, the labels stand on their edges.
        const bool clear = placer.Place(e, centre, crowded == nullptr);
        if (centre != before) {
            MapPoint(graph.direction, centre.first, centre.second, edge.labelX, edge.labelY);
            moved = true;
        }
        const int32_t gap = clear ? -1 : LabelGap(layout, layout.edgePaths[e], centre.second);
        if (gap < 0) continue;
        carried[e] = gap;
        unresolved[size_t(gap)] = 1;
        tallest[size_t(gap)] = std::max(tallest[size_t(gap)], layout.vertical ? edge.labelHeight : edge.labelWidth);
    }
    // A crowded gap asks for room for two rows of its labels, or where a row of them can stand, for it and
    // the bends to and from it, which are the longer the farther its edges run across.
    for (size_t gap = 0; gap < unresolved.size() && crowded; ++gap) {
        if (!unresolved[gap]) continue;
        const int tiers = ArrangeLabelRow(layout, int32_t(gap), carried, false, rowWork);
        if (tiers == 0) {
            crowded->emplace_back(int32_t(gap), kFanRoom * tallest[gap]);
            continue;
        }
        const double top = layout.bandHigh[gap], bottom = layout.bandLow[gap + 1];
        double spread = 0;
        for (const std::vector<CrossRank>& route : layout.edgePaths) {
            double a = 0, b = 0;
            if (RouteCrossAt(route, top, a) && RouteCrossAt(route, bottom, b))
                spread = std::max(spread, std::fabs(a - b));
        }
        const double bend = std::clamp(kBendPerSpread * spread, 2 * kRowBend, kMaxBend) + MarkerRoom(layout, gap);
        const double row = tiers == 2 ? 2 * tallest[gap] + kRowTierGap : tallest[gap];
        crowded->emplace_back(int32_t(gap), std::max(kFanRoom * tallest[gap], row + 2 * bend));
    }
    // Once the gaps can grow no more, their crowded labels stand in rows.
    for (size_t gap = 0; gap < unresolved.size() && !crowded; ++gap)
        if (unresolved[gap] && ArrangeLabelRow(layout, int32_t(gap), carried, true, rowWork) > 0) moved = true;
    if (!moved) return;
    // The extent is taken again, without the places the labels left.
    layout.minX = layout.minY = 1e9;
    layout.maxX = layout.maxY = -1e9;
    auto extend = [&](double x, double y) {
        layout.minX = std::min(layout.minX, x);
        layout.maxX = std::max(layout.maxX, x);
        layout.minY = std::min(layout.minY, y);
        layout.maxY = std::max(layout.maxY, y);
    };
    for (const std::vector<CrossRank>& points : layout.edgePaths)
        for (const CrossRank& p : points) {
            double x = 0, y = 0;
            MapPoint(graph.direction, p.first, p.second, x, y);
            extend(x, y);
        }
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || layout.edgePaths[e].size() < 2) continue;
        if (!edge.label.empty()) {
            extend(edge.labelX - edge.labelWidth / 2, edge.labelY - edge.labelHeight / 2);
            extend(edge.labelX + edge.labelWidth / 2, edge.labelY + edge.labelHeight / 2);
        }
        if (e >= layout.startLabelPlaces.size() || e >= layout.endLabelPlaces.size()) continue;
        for (const EndLabelPlace* place : {&layout.startLabelPlaces[e], &layout.endLabelPlaces[e]}) {
            if (place->width <= 0) continue;
            extend(place->x - place->width / 2, place->y - place->height / 2);
            extend(place->x + place->width / 2, place->y + place->height / 2);
        }
    }
    if (!graph.subgraphs.empty()) ComputeSubgraphBoxes(layout);
}
