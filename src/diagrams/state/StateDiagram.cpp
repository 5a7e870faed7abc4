/*
 * Reads state-diagram lines into a StateDiagramParser, then turns that into the generic graph that
 * the graph layout draws. ParseStateDiagram walks the lines after the header and hands each one to
 * a reader for notes, state declarations, transitions, descriptions or bare ids. Composite states
 * open scopes: scopeStack holds the chain of open ones and openAt marks which are still open, so a
 * state named again inside an open block can be moved into it. BuildGraph must run after every
 * line has been read: it turns each non-empty composite into a subgraph and each other state into
 * a node. Edges that touch a composite land on its inner start and end.
 */
#include "diagrams/state/StateDiagram.h"

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// Statements of the language that draw nothing here.
const wchar_t* const kIgnoredKeywords[] = {L"classdef", L"class", L"style", L"click", L"hide", L"scale", L"title"};

// A bare line with a blank in it is not taken as a state id.
bool HasBlank(const std::wstring& s) { return s.find_first_of(L" \t") != std::wstring::npos; }

// A composite whose block is empty, as in `state X {}`, counts as a plain state and becomes a
// node.
bool IsComposite(const StateDiagramParser& parser, int32_t state) {
    const int32_t scope = parser.states[size_t(state)].childScope;
    return scope >= 0 && !parser.scopes[size_t(scope)].states.empty();
}

// ‘note right of S : text’, or ‘note left of S’ with the text on the lines up to ‘end note’.
void ReadNote(StateDiagramParser& parser, const std::vector<std::wstring>& lines, size_t& n) {
    // For ‘note right of A : hi’, rest is ‘A : hi’, so the state is A and the text is hi. The side
    // is not kept. A line without ‘ of ’ is dropped.
    const std::wstring& line = lines[n];
    const size_t of = ToLowerCopy(line).find(L" of ");
    if (of == std::wstring::npos) return;
    const std::wstring rest = TrimWhitespace(line.substr(of + 4));
    std::wstring state, text;
    const size_t colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        state = TrimWhitespace(rest.substr(0, colon));
        text = CleanLabelText(rest.substr(colon + 1));
    } else {
        state = rest;
        // n is left on the ‘end note’ line so the caller's ++n steps past it. Without ‘end note’,
        // the note takes every remaining line.
        for (++n; n < lines.size() && ToLowerCopy(lines[n]) != L"end note"; ++n) {
            if (!text.empty()) text += L'\n';
            text += lines[n];
        }
        TabsToBlanks(text);
    }
    parser.notes.push_back(StateNote{parser.GetOrAddState(state), std::move(text)});
}

// ‘state Id’, ‘state Id <<choice>>’, ‘state "Description" as Id’, each possibly opening a composite, and
// ‘state Id : text’ or ‘state "Description" as Id : text’, which also give the state a description line.
void ReadStateDeclaration(StateDiagramParser& parser, const std::wstring& line) {
    // Skips the five letters of ‘state’.
    std::wstring rest = TrimWhitespace(line.substr(5));
    const bool composite = !rest.empty() && rest.back() == L'{';
    if (composite) rest = TrimWhitespace(rest.substr(0, rest.size() - 1));
    std::wstring id, label, remainder;
    bool described = false;
    std::wstring description;
    // The quoted form needs ‘as Id’ after the closing quote, and a line without it is dropped.
    if (!rest.empty() && rest[0] == L'"') {
        const size_t close = rest.find(L'"', 1);
        if (close == std::wstring::npos) return;
        label = CleanLabelText(rest.substr(1, close - 1));
        const std::wstring behind = TrimWhitespace(rest.substr(close + 1));
        if (ToLowerCopy(behind).compare(0, 2, L"as") != 0) return;
        id = TrimWhitespace(behind.substr(2));
        if (const size_t colon = FindLabelColon(id); colon != std::wstring::npos) {
            described = true;
            description = CleanLabelText(id.substr(colon + 1));
            id = TrimWhitespace(id.substr(0, colon));
        }
    } else {
        const size_t blank = rest.find_first_of(L" \t");
        id = rest.substr(0, blank);
        if (blank != std::wstring::npos) remainder = TrimWhitespace(rest.substr(blank + 1));
        // For ‘state Busy: working’, id is ‘Busy:’ and remainder is ‘working’. That gives
        // remainder ‘: working’ and id ‘Busy’, so the description becomes ‘working’.
        if (const size_t colon = FindLabelColon(id); colon != std::wstring::npos) {
            // ‘state Id: text’, without a blank before the colon
            remainder = TrimWhitespace(id.substr(colon) + L" " + remainder);
            id = id.substr(0, colon);
        }
        if (!remainder.empty() && remainder[0] == L':') {
            described = true;
            description = CleanLabelText(remainder.substr(1));
            remainder.clear();
        }
    }
    id = StripCssClassSuffix(id);
    if (id.empty()) return;
    const int32_t state = parser.GetOrAddState(id);
    // The block of a composite lies where it is written, and so does its state.
    if (composite && !parser.IsOpen(parser.states[size_t(state)].scope)) parser.MoveStateToOpenScope(state);
    StateInfo& info = parser.states[size_t(state)];
    if (!label.empty()) info.label = label;
    if (described) info.descriptions.push_back(std::move(description));
    const std::wstring lowerRemainder = ToLowerCopy(remainder);
    // Stereotypes are matched in lower case anywhere in the rest of the line; a choice wins over
    // fork or join.
    if (lowerRemainder.find(L"<<choice>>") != std::wstring::npos)
        info.kind = StateKind::Choice;
    else if (lowerRemainder.find(L"<<fork>>") != std::wstring::npos ||
             lowerRemainder.find(L"<<join>>") != std::wstring::npos)
        info.kind = StateKind::ForkJoin;
    if (!composite) return;
    // The new scope's parent is the innermost open scope. openAt, indexed by scope − 1 since scope
    // 0 is the root, records the stack depth, and any value of 0 or more marks the scope as open.
    StateScope scope;
    scope.parentScope = parser.scopeStack.back();
    scope.ownerState = state;
    const int32_t index = int32_t(parser.scopes.size());
    parser.scopes.push_back(std::move(scope));
    info.childScope = index;
    parser.openAt.push_back(int32_t(parser.scopeStack.size()));
    parser.scopeStack.push_back(index);
}

// ‘A --> B’ or ‘A --> B : label’, where [*] is the start of the open scope on the left and its end on the
// right.
void ReadTransition(StateDiagramParser& parser, const std::wstring& line, size_t arrow) {
    // ‘-->’ is three characters long. A label follows the first label colon on the right.
    const std::wstring source = StripCssClassSuffix(line.substr(0, arrow));
    std::wstring target = TrimWhitespace(line.substr(arrow + 3));
    std::wstring label;
    const size_t colon = FindLabelColon(target);  // not the colons of ‘B:::class’
    if (colon != std::wstring::npos) {
        label = CleanLabelText(target.substr(colon + 1));
        target = target.substr(0, colon);
    }
    target = StripCssClassSuffix(target);
    // A transition with a missing side sets lost, which makes ParseStateDiagram fail.
    if (source.empty() || target.empty()) {
        parser.lost = true;
        return;
    }
    // [*] on the left is the start of the innermost open scope and on the right its end, so each
    // scope has its own pair.
    const int32_t from = source == L"[*]" ? parser.ScopeStartState() : parser.GetOrAddState(source);
    const int32_t to = target == L"[*]" ? parser.ScopeEndState() : parser.GetOrAddState(target);
    parser.transitions.push_back(StateTransition{from, to, std::move(label)});
}

}  // namespace

// Appends the state to states and to its scope's list but not to stateIndex; GetOrAddState adds
// that entry, which keeps pseudo-states out of lookup.
int32_t StateDiagramParser::AddState(const std::wstring& name, StateKind kind, int32_t scope) {
    StateInfo info;
    info.id = name;
    info.label = name;
    info.kind = kind;
    info.scope = scope;
    const int32_t index = int32_t(states.size());
    states.push_back(std::move(info));
    scopes[size_t(scope)].states.push_back(index);
    return index;
}

// A new id goes into the innermost open scope. Suppose A was named at the root and ‘A --> C’ is
// then read inside `state B {`: A moves into B's scope. A composite whose own block is still open
// is not moved, since that would put it inside its own scope.
int32_t StateDiagramParser::GetOrAddState(const std::wstring& id) {
    auto found = stateIndex.find(id);
    if (found == stateIndex.end()) {
        const int32_t index = AddState(id, StateKind::Normal, scopeStack.back());
        stateIndex.emplace(id, index);
        return index;
    }
    const int32_t state = found->second;
    const StateInfo& info = states[size_t(state)];
    // Open scopes are the chain of the innermost one's enclosing scopes, so an open scope other than the
    // innermost encloses it; and a composite whose own block is open encloses it too.
    if (info.scope != scopeStack.back() && IsOpen(info.scope) && !(info.childScope >= 0 && IsOpen(info.childScope)))
        MoveStateToOpenScope(state);
    return state;
}

// Scope 0 is the root and is always open; ‘}’ sets a scope's openAt entry to −1.
bool StateDiagramParser::IsOpen(int32_t scope) const {
    if (scope == 0) return true;
    const size_t at = size_t(scope) - 1;
    return at < openAt.size() && openAt[at] >= 0;
}

// A composite's inner scope always lies within the scope of its state (so that the walks from a composite
// to its inner states go down the nesting and end): moving the state moves that scope with it.
void StateDiagramParser::MoveStateToOpenScope(int32_t state) {
    // The scopes' state lists are not updated here; moved makes BuildGraph rebuild them.
    StateInfo& info = states[size_t(state)];
    info.scope = scopeStack.back();
    if (info.childScope >= 0) scopes[size_t(info.childScope)].parentScope = info.scope;
    moved = true;
}

// The start pseudo-state is made lazily, once per scope, and then shared by every ‘[*] -->’ in
// that scope.
int32_t StateDiagramParser::ScopeStartState() {
    const int32_t scope = scopeStack.back();
    if (scopes[size_t(scope)].startState < 0) {
        const int32_t state = AddState(L"[*]start", StateKind::Start, scope);
        scopes[size_t(scope)].startState = state;
    }
    return scopes[size_t(scope)].startState;
}

int32_t StateDiagramParser::ScopeEndState() {
    const int32_t scope = scopeStack.back();
    if (scopes[size_t(scope)].endState < 0) {
        const int32_t state = AddState(L"[*]end", StateKind::End, scope);
        scopes[size_t(scope)].endState = state;
    }
    return scopes[size_t(scope)].endState;
}

int32_t StateDiagramParser::AddNodeInScope(GraphNode node, int32_t scope) {
    // A scope with no subgraph, such as the root, leaves the node outside any subgraph.
    node.subgraph = scopes[size_t(scope)].subgraph;
    const int32_t index = int32_t(graph->nodes.size());
    graph->nodes.push_back(std::move(node));
    if (graph->nodes.back().subgraph >= 0)
        graph->subgraphs[size_t(graph->nodes.back().subgraph)].nodes.push_back(index);
    return index;
}

// A composite's inner scope lies within the scope of its state, and scopes nest without cycles, so these
// walks go down the nesting and end.
int32_t StateDiagramParser::EntryNode(int32_t state) {
    // A transition into a composite lands on its start circle, or on its first state when it has
    // none. The loop repeats while that state is itself composite.
    while (IsComposite(*this, state)) {
        const StateScope& scope = scopes[size_t(states[size_t(state)].childScope)];
        state = scope.startState >= 0 ? scope.startState : scope.states.front();
    }
    return nodeOfState[size_t(state)];
}

int32_t StateDiagramParser::ExitNode(int32_t state) {
    while (IsComposite(*this, state)) {
        const StateScope& scope = scopes[size_t(states[size_t(state)].childScope)];
        // A transition out of a composite leaves from its end circle, or from its last state when
        // it has none.
        state = scope.endState >= 0 ? scope.endState : scope.states.back();
    }
    return nodeOfState[size_t(state)];
}

int32_t StateDiagramParser::NodeForState(int32_t state, bool asTarget) {
    return asTarget ? EntryNode(state) : ExitNode(state);
}

bool StateDiagramParser::BuildGraph() {
    if (moved) {
        // Each scope holds the states that lie in it now, in the order they were made.
        for (StateScope& scope : scopes) scope.states.clear();
        for (size_t s = 0; s < states.size(); ++s) scopes[size_t(states[s].scope)].states.push_back(int32_t(s));
    }
    // Subgraphs in nesting order, a parent before its children (a moved scope may have been made before the
    // scope it now lies in), each level in the order the scopes were made; with an explicit stack.
    std::vector<std::vector<int32_t>> inner(scopes.size());
    for (size_t s = 1; s < scopes.size(); ++s) inner[size_t(scopes[s].parentScope)].push_back(int32_t(s));
    std::vector<std::pair<int32_t, size_t>> walk{{0, 0}};
    while (!walk.empty()) {
        // next is advanced before emplace_back because the push may reallocate walk and leave the
        // structured binding dangling. The walk is a preorder, so a parent scope's subgraph exists
        // before its children read it.
        auto& [at, next] = walk.back();
        if (next == inner[size_t(at)].size()) {
            walk.pop_back();
            continue;
        }
        const int32_t child = inner[size_t(at)][next++];
        walk.emplace_back(child, 0);
        StateScope& scope = scopes[size_t(child)];
        // An empty scope gets no subgraph, matching IsComposite, which turns its owner into a
        // plain node.
        if (scope.states.empty()) continue;
        const StateInfo& owner = states[size_t(scope.ownerState)];
        Subgraph sub;
        sub.id = owner.id;
        sub.title = owner.label;
        sub.parent = scope.parentScope >= 0 ? scopes[size_t(scope.parentScope)].subgraph : -1;
        scope.subgraph = int32_t(graph->subgraphs.size());
        if (sub.parent >= 0) graph->subgraphs[size_t(sub.parent)].children.push_back(scope.subgraph);
        graph->subgraphs.push_back(std::move(sub));
    }
    nodeOfState.assign(states.size(), -1);
    for (size_t s = 0; s < states.size(); ++s) {
        const StateInfo& info = states[s];
        // Composites are drawn as subgraphs, not nodes.
        if (IsComposite(*this, int32_t(s))) continue;
        GraphNode node;
        node.id = info.id;
        switch (info.kind) {
        case StateKind::Start:
            node.shape = NodeShape::Circle;
            node.kind = NodeKind::StartPoint;
            break;
        case StateKind::End:
            node.shape = NodeShape::Circle;
            node.kind = NodeKind::EndPoint;
            break;
        case StateKind::Choice:
            node.shape = NodeShape::Diamond;
            node.kind = NodeKind::Choice;
            break;
        case StateKind::ForkJoin:
            node.shape = NodeShape::Rect;
            node.kind = NodeKind::ForkJoinBar;
            break;
        case StateKind::Normal:
            node.shape = NodeShape::Rounded;
            node.label = info.label;
            for (const std::wstring& line : info.descriptions) node.label += L'\n' + line;
            break;
        }
        const bool pseudo = info.kind == StateKind::Start || info.kind == StateKind::End;
        const int32_t index = AddNodeInScope(std::move(node), info.scope);
        nodeOfState[s] = index;
        // Start and end points share ids such as ‘[*]start’ across scopes, so they are kept out of
        // nodeIndex.
        if (!pseudo) graph->nodeIndex.emplace(info.id, index);
    }
    for (const StateTransition& t : transitions) {
        GraphEdge edge;
        edge.from = NodeForState(t.from, false);
        edge.to = NodeForState(t.to, true);
        if (edge.from < 0 || edge.to < 0) continue;
        edge.endHead = ArrowHead::Arrow;
        edge.label = t.label;
        graph->edges.push_back(std::move(edge));
    }
    // Empty notes are dropped. The note's box sits in its state's scope and is joined to the
    // state's exit node by a dotted line with no head.
    for (const StateNote& note : notes) {
        if (note.text.empty()) continue;
        GraphNode box;
        box.shape = NodeShape::Rect;
        box.label = note.text;
        const int32_t noteNode = AddNodeInScope(std::move(box), states[size_t(note.state)].scope);
        const int32_t from = NodeForState(note.state, false);
        if (from < 0) continue;
        GraphEdge edge;
        edge.from = from;
        edge.to = noteNode;
        edge.lineStyle = LineStyle::Dotted;
        edge.endHead = ArrowHead::None;
        graph->edges.push_back(std::move(edge));
    }
    // A diagram that makes no node fails, so the source is shown instead.
    return !graph->nodes.empty();
}

bool ParseStateDiagram(StateDiagramParser& parser, const std::vector<std::wstring>& lines) {
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::wstring& line = lines[n];
        const std::wstring lower = ToLowerCopy(line);
        // A ‘}’ closes the innermost composite; extra closing braces are ignored so the root scope
        // never closes.
        if (line == L"}") {
            if (parser.scopeStack.size() > 1) {
                parser.openAt[size_t(parser.scopeStack.back()) - 1] = -1;
                parser.scopeStack.pop_back();
            }
            continue;
        }
        if (line == L"--" || line == L"---") continue;  // concurrent regions are laid out together
        if (StartsWithKeyword(lower, L"direction")) {
            // Only a top-level direction applies, and substr(9) skips the word ‘direction’.
            if (parser.scopeStack.size() == 1) SetGraphDirection(*parser.graph, line.substr(9));
            continue;
        }
        // SkipAccessibilityStatement may advance n past a multi-line statement.
        bool ignored = SkipAccessibilityStatement(lines, n);
        for (const wchar_t* keyword : kIgnoredKeywords) ignored = ignored || StartsWithKeyword(lower, keyword);
        if (ignored) continue;
        // Notes and state declarations are tried before the arrow search, so a note's text
        // containing ‘-->’ is not read as a transition.
        if (StartsWithKeyword(lower, L"note")) {
            ReadNote(parser, lines, n);
            continue;
        }
        if (StartsWithKeyword(lower, L"state")) {
            ReadStateDeclaration(parser, line);
            continue;
        }
        const size_t arrow = line.find(L"-->");
        if (arrow != std::wstring::npos) {
            ReadTransition(parser, line, arrow);
            continue;
        }
        // ‘Id : text’ adds a description line to the state, creating the state if needed.
        const size_t colon = FindLabelColon(line);
        if (colon != std::wstring::npos) {
            const std::wstring id = StripCssClassSuffix(line.substr(0, colon));
            if (!id.empty())
                parser.states[size_t(parser.GetOrAddState(id))].descriptions.push_back(
                    CleanLabelText(line.substr(colon + 1)));
            continue;
        }
        const std::wstring id = StripCssClassSuffix(line);
        if (!id.empty() && !HasBlank(id)) parser.GetOrAddState(id);
    }
    return parser.BuildGraph() && !parser.lost;
}
