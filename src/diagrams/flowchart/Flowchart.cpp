#include "diagrams/flowchart/Flowchart.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <map>

#include "diagrams/DiagramText.h"
#include "document/Document.h"
#include "document/ReaderWork.h"

namespace {

struct ShapeBracket {
    const wchar_t* open;
    const wchar_t* close;
    const wchar_t* alternative;  // nullptr: none
    NodeShape shape;
    NodeShape alternativeShape;
};

// Tried in order at the unit behind a node id: the longer openings come before their prefixes.
constexpr ShapeBracket kShapeBrackets[] = {
    {L"(((", L")))", nullptr, NodeShape::Circle, NodeShape::Circle},
    {L"((", L"))", nullptr, NodeShape::Circle, NodeShape::Circle},
    {L"([", L"])", nullptr, NodeShape::Stadium, NodeShape::Stadium},
    {L"[(", L")]", nullptr, NodeShape::Cylinder, NodeShape::Cylinder},
    {L"[[", L"]]", nullptr, NodeShape::Subroutine, NodeShape::Subroutine},
    {L"{{", L"}}", nullptr, NodeShape::Hexagon, NodeShape::Hexagon},
    {L"[/", L"/]", L"\\]", NodeShape::Parallelogram, NodeShape::Trapezoid},
    {L"[\\", L"\\]", L"/]", NodeShape::ParallelogramAlt, NodeShape::TrapezoidAlt},
    {L"(", L")", nullptr, NodeShape::Rounded, NodeShape::Rounded},
    {L"[", L"]", nullptr, NodeShape::Rect, NodeShape::Rect},
    {L"{", L"}", nullptr, NodeShape::Diamond, NodeShape::Diamond},
    {L">", L"]", nullptr, NodeShape::Asymmetric, NodeShape::Asymmetric},
};

bool At(const std::wstring& s, size_t pos, const wchar_t* text) {
    for (size_t i = 0; text[i]; ++i)
        if (pos + i >= s.size() || s[pos + i] != text[i]) return false;
    return true;
}

void SkipSpace(const std::wstring& s, size_t& pos) {
    while (pos < s.size() && std::iswspace(s[pos])) ++pos;
}

// The shapes a node may name in its "@{ shape: ... }": each name with the shape drawn for it. Names of
// shapes this drawing does not have are drawn as a rectangle; the small circles of junctions, starts and
// stops are drawn as the dots of state diagrams, without a label.
struct NamedShape {
    const wchar_t* name;
    NodeShape shape;
    NodeKind kind;
};
constexpr NamedShape kNamedShapes[] = {
    {L"rect", NodeShape::Rect, NodeKind::Normal},
    {L"rectangle", NodeShape::Rect, NodeKind::Normal},
    {L"proc", NodeShape::Rect, NodeKind::Normal},
    {L"process", NodeShape::Rect, NodeKind::Normal},
    {L"square", NodeShape::Rect, NodeKind::Normal},
    {L"rounded", NodeShape::Rounded, NodeKind::Normal},
    {L"event", NodeShape::Rounded, NodeKind::Normal},
    {L"stadium", NodeShape::Stadium, NodeKind::Normal},
    {L"pill", NodeShape::Stadium, NodeKind::Normal},
    {L"terminal", NodeShape::Stadium, NodeKind::Normal},
    {L"fr-rect", NodeShape::Subroutine, NodeKind::Normal},
    {L"framed-rectangle", NodeShape::Subroutine, NodeKind::Normal},
    {L"subproc", NodeShape::Subroutine, NodeKind::Normal},
    {L"subprocess", NodeShape::Subroutine, NodeKind::Normal},
    {L"subroutine", NodeShape::Subroutine, NodeKind::Normal},
    {L"cyl", NodeShape::Cylinder, NodeKind::Normal},
    {L"cylinder", NodeShape::Cylinder, NodeKind::Normal},
    {L"db", NodeShape::Cylinder, NodeKind::Normal},
    {L"database", NodeShape::Cylinder, NodeKind::Normal},
    {L"h-cyl", NodeShape::Cylinder, NodeKind::Normal},
    {L"das", NodeShape::Cylinder, NodeKind::Normal},
    {L"horizontal-cylinder", NodeShape::Cylinder, NodeKind::Normal},
    {L"lin-cyl", NodeShape::Cylinder, NodeKind::Normal},
    {L"lined-cylinder", NodeShape::Cylinder, NodeKind::Normal},
    {L"disk", NodeShape::Cylinder, NodeKind::Normal},
    {L"circle", NodeShape::Circle, NodeKind::Normal},
    {L"circ", NodeShape::Circle, NodeKind::Normal},
    {L"dbl-circ", NodeShape::Circle, NodeKind::Normal},
    {L"double-circle", NodeShape::Circle, NodeKind::Normal},
    {L"cross-circ", NodeShape::Circle, NodeKind::Normal},
    {L"crossed-circle", NodeShape::Circle, NodeKind::Normal},
    {L"summary", NodeShape::Circle, NodeKind::Normal},
    {L"diam", NodeShape::Diamond, NodeKind::Normal},
    {L"diamond", NodeShape::Diamond, NodeKind::Normal},
    {L"decision", NodeShape::Diamond, NodeKind::Normal},
    {L"question", NodeShape::Diamond, NodeKind::Normal},
    {L"hex", NodeShape::Hexagon, NodeKind::Normal},
    {L"hexagon", NodeShape::Hexagon, NodeKind::Normal},
    {L"prepare", NodeShape::Hexagon, NodeKind::Normal},
    {L"lean-r", NodeShape::Parallelogram, NodeKind::Normal},
    {L"lean-right", NodeShape::Parallelogram, NodeKind::Normal},
    {L"in-out", NodeShape::Parallelogram, NodeKind::Normal},
    {L"lean-l", NodeShape::ParallelogramAlt, NodeKind::Normal},
    {L"lean-left", NodeShape::ParallelogramAlt, NodeKind::Normal},
    {L"out-in", NodeShape::ParallelogramAlt, NodeKind::Normal},
    {L"trap-b", NodeShape::Trapezoid, NodeKind::Normal},
    {L"trapezoid", NodeShape::Trapezoid, NodeKind::Normal},
    {L"trapezoid-bottom", NodeShape::Trapezoid, NodeKind::Normal},
    {L"priority", NodeShape::Trapezoid, NodeKind::Normal},
    {L"trap-t", NodeShape::TrapezoidAlt, NodeKind::Normal},
    {L"trapezoid-top", NodeShape::TrapezoidAlt, NodeKind::Normal},
    {L"inv-trapezoid", NodeShape::TrapezoidAlt, NodeKind::Normal},
    {L"manual", NodeShape::TrapezoidAlt, NodeKind::Normal},
    {L"odd", NodeShape::Asymmetric, NodeKind::Normal},
    {L"f-circ", NodeShape::Circle, NodeKind::StartPoint},
    {L"filled-circle", NodeShape::Circle, NodeKind::StartPoint},
    {L"junction", NodeShape::Circle, NodeKind::StartPoint},
    {L"sm-circ", NodeShape::Circle, NodeKind::StartPoint},
    {L"small-circle", NodeShape::Circle, NodeKind::StartPoint},
    {L"start", NodeShape::Circle, NodeKind::StartPoint},
    {L"fr-circ", NodeShape::Circle, NodeKind::EndPoint},
    {L"framed-circle", NodeShape::Circle, NodeKind::EndPoint},
    {L"stop", NodeShape::Circle, NodeKind::EndPoint},
};

// A link begins at pos: "--", "==", "-." or "~~~".
bool LinkAt(const std::wstring& s, size_t pos) {
    if (pos + 1 >= s.size()) return false;
    const wchar_t c = s[pos], d = s[pos + 1];
    return (c == L'-' && (d == L'-' || d == L'.')) || (c == L'=' && d == L'=') ||
           (c == L'~' && d == L'~' && pos + 2 < s.size() && s[pos + 2] == L'~');
}

// Whether the statement holds a link from pos on, outside double quotes (a "%%" there begins a comment).
bool RestHoldsLink(const std::wstring& s, size_t pos) {
    SkipSpace(s, pos);
    if (s.compare(pos, 2, L"%%") == 0) return false;
    bool quoted = false;
    for (size_t i = pos; i < s.size(); ++i) {
        if (s[i] == L'"') quoted = !quoted;
        else if (!quoted && LinkAt(s, i)) {
            CountReaderWork(i - pos);
            return true;
        }
    }
    CountReaderWork(s.size() - pos);
    return false;
}

// Whether the part of a statement from `from` on ends in a link that has a node before it (‘A -->’,
// ‘A -->|yes|’, ‘A --o’) or in a '&' (‘A &’): the statement goes on on the next line. The statement's
// first unit that is not white space stands at `first`.
bool EndsOpen(const std::wstring& s, size_t from, size_t first) {
    size_t e = s.size();
    while (e > from && std::iswspace(s[e - 1])) --e;
    if (e == from) return false;
    auto hasNodeBefore = [&](size_t at) { return first < at; };
    if (s[e - 1] == L'&') return hasNodeBefore(e - 1);
    if (s[e - 1] == L'|') {
        size_t open = e - 1;
        while (open > from && s[open - 1] != L'|') --open;
        if (open == from) return false;
        e = open - 1;
        while (e > from && std::iswspace(s[e - 1])) --e;
    }
    size_t p = e;
    if (p >= from + 2 && (s[p - 1] == L'>' || s[p - 1] == L'x' || s[p - 1] == L'o') &&
        std::wcschr(L"-=.", s[p - 2]))
        --p;
    size_t q = p;
    while (q > from && std::wcschr(L"-=.~", s[q - 1]) && s[q - 1]) --q;
    CountReaderWork(s.size() - q);
    if (p - q < 2 || !LinkAt(s, q)) return false;
    return hasNodeBefore(q);
}

// Whether the line that begins at pos starts with a link or a '&' and holds more behind it (‘--> B’,
// ‘& C’), so that it goes on with the statement before it; a line of dashes alone (‘---’) does not.
bool LineContinues(const std::wstring& s, size_t pos) {
    const size_t start = pos;
    struct Count {
        const size_t& from;
        const size_t& to;
        ~Count() { CountReaderWork(to - from); }
    } count{start, pos};
    while (pos < s.size() && (s[pos] == L' ' || s[pos] == L'\t' || s[pos] == L'\r')) ++pos;
    if (pos >= s.size() || !(s[pos] == L'&' || LinkAt(s, pos) || (s[pos] == L'<' && LinkAt(s, pos + 1)))) return false;
    while (pos < s.size() && std::wcschr(L"<>-=.~&ox", s[pos]) && s[pos]) ++pos;
    while (pos < s.size() && (s[pos] == L' ' || s[pos] == L'\t' || s[pos] == L'\r')) ++pos;
    return pos < s.size() && s[pos] != L'\n';
}

// Whether the line that begins at pos is "---" alone (the fence of front matter): no statement goes on
// into it.
bool LineIsFence(const std::wstring& s, size_t pos) {
    while (pos < s.size() && (s[pos] == L' ' || s[pos] == L'\t')) ++pos;
    if (s.compare(pos, 3, L"---") != 0) return false;
    pos += 3;
    while (pos < s.size() && (s[pos] == L' ' || s[pos] == L'\t' || s[pos] == L'\r')) ++pos;
    return pos >= s.size() || s[pos] == L'\n';
}

// The first place from pos where close or (when given) alternative stands, in one scan, so that a missing
// alternative does not cost a walk to the end for every node. Sets which to 1 for the alternative.
size_t FindClose(const std::wstring& s, size_t pos, const wchar_t* close, const wchar_t* alternative, int& which) {
    for (size_t i = pos; i < s.size(); ++i) {
        if (At(s, i, close)) {
            which = 0;
            CountReaderWork(i - pos + 1);
            return i;
        }
        if (alternative && At(s, i, alternative)) {
            which = 1;
            CountReaderWork(i - pos + 1);
            return i;
        }
    }
    CountReaderWork(s.size() - std::min(pos, s.size()));
    return std::wstring::npos;
}

// s.find(text, pos), with the units it passes counted as reader work.
size_t FindCounted(const std::wstring& s, const wchar_t* text, size_t pos) {
    const size_t found = s.find(text, pos);
    CountReaderWork((found == std::wstring::npos ? s.size() : found) - std::min(pos, s.size()));
    return found;
}

// Cuts text at its first (or last) blank or tab into head and tail; false without one.
bool CutAtBlank(const std::wstring& text, bool last, std::wstring& head, std::wstring& tail) {
    const size_t cut = last ? text.find_last_of(L" \t") : text.find_first_of(L" \t");
    if (cut == std::wstring::npos) return false;
    head = TrimWhitespace(text.substr(0, cut));
    tail = TrimWhitespace(text.substr(cut + 1));
    return true;
}

std::vector<std::wstring> SplitNames(const std::wstring& text) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        names.push_back(TrimWhitespace(text.substr(start, end - start)));
        start = end + 1;
    }
    return names;
}

void OpenSubgraph(FlowchartParser& parser, const std::wstring& statement) {
    Graph& graph = *parser.graph;
    const std::wstring rest = TrimWhitespace(statement.substr(8));
    Subgraph subgraph;
    const size_t bracket = rest.find(L'[');
    if (bracket != std::wstring::npos && !rest.empty() && rest.back() == L']') {
        subgraph.id = TrimWhitespace(rest.substr(0, bracket));
        subgraph.title = CleanLabelText(rest.substr(bracket + 1, rest.size() - bracket - 2));
    } else {
        subgraph.title = CleanLabelText(rest);
        subgraph.id = subgraph.title;
    }
    if (subgraph.title.empty()) subgraph.title = subgraph.id;
    subgraph.parent = parser.subgraphStack.empty() ? -1 : parser.subgraphStack.back();
    const int32_t index = int32_t(graph.subgraphs.size());
    if (subgraph.parent >= 0) graph.subgraphs[size_t(subgraph.parent)].children.push_back(index);
    graph.subgraphs.push_back(std::move(subgraph));
    parser.subgraphStack.push_back(index);
}

void StyleNode(FlowchartParser& parser, const std::wstring& statement) {
    std::wstring id, styleText;
    if (!CutAtBlank(TrimWhitespace(statement.substr(5)), false, id, styleText)) return;
    const StyleSpec spec = ParseStyleSpec(styleText);
    auto found = parser.graph->nodeIndex.find(id);
    if (found != parser.graph->nodeIndex.end())
        ApplyNodeStyle(parser.graph->nodes[size_t(found->second)], spec);
    else
        parser.pendingStyles[id].push_back(spec);
}

void DefineClasses(FlowchartParser& parser, const std::wstring& statement) {
    std::wstring names, styleText;
    if (!CutAtBlank(TrimWhitespace(statement.substr(8)), false, names, styleText)) return;
    const StyleSpec spec = ParseStyleSpec(styleText);
    for (const std::wstring& name : SplitNames(names)) MergeStyle(parser.graph->classDefs[name], spec);
}

void AssignClass(FlowchartParser& parser, const std::wstring& statement) {
    std::wstring ids, name;
    if (!CutAtBlank(TrimWhitespace(statement.substr(5)), true, ids, name)) return;
    for (const std::wstring& id : SplitNames(ids)) {
        auto found = parser.graph->nodeIndex.find(id);
        if (found != parser.graph->nodeIndex.end()) parser.graph->nodes[size_t(found->second)].classes.push_back(name);
    }
}

// Reads a shape bracket at pos into the node; pos moves behind it. False (pos unchanged) when none stands
// there or it does not close.
bool ReadShape(GraphNode& node, const std::wstring& statement, size_t& pos) {
    for (const ShapeBracket& bracket : kShapeBrackets) {
        if (!At(statement, pos, bracket.open)) continue;
        size_t labelStart = pos + std::wcslen(bracket.open);
        SkipSpace(statement, labelStart);
        size_t searchFrom = labelStart;
        if (labelStart < statement.size() && statement[labelStart] == L'"') {
            const size_t quote = FindCounted(statement, L"\"", labelStart + 1);
            if (quote == std::wstring::npos) return false;
            searchFrom = quote;
        } else {
            labelStart = pos + std::wcslen(bracket.open);
            searchFrom = labelStart;
        }
        int which = 0;
        const size_t close = FindClose(statement, searchFrom, bracket.close, bracket.alternative, which);
        if (close == std::wstring::npos) return false;
        node.label = CleanLabelText(statement.substr(labelStart, close - labelStart));
        node.shape = which ? bracket.alternativeShape : bracket.shape;
        node.kind = NodeKind::Normal;
        pos = close + std::wcslen(which ? bracket.alternative : bracket.close);
        return true;
    }
    return false;
}

// The '}' that closes the "@{" at pos, outside quoted values; npos when there is none.
size_t ShapeDataClose(const std::wstring& s, size_t pos) {
    wchar_t quote = 0;
    for (size_t i = pos + 2; i < s.size(); ++i) {
        const wchar_t c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        } else if (c == L'}') {
            CountReaderWork(i - pos);
            return i;
        }
    }
    CountReaderWork(s.size() - pos);
    return std::wstring::npos;
}

// Reads the "@{ key: value, ... }" at pos into the node (its shape and label; other keys draw nothing here);
// pos moves behind it. False (pos unchanged) when it does not close.
bool ReadShapeData(GraphNode& node, const std::wstring& statement, size_t& pos) {
    const size_t close = ShapeDataClose(statement, pos);
    if (close == std::wstring::npos) return false;
    const std::wstring body = statement.substr(pos + 2, close - pos - 2);
    pos = close + 1;
    // Pairs are separated by ',' or a line feed outside quotes.
    size_t start = 0;
    wchar_t quote = 0;
    bool labelled = false;
    for (size_t i = 0; i <= body.size(); ++i) {
        const wchar_t c = i < body.size() ? body[i] : L',';
        if (quote) {
            if (c == quote) quote = 0;
            if (i < body.size()) continue;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
            continue;
        }
        if (c != L',' && c != L'\n') continue;
        const std::wstring pair = body.substr(start, i - start);
        start = i + 1;
        const size_t colon = pair.find(L':');
        if (colon == std::wstring::npos) continue;
        const std::wstring key = ToLowerCopy(TrimWhitespace(pair.substr(0, colon)));
        std::wstring value = TrimWhitespace(pair.substr(colon + 1));
        if (key == L"label") {
            if (value.size() >= 2 && value.front() == L'\'' && value.back() == L'\'')
                value = value.substr(1, value.size() - 2);
            node.label = CleanLabelText(value);
            labelled = true;
        } else if (key == L"shape") {
            const std::wstring name = ToLowerCopy(CleanLabelText(value));
            node.shape = NodeShape::Rect;
            node.kind = NodeKind::Normal;
            for (const NamedShape& named : kNamedShapes) {
                if (name != named.name) continue;
                node.shape = named.shape;
                node.kind = named.kind;
                break;
            }
        }
    }
    if (node.kind != NodeKind::Normal && !labelled) node.label.clear();
    return true;
}

// A node named like a subgraph it is not inside, and never given a shape or label of its own, stands for
// that subgraph: edges to it go to the subgraph's first node that no edge within the subgraph enters, and
// edges from it leave from the last one that no edge within the subgraph leaves (the first and the last
// node when there are none). The node itself goes. A subgraph without nodes keeps the node, so that the
// edges to it are still drawn.
void ResolveSubgraphReferences(Graph& graph) {
    const size_t count = graph.subgraphs.size();
    if (count == 0) return;
    std::map<std::wstring, int32_t> byId;
    for (size_t s = 0; s < count; ++s) byId.emplace(graph.subgraphs[s].id, int32_t(s));
    // Preorder numbers: a subgraph's descendants follow it, within its size. Parents come first.
    std::vector<int32_t> parent(count, -1), size(count, 1), first(count, 0);
    for (size_t s = 0; s < count; ++s) {
        const int32_t p = graph.subgraphs[s].parent;
        if (p >= 0 && size_t(p) < s) parent[s] = p;
    }
    for (size_t s = count; s-- > 0;)
        if (parent[s] >= 0) size[size_t(parent[s])] += size[s];
    std::vector<int32_t> nextChild(count, 0);  // the number the next child of each subgraph gets
    int32_t top = 0;
    for (size_t s = 0; s < count; ++s) {
        const int32_t p = parent[s];
        first[s] = p < 0 ? top : nextChild[size_t(p)];
        if (p < 0)
            top += size[s];
        else
            nextChild[size_t(p)] += size[s];
        nextChild[s] = first[s] + 1;
    }
    auto inside = [&](int32_t sub, int32_t s) {
        return sub >= 0 && size_t(sub) < count && first[size_t(s)] <= first[size_t(sub)] &&
               first[size_t(sub)] < first[size_t(s)] + size[size_t(s)];
    };
    const size_t n = graph.nodes.size();
    std::vector<int32_t> standsFor(n, -1);
    bool any = false;
    for (size_t v = 0; v < n; ++v) {
        const GraphNode& node = graph.nodes[v];
        auto found = byId.find(node.id);
        if (found == byId.end() || node.label != node.id || node.shape != NodeShape::Rect ||
            inside(node.subgraph, found->second))
            continue;
        standsFor[v] = found->second;
        any = true;
    }
    if (!any) return;
    auto innermost = [&](int32_t v) {
        const int32_t sub = graph.nodes[size_t(v)].subgraph;
        return standsFor[size_t(v)] >= 0 || sub < 0 || size_t(sub) >= count ? -1 : sub;
    };
    std::vector<uint8_t> entered(n, 0), left(n, 0);
    for (const GraphEdge& edge : graph.edges) {
        const int32_t a = innermost(edge.from), b = innermost(edge.to);
        if (a < 0 || a != b || edge.from == edge.to) continue;
        entered[size_t(edge.to)] = 1;
        left[size_t(edge.from)] = 1;
    }
    const int32_t none = -1;
    std::vector<int32_t> firstNode(count, none), lastNode(count, none), entryNode(count, none), exitNode(count, none);
    auto lower = [](int32_t& at, int32_t v) { at = at == -1 ? v : std::min(at, v); };
    auto higher = [](int32_t& at, int32_t v) { at = std::max(at, v); };
    for (size_t v = 0; v < n; ++v) {
        const int32_t sub = innermost(int32_t(v));
        if (sub < 0) continue;
        lower(firstNode[size_t(sub)], int32_t(v));
        higher(lastNode[size_t(sub)], int32_t(v));
        if (!entered[v]) lower(entryNode[size_t(sub)], int32_t(v));
        if (!left[v]) higher(exitNode[size_t(sub)], int32_t(v));
    }
    for (size_t s = count; s-- > 0;) {
        const int32_t p = parent[s];
        if (p < 0) continue;
        if (firstNode[s] >= 0) lower(firstNode[size_t(p)], firstNode[s]);
        higher(lastNode[size_t(p)], lastNode[s]);
        if (entryNode[s] >= 0) lower(entryNode[size_t(p)], entryNode[s]);
        higher(exitNode[size_t(p)], exitNode[s]);
    }
    std::vector<int32_t> remap(n, 0);
    for (size_t v = 0; v < n; ++v)
        if (standsFor[v] >= 0 && firstNode[size_t(standsFor[v])] < 0) standsFor[v] = -1;  // an empty subgraph
    for (GraphEdge& edge : graph.edges) {
        const int32_t from = standsFor[size_t(edge.from)], to = standsFor[size_t(edge.to)];
        if (from >= 0) edge.from = exitNode[size_t(from)] >= 0 ? exitNode[size_t(from)] : lastNode[size_t(from)];
        if (to >= 0) edge.to = entryNode[size_t(to)] >= 0 ? entryNode[size_t(to)] : firstNode[size_t(to)];
    }
    int32_t kept = 0;
    for (size_t v = 0; v < n; ++v) {
        remap[v] = standsFor[v] >= 0 ? -1 : kept;
        if (standsFor[v] >= 0) {
            graph.nodeIndex.erase(graph.nodes[v].id);
            continue;
        }
        if (size_t(kept) != v) graph.nodes[size_t(kept)] = std::move(graph.nodes[v]);
        ++kept;
    }
    graph.nodes.resize(size_t(kept));
    for (auto& [id, index] : graph.nodeIndex) index = remap[size_t(index)];
    for (GraphEdge& edge : graph.edges) {
        edge.from = remap[size_t(edge.from)];
        edge.to = remap[size_t(edge.to)];
    }
    for (Subgraph& sub : graph.subgraphs) {
        size_t at = 0;
        for (int32_t v : sub.nodes)
            if (v >= 0 && size_t(v) < n && remap[size_t(v)] >= 0) sub.nodes[at++] = remap[size_t(v)];
        sub.nodes.resize(at);
    }
}

}  // namespace

std::vector<std::wstring> SplitFlowchartStatements(const std::wstring& source) {
    std::vector<std::wstring> statements;
    std::wstring current;
    bool inQuotes = false;
    int depth = 0;
    bool blank = true;     // current holds white space only
    bool comment = false;  // current begins with "%%"
    bool indent = false;   // behind a line feed inside quotes: the next line's indentation is dropped
    // Only a quote that opens a label (behind a bracket, a '|' or the dashes of a link) runs over line
    // feeds; one inside a label's text (‘A[5" screen]’) ends at its line feed as before.
    bool labelQuote = false;
    wchar_t lastMark = 0;  // the last unit of current that is not white space
    // A quote that no later quote closes ends at its line feed, so a stray one cannot take the rest of the
    // text; one search for the last quote tells that for every line.
    const size_t lastQuote = source.rfind(L'"');
    const size_t lastClose = source.rfind(L"}%%");
    const size_t lastBrace = source.rfind(L'}');
    int shapeData = -1;    // the depth outside an open "@{", or -1
    size_t lineStart = 0;  // where the current line's text begins in current
    size_t firstMark = 0;  // where current's first unit that is not white space stands
    bool endedOpen = false;  // the line joined last ended in a link or '&'; blank lines after it go on
    CountReaderWork(source.size());
    auto flush = [&]() {
        std::wstring statement = TrimWhitespace(current);
        if (!statement.empty() && statement.compare(0, 2, L"%%") != 0) statements.push_back(std::move(statement));
        current.clear();
        inQuotes = false;
        depth = 0;
        blank = true;
        comment = false;
        indent = false;
        labelQuote = false;
        lastMark = 0;
        shapeData = -1;
        lineStart = 0;
        endedOpen = false;
    };
    // The statement goes on over a line feed, which becomes the given unit; the next line's indentation goes.
    auto join = [&](wchar_t unit) {
        while (!current.empty() && (current.back() == L' ' || current.back() == L'\t')) current.pop_back();
        current.push_back(unit);
        lineStart = current.size();
        indent = true;
    };
    for (size_t i = 0; i < source.size(); ++i) {
        const wchar_t c = source[i];
        if (c == L'\r') continue;
        if (indent && (c == L' ' || c == L'\t')) continue;
        indent = false;
        if (c == L'\n') {
            if (inQuotes && labelQuote && !comment && lastQuote != std::wstring::npos && lastQuote > i) {
                // A quoted label runs on to its closing quote; its lines are joined by line feeds.
                join(L'\n');
                continue;
            }
            if (!inQuotes && !comment && !blank) {
                // A node's "@{" runs on to its '}', one pair of its data on each line.
                if (shapeData >= 0 && lastBrace != std::wstring::npos && lastBrace > i) {
                    join(L'\n');
                    continue;
                }
                // A link or a '&' at the end of this line (or of the last one joined, when this one is
                // blank) or at the start of the next joins the two lines.
                const bool blankLine = lineStart > 0 && current.size() == lineStart;
                const bool endsOpen = blankLine ? endedOpen : EndsOpen(current, lineStart, firstMark);
                if (depth == 0 && !LineIsFence(source, i + 1) && (endsOpen || LineContinues(source, i + 1))) {
                    join(L' ');
                    endedOpen = endsOpen;
                    continue;
                }
            }
            flush();
            continue;
        }
        if (blank && !std::iswspace(c)) {
            blank = false;
            firstMark = current.size();
            comment = c == L'%' && i + 1 < source.size() && source[i + 1] == L'%';
            // A directive over several lines is dropped whole, with the rest of the line it closes on.
            if (const size_t end = comment ? DirectiveLineEnd(source, i, lastClose) : std::wstring::npos;
                end != std::wstring::npos) {
                CountReaderWork(end - i);
                current.clear();
                flush();
                i = end;
                continue;
            }
            // The accessible title and description run to the line's end, and an "accDescr {" block to its
            // '}', whatever quotes or ';' they hold: one statement each, which the reader ignores.
            if ((c == L'a' || c == L'A') && IsAccessibilityStatement(source.substr(i, 9))) {
                size_t behind = i + 8;  // the keyword's length
                while (behind < source.size() && (source[behind] == L' ' || source[behind] == L'\t')) ++behind;
                const bool block = AccessibilityBlockBrace(source.substr(i, behind + 1 - i)) != std::wstring::npos;
                // Every unit up to the end found is taken into the statement, so no unit is searched twice.
                size_t end = block ? source.find(L'}', behind) : source.find(L'\n', i);
                end = end == std::wstring::npos ? source.size() : block ? end + 1 : end;
                CountReaderWork(end - i);
                current = source.substr(i, end - i);
                flush();
                i = end - 1;
                continue;
            }
        }
        if (c == L'"') {
            inQuotes = !inQuotes;
            if (inQuotes) labelQuote = lastMark && std::wcschr(L"[({|>/\\-=.", lastMark);
        } else if (!inQuotes) {
            if (c == L'(' || c == L'[' || c == L'{') {
                if (c == L'{' && shapeData < 0 && !current.empty() && current.back() == L'@') shapeData = depth;
                ++depth;
            } else if (c == L')' || c == L']' || c == L'}') {
                if (depth > 0) --depth;
                if (c == L'}' && depth == shapeData) shapeData = -1;
            } else if (c == L';' && depth == 0) {
                flush();
                continue;
            }
        }
        if (!std::iswspace(c)) lastMark = c;
        current.push_back(c);
    }
    flush();
    return statements;
}

bool ParseFlowchart(Graph& graph, const std::wstring& source) {
    FlowchartParser parser;
    parser.graph = &graph;
    const std::vector<std::wstring> statements = SplitFlowchartStatements(source);
    size_t next = 0;
    if (next < statements.size() && statements[next] == L"---") {
        ++next;
        while (next < statements.size() && statements[next] != L"---") ++next;
        if (next == statements.size()) return false;
        ++next;
    }
    if (next >= statements.size()) return false;
    const std::wstring header = ToLowerCopy(statements[next++]);
    const size_t blank = header.find_first_of(L" \t");
    const std::wstring word = header.substr(0, blank);
    if (word != L"flowchart" && word != L"graph" && word != L"flowchart-elk") return false;
    const std::wstring direction =
        blank == std::wstring::npos ? std::wstring() : TrimWhitespace(header.substr(blank + 1));
    graph.direction = direction == L"bt" ? L'U' : direction == L"lr" ? L'R' : direction == L"rl" ? L'L' : L'D';
    for (; next < statements.size(); ++next) ParseFlowchartStatement(parser, statements[next]);
    ResolveSubgraphReferences(graph);
    return !parser.lost && !graph.nodes.empty();
}

void ParseFlowchartStatement(FlowchartParser& parser, const std::wstring& statement) {
    const std::wstring lower = ToLowerCopy(statement);
    if (StartsWithKeyword(lower, L"subgraph")) {
        OpenSubgraph(parser, statement);
        return;
    }
    if (lower == L"end") {
        if (!parser.subgraphStack.empty()) parser.subgraphStack.pop_back();
        return;
    }
    if (IsAccessibilityStatement(statement)) return;
    for (const wchar_t* ignored : {L"direction", L"click", L"linkstyle", L"title"})
        if (StartsWithKeyword(lower, ignored)) return;
    // ‘e1@{ animate: true }’ sets what a named link looks like in motion, which is not drawn here.
    size_t named = 0;
    while (named < statement.size() && IdentifierCharClass(statement[named])) ++named;
    if (named > 0 && At(statement, named, L"@{") && parser.edgeIds.count(statement.substr(0, named))) return;
    if (StartsWithKeyword(lower, L"style")) {
        StyleNode(parser, statement);
    } else if (StartsWithKeyword(lower, L"classdef")) {
        DefineClasses(parser, statement);
    } else if (StartsWithKeyword(lower, L"class")) {
        AssignClass(parser, statement);
    } else {
        ParseNodeChain(parser, statement);
    }
}

bool ParseNodeChain(FlowchartParser& parser, const std::wstring& statement, size_t* stop) {
    size_t pos = 0;
    // Where reading stopped: the statement is lost when what is left there still holds a link, or (behind a
    // link whose target could not be read) anything at all.
    auto stopAt = [&](bool afterLink) {
        if (stop) *stop = pos;
        size_t rest = pos;
        SkipSpace(statement, rest);
        if (afterLink ? rest < statement.size() && statement.compare(rest, 2, L"%%") != 0 : RestHoldsLink(statement, pos))
            parser.lost = true;
        return false;
    };
    std::vector<int32_t> sources;
    if (!ParseNodeGroup(parser, statement, pos, sources)) return stopAt(false);
    std::vector<int32_t> targets;
    for (;;) {
        SkipSpace(statement, pos);
        if (pos >= statement.size()) return true;
        // A link may be named (‘A e1@--> B’); the name is read over.
        size_t name = pos;
        while (name < statement.size() && IdentifierCharClass(statement[name])) ++name;
        if (name > pos && name + 1 < statement.size() && statement[name] == L'@' && statement[name + 1] != L'{') {
            parser.edgeIds.insert(statement.substr(pos, name - pos));
            pos = name + 1;
        }
        EdgeSpec spec;
        if (!ParseEdgeOperator(statement, pos, spec)) return stopAt(false);
        SkipSpace(statement, pos);
        targets.clear();
        if (!ParseNodeGroup(parser, statement, pos, targets)) return stopAt(true);
        for (int32_t from : sources) {
            for (int32_t to : targets) {
                GraphEdge edge;
                edge.from = from;
                edge.to = to;
                edge.lineStyle = spec.lineStyle;
                edge.endHead = spec.endHead;
                edge.startHead = spec.startHead;
                edge.label = spec.label;
                parser.graph->edges.push_back(std::move(edge));
            }
        }
        sources.swap(targets);
    }
}

bool ParseNodeGroup(FlowchartParser& parser, const std::wstring& statement, size_t& pos, std::vector<int32_t>& nodes) {
    for (;;) {
        SkipSpace(statement, pos);
        const int32_t node = ParseNodeRef(parser, statement, pos);
        if (node < 0) return false;
        nodes.push_back(node);
        SkipSpace(statement, pos);
        if (pos >= statement.size() || statement[pos] != L'&') return true;
        ++pos;
    }
}

bool IsNodeIdUnit(const std::wstring& statement, size_t pos) {
    const wchar_t c = statement[pos];
    if (IdentifierCharClass(c) || (c && std::wcschr(L".*!?#$+'/\\", c))) return true;
    // A '-' or '=' between the units of a name (my-node), not the start of a link (A-->B, A-.-B, A==>B).
    return (c == L'-' || c == L'=') && pos + 1 < statement.size() && IdentifierCharClass(statement[pos + 1]);
}

int32_t ParseNodeRef(FlowchartParser& parser, const std::wstring& statement, size_t& pos) {
    const size_t start = pos;
    while (pos < statement.size() && IsNodeIdUnit(statement, pos) &&
           (pos > start || (statement[pos] != L'-' && statement[pos] != L'=')))
        ++pos;
    if (pos == start) return -1;
    Graph& graph = *parser.graph;
    const std::wstring id = statement.substr(start, pos - start);
    int32_t index = 0;
    auto found = graph.nodeIndex.find(id);
    if (found != graph.nodeIndex.end()) {
        index = found->second;
    } else {
        index = int32_t(graph.nodes.size());
        GraphNode node;
        node.id = id;
        node.label = id;
        auto pending = parser.pendingStyles.find(id);
        if (pending != parser.pendingStyles.end())
            for (const StyleSpec& spec : pending->second) ApplyNodeStyle(node, spec);
        graph.nodes.push_back(std::move(node));
        graph.nodeIndex.emplace(id, index);
    }
    GraphNode& node = graph.nodes[size_t(index)];
    if (At(statement, pos, L"@{"))
        ReadShapeData(node, statement, pos);
    else
        ReadShape(node, statement, pos);
    while (At(statement, pos, L":::")) {
        pos += 3;
        const size_t nameStart = pos;
        // Class names are CSS names and may hold a '-' between their letters (warn-box); a '-' that
        // begins a link (A:::warn-->B, A:::warn --- B) ends the name.
        while (pos < statement.size() && (IdentifierCharClass(statement[pos]) ||
                                          (statement[pos] == L'-' && pos > nameStart && pos + 1 < statement.size() &&
                                           IdentifierCharClass(statement[pos + 1]))))
            ++pos;
        node.classes.push_back(statement.substr(nameStart, pos - nameStart));
    }
    if (!parser.subgraphStack.empty() && node.subgraph < 0) {
        node.subgraph = parser.subgraphStack.back();
        graph.subgraphs[size_t(node.subgraph)].nodes.push_back(index);
    }
    return index;
}

bool ParseEdgeOperator(const std::wstring& statement, size_t& pos, EdgeSpec& edge) {
    edge = EdgeSpec();
    size_t p = pos;
    // A circle or cross before the link marks the source end when the same mark ends the link (o--o, x--x);
    // before any other end it is dropped, and the link is read as written behind it.
    ArrowHead startMark = ArrowHead::None;
    if (p < statement.size() && statement[p] == L'<') {
        edge.startHead = ArrowHead::Arrow;
        ++p;
    } else if (p + 1 < statement.size() && (statement[p] == L'o' || statement[p] == L'x') &&
               (statement[p + 1] == L'-' || statement[p + 1] == L'=')) {
        startMark = statement[p] == L'o' ? ArrowHead::Circle : ArrowHead::Cross;
        ++p;
    }
    if (p + 2 > statement.size()) return false;
    const wchar_t c = statement[p];
    if (c == L'~' && statement[p + 1] == L'~' && p + 2 < statement.size() && statement[p + 2] == L'~' &&
        edge.startHead == ArrowHead::None && startMark == ArrowHead::None) {
        // An invisible link: laid out like any other, drawn as nothing.
        edge.lineStyle = LineStyle::Invisible;
        edge.endHead = ArrowHead::None;
        while (p < statement.size() && statement[p] == L'~') ++p;
    } else if (c == L'-' && statement[p + 1] == L'.') {
        edge.lineStyle = LineStyle::Dotted;
        p += 2;
        if (p >= statement.size()) return false;
        if (statement[p] == L' ') {
            const size_t close = FindCounted(statement, L".-", p);
            if (close == std::wstring::npos) return false;
            edge.label = CleanLabelText(statement.substr(p, close - p));
            p = close + 2;
        } else {
            while (p < statement.size() && statement[p] == L'.') ++p;
            if (p >= statement.size() || statement[p] != L'-') return false;
            while (p < statement.size() && statement[p] == L'-') ++p;
        }
        edge.endHead = ParseArrowHead(statement, p);
    } else if ((c == L'-' || c == L'=') && statement[p + 1] == c) {
        edge.lineStyle = c == L'-' ? LineStyle::Solid : LineStyle::Thick;
        const size_t runStart = p;
        while (p < statement.size() && statement[p] == c) ++p;
        const ArrowHead head = ParseArrowHead(statement, p);
        if (head != ArrowHead::None) {
            edge.endHead = head;
        } else if (p - runStart == 2) {
            // An inline label, usually written after a blank; "A--text-->B" without one is as common and
            // is read alike, rather than losing the edge and the node behind it.
            if (p >= statement.size()) return false;
            const wchar_t pair[3] = {c, c, 0};
            const size_t close = FindCounted(statement, pair, p);
            if (close == std::wstring::npos) return false;
            edge.label = CleanLabelText(statement.substr(p, close - p));
            p = close;
            while (p < statement.size() && statement[p] == c) ++p;
            edge.endHead = ParseArrowHead(statement, p);
        } else {
            edge.endHead = ArrowHead::None;
        }
    } else {
        return false;
    }
    if (startMark != ArrowHead::None && edge.endHead == startMark) edge.startHead = startMark;
    size_t q = p;
    SkipSpace(statement, q);
    if (q < statement.size() && statement[q] == L'|') {
        const size_t close = FindCounted(statement, L"|", q + 1);
        if (close != std::wstring::npos) {
            edge.label = CleanLabelText(statement.substr(q + 1, close - q - 1));
            p = close + 1;
        }
    }
    pos = p;
    return true;
}

ArrowHead ParseArrowHead(const std::wstring& statement, size_t& pos) {
    if (pos >= statement.size()) return ArrowHead::None;
    const wchar_t c = statement[pos];
    if (c == L'>') {
        ++pos;
        return ArrowHead::Arrow;
    }
    if (c == L'x' || c == L'o') {
        if (pos + 1 < statement.size() && IdentifierCharClass(statement[pos + 1])) return ArrowHead::None;
        ++pos;
        return c == L'x' ? ArrowHead::Cross : ArrowHead::Circle;
    }
    return ArrowHead::None;
}
