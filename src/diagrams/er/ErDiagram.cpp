/*
 * Reads the lines of an entity relationship diagram into the parser's Graph, one entity node per
 * entity and one edge per relationship. ParseErDiagram walks the lines after the header and
 * collects attribute blocks into EntityInfo. It passes relationship lines to ParseErRelationship,
 * which finds the cardinality and link token and decodes both ends through the kCardinalities
 * table. ResolveEntity turns a written reference, with an optional alias, into a node index, and
 * entities stays parallel to graph->nodes. After the last line, each EntityInfo becomes its node's
 * member lines.
 */
#include "diagrams/er/ErDiagram.h"

#include <cwctype>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// The two spellings of each cardinality: the one whose crow's foot or bar faces the link from the left
// and the one that faces it from the right. Either may stand on either side of the link.
struct Cardinality {
    // Each spelling holds two characters and the terminating zero.
    wchar_t left[3];
    wchar_t right[3];
    ArrowHead head;
};
// '||' reads the same both ways; '}o' and 'o{' both mean zero or more.
constexpr Cardinality kCardinalities[] = {
    {L"||", L"||", ArrowHead::ExactlyOne},
    {L"|o", L"o|", ArrowHead::ZeroOrOne},
    {L"}o", L"o{", ArrowHead::ZeroOrMore},
    {L"}|", L"|{", ArrowHead::OneOrMore},
};

}  // namespace

// An id already known returns its index; a new one adds an Entity node and an EntityInfo at the
// same index.
int32_t ErDiagramParser::GetOrAddEntity(const std::wstring& id) {
    auto found = graph->nodeIndex.find(id);
    if (found != graph->nodeIndex.end()) return found->second;
    GraphNode node;
    node.id = id;
    node.label = id;
    node.shape = NodeShape::ClassBox;
    node.kind = NodeKind::Entity;
    const int32_t index = int32_t(graph->nodes.size());
    graph->nodes.push_back(std::move(node));
    EntityInfo info;
    info.name = id;
    entities.push_back(std::move(info));
    graph->nodeIndex.emplace(id, index);
    return index;
}

// 'p[Person]' finds or makes entity p and shows it as Person. The style class is stripped first so
// that ']' can be the last character. An empty alias keeps the name, and a later alias for the
// same entity replaces an earlier one.
int32_t ErDiagramParser::ResolveEntity(const std::wstring& text) {
    const std::wstring reference = StripCssClassSuffix(text);
    const size_t open = reference.find(L'[');
    if (open == std::wstring::npos || reference.empty() || reference.back() != L']') return GetOrAddEntity(reference);
    const size_t close = reference.size() - 1;
    const std::wstring alias = CleanLabelText(reference.substr(open + 1, close - open - 1));
    const int32_t index = GetOrAddEntity(TrimWhitespace(reference.substr(0, open)));
    if (!alias.empty()) entities[size_t(index)].name = alias;
    return index;
}

// Either spelling matches on either side, so the direction a mark faces is not checked.
int ParseErCardinality(wchar_t first, wchar_t second) {
    for (const Cardinality& c : kCardinalities)
        if ((first == c.left[0] && second == c.left[1]) || (first == c.right[0] && second == c.right[1]))
            return int(c.head);
    return -1;
}

bool ParseErRelationship(ErDiagramParser& parser, const std::wstring& line) {
    if (line.size() < 7) return false;
    // The token is six units: a left cardinality, the link "--" or "..", a right cardinality, with white
    // space before it; i is the position of the right cardinality.
    size_t i = 5;
    int startHead = -1, endHead = -1;
    for (; i + 1 < line.size(); ++i) {
        const wchar_t a = line[i - 2], b = line[i - 1];
        if (!((a == L'-' && b == L'-') || (a == L'.' && b == L'.'))) continue;
        if (!std::iswspace(line[i - 5])) continue;
        startHead = ParseErCardinality(line[i - 4], line[i - 3]);
        endHead = ParseErCardinality(line[i], line[i + 1]);
        // A link whose marks don't parse is passed over, so the first link with valid marks on
        // both sides wins.
        if (startHead >= 0 && endHead >= 0) break;
    }
    // Without a break the loop ends at i + 1 == size, which means no token was found.
    if (i + 1 >= line.size()) return false;
    // i - 4 is where the left cardinality starts and i + 2 is just after the right one: in the
    // example, left is 'A' and right is 'B : has' before the label is split off.
    const std::wstring left = TrimWhitespace(line.substr(0, i - 4));
    std::wstring right = TrimWhitespace(line.substr(i + 2));
    std::wstring label;
    const size_t colon = FindLabelColon(right);  // not the colons of ‘B:::class’
    if (colon != std::wstring::npos) {
        label = CleanLabelText(right.substr(colon + 1));
        right = TrimWhitespace(right.substr(0, colon));
    }
    if (left.empty() || right.empty()) return false;
    GraphEdge edge;
    edge.from = parser.ResolveEntity(left);
    edge.to = parser.ResolveEntity(right);
    edge.startHead = ArrowHead(startHead);
    edge.endHead = ArrowHead(endHead);
    // The character just before the right cardinality decides the style: '..' is dotted and '--'
    // is solid.
    edge.lineStyle = line[i - 1] == L'.' ? LineStyle::Dotted : LineStyle::Solid;
    edge.label = std::move(label);
    parser.graph->edges.push_back(std::move(edge));
    return true;
}

// Inside a block, every line but '}' is an attribute, cut at its first double quote and with tabs
// made blanks. A line that ends up empty adds nothing.
bool ParseErDiagram(ErDiagramParser& parser, const std::vector<std::wstring>& lines) {
    int32_t openBlock = -1;  // the entity whose attribute block is open
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::wstring& line = lines[n];
        if (openBlock >= 0) {
            if (line == L"}") {
                openBlock = -1;
                continue;
            }
            std::wstring attribute = line;
            const size_t quote = attribute.find(L'"');
            if (quote != std::wstring::npos) attribute = TrimWhitespace(attribute.substr(0, quote));
            TabsToBlanks(attribute);
            if (!attribute.empty()) parser.entities[size_t(openBlock)].attributes.push_back(std::move(attribute));
            continue;
        }
        const std::wstring lower = ToLowerCopy(line);
        if (StartsWithKeyword(lower, L"direction")) {
            SetGraphDirection(*parser.graph, line.substr(9));
            continue;
        }
        if (SkipAccessibilityStatement(lines, n)) continue;  // else "accDescr {" would open an entity
        if (StartsWithKeyword(lower, L"title") || StartsWithKeyword(lower, L"style") ||
            StartsWithKeyword(lower, L"classdef") || StartsWithKeyword(lower, L"class"))
            continue;
        if (ParseErRelationship(parser, line)) continue;
        // A line holding a link that was not read marks the result lost, but it is still checked
        // for '{' below.
        if (line.find(L"--") != std::wstring::npos || line.find(L"..") != std::wstring::npos) parser.lost = true;
        if (line.back() == L'{') {
            openBlock = parser.ResolveEntity(line.substr(0, line.size() - 1));
            continue;
        }
        // A single word, with no blank or tab, declares an entity without attributes.
        if (line.find_first_of(L" \t") == std::wstring::npos) parser.ResolveEntity(line);
    }
    Graph& graph = *parser.graph;
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        const EntityInfo& info = parser.entities[i];
        GraphNode& node = graph.nodes[i];
        node.memberLines.clear();
        node.memberLines.push_back(info.name);
        node.memberLines.insert(node.memberLines.end(), info.attributes.begin(), info.attributes.end());
        node.titleLine = 1;
        node.attributeCount = int32_t(info.attributes.size());
        node.label = info.name;
    }
    return !parser.lost && !graph.nodes.empty();
}
