#include "diagrams/graph/GraphLayout.h"

#include "diagrams/graph/GraphLayoutInternal.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Crossings between two layers are counted only up to this many segments; above it the order is left as
// it is (a graph that dense is not made readable by reordering).
constexpr size_t kMaxSegmentsPerLayerPair = 3000;
// Barycentre sweeps: a small graph gets many, a large one few, so that ordering stays a small part of the
// cost.
constexpr int kSweepsSmall = 24;
constexpr int kSweepsLarge = 6;
constexpr size_t kSweepsLargeFrom = 300;  // nodes, routing nodes included
// Alignment: down and up this many times, then once more down.
constexpr int kAlignRounds = 5;

// Texts at an edge's ends: this far from the node's border along the edge, and this far beside the edge,
// clear of the widest marker (6.5 either side of the line).
constexpr double kEndLabelClearance = 4;
constexpr double kEndLabelBeside = 8;
constexpr double kEndLabelGap = 4;  // between two texts at one side of a node

double PixelSize(DiagramFont font) { return font == DiagramFont::Label ? 15.0 : 13.0; }

void EstimateText(void*, DiagramFont font, const std::wstring& text, double& width, double& height) {
    width = height = 0;
    if (text.empty()) return;
    const double px = PixelSize(font);
    const double advance = font == DiagramFont::SmallBold ? 0.6 * px : 0.55 * px;
    size_t lines = 1;
    size_t longest = 0;
    size_t current = 0;
    for (wchar_t c : text) {
        if (c == L'\n') {
            ++lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    width = double(longest) * advance + 2;
    height = double(lines) * std::ceil(px * 1.17);
}

void Measure(const GraphLayout& layout, DiagramFont font, const std::wstring& text, double& width, double& height) {
    width = height = 0;
    if (text.empty() || !layout.measure.measure) return;
    layout.measure.measure(layout.measure.context, font, text, width, height);
}

// Long labels wrap where mermaid's do: at 200 px of its 16 px text, the same number of ems of ours.
constexpr double kWrapEms = 200.0 / 16;

// The text with each line wider than the font's wrap width broken between words, greedily, so that no
// line is wider unless one word alone is. Words are measured one by one (each distinct word once, as the
// measure keeps its sizes) and a line's width taken as theirs with the spaces between, so the work grows
// with the text, not with the square of a line's length.
std::wstring WrapText(const GraphLayout& layout, DiagramFont font, const std::wstring& text) {
    const double limit = kWrapEms * PixelSize(font);
    double join = 0;  // what a space adds between two measured words
    bool joinKnown = false;
    std::wstring result;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        const std::wstring line = text.substr(start, end - start);
        double width = 0, height = 0;
        Measure(layout, font, line, width, height);
        if (width <= limit) {
            result += line;
        } else {
            if (!joinKnown) {
                double one = 0, two = 0;
                Measure(layout, font, L"x", one, height);
                Measure(layout, font, L"x x", two, height);
                join = two - 2 * one;
                joinKnown = true;
            }
            std::wstring current;
            double used = 0;
            for (size_t at = 0; at < line.size();) {
                const size_t stop = std::min(line.find(L' ', at), line.size());
                if (stop > at) {
                    const std::wstring word = line.substr(at, stop - at);
                    double w = 0;
                    Measure(layout, font, word, w, height);
                    if (current.empty()) {
                        current = word;
                        used = w;
                    } else if (used + join + w <= limit) {
                        current += L' ';
                        current += word;
                        used += join + w;
                    } else {
                        result += current;
                        result += L'\n';
                        current = word;
                        used = w;
                    }
                }
                at = stop + 1;
            }
            result += current;
        }
        if (end >= text.size()) break;
        result += L'\n';
        start = end + 1;
    }
    return result;
}

void SetBreadthDepth(GraphNode& node, bool vertical) {
    node.breadth = vertical ? node.width : node.height;
    node.depth = vertical ? node.height : node.width;
}

bool SizeSpecialNode(GraphLayout& layout, GraphNode& node) {
    if (node.shape == NodeShape::ClassBox) {
        double widest = 0;
        for (size_t i = 0; i < node.memberLines.size(); ++i) {
            const bool title = int32_t(i) == node.titleLine - 1;
            double w = 0, h = 0;
            Measure(layout, title ? DiagramFont::SmallBold : DiagramFont::Small, node.memberLines[i], w, h);
            widest = std::max(widest, w);
        }
        node.textWidth = widest;
        node.width = std::ceil(std::max(64.0, widest + 44));
        const double lines = double(node.memberLines.size());
        node.height = std::ceil(lines * 18 + 12 + (node.kind == NodeKind::Entity ? 8 : 16));
    } else {
        switch (node.kind) {
        case NodeKind::StartPoint: node.width = node.height = 20; break;
        case NodeKind::EndPoint: node.width = node.height = 26; break;
        case NodeKind::ForkJoinBar:
            node.width = layout.vertical ? 70 : 8;
            node.height = layout.vertical ? 8 : 70;
            break;
        case NodeKind::Choice: node.width = node.height = 30; break;
        default: return false;
        }
    }
    SetBreadthDepth(node, layout.vertical);
    return true;
}

void SizeLabelledNode(GraphLayout& layout, GraphNode& node) {
    if (!node.label.empty()) node.label = WrapText(layout, DiagramFont::Label, node.label);
    Measure(layout, DiagramFont::Label, node.label, node.textWidth, node.textHeight);
    double w = node.textWidth + 28;
    double h = node.textHeight + 20;
    if (node.label.empty()) w = h = 28;
    switch (node.shape) {
    case NodeShape::Stadium: w += 0.4 * h; break;
    case NodeShape::Subroutine: w += 16; break;
    case NodeShape::Cylinder: h += 14; break;
    case NodeShape::Circle: w = h = std::ceil(0.95 * std::sqrt(w * w + h * h)); break;
    case NodeShape::Diamond:
        w *= 1.7;
        h *= 1.7;
        break;
    case NodeShape::Hexagon: w += 0.5 * h; break;
    case NodeShape::Asymmetric: w += 0.3 * h; break;
    case NodeShape::Parallelogram:
    case NodeShape::ParallelogramAlt:
    case NodeShape::Trapezoid:
    case NodeShape::TrapezoidAlt: w += 0.6 * h; break;
    default: break;
    }
    node.width = std::ceil(std::max(w, 36.0));
    node.height = std::ceil(std::max(h, 30.0));
    SetBreadthDepth(node, layout.vertical);
}

// Orders (key, index) pairs by key; equal keys keep their order.
void StableSortByKey(std::vector<std::pair<double, int32_t>>& items) {
    std::stable_sort(
        items.begin(), items.end(),
        [](const std::pair<double, int32_t>& a, const std::pair<double, int32_t>& b) { return a.first < b.first; });
}

void Extend(GraphLayout& layout, double x, double y) {
    layout.minX = std::min(layout.minX, x);
    layout.maxX = std::max(layout.maxX, x);
    layout.minY = std::min(layout.minY, y);
    layout.maxY = std::max(layout.maxY, y);
}

void ComputeSubgraphBox(GraphLayout& layout, int32_t index, const std::vector<int32_t>& labels) {
    Graph& graph = layout.graph;
    Subgraph& sub = graph.subgraphs[size_t(index)];
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    for (int32_t n : sub.nodes) {
        const GraphNode& node = graph.nodes[size_t(n)];
        left = std::min(left, node.x - node.width / 2);
        right = std::max(right, node.x + node.width / 2);
        top = std::min(top, node.y - node.height / 2);
        bottom = std::max(bottom, node.y + node.height / 2);
    }
    // The labels of edges between its own nodes lie inside the frame, not across its border.
    for (int32_t e : labels) {
        const GraphEdge& edge = graph.edges[size_t(e)];
        left = std::min(left, edge.labelX - edge.labelWidth / 2);
        right = std::max(right, edge.labelX + edge.labelWidth / 2);
        top = std::min(top, edge.labelY - edge.labelHeight / 2);
        bottom = std::max(bottom, edge.labelY + edge.labelHeight / 2);
    }
    for (int32_t c : sub.children) {
        const Subgraph& child = graph.subgraphs[size_t(c)];
        if (!child.hasBox) continue;
        left = std::min(left, child.left);
        right = std::max(right, child.right);
        top = std::min(top, child.top);
        bottom = std::max(bottom, child.bottom);
    }
    sub.hasBox = false;
    if (left > right) return;
    sub.hasBox = true;
    sub.left = left - kSubgraphPadding;
    sub.right = right + kSubgraphPadding;
    sub.top = top - kSubgraphPadding - kSubgraphTitleBand;
    sub.bottom = bottom + kSubgraphPadding;
    const double wanted = sub.titleWidth + 2 * kSubgraphPadding;
    const double width = sub.right - sub.left;
    if (wanted > width) {
        sub.left -= (wanted - width) / 2;
        sub.right += (wanted - width) / 2;
        // The layout left room for the title along the cross axis, not always around the frame's centre.
        if (layout.vertical && size_t(index) < layout.frameLow.size() &&
            layout.frameHigh[size_t(index)] - layout.frameLow[size_t(index)] >= wanted) {
            const double low = layout.frameLow[size_t(index)], high = layout.frameHigh[size_t(index)];
            if (sub.left < low) {
                sub.right += low - sub.left;
                sub.left = low;
            }
            if (sub.right > high) {
                sub.left -= sub.right - high;
                sub.right = high;
            }
        }
    }
}

// Edges between the same two nodes of adjacent layers run in lanes of their own: their middles stand this
// far apart beyond half their labels' sizes across the edges, so that each label sits on its own edge
// only, and edges without a label still part.
constexpr double kLaneGap = 14;
constexpr double kLaneEnd = 4;  // how far a lane runs straight beyond its bundle's longest label, each way

// Edges between the same two nodes of adjacent layers, two or more of them, each bundle in edge order.
std::vector<std::vector<int32_t>> ParallelBundles(const Graph& graph) {
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> groups;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || edge.path.size() != 2) continue;
        groups[{std::min(edge.from, edge.to), std::max(edge.from, edge.to)}].push_back(int32_t(e));
    }
    std::vector<std::vector<int32_t>> result;
    for (auto& [ends, group] : groups)
        if (group.size() >= 2) result.push_back(std::move(group));
    return result;
}

// A label's size along the rank axis, or across it (0 for an edge without one).
double LabelSize(const GraphLayout& layout, const GraphEdge& edge, bool across) {
    if (edge.label.empty()) return 0;
    return layout.vertical == across ? edge.labelWidth : edge.labelHeight;
}

// How far apart the lanes of two neighbouring edges of a bundle stand.
double LaneSeparation(const GraphLayout& layout, int32_t a, int32_t b) {
    const Graph& graph = layout.graph;
    return (LabelSize(layout, graph.edges[size_t(a)], true) + LabelSize(layout, graph.edges[size_t(b)], true)) / 2 +
           kLaneGap;
}

// How far apart the first and last lanes of a bundle stand.
double LaneSpread(const GraphLayout& layout, const std::vector<int32_t>& group) {
    double spread = 0;
    for (size_t p = 0; p + 1 < group.size(); ++p) spread += LaneSeparation(layout, group[p], group[p + 1]);
    return spread;
}

// Labels staggered along their edges: a group of at most this many is tried (each try tests every label
// against every edge crossing the gap), and at this many ranks across the gap, in one row or two.
constexpr size_t kMaxStaggeredLabels = 16;
constexpr int kStaggerRanks = 9;

// The labels of a wide fan (edges from one node to many, or from many to one) overlap half-way down, where
// their edges are still close: each is moved along its own edge to a rank where it stands clear of the other
// labels and of every other edge, all in one row where the edges have parted enough, else in two rows that
// alternate. False when the group is not of edges joining adjacent layers directly, or no such ranks exist.
bool StaggerLabels(const GraphLayout& layout, const std::vector<std::pair<double, int32_t>>& group,
                   std::vector<CrossRank>& centres) {
    const Graph& graph = layout.graph;
    if (group.size() > kMaxStaggeredLabels || layout.bandLow.size() != layout.layers.size()) return false;
    double lo = -1e18, hi = 1e18, tallest = 0;
    for (const auto& [cross, e] : group) {
        const GraphEdge& edge = graph.edges[size_t(e)];
        const std::vector<CrossRank>& points = layout.edgePaths[size_t(e)];
        if (points.size() != 2 || edge.path.size() != 2) return false;
        const int32_t upper = graph.nodes[size_t(edge.path[0])].layer;
        lo = std::max(lo, layout.bandHigh[size_t(upper)]);
        hi = std::min(hi, layout.bandLow[size_t(upper) + 1]);
        tallest = std::max(tallest, LabelSize(layout, edge, false));
    }
    constexpr double kMargin = 2;  // between a label and the layers' bands
    const double first = lo + tallest / 2 + kMargin, last = hi - tallest / 2 - kMargin;
    if (last < first) return false;
    // The Beziers of every edge that crosses the gap, to test the labels against.
    struct Piece {
        CrossRank a, b;
        int32_t edge;
    };
    std::vector<Piece> pieces;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const std::vector<CrossRank>& points = layout.edgePaths[e];
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (std::max(points[i].second, points[i + 1].second) > lo &&
                std::min(points[i].second, points[i + 1].second) < hi)
                pieces.push_back({points[i], points[i + 1], int32_t(e)});
    }
    const size_t n = group.size();
    std::vector<CrossRank> place(n);
    auto fits = [&]() {
        for (size_t j = 0; j < n; ++j) {
            const GraphEdge& edge = graph.edges[size_t(group[j].second)];
            const double w = LabelSize(layout, edge, true), h = LabelSize(layout, edge, false);
            for (size_t k = j + 1; k < n; ++k) {
                const GraphEdge& other = graph.edges[size_t(group[k].second)];
                if (std::fabs(place[j].first - place[k].first) < (w + LabelSize(layout, other, true)) / 2 + 6 &&
                    std::fabs(place[j].second - place[k].second) < (h + LabelSize(layout, other, false)) / 2 + 2)
                    return false;
            }
            const double top = place[j].second - h / 2, bottom = place[j].second + h / 2;
            for (const Piece& piece : pieces) {
                if (piece.edge == group[j].second) continue;
                const double r0 = std::min(piece.a.second, piece.b.second),
                             r1 = std::max(piece.a.second, piece.b.second);
                if (r1 <= top || r0 >= bottom) continue;
                const double c0 = CrossAtRank(piece.a, piece.b, std::max(top, r0));
                const double c1 = CrossAtRank(piece.a, piece.b, std::min(bottom, r1));
                if (std::max(c0, c1) > place[j].first - w / 2 - 1 && std::min(c0, c1) < place[j].first + w / 2 + 1)
                    return false;
            }
        }
        return true;
    };
    auto put = [&](size_t j, double rank) {
        const std::vector<CrossRank>& points = layout.edgePaths[size_t(group[j].second)];
        place[j] = {CrossAtRank(points[0], points[1], rank), rank};
    };
    // The ranks tried, the middle of the gap first and then outwards.
    std::vector<double> ranks;
    for (int k = 0; k < kStaggerRanks; ++k) ranks.push_back(first + (last - first) * k / (kStaggerRanks - 1));
    const double middle = (first + last) / 2;
    std::stable_sort(ranks.begin(), ranks.end(),
                     [&](double a, double b) { return std::fabs(a - middle) < std::fabs(b - middle); });
    auto apply = [&]() {
        for (size_t j = 0; j < n; ++j) centres[size_t(group[j].second)] = place[j];
        return true;
    };
    for (double rank : ranks) {
        for (size_t j = 0; j < n; ++j) put(j, rank);
        if (fits()) return apply();
    }
    for (double one : ranks)
        for (double two : ranks) {
            if (two <= one) continue;
            for (size_t j = 0; j < n; ++j) put(j, j % 2 ? two : one);
            if (fits()) return apply();
            for (size_t j = 0; j < n; ++j) put(j, j % 2 ? one : two);
            if (fits()) return apply();
        }
    return false;
}

// Edges that leave one node for several others have their labels at their midpoints, where the edges are
// only half as far apart as their ends: labels that would overlap there are pushed apart along the cross
// axis, as little as needed, the same way a layer's nodes are (a pass from each side, averaged). Labels
// are grouped by the overlap of their extents along the rank axis; labels that do not overlap stay.
void SeparateLabels(const GraphLayout& layout, std::vector<CrossRank>& centres,
                    std::vector<std::pair<int32_t, double>>* crowded) {
    const Graph& graph = layout.graph;
    auto crossSize = [&](int32_t e) {
        const GraphEdge& edge = graph.edges[size_t(e)];
        return layout.vertical ? edge.labelWidth : edge.labelHeight;
    };
    auto rankSize = [&](int32_t e) {
        const GraphEdge& edge = graph.edges[size_t(e)];
        return layout.vertical ? edge.labelHeight : edge.labelWidth;
    };
    std::vector<std::pair<double, int32_t>> byRank;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from != edge.to && edge.path.size() >= 2 && !edge.label.empty())
            byRank.emplace_back(centres[e].second - rankSize(int32_t(e)) / 2, int32_t(e));
    }
    StableSortByKey(byRank);
    std::vector<std::pair<double, int32_t>> group;
    std::vector<double> left, right, placed;
    constexpr double kLabelGap = 6;
    size_t first = 0;
    while (first < byRank.size()) {
        double bottom = byRank[first].first + rankSize(byRank[first].second);
        size_t end = first + 1;
        while (end < byRank.size() && byRank[end].first < bottom) {
            bottom = std::max(bottom, byRank[end].first + rankSize(byRank[end].second));
            ++end;
        }
        group.clear();
        for (size_t i = first; i < end; ++i)
            group.emplace_back(centres[size_t(byRank[i].second)].first, byRank[i].second);
        first = end;
        if (group.size() < 2) continue;
        StableSortByKey(group);
        const size_t n = group.size();
        auto separation = [&](size_t j) {
            return (crossSize(group[j].second) + crossSize(group[j + 1].second)) / 2 + kLabelGap;
        };
        SeparationPasses(n, [&](size_t j) { return group[j].first; }, separation, left, right);
        // A label moves at most so far that its edge still passes under it, unless that leaves two
        // labels on top of each other.
        placed.assign(n, 0);
        for (size_t j = 0; j < n; ++j) {
            const double reach = std::max(crossSize(group[j].second) / 2 - 1, 0.0);
            placed[j] = std::clamp((left[j] + right[j]) / 2, group[j].first - reach, group[j].first + reach);
        }
        bool clear = true;
        for (size_t j = 0; j + 1 < n && clear; ++j) {
            const int32_t a = group[j].second, b = group[j + 1].second;
            const double aTop = centres[size_t(a)].second - rankSize(a) / 2,
                         bTop = centres[size_t(b)].second - rankSize(b) / 2;
            const bool sameRanks = aTop < bTop + rankSize(b) && bTop < aTop + rankSize(a);
            clear = !sameRanks || placed[j + 1] - placed[j] >= separation(j) - kLabelGap;
        }
        if (!clear && StaggerLabels(layout, group, centres)) continue;
        // A fan whose labels found no ranks along their edges asks for a taller gap below its layer.
        if (!clear && crowded && group.size() <= kMaxStaggeredLabels) {
            const GraphEdge& edge = graph.edges[size_t(group[0].second)];
            double tallest = 0;
            for (const auto& item : group) tallest = std::max(tallest, rankSize(item.second));
            if (edge.path.size() == 2)
                crowded->emplace_back(graph.nodes[size_t(edge.path[0])].layer, kFanRoom * tallest);
        }
        for (size_t j = 0; j < n; ++j)
            centres[size_t(group[j].second)].first = clear ? placed[j] : (left[j] + right[j]) / 2;
    }
}

}  // namespace

DiagramMeasure EstimatedMeasure() {
    DiagramMeasure m;
    m.measure = EstimateText;
    return m;
}

bool GraphWithinLimits(const Graph& graph) {
    if (graph.nodes.size() > kMaxGraphNodes || graph.edges.size() > kMaxGraphEdges) return false;
    size_t memberLines = 0;
    for (const GraphNode& node : graph.nodes) {
        if (node.label.size() > kMaxLabelLength) return false;
        memberLines += node.memberLines.size();
        if (memberLines > kMaxMemberLines) return false;
        for (const std::wstring& line : node.memberLines)
            if (line.size() > kMaxLabelLength) return false;
    }
    for (const GraphEdge& edge : graph.edges)
        if (edge.label.size() > kMaxLabelLength || edge.startLabel.size() > kMaxLabelLength ||
            edge.endLabel.size() > kMaxLabelLength)
            return false;
    for (const Subgraph& sub : graph.subgraphs)
        if (sub.title.size() > kMaxLabelLength) return false;
    return true;
}

GraphLayout::GraphLayout(Graph& g, DiagramMeasure m)
    : graph(g), measure(m), vertical(g.direction == L'D' || g.direction == L'U') {}

bool LayOutGraph(GraphLayout& layout) {
    MeasureNodes(layout);
    MeasureSubgraphTitles(layout);
    if (!AssignLayers(layout)) return false;
    ReduceCrossings(layout);
    AssignCoordinates(layout);
    RouteEdges(layout);
    if (!layout.crowdedGaps.empty()) {
        // The labels of a wide fan need a taller gap: the layers are placed and the edges routed again.
        layout.fanRoom.assign(layout.layers.size(), 0);
        for (const auto& [layer, room] : layout.crowdedGaps)
            layout.fanRoom[size_t(layer)] = std::max(layout.fanRoom[size_t(layer)], room);
        layout.minX = layout.minY = 1e9;
        layout.maxX = layout.maxY = -1e9;
        AssignCoordinates(layout);
        RouteEdges(layout);
    }
    ComputeSubgraphBoxes(layout);
    KeepRoutesClear(layout);
    std::vector<std::pair<int32_t, double>> crowded;
    KeepLabelsClear(layout, &crowded);
    // Labels that found no place clear of other edges ask for taller gaps: once, the layers are placed and
    // the edges routed again.
    layout.fanRoom.resize(layout.layers.size(), 0);
    bool grown = false;
    for (const auto& [layer, room] : crowded) {
        if (room <= layout.fanRoom[size_t(layer)]) continue;
        layout.fanRoom[size_t(layer)] = room;
        grown = true;
    }
    if (grown) {
        layout.minX = layout.minY = 1e9;
        layout.maxX = layout.maxY = -1e9;
        AssignCoordinates(layout);
        RouteEdges(layout);
        ComputeSubgraphBoxes(layout);
        KeepRoutesClear(layout);
    }
    // What is still crowded then stands in rows.
    if (!crowded.empty()) KeepLabelsClear(layout, nullptr);
    return true;
}

void MeasureNodes(GraphLayout& layout) {
    Graph& graph = layout.graph;
    for (GraphNode& node : graph.nodes)
        if (!SizeSpecialNode(layout, node)) SizeLabelledNode(layout, node);
    layout.startLabelPlaces.assign(graph.edges.size(), {});
    layout.endLabelPlaces.assign(graph.edges.size(), {});
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        for (int end = 0; end < 2; ++end) {
            EndLabelPlace& place = end == 0 ? layout.startLabelPlaces[e] : layout.endLabelPlaces[e];
            Measure(layout, DiagramFont::Small, end == 0 ? edge.startLabel : edge.endLabel, place.width, place.height);
            if (place.width > 0) place.width += 4;
        }
    }
    for (GraphEdge& edge : graph.edges) {
        if (edge.label.empty()) continue;
        edge.label = WrapText(layout, DiagramFont::Small, edge.label);
        double w = 0, h = 0;
        Measure(layout, DiagramFont::Small, edge.label, w, h);
        edge.labelWidth = w + 12;
        edge.labelHeight = h + 6;
        if (edge.from == edge.to) continue;
        const double extent = layout.vertical ? edge.labelWidth : edge.labelHeight;
        GraphNode& a = graph.nodes[size_t(edge.from)];
        GraphNode& b = graph.nodes[size_t(edge.to)];
        a.labelExtent = std::max(a.labelExtent, extent);
        b.labelExtent = std::max(b.labelExtent, extent);
    }
}

void MeasureSubgraphTitles(GraphLayout& layout) {
    for (Subgraph& sub : layout.graph.subgraphs) {
        double h = 0;
        Measure(layout, DiagramFont::SmallBold, sub.title, sub.titleWidth, h);
    }
}

bool AssignLayers(GraphLayout& layout) {
    Graph& graph = layout.graph;
    const size_t n = graph.nodes.size();
    std::vector<std::vector<int32_t>> outgoing(n);
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from != edge.to) outgoing[size_t(edge.from)].push_back(int32_t(e));
    }

    // Cycle breaking without recursion: an edge back to a node on the stack closes a cycle.
    enum : uint8_t { Unvisited, OnStack, Finished };
    std::vector<uint8_t> state(n, Unvisited);
    std::vector<std::pair<int32_t, size_t>> stack;  // node, next outgoing edge
    for (size_t start = 0; start < n; ++start) {
        if (state[start] != Unvisited) continue;
        state[start] = OnStack;
        stack.emplace_back(int32_t(start), 0);
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next < outgoing[size_t(node)].size()) {
                GraphEdge& edge = graph.edges[size_t(outgoing[size_t(node)][next++])];
                const int32_t target = edge.to;
                if (state[size_t(target)] == OnStack) {
                    edge.reversed = true;
                } else if (state[size_t(target)] == Unvisited) {
                    state[size_t(target)] = OnStack;
                    stack.emplace_back(target, 0);
                }
            } else {
                state[size_t(node)] = Finished;
                stack.pop_back();
            }
        }
    }

    // Longest path from the nodes without incoming edges.
    std::vector<std::vector<int32_t>> down(n);  // counted edges by their upper end
    std::vector<int32_t> incoming(n, 0);
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to) continue;
        const int32_t u = edge.reversed ? edge.to : edge.from;
        const int32_t v = edge.reversed ? edge.from : edge.to;
        down[size_t(u)].push_back(v);
        ++incoming[size_t(v)];
    }
    std::vector<int32_t> queue;
    queue.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        graph.nodes[i].layer = 0;
        if (incoming[i] == 0) queue.push_back(int32_t(i));
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t u = queue[head];
        for (int32_t v : down[size_t(u)]) {
            GraphNode& target = graph.nodes[size_t(v)];
            target.layer = std::max(target.layer, graph.nodes[size_t(u)].layer + 1);
            if (--incoming[size_t(v)] == 0) queue.push_back(v);
        }
    }

    size_t routing = 0;
    for (const GraphEdge& edge : graph.edges) {
        if (edge.from == edge.to) continue;
        const int32_t span = std::abs(graph.nodes[size_t(edge.to)].layer - graph.nodes[size_t(edge.from)].layer);
        if (span > 1) routing += size_t(span - 1);
    }
    if (routing > kMaxRoutingNodes) return false;

    graph.nodes.reserve(n + routing);
    layout.cluster.clear();
    ClusterTree tree;
    if (!graph.subgraphs.empty()) {
        for (const GraphNode& node : graph.nodes)
            layout.cluster.push_back(
                node.subgraph >= 0 && size_t(node.subgraph) < graph.subgraphs.size() ? node.subgraph : -1);
        tree = BuildClusterTree(layout);
    }
    for (GraphEdge& edge : graph.edges) {
        edge.path.clear();
        if (edge.from == edge.to) continue;
        const int32_t u = edge.reversed ? edge.to : edge.from;
        const int32_t v = edge.reversed ? edge.from : edge.to;
        // A routing node lies in the innermost subgraph that holds both ends, so that an edge within a
        // frame stays inside it and one from outside leaves it beside the frame.
        const int32_t host =
            layout.cluster.empty() ? -1 : CommonBlock(tree, layout.cluster[size_t(u)], layout.cluster[size_t(v)]);
        edge.path.push_back(u);
        for (int32_t m = graph.nodes[size_t(u)].layer + 1; m < graph.nodes[size_t(v)].layer; ++m) {
            GraphNode dummy;
            dummy.isDummy = true;
            dummy.layer = m;
            dummy.breadth = 8;
            edge.path.push_back(int32_t(graph.nodes.size()));
            graph.nodes.push_back(std::move(dummy));
            if (!layout.cluster.empty()) layout.cluster.push_back(host);
        }
        edge.path.push_back(v);
        // The label of a long edge sits on one of its routing nodes: that node is given the label's size
        // along the cross axis, so that the separations leave room for it beside its neighbours.
        if (edge.path.size() >= 3 && !edge.label.empty()) {
            const size_t at = edge.path.size() / 2;
            const int32_t host = edge.path[edge.reversed ? edge.path.size() - 1 - at : at];
            GraphNode& node = graph.nodes[size_t(host)];
            node.labelExtent = std::max(node.labelExtent, layout.vertical ? edge.labelWidth : edge.labelHeight);
        }
    }

    // The lanes of a bundle with their labels take room across, beside both its nodes.
    layout.bundles = ParallelBundles(graph);
    for (const std::vector<int32_t>& group : layout.bundles) {
        const double outer = LaneSeparation(layout, group.front(), group.back()) - kLaneGap;  // half of each
        const double fan = LaneSpread(layout, group) + outer;
        for (const int32_t n : graph.edges[size_t(group[0])].path)
            graph.nodes[size_t(n)].labelExtent = std::max(graph.nodes[size_t(n)].labelExtent, fan);
    }

    // Placeholders share the routing nodes' cap; beyond it frames may cover foreign nodes, but the graph
    // is still drawn.
    if (!layout.cluster.empty()) AddFramePlaceholders(layout, kMaxRoutingNodes - routing);

    int32_t highest = 0;
    for (const GraphNode& node : graph.nodes) highest = std::max(highest, node.layer);
    layout.layers.assign(size_t(highest) + 1, {});
    for (size_t i = 0; i < graph.nodes.size(); ++i) layout.layers[size_t(graph.nodes[i].layer)].push_back(int32_t(i));

    layout.successors.assign(graph.nodes.size(), {});
    layout.predecessors.assign(graph.nodes.size(), {});
    for (const GraphEdge& edge : graph.edges) {
        for (size_t i = 0; i + 1 < edge.path.size(); ++i) {
            layout.successors[size_t(edge.path[i])].push_back(edge.path[i + 1]);
            layout.predecessors[size_t(edge.path[i + 1])].push_back(edge.path[i]);
        }
    }
    return true;
}

void UpdateOrderIndex(GraphLayout& layout) {
    layout.orderIndex.assign(layout.graph.nodes.size(), 0);
    for (const std::vector<int32_t>& layer : layout.layers)
        for (size_t j = 0; j < layer.size(); ++j) layout.orderIndex[size_t(layer[j])] = int32_t(j);
}

// Two segments cross when their ends are in opposite orders on both layers. Segments come in order of
// their upper end, so the crossings are the pairs with a strictly larger lower end earlier, counted with
// a Fenwick tree over the lower layer in O(s log s) rather than by testing every pair.
int64_t CountCrossings(const GraphLayout& layout) {
    if (layout.layers.size() < 2) return 0;
    int64_t total = 0;
    std::vector<int32_t> lower;
    std::vector<int32_t> tree;
    for (size_t t = 0; t + 1 < layout.layers.size(); ++t) {
        size_t segments = 0;
        for (int32_t a : layout.layers[t]) segments += layout.successors[size_t(a)].size();
        if (segments > kMaxSegmentsPerLayerPair) return -1;
        const size_t width = layout.layers[t + 1].size();
        tree.assign(width + 1, 0);
        int32_t inserted = 0;
        for (int32_t a : layout.layers[t]) {
            lower.clear();
            for (int32_t b : layout.successors[size_t(a)]) lower.push_back(layout.orderIndex[size_t(b)]);
            for (int32_t b : lower) {
                int32_t atMost = 0;  // earlier segments whose lower end is at or left of b
                for (size_t i = size_t(b) + 1; i > 0; i -= i & (~i + 1)) atMost += tree[i];
                total += inserted - atMost;
            }
            for (int32_t b : lower) {
                for (size_t i = size_t(b) + 1; i <= width; i += i & (~i + 1)) ++tree[i];
                ++inserted;
            }
        }
    }
    return total;
}

void ReduceCrossings(GraphLayout& layout) {
    UpdateOrderIndex(layout);
    // With subgraphs every ordering keeps each one's nodes together, the first one too.
    const bool clusters = HasClusters(layout);
    ClusterTree tree;
    ArrangeScratch scratch;
    if (clusters) {
        tree = BuildClusterTree(layout);
        ArrangeLayers(layout, tree, nullptr, true, scratch);
    }
    int64_t best = CountCrossings(layout);
    // The segment counts do not depend on the order, so a graph too dense to count stays as it is.
    if (best <= 0) return;
    std::vector<std::vector<int32_t>> bestLayers = layout.layers;
    const int sweeps = layout.graph.nodes.size() < kSweepsLargeFrom ? kSweepsSmall : kSweepsLarge;
    std::vector<std::pair<double, int32_t>> keyed;
    for (int r = 0; r < sweeps && best != 0; ++r) {
        const bool downward = r % 2 == 0;
        const auto& neighbours = downward ? layout.predecessors : layout.successors;
        const int last = int(layout.layers.size()) - 1;
        if (clusters) {
            ArrangeLayers(layout, tree, &neighbours, downward, scratch);
        } else {
            for (int step = 0; step < last; ++step) {
                std::vector<int32_t>& layer = layout.layers[size_t(downward ? step + 1 : last - 1 - step)];
                keyed.clear();
                for (size_t j = 0; j < layer.size(); ++j) {
                    const std::vector<int32_t>& list = neighbours[size_t(layer[j])];
                    double key = double(j);
                    if (!list.empty()) {
                        double sum = 0;
                        for (int32_t nb : list) sum += layout.orderIndex[size_t(nb)];
                        key = sum / double(list.size());
                    }
                    keyed.emplace_back(key, layer[j]);
                }
                StableSortByKey(keyed);
                for (size_t j = 0; j < layer.size(); ++j) {
                    layer[j] = keyed[j].second;
                    layout.orderIndex[size_t(layer[j])] = int32_t(j);
                }
            }
        }
        const int64_t c = CountCrossings(layout);
        if (c < 0) break;
        if (c < best) {
            best = c;
            bestLayers = layout.layers;
        }
    }
    layout.layers = std::move(bestLayers);
    UpdateOrderIndex(layout);
}

double NodeSeparation(const GraphLayout& layout, int32_t a, int32_t b) {
    const GraphNode& na = layout.graph.nodes[size_t(a)];
    const GraphNode& nb = layout.graph.nodes[size_t(b)];
    const double gap = (!na.isDummy && !nb.isDummy) ? 36 : (na.isDummy && nb.isDummy) ? 16 : 28;
    return (std::max(na.labelExtent, na.breadth) + std::max(nb.labelExtent, nb.breadth)) / 2 + gap;
}

namespace {

// The separation of a node from the next one in its layer, frames included once they are known.
double Separation(const GraphLayout& layout, int32_t a, int32_t b) {
    return size_t(a) < layout.separationToNext.size() ? layout.separationToNext[size_t(a)]
                                                      : NodeSeparation(layout, a, b);
}

}  // namespace

void AlignLayer(GraphLayout& layout, const std::vector<int32_t>& layer,
                const std::vector<std::vector<int32_t>>& neighbours) {
    const size_t n = layer.size();
    if (n == 0) return;
    std::vector<double> target(n), left, right;
    for (size_t j = 0; j < n; ++j) {
        const std::vector<int32_t>& list = neighbours[size_t(layer[j])];
        if (list.empty()) {
            target[j] = layout.graph.nodes[size_t(layer[j])].cross;
            continue;
        }
        double sum = 0;
        for (int32_t nb : list) sum += layout.graph.nodes[size_t(nb)].cross;
        target[j] = sum / double(list.size());
    }
    SeparationPasses(
        n, [&](size_t j) { return target[j]; },
        [&](size_t j) { return Separation(layout, layer[j], layer[j + 1]); }, left, right);
    for (size_t j = 0; j < n; ++j) layout.graph.nodes[size_t(layer[j])].cross = (left[j] + right[j]) / 2;
}

void AssignCoordinates(GraphLayout& layout) {
    Graph& graph = layout.graph;
    const bool clusters = HasClusters(layout);
    ClusterTree tree;
    layout.separationToNext.clear();
    layout.frameLow.clear();
    layout.frameHigh.clear();
    if (clusters) {
        tree = BuildClusterTree(layout);
        ComputeFrameSeparations(layout, tree);
    }
    for (const std::vector<int32_t>& layer : layout.layers) {
        if (layer.empty()) continue;
        graph.nodes[size_t(layer[0])].cross = 0;
        for (size_t j = 1; j < layer.size(); ++j)
            graph.nodes[size_t(layer[j])].cross =
                graph.nodes[size_t(layer[j - 1])].cross + Separation(layout, layer[j - 1], layer[j]);
        const double half = graph.nodes[size_t(layer.back())].cross / 2;
        for (int32_t n : layer) graph.nodes[size_t(n)].cross -= half;
    }
    const size_t count = layout.layers.size();
    auto downPass = [&]() {
        for (size_t i = 1; i < count; ++i) AlignLayer(layout, layout.layers[i], layout.predecessors);
    };
    for (int round = 0; round < kAlignRounds; ++round) {
        downPass();
        for (size_t i = count - 1; i-- > 0;) AlignLayer(layout, layout.layers[i], layout.successors);
    }
    downPass();
    if (clusters) KeepFramesClear(layout, tree);

    std::vector<double> depth(count, 0), extra(count, 0), labelGap(count, 0);
    for (size_t i = 0; i < count; ++i)
        for (int32_t n : layout.layers[i]) depth[i] = std::max(depth[i], graph.nodes[size_t(n)].depth);
    for (const GraphEdge& edge : graph.edges) {
        if (edge.path.size() != 2) continue;
        const GraphNode& a = graph.nodes[size_t(edge.path[0])];
        const GraphNode& b = graph.nodes[size_t(edge.path[1])];
        const size_t i = size_t(a.layer);
        if (a.subgraph != b.subgraph) extra[i] = 46;
        const double s = edge.label.empty() ? 0 : (layout.vertical ? edge.labelHeight : edge.labelWidth);
        if (int32_t(edge.endHead) >= 10 || int32_t(edge.startHead) >= 10) labelGap[i] = std::max(labelGap[i], s + 36);
        if (!edge.label.empty()) labelGap[i] = std::max(labelGap[i], s);
        // The texts at the ends stand just outside the two nodes, the label between them.
        const size_t e = size_t(&edge - graph.edges.data());
        if (e < layout.startLabelPlaces.size()) {
            const EndLabelPlace& a = layout.startLabelPlaces[e];
            const EndLabelPlace& b = layout.endLabelPlaces[e];
            const double ends = std::max(layout.vertical ? a.height : a.width, layout.vertical ? b.height : b.width);
            if (ends > 0) labelGap[i] = std::max(labelGap[i], s + 2 * (ends + kEndLabelClearance));
        }
    }
    for (size_t i = 0; i < count && i < layout.fanRoom.size(); ++i)
        labelGap[i] = std::max(labelGap[i], layout.fanRoom[i]);
    // The lanes of a bundle fan out from its ends to its middle: the wider the fan, the more room it gets.
    for (const std::vector<int32_t>& group : layout.bundles) {
        const double spread = LaneSpread(layout, group);
        double along = 0;
        for (int32_t e : group) along = std::max(along, LabelSize(layout, graph.edges[size_t(e)], false));
        const size_t i = size_t(graph.nodes[size_t(graph.edges[size_t(group[0])].path[0])].layer);
        labelGap[i] = std::max(labelGap[i], along + 2 * kLaneEnd + std::min(spread / 4, 60.0));
    }
    // Frames that end below a layer and those that begin on the next one (nested ones padded again)
    // need room between them, beyond what the gap leaves already.
    std::vector<double> closing(count, 0), opening(count, 0), frameGap(count, 0);
    if (clusters) {
        const FramePads pads = FramePadding(layout);
        const size_t subgraphs = tree.size();
        std::vector<double> atLow(subgraphs, 0), atHigh(subgraphs, 0);
        for (size_t s = subgraphs; s-- > 0;) {
            if (tree.lo[s] > tree.hi[s]) continue;
            atLow[s] += pads.rankLow;
            atHigh[s] += pads.rankHigh;
            opening[size_t(tree.lo[s])] = std::max(opening[size_t(tree.lo[s])], atLow[s]);
            closing[size_t(tree.hi[s])] = std::max(closing[size_t(tree.hi[s])], atHigh[s]);
            const int32_t p = tree.parent[s];
            if (p < 0) continue;
            if (tree.lo[size_t(p)] == tree.lo[s]) atLow[size_t(p)] = std::max(atLow[size_t(p)], atLow[s]);
            if (tree.hi[size_t(p)] == tree.hi[s]) atHigh[size_t(p)] = std::max(atHigh[size_t(p)], atHigh[s]);
        }
        for (size_t i = 1; i < count; ++i)
            if (closing[i - 1] > 0 || opening[i] > 0) frameGap[i] = closing[i - 1] + opening[i] + kFrameGap;
    }
    std::vector<double> rank(count, 0);
    auto placeLayers = [&](const std::vector<double>& widen) {
        for (size_t i = 1; i < count; ++i)
            rank[i] = rank[i - 1] + std::max(std::max(labelGap[i - 1] + 30, 54.0) + extra[i - 1], frameGap[i]) +
                      depth[i - 1] / 2 + depth[i] / 2 + widen[i];
    };
    std::vector<double> widen(count, 0), before(count, 0), after(count, 0);
    placeLayers(widen);
    // Across the layers the title of a frame lies along the rank axis: where the layers it spans are not
    // as long as its title, the gaps before and after them grow by half the difference each.
    if (clusters && !layout.vertical) {
        const size_t subgraphs = tree.size();
        std::vector<double> wanted(subgraphs, 0);
        for (size_t s = subgraphs; s-- > 0;) {
            if (tree.lo[s] > tree.hi[s]) continue;
            wanted[s] = std::max(wanted[s], graph.subgraphs[s].titleWidth + 2 * kSubgraphPadding);
            const double span = rank[size_t(tree.hi[s])] - rank[size_t(tree.lo[s])] + 2 * kSubgraphPadding;
            const double half = std::max(wanted[s] - span, 0.0) / 2;
            before[size_t(tree.lo[s])] = std::max(before[size_t(tree.lo[s])], half);
            after[size_t(tree.hi[s])] = std::max(after[size_t(tree.hi[s])], half);
            const int32_t p = tree.parent[s];
            if (p >= 0) wanted[size_t(p)] = std::max(wanted[size_t(p)], wanted[s] + 2 * kSubgraphPadding);
        }
        bool any = false;
        for (size_t i = 1; i < count; ++i) {
            widen[i] = after[i - 1] + before[i];
            any = any || widen[i] > 0;
        }
        if (any) placeLayers(widen);
    }
    for (GraphNode& node : graph.nodes) {
        node.rank = rank[size_t(node.layer)];
        MapPoint(graph.direction, node.cross, node.rank, node.x, node.y);
    }
    layout.bandLow.assign(count, 0);
    layout.bandHigh.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        layout.bandLow[i] = rank[i] - depth[i] / 2 - opening[i] - before[i];
        layout.bandHigh[i] = rank[i] + depth[i] / 2 + closing[i] + after[i];
    }
}

namespace {

// The texts at the ends of edges stand just outside the node, beside the edge on the side of its port
// (to the right of a port at the middle); texts at one side of a node are pushed apart along it as
// little as needed, the way a layer's nodes are.
void PlaceEndLabels(GraphLayout& layout) {
    const Graph& graph = layout.graph;
    if (layout.startLabelPlaces.size() != graph.edges.size() || layout.endLabelPlaces.size() != graph.edges.size())
        return;
    struct Text {
        int32_t node;
        double towards;  // the rank direction from the node's border into the gap
        double cross, rank, crossSize, rankSize;
        EndLabelPlace* place;
    };
    std::vector<Text> texts;
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        const std::vector<CrossRank>& points = layout.edgePaths[e];
        if (edge.from == edge.to || points.size() < 2) continue;
        for (int end = 0; end < 2; ++end) {
            EndLabelPlace& place = end == 0 ? layout.startLabelPlaces[e] : layout.endLabelPlaces[e];
            if (place.width <= 0) continue;
            const CrossRank& tip = end == 0 ? points.front() : points.back();
            const CrossRank& next = end == 0 ? points[1] : points[points.size() - 2];
            const int32_t node = end == 0 ? edge.from : edge.to;
            const double towards = next.second < tip.second ? -1 : 1;
            const double crossSize = layout.vertical ? place.width : place.height;
            const double rankSize = layout.vertical ? place.height : place.width;
            const double side = tip.first >= graph.nodes[size_t(node)].cross ? 1 : -1;
            texts.push_back({node, towards, tip.first + side * (crossSize / 2 + kEndLabelBeside),
                             tip.second + towards * (rankSize / 2 + kEndLabelClearance), crossSize, rankSize, &place});
        }
    }
    std::stable_sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) {
        return a.node != b.node ? a.node < b.node : a.towards != b.towards ? a.towards < b.towards : a.cross < b.cross;
    });
    std::vector<double> left, right;
    for (size_t first = 0; first < texts.size();) {
        size_t end = first + 1;
        while (end < texts.size() && texts[end].node == texts[first].node && texts[end].towards == texts[first].towards)
            ++end;
        const size_t n = end - first;
        SeparationPasses(
            n, [&](size_t j) { return texts[first + j].cross; },
            [&](size_t j) { return (texts[first + j].crossSize + texts[first + j + 1].crossSize) / 2 + kEndLabelGap; },
            left, right);
        for (size_t j = 0; j < n; ++j) texts[first + j].cross = (left[j] + right[j]) / 2;
        first = end;
    }
    for (const Text& text : texts) MapPoint(graph.direction, text.cross, text.rank, text.place->x, text.place->y);
}

}  // namespace

void RouteEdges(GraphLayout& layout) {
    Graph& graph = layout.graph;
    const size_t edgeCount = graph.edges.size();
    std::vector<double> startOffset(edgeCount, 0), endOffset(edgeCount, 0);

    // The edges of a bundle leave and enter their nodes side by side and bow apart to their lanes in the
    // middle, in the order of their ports, each lane as wide as its label across the edges. A lane runs
    // straight along the longest label of its bundle, so that no neighbour turns in under it.
    std::vector<double> lane(edgeCount, 0), straight(edgeCount, 0);
    std::vector<uint8_t> bundled(edgeCount, 0);
    for (const std::vector<int32_t>& group : layout.bundles) {
        double along = 0;
        for (int32_t e : group) along = std::max(along, LabelSize(layout, graph.edges[size_t(e)], false));
        double at = 0;
        for (size_t p = 0; p < group.size(); ++p) {
            straight[size_t(group[p])] = along / 2 + kLaneEnd;
            if (p > 0) at += LaneSeparation(layout, group[p - 1], group[p]);
            lane[size_t(group[p])] = at;
            bundled[size_t(group[p])] = 1;
        }
        for (int32_t e : group) lane[size_t(e)] -= at / 2;
    }

    // Ports: the edges leaving (entering) one side of a node are spread in the order of their far ends.
    std::vector<std::vector<int32_t>> starting(graph.nodes.size()), ending(graph.nodes.size());
    for (size_t e = 0; e < edgeCount; ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.path.size() < 2) continue;
        starting[size_t(edge.path.front())].push_back(int32_t(e));
        ending[size_t(edge.path.back())].push_back(int32_t(e));
    }
    std::vector<std::pair<double, int32_t>> keyed;
    auto spread = [&](const GraphNode& node, const std::vector<int32_t>& list, bool atStart,
                      std::vector<double>& offsets) {
        if (list.size() < 2) return;
        keyed.clear();
        for (int32_t e : list) {
            const std::vector<int32_t>& path = graph.edges[size_t(e)].path;
            const int32_t far = atStart ? path[1] : path[path.size() - 2];
            keyed.emplace_back(graph.nodes[size_t(far)].cross, e);
        }
        StableSortByKey(keyed);
        const double k = double(keyed.size());
        // Bundled edges take more of the side, so that their markers stand apart.
        bool bundle = false;
        for (int32_t e : list) bundle = bundle || bundled[size_t(e)];
        const double step = std::min((bundle ? 1.0 : 0.7) * node.breadth / k, 16.0);
        for (size_t p = 0; p < keyed.size(); ++p) offsets[size_t(keyed[p].second)] = (double(p) - (k - 1) / 2) * step;
    };
    for (size_t n = 0; n < graph.nodes.size(); ++n) {
        if (graph.nodes[n].isDummy) continue;
        spread(graph.nodes[n], starting[n], true, startOffset);
        spread(graph.nodes[n], ending[n], false, endOffset);
    }

    layout.edgePaths.assign(edgeCount, {});
    std::vector<CrossRank> labelCentres(edgeCount);
    for (size_t e = 0; e < edgeCount; ++e) {
        GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || edge.path.size() < 2) continue;
        std::vector<CrossRank>& points = layout.edgePaths[e];
        const size_t last = edge.path.size() - 1;
        for (size_t i = 0; i <= last; ++i) {
            const GraphNode& node = graph.nodes[size_t(edge.path[i])];
            const double offset = i == 0 ? startOffset[e] : i == last ? endOffset[e] : 0;
            double rank = node.rank;
            if (i == 0 || i == last) {
                const double away = std::fabs(offset);
                double d = node.depth / 2;
                if (away > 0 && node.shape == NodeShape::Diamond && !node.isDummy)
                    d *= std::max(1 - away / (node.breadth / 2), 0.0);
                else if (away > 0 && node.shape == NodeShape::Circle && !node.isDummy)
                    d = std::sqrt(std::max(d * d - away * away, 0.0));
                rank += i == 0 ? d : -d;
            }
            points.emplace_back(node.cross + offset, rank);
        }
        if (bundled[e]) {
            // Around the middle of the two nodes, not of the edge's ports: the fan stays within the room
            // the nodes were given for it.
            const double cross =
                (graph.nodes[size_t(edge.path[0])].cross + graph.nodes[size_t(edge.path[1])].cross) / 2 + lane[e];
            const double middle = (points[0].second + points[1].second) / 2;
            // The gap leaves room for the straight run and for the bows at both ends.
            const double half =
                std::min(straight[e], std::max(std::fabs(points[1].second - points[0].second) / 2 - 12, 0.0));
            points.insert(points.begin() + 1, {{cross, middle - half}, {cross, middle + half}});
        }
        if (edge.reversed) std::reverse(points.begin(), points.end());
        for (const CrossRank& point : points) {
            double x = 0, y = 0;
            MapPoint(graph.direction, point.first, point.second, x, y);
            Extend(layout, x, y);
        }
        CrossRank centre = points[points.size() / 2];
        if (bundled[e]) {
            centre = {(points[1].first + points[2].first) / 2, (points[1].second + points[2].second) / 2};
        } else if (points.size() == 2) {
            centre.first = (points[0].first + points[1].first) / 2;
            centre.second = (points[0].second + points[1].second) / 2;
        }
        labelCentres[e] = centre;
    }
    layout.crowdedGaps.clear();
    SeparateLabels(layout, labelCentres, &layout.crowdedGaps);
    PlaceEndLabels(layout);
    for (size_t e = 0; e < edgeCount; ++e) {
        GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || edge.path.size() < 2) continue;
        MapPoint(graph.direction, labelCentres[e].first, labelCentres[e].second, edge.labelX, edge.labelY);
        if (!edge.label.empty()) {
            Extend(layout, edge.labelX - edge.labelWidth / 2, edge.labelY - edge.labelHeight / 2);
            Extend(layout, edge.labelX + edge.labelWidth / 2, edge.labelY + edge.labelHeight / 2);
        }
        if (e >= layout.startLabelPlaces.size()) continue;
        for (const EndLabelPlace* place : {&layout.startLabelPlaces[e], &layout.endLabelPlaces[e]}) {
            if (place->width <= 0) continue;
            Extend(layout, place->x - place->width / 2, place->y - place->height / 2);
            Extend(layout, place->x + place->width / 2, place->y + place->height / 2);
        }
    }
}

// Children are boxed before their parents, in the order a recursive walk from the top-level subgraphs
// would take, but with an explicit stack: subgraphs may nest as deep as the text has statements.
void ComputeSubgraphBoxes(GraphLayout& layout) {
    Graph& graph = layout.graph;
    // Each labelled edge belongs to the innermost subgraph holding both its ends: the first subgraph on the
    // target's chain of parents that is also on the source's (marked with the edge's number).
    const size_t count = graph.subgraphs.size();
    std::vector<std::vector<int32_t>> labels(count);
    std::vector<size_t> mark(count, 0);
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || edge.path.size() < 2 || edge.label.empty()) continue;
        size_t steps = 0;  // parents come before their children, but a chain is never followed further
        for (int32_t s = graph.nodes[size_t(edge.from)].subgraph; s >= 0 && size_t(s) < count && steps++ <= count;
             s = graph.subgraphs[size_t(s)].parent)
            mark[size_t(s)] = e + 1;
        steps = 0;
        for (int32_t s = graph.nodes[size_t(edge.to)].subgraph; s >= 0 && size_t(s) < count && steps++ <= count;
             s = graph.subgraphs[size_t(s)].parent) {
            if (mark[size_t(s)] != e + 1) continue;
            labels[size_t(s)].push_back(int32_t(e));
            break;
        }
    }
    std::vector<uint8_t> seen(graph.subgraphs.size(), 0);
    std::vector<std::pair<int32_t, size_t>> stack;  // subgraph, next child
    for (size_t top = 0; top < graph.subgraphs.size(); ++top) {
        if (graph.subgraphs[top].parent >= 0 || seen[top]) continue;
        seen[top] = 1;
        stack.emplace_back(int32_t(top), 0);
        while (!stack.empty()) {
            auto& [index, next] = stack.back();
            const std::vector<int32_t>& children = graph.subgraphs[size_t(index)].children;
            if (next < children.size()) {
                const int32_t child = children[next++];
                if (child >= 0 && size_t(child) < seen.size() && !seen[size_t(child)]) {
                    seen[size_t(child)] = 1;
                    stack.emplace_back(child, 0);
                }
                continue;
            }
            ComputeSubgraphBox(layout, index, labels[size_t(index)]);
            stack.pop_back();
        }
    }
}

namespace {

// A box in (cross, rank) that routes keep out of.
struct Obstacle {
    double crossLow, crossHigh, rankLow, rankHigh;
    int32_t owner;  // the node, or -1 - the subgraph whose title band it is
};

Obstacle NodeObstacle(const GraphNode& node, int32_t index) {
    return {node.cross - node.breadth / 2, node.cross + node.breadth / 2, node.rank - node.depth / 2,
            node.rank + node.depth / 2, index};
}

// A sample counts as inside when it lies this far within the box: a route may touch a border.
constexpr double kInsideBy = 0.5;

struct RouteObstacles {
    const GraphLayout& layout;
    std::vector<std::vector<Obstacle>> nodesByLayer;  // the drawn nodes of each layer
    std::vector<Obstacle> titles;                     // frames' title bands, by rankLow
    std::vector<size_t> mark;                         // per subgraph: the edge + 1 whose ends it holds
    size_t edge = 0;

    explicit RouteObstacles(const GraphLayout& l) : layout(l) {
        const Graph& graph = layout.graph;
        nodesByLayer.resize(layout.layers.size());
        for (size_t i = 0; i < layout.layers.size(); ++i)
            for (int32_t n : layout.layers[i])
                if (!graph.nodes[size_t(n)].isDummy) nodesByLayer[i].push_back(NodeObstacle(graph.nodes[size_t(n)], n));
        // Across the layers a title band lies above the frame's first layer, in that layer's band; along
        // them it runs beside the frame over every gap the frame spans, where routes are not kept.
        for (size_t s = 0; s < graph.subgraphs.size() && layout.vertical; ++s) {
            const Subgraph& sub = graph.subgraphs[s];
            if (!sub.hasBox) continue;
            double c0 = 0, r0 = 0, c1 = 0, r1 = 0;
            UnmapPoint(graph.direction, sub.left, sub.top, c0, r0);
            UnmapPoint(graph.direction, sub.right, sub.top + kSubgraphTitleBand, c1, r1);
            titles.push_back({std::min(c0, c1), std::max(c0, c1), std::min(r0, r1), std::max(r0, r1), -1 - int32_t(s)});
        }
        std::stable_sort(titles.begin(), titles.end(),
                         [](const Obstacle& a, const Obstacle& b) { return a.rankLow < b.rankLow; });
        mark.assign(graph.subgraphs.size(), 0);
    }

    // The frames that hold an end of the edge are its own: it may cross their title bands.
    void ForEdge(size_t e) {
        edge = e;
        if (titles.empty()) return;
        const Graph& graph = layout.graph;
        for (int32_t end : {graph.edges[e].from, graph.edges[e].to}) {
            size_t steps = 0;  // parents come before their children; a chain is never followed further
            for (int32_t s = graph.nodes[size_t(end)].subgraph;
                 s >= 0 && size_t(s) < mark.size() && steps++ <= mark.size(); s = graph.subgraphs[size_t(s)].parent)
                mark[size_t(s)] = e + 1;
        }
    }

    bool Foreign(const Obstacle& o) const {
        const GraphEdge& e = layout.graph.edges[edge];
        if (o.owner >= 0) return o.owner != e.from && o.owner != e.to;
        return mark[size_t(-1 - o.owner)] != edge + 1;
    }

    static bool Hits(const Obstacle& o, const CrossRank& a, const CrossRank& b) {
        const double r0 = std::min(a.second, b.second), r1 = std::max(a.second, b.second);
        if (std::max(a.first, b.first) <= o.crossLow + kInsideBy ||
            std::min(a.first, b.first) >= o.crossHigh - kInsideBy || r1 <= o.rankLow + kInsideBy ||
            r0 >= o.rankHigh - kInsideBy)
            return false;
        bool inside = false;
        SampleBezier(a, b, kRouteSamples, [&](double cross, double rank) {
            inside = inside || (cross > o.crossLow + kInsideBy && cross < o.crossHigh - kInsideBy &&
                                rank > o.rankLow + kInsideBy && rank < o.rankHigh - kInsideBy);
        });
        return inside;
    }

    // True when the route passes through a node other than the edge's ends or a foreign title band.
    bool Blocked(const std::vector<CrossRank>& points) const {
        const std::vector<double>& high = layout.bandHigh;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const CrossRank& a = points[i];
            const CrossRank& b = points[i + 1];
            const double r0 = std::min(a.second, b.second), r1 = std::max(a.second, b.second);
            for (size_t layer = size_t(std::lower_bound(high.begin(), high.end(), r0) - high.begin());
                 layer < nodesByLayer.size() && layout.bandLow[layer] <= r1; ++layer)
                for (const Obstacle& o : nodesByLayer[layer])
                    if (Foreign(o) && Hits(o, a, b)) return true;
            for (const Obstacle& o : titles) {
                if (o.rankLow > r1) break;
                if (o.rankHigh >= r0 && Foreign(o) && Hits(o, a, b)) return true;
            }
        }
        return false;
    }
};

}  // namespace

void KeepRoutesClear(GraphLayout& layout) {
    Graph& graph = layout.graph;
    const size_t edgeCount = graph.edges.size();
    if (layout.bandLow.size() != layout.layers.size() || layout.edgePaths.size() != edgeCount) return;
    RouteObstacles obstacles(layout);
    std::vector<uint8_t> bundled(edgeCount, 0);
    for (const std::vector<int32_t>& group : layout.bundles)
        for (int32_t e : group) bundled[size_t(e)] = 1;
    // Label centres in (cross, rank), for the edges whose labels the routes carry.
    std::vector<CrossRank> centres(edgeCount);
    std::vector<uint8_t> relabelled(edgeCount, 0);
    std::vector<CrossRank> route;
    for (size_t e = 0; e < edgeCount; ++e) {
        GraphEdge& edge = graph.edges[e];
        std::vector<CrossRank>& points = layout.edgePaths[e];
        if (edge.from == edge.to || points.size() < 2 || edge.path.size() < 2) continue;
        obstacles.ForEdge(e);
        if (!obstacles.Blocked(points)) continue;
        // From the upper end down, as the path runs: straight through the band of each layer, the ends'
        // own layers included, bending only in the gaps between them.
        std::vector<CrossRank> down = points;
        if (edge.reversed) std::reverse(down.begin(), down.end());
        const GraphNode& upper = graph.nodes[size_t(edge.path.front())];
        const GraphNode& lower = graph.nodes[size_t(edge.path.back())];
        const CrossRank first = down.front(), last = down.back();
        route.clear();
        route.push_back(first);
        const double below = layout.bandHigh[size_t(upper.layer)];
        if (below > first.second) route.emplace_back(first.first, below);
        const double above = layout.bandLow[size_t(lower.layer)];
        // A short edge's label stays half-way across the gap, where the route crosses it.
        const double labelRank =
            (route.back().second + std::min(std::max(above, route.back().second), last.second)) / 2;
        if (bundled[e] && down.size() == 4) {
            const double start = route.back().second, end = std::max(above, start);
            const double half = std::min((down[2].second - down[1].second) / 2, std::max((end - start) / 2 - 12, 0.0));
            route.emplace_back(down[1].first, labelRank - half);
            route.emplace_back(down[1].first, labelRank + half);
        } else {
            for (size_t k = 1; k + 1 < edge.path.size() && k + 1 < down.size(); ++k) {
                const GraphNode& node = graph.nodes[size_t(edge.path[k])];
                const double low = layout.bandLow[size_t(node.layer)], high = layout.bandHigh[size_t(node.layer)];
                route.emplace_back(down[k].first, low);
                if (high > low) route.emplace_back(down[k].first, high);
            }
        }
        if (above < last.second) route.emplace_back(last.first, above);
        route.push_back(last);
        if (edge.reversed) std::reverse(route.begin(), route.end());
        if (!edge.label.empty()) {
            double cross = 0, rank = 0;
            UnmapPoint(graph.direction, edge.labelX, edge.labelY, cross, rank);
            // A long edge's label stands on a routing node, which the route still runs through.
            if (edge.path.size() == 2) rank = labelRank;
            centres[e] = {cross, rank};
            relabelled[e] = 1;
        }
        points = route;
        for (const CrossRank& point : points) {
            double x = 0, y = 0;
            MapPoint(graph.direction, point.first, point.second, x, y);
            Extend(layout, x, y);
        }
    }
    if (std::find(relabelled.begin(), relabelled.end(), 1) == relabelled.end()) return;
    // The labels moved along their edges: those that now meet others are pushed apart again, and frames
    // holding them are boxed again.
    for (size_t e = 0; e < edgeCount; ++e) {
        const GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || edge.path.size() < 2 || edge.label.empty() || relabelled[e]) continue;
        UnmapPoint(graph.direction, edge.labelX, edge.labelY, centres[e].first, centres[e].second);
    }
    SeparateLabels(layout, centres, nullptr);
    for (size_t e = 0; e < edgeCount; ++e) {
        GraphEdge& edge = graph.edges[e];
        if (edge.from == edge.to || edge.path.size() < 2 || edge.label.empty()) continue;
        MapPoint(graph.direction, centres[e].first, centres[e].second, edge.labelX, edge.labelY);
        Extend(layout, edge.labelX - edge.labelWidth / 2, edge.labelY - edge.labelHeight / 2);
        Extend(layout, edge.labelX + edge.labelWidth / 2, edge.labelY + edge.labelHeight / 2);
    }
    if (!graph.subgraphs.empty()) ComputeSubgraphBoxes(layout);
}

double CrossAtRank(const CrossRank& a, const CrossRank& b, double rank) {
    const double m = (a.second + b.second) / 2;
    double lo = 0, hi = 1;
    const bool rising = b.second >= a.second;
    for (int i = 0; i < 40; ++i) {
        const double t = (lo + hi) / 2, u = 1 - t;
        const double r = u * u * u * a.second + 3 * u * t * (u + t) * m + t * t * t * b.second;
        if ((r < rank) == rising)
            lo = t;
        else
            hi = t;
    }
    const double t = (lo + hi) / 2, u = 1 - t;
    return (u * u * u + 3 * u * u * t) * a.first + (3 * u * t * t + t * t * t) * b.first;
}

void UnmapPoint(wchar_t direction, double x, double y, double& cross, double& rank) {
    const bool across = direction == L'R' || direction == L'L';  // the rank axis is x
    cross = across ? y : x;
    rank = across ? x : y;
    if (direction == L'U' || direction == L'L') rank = -rank;
}

void MapPoint(wchar_t direction, double cross, double rank, double& x, double& y) {
    switch (direction) {
    case L'U':
        x = cross;
        y = -rank;
        break;
    case L'R':
        x = rank;
        y = cross;
        break;
    case L'L':
        x = -rank;
        y = cross;
        break;
    default:
        x = cross;
        y = rank;
        break;
    }
}

DrawingExtent ComputeDrawingExtent(const GraphLayout& layout) {
    const Graph& graph = layout.graph;
    DrawingExtent extent;
    extent.minX = layout.minX;
    extent.minY = layout.minY;
    extent.maxX = layout.maxX;
    extent.maxY = layout.maxY;
    auto widen = [&](double left, double top, double right, double bottom) {
        extent.minX = std::min(extent.minX, left);
        extent.minY = std::min(extent.minY, top);
        extent.maxX = std::max(extent.maxX, right);
        extent.maxY = std::max(extent.maxY, bottom);
    };
    for (const GraphNode& node : graph.nodes)
        if (!node.isDummy)
            widen(node.x - node.width / 2, node.y - node.height / 2, node.x + node.width / 2, node.y + node.height / 2);
    for (const Subgraph& sub : graph.subgraphs)
        if (sub.hasBox) widen(sub.left, sub.top, sub.right, sub.bottom);
    for (const GraphEdge& edge : graph.edges) {
        if (edge.from != edge.to) continue;
        const GraphNode& node = graph.nodes[size_t(edge.from)];
        const double w = edge.label.empty() ? 0 : edge.labelWidth;
        widen(node.x - node.width / 2, node.y - node.height / 2, node.x + node.width / 2 + 44 + w,
              node.y + node.height / 2);
    }
    return extent;
}

double MarkerLength(ArrowHead head, double penWidth) {
    switch (head) {
    case ArrowHead::Arrow: return penWidth > 2 ? 11 : 9;
    case ArrowHead::Circle: return 9;
    case ArrowHead::Cross: return 5;
    case ArrowHead::Triangle:
    case ArrowHead::ExactlyOne: return 12;
    case ArrowHead::FilledDiamond:
    case ArrowHead::HollowDiamond: return 18;
    case ArrowHead::ZeroOrOne: return 20;
    case ArrowHead::ZeroOrMore: return 24;
    case ArrowHead::OneOrMore: return 16;
    default: return 0;
    }
}

double EdgePenWidth(const GraphEdge& edge) { return edge.lineStyle == LineStyle::Thick ? 3 : 1.6; }

namespace {

// The unit direction along the rank axis, mapped to (x, y), for a segment running with sign s.
void RankDirection(wchar_t direction, double s, double& dx, double& dy) {
    dx = dy = 0;
    switch (direction) {
    case L'U': dy = -s; break;
    case L'R': dx = s; break;
    case L'L': dx = -s; break;
    default: dy = s; break;
    }
}

}  // namespace

bool ComputeEdgeStroke(const GraphLayout& layout, size_t index, EdgeStroke& stroke) {
    const Graph& graph = layout.graph;
    const GraphEdge& edge = graph.edges[index];
    if (edge.from == edge.to || index >= layout.edgePaths.size() || layout.edgePaths[index].size() < 2) return false;
    stroke.points = layout.edgePaths[index];
    std::vector<CrossRank>& points = stroke.points;
    const wchar_t direction = graph.direction;
    MapPoint(direction, points.front().first, points.front().second, stroke.startTipX, stroke.startTipY);
    MapPoint(direction, points.back().first, points.back().second, stroke.endTipX, stroke.endTipY);
    const size_t n = points.size();
    const double sA = points[1].second < points[0].second ? -1 : 1;
    const double sB = points[n - 1].second < points[n - 2].second ? -1 : 1;
    const double pen = EdgePenWidth(edge);
    points[n - 1].second -= MarkerLength(edge.endHead, pen) * sB;
    points[0].second += MarkerLength(edge.startHead, pen) * sA;
    RankDirection(direction, sB, stroke.endDirX, stroke.endDirY);
    RankDirection(direction, -sA, stroke.startDirX, stroke.startDirY);
    return true;
}

double ClassBoxRowOffset(const GraphNode& node, int row) {
    double y = 6 + 18.0 * row + 1;
    if (row >= node.titleLine) y += 8;
    if (row >= node.titleLine + node.attributeCount) y += 8;
    return y;
}

bool ClassBoxSeparators(const GraphNode& node, double& first, double& second) {
    first = 6 + 18.0 * node.titleLine + 4;
    second = 6 + 18.0 * (node.titleLine + node.attributeCount) + 8 + 4;
    return node.kind != NodeKind::Entity;
}
