// ClassDiagram.h - reads a class diagram in the Mermaid diagram language ("classDiagram" or
// "classDiagram-v2" header) into a Graph: one box per class whose member lines are its annotations, its
// name, its attributes and its methods, and one edge per relation with its end marks, line style, label
// and the multiplicities written at either end.
//
// Lines that match no statement are dropped; nothing is an error.
#pragma once

#include <string>
#include <vector>

#include "diagrams/graph/Graph.h"

// What the reader gathers for one class before it becomes the member lines of its node.
struct ClassInfo {
    std::wstring name;                      // the title: the class label, or its name with generics converted
    std::vector<std::wstring> annotations;  // shown as «interface» and the like, above the title
    std::vector<std::wstring> attributes;   // member lines without '('
    std::vector<std::wstring> methods;      // member lines with '('
};

struct ClassDiagramParser {
    Graph* graph = nullptr;
    std::vector<ClassInfo> classes;  // parallel to graph->nodes: every node is a class
    bool lost = false;               // a line that links classes could not be read

    // The node of the class, made with its ClassInfo on first use.
    int32_t GetOrAddClass(const std::wstring& id);
    // One member line or annotation of the class at index.
    void AddMember(int32_t index, const std::wstring& text);
};

// Reads the lines after the header; true when the graph holds at least one node, false also when a line
// that links two classes (it holds "--" or "..") could not be read, so that its classes and relation are not
// lost without a trace (the source is shown).
bool ParseClassDiagram(ClassDiagramParser& parser, const std::vector<std::wstring>& lines);

// A relation such as ‘A "1" <|-- "*" B : label’; true when the line was one and its edge was added.
bool ParseClassRelation(ClassDiagramParser& parser, const std::wstring& line);

// The mark written at one end of a relation token (an interface's lollipop "()" is a circle); -1 for text
// that is no mark on that side.
int ParseClassRelationHead(const std::wstring& text, bool leftSide);

// The first pair of '~' made '<' and '>': Shape~T~ is Shape<T>.
std::wstring ConvertGenerics(const std::wstring& text);

// The generics of a member line made '<' and '>': a '~' before a name opens a type's parameters and a '~'
// before anything else closes the last one open, so that they nest (List~List~int~~ is List<List<int>>)
// and follow each other (get(List~T~ l) Set~T~). A '~' that closes nothing, or opens what nothing closes
// (package visibility: ~int count), stays.
std::wstring ConvertMemberGenerics(const std::wstring& text);

// The identifier characters from pos on, or a name in backticks (without them); pos moves behind it.
std::wstring ReadIdentifier(const std::wstring& line, size_t& pos);
// The text between a double quote at pos and the next one; pos moves behind it. Empty (pos unchanged)
// when no quoted text stands at pos.
std::wstring ReadQuoted(const std::wstring& line, size_t& pos);
