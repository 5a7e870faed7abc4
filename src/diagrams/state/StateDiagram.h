// StateDiagram.h - reads a state diagram in the Mermaid diagram language ("stateDiagram" or
// "stateDiagram-v2" header) into a Graph. The statements first fill a model of states, nesting scopes,
// transitions and notes; BuildGraph then makes states nodes (rounded boxes, start and end dots, choice
// diamonds, fork and join bars), composite states subgraphs around their inner states, transitions edges
// (into a composite at its inner start, out of it at its inner end) and notes boxes tied to their state
// by a dotted line.
//
// Lines that match no statement are dropped; nothing is an error.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "diagrams/graph/Graph.h"

enum class StateKind : int32_t { Normal = 0, Choice = 1, ForkJoin = 2, Start = 3, End = 4 };

struct StateInfo {
    std::wstring id;
    std::wstring label;                      // the id unless a description is given
    std::vector<std::wstring> descriptions;  // lines added by ‘id : text’
    StateKind kind = StateKind::Normal;
    int32_t scope = 0;        // the scope the state was created in
    int32_t childScope = -1;  // the scope of its inner states when it is a composite
};

// One level of nesting: the top level (scope 0) or the inside of a composite state.
struct StateScope {
    int32_t parentScope = -1;
    int32_t ownerState = -1;
    int32_t startState = -1;  // this scope's [*] pseudo-states, made on first use
    int32_t endState = -1;
    int32_t subgraph = -1;        // set by BuildGraph
    std::vector<int32_t> states;  // created in this scope, in order
};

struct StateTransition {
    int32_t from = 0;
    int32_t to = 0;
    std::wstring label;
};

struct StateNote {
    int32_t state = 0;
    std::wstring text;
};

struct StateDiagramParser {
    Graph* graph = nullptr;
    std::vector<StateInfo> states;
    std::vector<StateScope> scopes{StateScope{}};
    std::vector<StateTransition> transitions;
    std::vector<StateNote> notes;
    std::map<std::wstring, int32_t> stateIndex;  // one name space, whatever the nesting
    std::vector<int32_t> scopeStack{0};          // open scopes, innermost last
    std::vector<int32_t> nodeOfState;            // from BuildGraph; -1 for composites drawn as subgraphs
    std::vector<int32_t> openAt;                 // per scope: its place in scopeStack while open, else -1
    bool moved = false;                          // a state went into another scope after it was made
    bool lost = false;                           // a transition could not be read

    int32_t AddState(const std::wstring& name, StateKind kind, int32_t scope);
    // The state of that id. A state met inside a composite that lies within the scope it was made in (a
    // state first given its description at the top level) goes into that composite, with its own inner
    // states, unless the composite lies within the state itself.
    int32_t GetOrAddState(const std::wstring& id);
    bool IsOpen(int32_t scope) const;
    // Puts the state into the innermost open scope; its inner states follow it.
    void MoveStateToOpenScope(int32_t state);
    int32_t ScopeStartState();
    int32_t ScopeEndState();
    // Turns the model into the graph; true when it holds at least one node.
    bool BuildGraph();
    int32_t AddNodeInScope(GraphNode node, int32_t scope);
    // The node an edge to (asTarget) or from a state ends at; a composite resolves to an inner state.
    int32_t NodeForState(int32_t state, bool asTarget);
    int32_t EntryNode(int32_t state);
    int32_t ExitNode(int32_t state);
};

// Reads the lines after the header; BuildGraph's result, or false when a transition could not be read (its
// states and edge would be lost, so the source is shown).
bool ParseStateDiagram(StateDiagramParser& parser, const std::vector<std::wstring>& lines);
