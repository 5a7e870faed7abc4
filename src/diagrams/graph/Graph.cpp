/*
 * Hands a diagram's text to the reader of its kind and keeps the style rules the graph kinds
 * share. ParseDiagramSource splits the text into lines, detects the kind and looks it up in
 * kGraphReaders: flowcharts read the whole source, while the class, state and ER readers take the
 * lines through a parser object pointed at the graph. Styles are layered: ParseStyleSpec turns a
 * "key:value" list into a StyleSpec, MergeStyle lays one spec over another flag by flag,
 * ApplyNodeStyle folds a spec into a node's own fields, and ResolveNodeStyle stacks the class
 * "default", the node's classes and its own fields, later layers winning.
 */
#include "diagrams/graph/Graph.h"

#include <cwchar>
#include <cwctype>

#include "diagrams/DiagramText.h"
#include "diagrams/class/ClassDiagram.h"
#include "diagrams/er/ErDiagram.h"
#include "diagrams/flowchart/Flowchart.h"
#include "diagrams/state/StateDiagram.h"
#include "document/Document.h"

namespace {

// The reader of each graph kind. Kinds without a reader here show their source.
using GraphReader = bool (*)(Graph& graph, const std::wstring& source, const std::vector<std::wstring>& lines);

struct GraphKindReader {
    DiagramKind kind;
    GraphReader read;
};

// Each entry is a captureless lambda, so it converts to the plain GraphReader pointer. It adapts
// one reader to the common signature and ignores whichever of source or lines that reader does not
// use.
const GraphKindReader kGraphReaders[] = {
    {DiagramKind::Flowchart,
     [](Graph& g, const std::wstring& source, const std::vector<std::wstring>&) { return ParseFlowchart(g, source); }},
    {DiagramKind::Class,
     [](Graph& g, const std::wstring&, const std::vector<std::wstring>& lines) {
         // The parser lives only for this call and writes straight into g through its graph
         // pointer.
         ClassDiagramParser parser;
         parser.graph = &g;
         return ParseClassDiagram(parser, lines);
     }},
    {DiagramKind::State,
     [](Graph& g, const std::wstring&, const std::vector<std::wstring>& lines) {
         StateDiagramParser parser;
         parser.graph = &g;
         return ParseStateDiagram(parser, lines);
     }},
    {DiagramKind::ER,
     [](Graph& g, const std::wstring&, const std::vector<std::wstring>& lines) {
         ErDiagramParser parser;
         parser.graph = &g;
         return ParseErDiagram(parser, lines);
     }},
};

// Copies the node's style fields into a StyleSpec so they can be layered like any class style.
StyleSpec NodeOwnStyle(const GraphNode& node) {
    StyleSpec own;
    own.hasFill = node.hasFill;
    own.hasStroke = node.hasStroke;
    own.hasColor = node.hasColor;
    own.fill = node.fill;
    own.stroke = node.stroke;
    own.color = node.color;
    own.strokeWidth = node.strokeWidth;
    return own;
}

}  // namespace

bool ParseDiagramSource(const std::wstring& source, Graph& graph, std::vector<std::wstring>& lines, DiagramKind& kind) {
    lines = SplitDiagramLines(source);
    kind = DetectDiagramKind(lines);
    for (const GraphKindReader& reader : kGraphReaders)
        if (reader.kind == kind) return reader.read(graph, source, lines) && !graph.nodes.empty();
    return false;
}

void SetGraphDirection(Graph& graph, const std::wstring& word) {
    // Trimmed and lowercased first, so " LR " sets 'R'.
    const std::wstring w = ToLowerCopy(TrimWhitespace(word));
    if (w == L"lr")
        graph.direction = L'R';
    else if (w == L"rl")
        graph.direction = L'L';
    else if (w == L"bt")
        graph.direction = L'U';
    else if (w == L"tb" || w == L"td")
        graph.direction = L'D';
}

StyleSpec ParseStyleSpec(const std::wstring& text) {
    StyleSpec spec;
    size_t start = 0;
    // The loop uses <= so the piece after the last comma is read; after that piece start is
    // size()+1, which ends the loop. For example, "fill:#f00,stroke-width:2px" yields two pieces,
    // and an empty text yields one empty piece.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring piece = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = piece.find(L':');
        // Pieces without a colon, unknown keys and colours that ParseColor rejects leave the spec
        // unchanged. A repeated key is overwritten by its later piece.
        if (colon == std::wstring::npos) continue;
        const std::wstring key = ToLowerCopy(TrimWhitespace(piece.substr(0, colon)));
        const std::wstring value = TrimWhitespace(piece.substr(colon + 1));
        uint32_t colour = 0;
        if (key == L"fill" && ParseColor(value, colour)) {
            spec.hasFill = true;
            spec.fill = colour;
        } else if (key == L"stroke" && ParseColor(value, colour)) {
            spec.hasStroke = true;
            spec.stroke = colour;
        } else if (key == L"color" && ParseColor(value, colour)) {
            spec.hasColor = true;
            spec.color = colour;
        } else if (key == L"stroke-width") {
            // The leading decimal number: "2px" is 2, no digits at all is 0.
            double number = 0;
            double fraction = 0;
            size_t i = 0;
            for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i)
                number = number * 10 + (value[i] - L'0');
            // Only digits after one dot count: "1.25px" gives 1 + 0.2 + 0.05 = 1.25. A sign is not
            // read, so "-1" gives 0.
            if (i < value.size() && value[i] == L'.') {
                double unit = 0.1;
                for (++i; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i, unit /= 10)
                    fraction += (value[i] - L'0') * unit;
            }
            spec.strokeWidth = number + fraction;
        }
    }
    return spec;
}

void MergeStyle(StyleSpec& target, const StyleSpec& source) {
    if (source.hasFill) {
        target.hasFill = true;
        target.fill = source.fill;
    }
    if (source.hasStroke) {
        target.hasStroke = true;
        target.stroke = source.stroke;
    }
    if (source.hasColor) {
        target.hasColor = true;
        target.color = source.color;
    }
    // A width of 0 means unset, so it never clears a width that an earlier layer set.
    if (source.strokeWidth > 0) target.strokeWidth = source.strokeWidth;
}

void ApplyNodeStyle(GraphNode& node, const StyleSpec& spec) {
    // The node's own fields are taken out as a spec, merged and written back, so flags the spec
    // does not set keep their old colours.
    StyleSpec own = NodeOwnStyle(node);
    MergeStyle(own, spec);
    node.hasFill = own.hasFill;
    node.hasStroke = own.hasStroke;
    node.hasColor = own.hasColor;
    node.fill = own.fill;
    node.stroke = own.stroke;
    node.color = own.color;
    node.strokeWidth = own.strokeWidth;
}

StyleSpec ResolveNodeStyle(const Graph& graph, const GraphNode& node) {
    StyleSpec style;
    auto found = graph.classDefs.find(L"default");
    if (found != graph.classDefs.end()) MergeStyle(style, found->second);
    // Names with no classDef are skipped. A class listed twice is merged twice, which changes
    // nothing.
    for (const std::wstring& name : node.classes) {
        found = graph.classDefs.find(name);
        if (found != graph.classDefs.end()) MergeStyle(style, found->second);
    }
    MergeStyle(style, NodeOwnStyle(node));
    return style;
}
