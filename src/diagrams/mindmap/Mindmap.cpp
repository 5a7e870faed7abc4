// Mindmap.cpp - reading a mindmap into its tree and placing the tree.
#include "diagrams/mindmap/Mindmap.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <utility>

#include "diagrams/DiagramText.h"

namespace {

// Leading white space counts as indentation: a space 1, a tab 4, a carriage return nothing.
int Indentation(const std::wstring& line) {
    int n = 0;
    for (wchar_t c : line) {
        if (c == L' ') n += 1;
        else if (c == L'\t') n += 4;
        else if (c != L'\r') break;
    }
    return n;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.compare(0, std::wcslen(prefix), prefix) == 0; }

// Where a Markdown string opens on a line ("` right after a double quote) without closing on it: its text
// goes on over the following lines.
bool OpensMarkdownString(const std::wstring& line) {
    // Only the first opening pair counts, and the closing pair is searched for from two characters
    // after it, so the backtick of the opening pair cannot also be read as the start of a closing
    // one: a line holding just "` followed by " still opens a string.
    size_t open = line.find(L"\"`");
    return open != std::wstring::npos && line.find(L"`\"", open + 2) == std::wstring::npos;
}

void ReadNodeText(const std::wstring& line, MindmapNode& node) {
    // The first bracket character ends the node's id. The opening picks the shape: "((" or ")"
    // gives a circle, "{{" a hexagon, "[" a square, and a single "(" leaves the shape unchanged.
    size_t w = line.find_first_of(L"([{)");
    if (w == std::wstring::npos) {
        node.text = MarkdownStringText(CleanLabelText(line));
        return;
    }
    std::wstring part = line.substr(w);
    if (StartsWith(part, L"((")) node.shape = MindmapShape::Circle;
    else if (StartsWith(part, L"{{")) node.shape = MindmapShape::Hexagon;
    else if (StartsWith(part, L"[")) node.shape = MindmapShape::Square;
    else if (StartsWith(part, L")")) node.shape = MindmapShape::Circle;
    // Bracket characters are trimmed from both ends of the part: "a((Hello))" gives "Hello". When
    // nothing lies between them, as in "id()", the id before the bracket becomes the text.
    size_t b = part.find_first_not_of(L"([{)");
    size_t e = part.find_last_not_of(L")]}(");
    std::wstring text = b == std::wstring::npos || e == std::wstring::npos || e < b ? std::wstring()
                                                                                      : part.substr(b, e + 1 - b);
    node.text = MarkdownStringText(CleanLabelText(text.empty() ? line.substr(0, w) : text));
}

}  // namespace

bool ReadMindmap(const std::wstring& source, std::vector<MindmapNode>& nodes) {
    nodes.clear();
    std::vector<std::pair<int, int>> stack;  // (indentation, node) of the open ancestors
    bool headerSeen = false;
    bool inFrontMatter = false;
    bool frontMatterSeen = false;
    // The last "}%%" of the whole source is handed to every DirectiveLineEnd call as a bound.
    const size_t lastClose = source.rfind(L"}%%");
    size_t begin = 0;
    // The loop runs while begin <= size, so a last line without a line feed is still read. After
    // the final line feed begin passes the size and reading stops.
    while (begin <= source.size()) {
        size_t lf = source.find(L'\n', begin);
        size_t end = lf == std::wstring::npos ? source.size() : lf;
        std::wstring raw = source.substr(begin, end - begin);
        const size_t lineStart = begin;
        begin = end + 1;
        int indent = Indentation(raw);
        std::wstring line = TrimWhitespace(raw);
        if (inFrontMatter) {
            if (line == L"---") inFrontMatter = false;
            continue;
        }
        size_t lead = lineStart;
        while (lead < end && std::iswspace(source[lead])) ++lead;
        // When a directive is found at the line's first non-blank character, reading resumes after
        // the end DirectiveLineEnd reports, which may lie on a later line.
        if (const size_t directiveEnd = DirectiveLineEnd(source, lead, lastClose); directiveEnd != std::wstring::npos) {
            begin = directiveEnd + 1;  // a directive over several lines is dropped whole
            continue;
        }
        if (line.empty() || StartsWith(line, L"%%")) continue;
        // Only a "---" met before the header opens front matter, and only once; its lines are
        // skipped up to the next "---". The first other line is the header and is dropped whatever
        // it holds.
        if (!headerSeen) {
            if (line == L"---" && !frontMatterSeen) {
                inFrontMatter = frontMatterSeen = true;
                continue;
            }
            headerSeen = true;
            continue;
        }
        // Lines beginning with "::" never become nodes.
        if (StartsWith(line, L"::")) continue;

        // The continuation lines are trimmed and joined with line feeds up to the first one
        // holding the closing pair, or to the end of the source. The node keeps the indentation of
        // its first line.
        if (OpensMarkdownString(line)) {
            // The lines up to the one that closes the string are the rest of this node's text.
            while (begin <= source.size()) {
                size_t next = source.find(L'\n', begin);
                size_t stop = next == std::wstring::npos ? source.size() : next;
                std::wstring more = TrimWhitespace(source.substr(begin, stop - begin));
                begin = stop + 1;
                line += L'\n';
                line += more;
                if (more.find(L"`\"") != std::wstring::npos) break;
            }
        }
        MindmapNode node;
        ReadNodeText(line, node);
        while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
        int index = int(nodes.size());
        if (!stack.empty()) {
            node.parent = stack.back().second;
            node.depth = nodes[size_t(node.parent)].depth + 1;
        } else if (!nodes.empty()) {
            node.parent = 0;
            node.depth = 1;
        }
        // Children always get higher indices than their parents, which LayoutMindmap relies on.
        if (node.parent >= 0) nodes[size_t(node.parent)].children.push_back(index);
        nodes.push_back(std::move(node));
        stack.emplace_back(indent, index);
        // On passing the limit, false is returned and nodes keeps what was read so far.
        if (nodes.size() > kMindmapMaxNodes) return false;  // no picture: stop reading
    }
    return !nodes.empty();
}

void LayoutMindmap(std::vector<MindmapNode>& nodes, const ChartMeasure& measure) {
    if (nodes.empty()) return;
    for (MindmapNode& n : nodes) {
        // With text measured at 50 x 18, the box is 74 x 34. A circle takes the larger side plus
        // 10, giving 84 x 84.
        TextExtent e = measure(n.text, n.depth == 0 ? ChartFont::Bold : ChartFont::Text, kMindmapWrapWidth);
        n.width = std::ceil(std::max(e.width + 24, 44.0));
        n.height = std::ceil(std::max(e.height + 16, 30.0));
        if (n.shape == MindmapShape::Circle) n.width = n.height = std::max(n.width, n.height) + 10;
    }
    MindmapNode& root = nodes[0];
    if (root.shape != MindmapShape::Circle) {
        root.width += 14;
        root.height += 8;
    }

    // Leaf counts, children after their parents in index order. Every subtree is a run of indices
    // (the nodes are in source order, a depth-first preorder), which the placement below relies on.
    std::vector<size_t> subtreeEnd(nodes.size());
    // Walking indices downwards finishes every child before its parent. subtreeEnd[i] ends up one
    // past the last index in i's subtree.
    for (size_t i = nodes.size(); i-- > 0;) {
        MindmapNode& n = nodes[i];
        n.leafCount = 0;
        subtreeEnd[i] = i + 1;
        for (int c : n.children) {
            n.leafCount += nodes[size_t(c)].leafCount;
            subtreeEnd[i] = std::max(subtreeEnd[i], subtreeEnd[size_t(c)]);
        }
        if (n.children.empty()) n.leafCount = 1;
    }

    double total = 0;
    for (size_t j = 0; j < root.children.size(); ++j) {
        MindmapNode& child = nodes[size_t(root.children[j])];
        // A child goes to side 1 while half the root's leaves exceed the leaves before it plus
        // half its own. With children of 1, 1 and 2 leaves, the first two go to side 1 and the
        // third to -1.
        child.side = root.leafCount / 2 > total + child.leafCount / 2 ? 1 : -1;
        child.branch = int(j);
        total += child.leafCount;
    }
    int maxDepth = 0;
    // A parent has a lower index, so its side and branch are already set when a node at depth 2 or
    // more copies them.
    for (size_t i = 1; i < nodes.size(); ++i) {
        MindmapNode& n = nodes[i];
        if (n.depth >= 2) {
            n.side = nodes[size_t(n.parent)].side;
            n.branch = nodes[size_t(n.parent)].branch;
        }
        maxDepth = std::max(maxDepth, n.depth);
    }

    for (int side : {1, -1}) {
        // Each depth's column is as wide as its widest node on this side. Centres are measured out
        // from the root's centre: with a root 100 wide and a first column 80 wide, depth 1 stands
        // at 90 plus the column gap.
        std::vector<double> column(size_t(maxDepth) + 1, 0.0);
        for (const MindmapNode& n : nodes)
            if (n.depth >= 1 && n.side == side) column[size_t(n.depth)] = std::max(column[size_t(n.depth)], n.width);
        std::vector<double> centre(size_t(maxDepth) + 1, 0.0);
        for (int d = 1; d <= maxDepth; ++d)
            centre[size_t(d)] = d == 1 ? root.width / 2 + kMindmapColumnGap + column[1] / 2
                                       : centre[size_t(d) - 1] + column[size_t(d) - 1] / 2 + kMindmapColumnGap +
                                             column[size_t(d)] / 2;
        for (MindmapNode& n : nodes)
            if (n.depth >= 1 && n.side == side) n.x = side * centre[size_t(n.depth)];

        // Leaves stack from a running cursor in source order; a parent sits between its first and last child.
        double cursor = 0;
        for (int c : root.children) {
            if (nodes[size_t(c)].side != side) continue;
            for (size_t i = size_t(c); i < subtreeEnd[size_t(c)]; ++i) {
                MindmapNode& n = nodes[i];
                if (!n.children.empty()) continue;
                n.y = cursor + n.height / 2;
                cursor += n.height + kMindmapRowGap;
            }
            // Parents are placed in reverse index order, so their children already have y.
            for (size_t i = subtreeEnd[size_t(c)]; i-- > size_t(c);) {
                MindmapNode& n = nodes[i];
                if (!n.children.empty())
                    n.y = (nodes[size_t(n.children.front())].y + nodes[size_t(n.children.back())].y) / 2;
            }
        }
        // Shifting by half the stacked height, the last row gap left out, centres the side on y =
        // 0. A side with no nodes shifts nothing.
        double delta = -(cursor - kMindmapRowGap) / 2;
        for (int c : root.children)
            if (nodes[size_t(c)].side == side)
                for (size_t i = size_t(c); i < subtreeEnd[size_t(c)]; ++i) nodes[i].y += delta;
    }
    // The root is placed at the origin, and every x above was measured from it.
    root.x = root.y = 0;
}

MindmapBounds MindmapExtent(const std::vector<MindmapNode>& nodes) {
    MindmapBounds b;
    bool first = true;
    for (const MindmapNode& n : nodes) {
        double l = n.x - n.width / 2, r = n.x + n.width / 2, t = n.y - n.height / 2, d = n.y + n.height / 2;
        // The first node seeds all four bounds. An empty list returns MindmapBounds as it is
        // constructed.
        b.minX = first ? l : std::min(b.minX, l);
        b.maxX = first ? r : std::max(b.maxX, r);
        b.minY = first ? t : std::min(b.minY, t);
        b.maxY = first ? d : std::max(b.maxY, d);
        first = false;
    }
    return b;
}
