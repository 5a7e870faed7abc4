// ErDiagram.h - reads an entity-relationship diagram in the Mermaid diagram language ("erDiagram" header)
// into a Graph: one box per entity whose member lines are its name and its attribute lines, and one edge
// per relationship with crow's-foot cardinality marks at both ends, solid for identifying and dotted for
// non-identifying relationships.
//
// Lines that match no statement are dropped; nothing is an error.
#pragma once

#include <string>
#include <vector>

#include "diagrams/graph/Graph.h"

struct EntityInfo {
    std::vector<std::wstring> attributes;  // as written, without a quoted comment
    std::wstring name;                     // the entity id unless an alias is given
};

struct ErDiagramParser {
    Graph* graph = nullptr;
    std::vector<EntityInfo> entities;  // parallel to graph->nodes: every node is an entity
    bool lost = false;                 // a line that links entities could not be read

    int32_t GetOrAddEntity(const std::wstring& id);
    // The entity of a reference written ‘Name’ or ‘Name[Alias]’, either with a ‘:::class’ suffix.
    int32_t ResolveEntity(const std::wstring& text);
};

// Reads the lines after the header; true when the graph holds at least one node, false also when a line
// that links two entities (it holds "--" or "..") could not be read, so that the source is shown rather than
// a drawing without that relationship.
bool ParseErDiagram(ErDiagramParser& parser, const std::vector<std::wstring>& lines);

// The ArrowHead of a two-character cardinality, in either of its spellings (‘}o’ or ‘o{’) on either side
// of a link; -1 for none.
int ParseErCardinality(wchar_t first, wchar_t second);

// ‘A ||--o{ B : label’; true when the line was a relationship and its edge was added.
bool ParseErRelationship(ErDiagramParser& parser, const std::wstring& line);
