#include "diagrams/graph/GraphLayoutInternal.h"

#include <algorithm>
#include <climits>

// Subgraph frames are laid out as blocks: in every layer a subgraph's nodes stand together (with a
// placeholder in each layer it spans but has no node in), sibling blocks keep one order in all layers,
// neighbours are spaced by the frames between them, and a last pass moves nodes as little as needed so
// that no frame reaches over a node outside it in any other layer either.

namespace {

// The outermost frame around block c that does not hold the block common, or -1 when c is common.
int32_t OutermostFrameBelow(const ClusterTree& t, int32_t c, int32_t common) {
    if (c == common) return -1;
    while (t.orderParent[size_t(c)] != common) c = t.orderParent[size_t(c)];
    return t.chainTop[size_t(c)];
}

int32_t FullDepth(const ClusterTree& t, int32_t c) { return c < 0 ? 0 : t.depth[size_t(c)]; }

double HalfBreadth(const GraphNode& node) { return std::max(node.labelExtent, node.breadth) / 2; }


// Orders one layer so that every block's nodes stand together: the nodes and blocks directly in each
// block (the layer itself at the top) are sorted by their keys, blocks by the key they have in every
// layer (ties by their number), so that sibling blocks come in one order throughout.
void ArrangeLayer(std::vector<int32_t>& layer, const std::vector<double>& keys, const GraphLayout& layout,
                  const ClusterTree& t, const std::vector<double>& blockKey, ArrangeScratch& scratch) {
    const size_t top = t.size();
    if (scratch.items.size() != top + 1) {
        scratch.items.assign(top + 1, {});
        scratch.stamp.assign(top, 0);
    }
    ++scratch.round;
    scratch.touched.clear();
    scratch.items[top].clear();
    auto listOf = [&](int32_t c) -> std::vector<BlockItem>& { return scratch.items[c < 0 ? top : size_t(c)]; };
    for (size_t j = 0; j < layer.size(); ++j) {
        int32_t c = layout.cluster[size_t(layer[j])];
        // Registers the blocks on the way up the first time this layer meets them, outermost first.
        scratch.chain.clear();
        for (int32_t b = c; b >= 0 && scratch.stamp[size_t(b)] != scratch.round; b = t.orderParent[size_t(b)]) {
            scratch.stamp[size_t(b)] = scratch.round;
            scratch.chain.push_back(b);
        }
        for (size_t k = scratch.chain.size(); k-- > 0;) {
            const int32_t b = scratch.chain[k];
            scratch.items[size_t(b)].clear();
            scratch.touched.push_back(b);
            listOf(t.orderParent[size_t(b)]).push_back({blockKey[size_t(b)], b, b});
        }
        listOf(c).push_back({keys[j], -1, layer[j]});
    }
    auto before = [](const BlockItem& a, const BlockItem& b) {
        return a.key < b.key || (a.key == b.key && a.tie < b.tie);
    };
    std::stable_sort(scratch.items[top].begin(), scratch.items[top].end(), before);
    for (int32_t b : scratch.touched)
        std::stable_sort(scratch.items[size_t(b)].begin(), scratch.items[size_t(b)].end(), before);
    layer.clear();
    scratch.stack.assign(1, {-1, 0});
    while (!scratch.stack.empty()) {
        auto& [block, next] = scratch.stack.back();
        const std::vector<BlockItem>& list = listOf(block);
        if (next >= list.size()) {
            scratch.stack.pop_back();
            continue;
        }
        const BlockItem& item = list[next++];
        if (item.tie < 0)
            layer.push_back(item.id);
        else
            scratch.stack.emplace_back(item.id, 0);
    }
}

// Each block's key for one sweep: the mean over all its nodes of where their neighbours on the side the
// sweep comes from stand (or where the node stands, without neighbours), as a fraction of the width of
// their layers, so that keys of different layers compare.
void ComputeBlockKeys(const GraphLayout& layout, const ClusterTree& t,
                      const std::vector<std::vector<int32_t>>* neighbours, std::vector<double>& blockKey) {
    const size_t count = t.size();
    std::vector<double> sum(count, 0), weight(count, 0);
    const std::vector<GraphNode>& nodes = layout.graph.nodes;
    for (const std::vector<int32_t>& layer : layout.layers) {
        for (size_t j = 0; j < layer.size(); ++j) {
            const int32_t v = layer[j];
            const int32_t c = layout.cluster[size_t(v)];
            if (c < 0) continue;
            double key = (double(j) + 0.5) / double(layer.size());
            const std::vector<int32_t>* list = neighbours ? &(*neighbours)[size_t(v)] : nullptr;
            if (list && !list->empty()) {
                double s = 0;
                for (int32_t nb : *list)
                    s += (layout.orderIndex[size_t(nb)] + 0.5) /
                         double(layout.layers[size_t(nodes[size_t(nb)].layer)].size());
                key = s / double(list->size());
            }
            sum[size_t(c)] += key;
            weight[size_t(c)] += 1;
        }
    }
    for (size_t s = count; s-- > 0;) {
        const int32_t p = t.parent[s];
        if (p < 0) continue;
        sum[size_t(p)] += sum[s];
        weight[size_t(p)] += weight[s];
    }
    blockKey.assign(count, 0);
    for (size_t s = 0; s < count; ++s) blockKey[s] = weight[s] > 0 ? sum[s] / weight[s] : 0;
}

}  // namespace

// The title band lies at the top of the frame: on the low side of the rank axis top-down, the high side
// bottom-up, and the low side of the cross axis left to right and right to left.
FramePads FramePadding(const GraphLayout& layout) {
    const double p = kSubgraphPadding, band = kSubgraphPadding + kSubgraphTitleBand;
    switch (layout.graph.direction) {
    case L'U': return {p, p, p, band};
    case L'R':
    case L'L': return {band, p, p, p};
    default: return {p, p, band, p};
    }
}

bool HasClusters(const GraphLayout& layout) {
    return !layout.graph.subgraphs.empty() && layout.cluster.size() == layout.graph.nodes.size();
}

ClusterTree BuildClusterTree(const GraphLayout& layout) {
    const Graph& graph = layout.graph;
    const size_t count = graph.subgraphs.size();
    ClusterTree t;
    t.parent.assign(count, -1);
    t.depth.assign(count, 1);
    for (size_t s = 0; s < count; ++s) {
        const int32_t p = graph.subgraphs[s].parent;
        if (p < 0 || size_t(p) >= s) continue;
        t.parent[s] = p;
        t.depth[s] = t.depth[size_t(p)] + 1;
    }
    t.lo.assign(count, INT32_MAX);
    t.hi.assign(count, -1);
    t.members.assign(count, {});
    for (size_t v = 0; v < layout.cluster.size(); ++v) {
        const int32_t c = layout.cluster[v];
        if (c < 0) continue;
        t.members[size_t(c)].push_back(int32_t(v));
        t.lo[size_t(c)] = std::min(t.lo[size_t(c)], graph.nodes[v].layer);
        t.hi[size_t(c)] = std::max(t.hi[size_t(c)], graph.nodes[v].layer);
    }
    std::vector<int32_t> filledChildren(count, 0);
    t.ordering.assign(count, 0);
    for (size_t s = count; s-- > 0;) {  // children come after their parents
        if (t.lo[s] > t.hi[s]) continue;
        t.ordering[s] = !t.members[s].empty() || filledChildren[s] >= 2;
        const int32_t p = t.parent[s];
        if (p < 0) continue;
        t.lo[size_t(p)] = std::min(t.lo[size_t(p)], t.lo[s]);
        t.hi[size_t(p)] = std::max(t.hi[size_t(p)], t.hi[s]);
        ++filledChildren[size_t(p)];
    }
    t.orderParent.assign(count, -1);
    t.orderDepth.assign(count, 0);
    t.chainTop.assign(count, -1);
    for (size_t s = 0; s < count; ++s) {
        const int32_t p = t.parent[s];
        t.orderParent[s] = p < 0 ? -1 : t.ordering[size_t(p)] ? p : t.orderParent[size_t(p)];
        if (!t.ordering[s]) continue;
        const int32_t op = t.orderParent[s];
        t.orderDepth[s] = op < 0 ? 1 : t.orderDepth[size_t(op)] + 1;
        int32_t top = int32_t(s);
        while (t.parent[size_t(top)] >= 0 && t.parent[size_t(top)] != op) top = t.parent[size_t(top)];
        t.chainTop[s] = top;
    }
    return t;
}

// The innermost block holding both; a and b are blocks or -1.
int32_t CommonBlock(const ClusterTree& t, int32_t a, int32_t b) {
    auto depth = [&](int32_t c) { return c < 0 ? 0 : t.orderDepth[size_t(c)]; };
    while (a != b) {
        if (depth(a) >= depth(b))
            a = t.orderParent[size_t(a)];
        else
            b = t.orderParent[size_t(b)];
    }
    return a;
}

// A subgraph that spans layers without a node of its own in some gets a placeholder there, so that its
// block stands in every layer its frame covers and nothing else is placed inside it. Blocks inside it
// have placeholders of their own already (children come after their parents, so they are filled first).
void AddFramePlaceholders(GraphLayout& layout, size_t budget) {
    Graph& graph = layout.graph;
    const ClusterTree t = BuildClusterTree(layout);
    std::vector<std::vector<int32_t>> blocks(t.size());
    for (size_t s = 0; s < t.size(); ++s)
        if (t.ordering[s] && t.orderParent[s] >= 0) blocks[size_t(t.orderParent[s])].push_back(int32_t(s));
    std::vector<std::pair<int32_t, int32_t>> covered;
    for (size_t s = t.size(); s-- > 0 && budget > 0;) {
        if (!t.ordering[s]) continue;
        covered.clear();
        for (int32_t v : t.members[s]) covered.emplace_back(graph.nodes[size_t(v)].layer, graph.nodes[size_t(v)].layer);
        for (int32_t c : blocks[s]) covered.emplace_back(t.lo[size_t(c)], t.hi[size_t(c)]);
        std::sort(covered.begin(), covered.end());
        int32_t next = t.lo[s];  // the first layer not known to be covered
        auto fill = [&](int32_t upTo) {
            for (; next < upTo && budget > 0; ++next, --budget) {
                GraphNode placeholder;
                placeholder.isDummy = true;
                placeholder.layer = next;
                graph.nodes.push_back(std::move(placeholder));
                layout.cluster.push_back(int32_t(s));
            }
        };
        for (const auto& [from, to] : covered) {
            fill(from);
            next = std::max(next, to + 1);
        }
        fill(t.hi[s] + 1);
    }
}

// The separation from each node to the next in its layer: the nodes' own, or, where frames end or begin
// between them, their half sizes, the padding of every such frame and the gap beside a frame.
void ComputeFrameSeparations(GraphLayout& layout, const ClusterTree& t) {
    const FramePads pads = FramePadding(layout);
    layout.separationToNext.assign(layout.graph.nodes.size(), 0);
    for (const std::vector<int32_t>& layer : layout.layers) {
        for (size_t j = 0; j + 1 < layer.size(); ++j) {
            const int32_t a = layer[j], b = layer[j + 1];
            const int32_t ca = layout.cluster[size_t(a)], cb = layout.cluster[size_t(b)];
            const int32_t common = CommonBlock(t, ca, cb);
            const double closing = FullDepth(t, ca) - FullDepth(t, common);
            const double opening = FullDepth(t, cb) - FullDepth(t, common);
            double separation = NodeSeparation(layout, a, b);
            if (closing > 0 || opening > 0)
                separation = HalfBreadth(layout.graph.nodes[size_t(a)]) + HalfBreadth(layout.graph.nodes[size_t(b)]) +
                             kFrameSideGap + closing * pads.crossHigh + opening * pads.crossLow;
            layout.separationToNext[size_t(a)] = separation;
        }
    }
}

// The alignment passes space each layer on its own; a frame covers several layers, so a node outside it
// in one layer may still stand within its extent. The frames' borders become variables beside the
// nodes' positions, with the constraints "b at least w right of a": between neighbours in a layer (a
// frame's border in place of the node when frames end or begin between them), from a frame's border to
// each node directly in it, from a parent's border to a child's, and across a frame for its title. The
// constraints follow the left-to-right order of the layers, which the ordering keeps consistent for
// sibling frames, so they form a graph without cycles: the positions closest to the aligned ones pushed
// right as little as needed, and those pushed left, both satisfy them, and so does their mean.
void KeepFramesClear(GraphLayout& layout, const ClusterTree& t) {
    Graph& graph = layout.graph;
    const size_t n = graph.nodes.size();
    const size_t count = t.size();
    const FramePads pads = FramePadding(layout);
    const size_t total = n + 2 * count;
    auto low = [&](int32_t s) { return int32_t(n + 2 * size_t(s)); };
    auto high = [&](int32_t s) { return int32_t(n + 2 * size_t(s) + 1); };
    struct Arc {
        int32_t from, to;
        double weight;
    };
    std::vector<Arc> arcs;
    for (const std::vector<int32_t>& layer : layout.layers) {
        for (size_t j = 0; j + 1 < layer.size(); ++j) {
            const int32_t a = layer[j], b = layer[j + 1];
            const GraphNode& na = graph.nodes[size_t(a)];
            const GraphNode& nb = graph.nodes[size_t(b)];
            const int32_t ca = layout.cluster[size_t(a)], cb = layout.cluster[size_t(b)];
            const int32_t common = CommonBlock(t, ca, cb);
            const int32_t closing = OutermostFrameBelow(t, ca, common);
            const int32_t opening = OutermostFrameBelow(t, cb, common);
            if (closing < 0 && opening < 0) {
                arcs.push_back({a, b, NodeSeparation(layout, a, b)});
                continue;
            }
            const double weight =
                (closing < 0 ? HalfBreadth(na) : 0) + kFrameSideGap + (opening < 0 ? HalfBreadth(nb) : 0);
            arcs.push_back({closing < 0 ? a : high(closing), opening < 0 ? b : low(opening), weight});
        }
    }
    for (size_t v = 0; v < n; ++v) {
        const int32_t c = layout.cluster[v];
        if (c < 0) continue;
        const double half = HalfBreadth(graph.nodes[v]);
        arcs.push_back({low(c), int32_t(v), pads.crossLow + half});
        arcs.push_back({int32_t(v), high(c), half + pads.crossHigh});
    }
    for (size_t s = 0; s < count; ++s) {
        if (t.lo[s] > t.hi[s]) continue;
        const int32_t p = t.parent[s];
        if (p >= 0) {
            arcs.push_back({low(p), low(int32_t(s)), pads.crossLow});
            arcs.push_back({high(int32_t(s)), high(p), pads.crossHigh});
        }
        const double title = layout.vertical ? graph.subgraphs[s].titleWidth + 2 * kSubgraphPadding : 0;
        arcs.push_back({low(int32_t(s)), high(int32_t(s)), std::max(title, pads.crossLow + pads.crossHigh)});
    }

    // Kahn's order over the arcs, kept in one array by their source.
    std::vector<int32_t> start(total + 1, 0), indegree(total, 0);
    for (const Arc& arc : arcs) {
        ++start[size_t(arc.from) + 1];
        ++indegree[size_t(arc.to)];
    }
    for (size_t i = 0; i < total; ++i) start[i + 1] += start[i];
    std::vector<Arc> sorted(arcs.size());
    {
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (const Arc& arc : arcs) sorted[size_t(fill[size_t(arc.from)]++)] = arc;
    }
    std::vector<int32_t> order;
    order.reserve(total);
    for (size_t i = 0; i < total; ++i)
        if (indegree[i] == 0) order.push_back(int32_t(i));
    for (size_t head = 0; head < order.size(); ++head)
        for (int32_t k = start[size_t(order[head])]; k < start[size_t(order[head]) + 1]; ++k)
            if (--indegree[size_t(sorted[size_t(k)].to)] == 0) order.push_back(sorted[size_t(k)].to);
    if (order.size() != total) return;  // a cycle: the order of the layers is not consistent, leave it

    constexpr double kFree = 1e300;
    std::vector<double> right(total, -kFree), left(total, kFree);
    for (size_t v = 0; v < n; ++v) right[v] = left[v] = graph.nodes[v].cross;
    for (int32_t i : order)
        for (int32_t k = start[size_t(i)]; k < start[size_t(i) + 1]; ++k)
            if (right[size_t(i)] > -kFree)
                right[size_t(sorted[size_t(k)].to)] =
                    std::max(right[size_t(sorted[size_t(k)].to)], right[size_t(i)] + sorted[size_t(k)].weight);
    for (size_t o = order.size(); o-- > 0;) {
        const int32_t i = order[o];
        for (int32_t k = start[size_t(i)]; k < start[size_t(i) + 1]; ++k) {
            const Arc& arc = sorted[size_t(k)];
            if (left[size_t(arc.to)] < kFree)
                left[size_t(i)] = std::min(left[size_t(i)], left[size_t(arc.to)] - arc.weight);
        }
    }
    // Borders without a constraint from one side take the tightest place the other side allows.
    for (size_t o = order.size(); o-- > 0;) {
        const int32_t i = order[o];
        if (right[size_t(i)] > -kFree) continue;
        double at = kFree;
        for (int32_t k = start[size_t(i)]; k < start[size_t(i) + 1]; ++k)
            at = std::min(at, right[size_t(sorted[size_t(k)].to)] - sorted[size_t(k)].weight);
        right[size_t(i)] = at;
    }
    std::vector<std::vector<int32_t>> incoming;  // built only if a border lacks a constraint from the left
    for (int32_t i : order) {
        if (left[size_t(i)] < kFree) continue;
        if (incoming.empty()) {
            incoming.assign(total, {});
            for (size_t k = 0; k < sorted.size(); ++k) incoming[size_t(sorted[k].to)].push_back(int32_t(k));
        }
        double at = -kFree;
        for (int32_t k : incoming[size_t(i)])
            at = std::max(at, left[size_t(sorted[size_t(k)].from)] + sorted[size_t(k)].weight);
        left[size_t(i)] = at;
    }
    for (size_t v = 0; v < n; ++v) graph.nodes[v].cross = (right[v] + left[v]) / 2;
    layout.frameLow.assign(count, 1);
    layout.frameHigh.assign(count, 0);
    for (size_t s = 0; s < count; ++s) {
        if (t.lo[s] > t.hi[s]) continue;
        layout.frameLow[s] = (right[size_t(low(int32_t(s)))] + left[size_t(low(int32_t(s)))]) / 2;
        layout.frameHigh[s] = (right[size_t(high(int32_t(s)))] + left[size_t(high(int32_t(s)))]) / 2;
    }
}

// Each layer ordered into blocks by the given neighbours' positions (by the nodes' own without them).
void ArrangeLayers(GraphLayout& layout, const ClusterTree& tree, const std::vector<std::vector<int32_t>>* neighbours,
                   bool downward, ArrangeScratch& scratch) {
    std::vector<double> blockKey, keys;
    ComputeBlockKeys(layout, tree, neighbours, blockKey);
    const size_t count = layout.layers.size();
    for (size_t step = 0; step < count; ++step) {
        std::vector<int32_t>& layer = layout.layers[downward ? step : count - 1 - step];
        keys.assign(layer.size(), 0);
        for (size_t j = 0; j < layer.size(); ++j) {
            keys[j] = (double(j) + 0.5) / double(layer.size());
            const std::vector<int32_t>* list = neighbours ? &(*neighbours)[size_t(layer[j])] : nullptr;
            if (!list || list->empty()) continue;
            double sum = 0;
            for (int32_t nb : *list)
                sum += (layout.orderIndex[size_t(nb)] + 0.5) /
                       double(layout.layers[size_t(layout.graph.nodes[size_t(nb)].layer)].size());
            keys[j] = sum / double(list->size());
        }
        ArrangeLayer(layer, keys, layout, tree, blockKey, scratch);
        for (size_t j = 0; j < layer.size(); ++j) layout.orderIndex[size_t(layer[j])] = int32_t(j);
    }
}
