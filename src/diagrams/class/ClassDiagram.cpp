/*
 * Reads the lines of a class diagram into the parser's Graph, one ClassBox node per class and one
 * edge per relation. ParseClassDiagram walks the lines after the header and tries each statement
 * form in a fixed order. It hands class statements to ReadClassStatement, relations to
 * ParseClassRelation and member lines to ClassDiagramParser::AddMember. GetOrAddClass keeps the
 * parser's classes list parallel to graph->nodes, so a node index also selects its ClassInfo.
 * After the last line, each ClassInfo is turned into the member lines of its node.
 */
#include "diagrams/class/ClassDiagram.h"

#include <cwctype>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// Statements of the language that draw nothing here.
const wchar_t* const kIgnoredKeywords[] = {L"namespace", L"note", L"style",    L"classdef", L"cssclass",
                                           L"click",     L"link", L"callback", L"title"};

void SkipSpace(const std::wstring& s, size_t& pos) {
    while (pos < s.size() && std::iswspace(s[pos])) ++pos;
}

bool EndsWith(const std::wstring& s, const wchar_t* suffix) {
    const std::wstring tail(suffix);
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// '-' and '.' are the only characters of the line in a relation token. ParseClassRelation finds
// their run and reads the marks on either side of it.
bool IsLinkChar(wchar_t c) { return c == L'-' || c == L'.'; }

// ‘class Name’, ‘class Name~T~ {’, ‘class Name["Title"]’ or ‘class Name:::style’, also
// ‘class Name["Title"]:::style’.
void ReadClassStatement(ClassDiagramParser& parser, const std::wstring& line, int32_t& openBody) {
    // substr(5) drops the keyword itself: 'class Shape~T~ {' leaves 'Shape~T~ {'.
    std::wstring rest = TrimWhitespace(line.substr(5));
    bool opensBody = false;
    // An empty body '{}' is dropped without opening anything. A trailing '{' opens a body, so the
    // following lines become members until a lone '}'.
    if (EndsWith(rest, L"{}") && rest.size() > 1) {
        rest = TrimWhitespace(rest.substr(0, rest.size() - 2));
    } else if (!rest.empty() && rest.back() == L'{') {
        rest = TrimWhitespace(rest.substr(0, rest.size() - 1));
        opensBody = true;
    }
    // The style class goes first: behind a title it would hide the title's closing bracket.
    rest = StripCssClassSuffix(rest);
    std::wstring label;
    const size_t bracket = rest.find(L'[');
    // A title is read only when the text ends in ']'; the id is what stands before the '['.
    if (bracket != std::wstring::npos && !rest.empty() && rest.back() == L']') {
        const size_t close = rest.size() - 1;
        label = CleanLabelText(rest.substr(bracket + 1, close > bracket ? close - bracket - 1 : 0));
        rest = TrimWhitespace(rest.substr(0, bracket));
    }
    // Backticks come off only when something stands between them.
    if (rest.size() > 2 && rest.front() == L'`' && rest.back() == L'`') rest = rest.substr(1, rest.size() - 2);
    // The id stops at the first '~', so 'Shape~T~' and 'Shape' name the same node, while the title
    // keeps the generics: 'Shape~T~' gives id Shape and title Shape<T>, unless a bracket title
    // replaces it.
    const size_t tilde = rest.find(L'~');
    const int32_t index = parser.GetOrAddClass(tilde == std::wstring::npos ? rest : rest.substr(0, tilde));
    parser.classes[size_t(index)].name = label.empty() ? ConvertGenerics(rest) : label;
    // openBody changes only when a '{' was seen; otherwise it keeps the caller's value.
    if (opensBody) openBody = index;
}

}  // namespace

// An id already in nodeIndex returns its index and changes nothing. A new id gets a node and a
// ClassInfo pushed at the same index, so the first class is 0 and classes stays parallel to
// graph->nodes.
int32_t ClassDiagramParser::GetOrAddClass(const std::wstring& id) {
    auto found = graph->nodeIndex.find(id);
    if (found != graph->nodeIndex.end()) return found->second;
    GraphNode node;
    node.id = id;
    node.label = id;
    node.shape = NodeShape::ClassBox;
    const int32_t index = int32_t(graph->nodes.size());
    graph->nodes.push_back(std::move(node));
    ClassInfo info;
    info.name = ConvertGenerics(id);
    classes.push_back(std::move(info));
    graph->nodeIndex.emplace(id, index);
    return index;
}

// Text like '<<interface>>' becomes the annotation «interface»; it needs more than four
// characters, so '<<>>' is read as a member. Other text is cleaned, loses trailing '$' and '*',
// and has its generics converted. It then counts as a method when it holds '(' and as an attribute
// otherwise: '+area() double$' becomes the method '+area() double'.
void ClassDiagramParser::AddMember(int32_t index, const std::wstring& text) {
    const std::wstring member = TrimWhitespace(text);
    if (member.empty()) return;
    ClassInfo& info = classes[size_t(index)];
    if (member.size() > 4 && member.compare(0, 2, L"<<") == 0 && EndsWith(member, L">>")) {
        info.annotations.push_back(L"\u00AB" + TrimWhitespace(member.substr(2, member.size() - 4)) + L"\u00BB");
        return;
    }
    // Trailing '$' (static) and '*' (abstract) are classifiers of the member, not part of its text.
    std::wstring shown = CleanLabelText(member);
    while (!shown.empty() && (shown.back() == L'$' || shown.back() == L'*')) shown.pop_back();
    shown = ConvertMemberGenerics(shown);
    if (shown.find(L'(') != std::wstring::npos)
        info.methods.push_back(std::move(shown));
    else
        info.attributes.push_back(std::move(shown));
}

// Only the first pair is replaced: 'A~B~C~D~' becomes 'A<B>C~D~', and a single '~' leaves the text
// unchanged.
std::wstring ConvertGenerics(const std::wstring& text) {
    const size_t open = text.find(L'~');
    if (open == std::wstring::npos) return text;
    const size_t close = text.find(L'~', open + 1);
    if (close == std::wstring::npos) return text;
    return text.substr(0, open) + L"<" + text.substr(open + 1, close - open - 1) + L">" + text.substr(close + 1);
}

std::wstring ConvertMemberGenerics(const std::wstring& text) {
    std::wstring out = text;
    std::vector<size_t> open;  // the '~' that opened a type's parameters and are not closed yet
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != L'~') continue;
        // Whether an identifier character follows decides whether this '~' opens or closes. The
        // stack of open positions pairs each closing '~' with the latest one still open.
        const bool nameFollows = i + 1 < out.size() && IdentifierCharClass(out[i + 1]);
        if (!open.empty() && !nameFollows) {
            out[open.back()] = L'<';
            out[i] = L'>';
            open.pop_back();
        } else if (nameFollows) {
            open.push_back(i);
        }
    }
    return out;
}

// An unclosed or empty backtick pair returns empty and leaves pos unchanged, which callers take as
// no name.
std::wstring ReadIdentifier(const std::wstring& line, size_t& pos) {
    if (pos < line.size() && line[pos] == L'`') {  // a name in backticks may hold any character
        const size_t close = line.find(L'`', pos + 1);
        if (close == std::wstring::npos || close == pos + 1) return std::wstring();
        std::wstring name = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        return name;
    }
    const size_t start = pos;
    while (pos < line.size() && IdentifierCharClass(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

std::wstring ReadQuoted(const std::wstring& line, size_t& pos) {
    if (pos >= line.size() || line[pos] != L'"') return std::wstring();
    const size_t close = line.find(L'"', pos + 1);
    if (close == std::wstring::npos) return std::wstring();
    std::wstring text = line.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    return text;
}

// Marks on the left point left ('<|', '<') and those on the right point right ('|>', '>'). '*',
// 'o' and '()' are the same on both sides. Anything else gives -1, and ParseClassRelation then
// rejects the line.
int ParseClassRelationHead(const std::wstring& text, bool leftSide) {
    if (text.empty()) return int(ArrowHead::None);
    if (text == (leftSide ? L"<|" : L"|>")) return int(ArrowHead::Triangle);
    if (text == L"*") return int(ArrowHead::FilledDiamond);
    if (text == L"o") return int(ArrowHead::HollowDiamond);
    if (text == (leftSide ? L"<" : L">")) return int(ArrowHead::Arrow);
    if (text == L"()") return int(ArrowHead::Circle);  // the lollipop of an interface a class provides
    return -1;
}

bool ParseClassRelation(ClassDiagramParser& parser, const std::wstring& line) {
    size_t pos = 0;
    const std::wstring left = ReadIdentifier(line, pos);
    if (left.empty()) return false;
    SkipSpace(line, pos);
    const std::wstring startLabel = ReadQuoted(line, pos);
    SkipSpace(line, pos);
    // The token runs to the next white space, so a class written against the link, as in '--B',
    // becomes part of the end mark and the line is rejected.
    const size_t tokenStart = pos;
    while (pos < line.size() && !std::iswspace(line[pos])) ++pos;
    const std::wstring token = line.substr(tokenStart, pos - tokenStart);

    // first and last bound the link characters. There must be at least two of them and nothing
    // else between them. For '<|--', first is 2 and last is 3: the start mark '<|' is a triangle
    // and the empty end mark is none.
    size_t first = std::wstring::npos, last = std::wstring::npos;
    for (size_t i = 0; i < token.size(); ++i) {
        if (!IsLinkChar(token[i])) continue;
        if (first == std::wstring::npos) first = i;
        last = i;
    }
    if (first == std::wstring::npos || first == last) return false;
    for (size_t i = first; i <= last; ++i)
        if (!IsLinkChar(token[i])) return false;
    const int startHead = ParseClassRelationHead(token.substr(0, first), true);
    const int endHead = ParseClassRelationHead(token.substr(last + 1), false);
    if (startHead < 0 || endHead < 0) return false;

    SkipSpace(line, pos);
    const std::wstring endLabel = ReadQuoted(line, pos);
    SkipSpace(line, pos);
    const std::wstring right = ReadIdentifier(line, pos);
    if (right.empty()) return false;
    SkipSpace(line, pos);
    std::wstring label;
    // Anything after the right class must be a ':' label; other trailing text rejects the line.
    if (pos < line.size()) {
        if (line[pos] != L':') return false;
        label = CleanLabelText(line.substr(pos + 1));
    }

    // Classes are made only after every check has passed, so a rejected line adds no node.
    GraphEdge edge;
    edge.from = parser.GetOrAddClass(left);
    edge.to = parser.GetOrAddClass(right);
    // The first link character decides the style: '..|>' is dotted and '--' is solid.
    edge.lineStyle = token[first] == L'.' ? LineStyle::Dotted : LineStyle::Solid;
    edge.startHead = ArrowHead(startHead);
    edge.endHead = ArrowHead(endHead);
    edge.label = std::move(label);
    edge.startLabel = startLabel;
    edge.endLabel = endLabel;
    parser.graph->edges.push_back(std::move(edge));
    return true;
}

bool ParseClassDiagram(ClassDiagramParser& parser, const std::vector<std::wstring>& lines) {
    int32_t openBody = -1;  // the class whose body is open
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::wstring& line = lines[n];
        if (openBody >= 0) {
            if (line == L"}")
                openBody = -1;
            else
                parser.AddMember(openBody, line);
            continue;
        }
        const std::wstring lower = ToLowerCopy(line);
        if (StartsWithKeyword(lower, L"direction")) {
            // substr(9) passes what follows the keyword 'direction'.
            SetGraphDirection(*parser.graph, line.substr(9));
            continue;
        }
        if (StartsWithKeyword(lower, L"class")) {
            ReadClassStatement(parser, line, openBody);
            continue;
        }
        // A lone '}' at this point closes a namespace block, which is skipped like its header.
        bool ignored = line == L"}" || SkipAccessibilityStatement(lines, n);
        for (const wchar_t* keyword : kIgnoredKeywords) ignored = ignored || StartsWithKeyword(lower, keyword);
        if (ignored) continue;  // a namespace's classes are read as if they stood at the top level
        // '<<interface>> Shape' adds the annotation to the class named after '>>'. A line without
        // '>>' is dropped.
        if (line.compare(0, 2, L"<<") == 0) {
            const size_t close = line.find(L">>");
            if (close != std::wstring::npos)
                parser.AddMember(parser.GetOrAddClass(TrimWhitespace(line.substr(close + 2))),
                                 line.substr(0, close + 2));
            continue;
        }
        if (ParseClassRelation(parser, line)) continue;
        // Without a colon, the whole line becomes id and identifier stays false.
        const size_t colon = line.find(L':');
        std::wstring id = TrimWhitespace(line.substr(0, colon));
        bool identifier = colon != std::wstring::npos && !id.empty();
        // A backticked id is taken as it stands; any other id may hold only identifier characters.
        if (identifier && id.size() > 2 && id.front() == L'`' && id.back() == L'`') {
            id = id.substr(1, id.size() - 2);
        } else {
            for (wchar_t c : id) identifier = identifier && IdentifierCharClass(c);
        }
        if (identifier) {
            parser.AddMember(parser.GetOrAddClass(id), line.substr(colon + 1));
        } else if (id.find(L"--") != std::wstring::npos || id.find(L"..") != std::wstring::npos) {
            parser.lost = true;  // a relation written in a way not read here
        }
        // Anything else, a bare class name among it, creates nothing.
    }
    // Member lines run in the order annotations, title, attributes, methods. titleLine counts from
    // 1, so one annotation gives titleLine 2. attributeCount marks where the attributes end and
    // the methods begin.
    Graph& graph = *parser.graph;
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        ClassInfo& info = parser.classes[i];
        GraphNode& node = graph.nodes[i];
        node.memberLines = info.annotations;
        node.memberLines.push_back(info.name);
        node.memberLines.insert(node.memberLines.end(), info.attributes.begin(), info.attributes.end());
        node.memberLines.insert(node.memberLines.end(), info.methods.begin(), info.methods.end());
        node.titleLine = int32_t(info.annotations.size()) + 1;
        node.attributeCount = int32_t(info.attributes.size());
        node.label = info.name;
    }
    // False when a link line was lost or no class was made.
    return !parser.lost && !graph.nodes.empty();
}
