// MarkdownScan.h - scanning primitives shared by the Markdown block and inline parsers and the HTML reader.
//
// The three pieces of link syntax (label, destination, title) of CommonMark 0.31.2, link reference
// definitions and the recogniser of one raw HTML tag, comment, processing instruction,
// declaration or CDATA section. Everything works on UTF-16 text, one unit at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <map>
#include <memory_resource>

#include "document/TextClass.h"

// Collapses inner white space, drops it at both ends and folds ASCII case.
std::wstring NormalizeLinkLabel(std::wstring_view label);
// The same into out, reusing its memory.
void NormalizeLinkLabelInto(std::wstring_view label, std::wstring& out);
// Compares a normalised label with the normalised form of a label as written, without making that form:
// negative, 0 or positive as key is less than, equal to or greater than it, unit by unit.
int CompareLinkLabel(std::wstring_view key, std::wstring_view label);

// A link label as written, looked up by its normalised form.
struct WrittenLinkLabel {
    std::wstring_view text;
};

struct LinkLabelLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return a < b; }
    bool operator()(std::wstring_view key, WrittenLinkLabel label) const {
        return CompareLinkLabel(key, label.text) < 0;
    }
    bool operator()(WrittenLinkLabel label, std::wstring_view key) const {
        return CompareLinkLabel(key, label.text) > 0;
    }
};

struct LinkReference {
    std::wstring_view destination;
    std::wstring_view title;
};

// Normalised link label -> (destination, title). The first definition of a label wins. Ordered rather than
// hashed: documents define and use labels mostly in order, so lookups stay on nodes already in the cache,
// where a hashed table of many labels misses it on nearly every one. The labels, destinations and titles
// and the map's nodes are all kept in one pool that grows in few, ever larger pieces and goes with the map.
struct LinkReferenceMap {
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::map<std::wstring_view, LinkReference, LinkLabelLess> entries{&pool};
    // The parts of the definition being read, reused from one definition to the next.
    std::wstring readKey, readDestination, readTitle;
    size_t bytes = 0;  // what the entries and their copied parts hold, about
    // Past this many bytes a new definition is read but not entered (full is then set), so that a text of
    // millions of definitions cannot grow the map without bound.
    size_t ceiling = SIZE_MAX;
    bool full = false;

    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
    // The definition of a label as written (normalised in the comparisons, not copied), or null.
    const LinkReference* Find(std::wstring_view label) const;
    // Enters a normalised label with copies of its parts, unless it is defined already; true when entered.
    bool Add(std::wstring_view key, std::wstring_view destination, std::wstring_view title);
    void clear();
};

// A position in a text with the scanners of link syntax. A scanner that succeeds leaves pos after what it
// consumed; one that fails leaves pos where it was.
struct InlineCursor {
    std::wstring_view text;
    size_t pos = 0;

    explicit InlineCursor(std::wstring_view t, size_t p = 0) : text(t), pos(p) {}

    // Spaces and TABs, at most one LF, spaces and TABs.
    void SkipBlanks();
    // At a '[': the length of the bracketed label including both brackets, 0 for none.
    size_t ScanLinkLabel();
    bool ParseLinkDestination(std::wstring& out);
    bool ParseLinkTitle(std::wstring& out);
    // Reads one definition starting at a '['.
    bool ParseLinkReferenceDefinition(LinkReferenceMap& map);
};

// Reads the link reference definitions at the start of a paragraph's text; returns the rest of the text.
std::wstring StripLinkReferenceDefinitions(const std::wstring& text, LinkReferenceMap& map);
// The same, returning the length of the definitions read, so that a caller can cut them off in place.
size_t ReadLinkReferenceDefinitions(std::wstring_view text, LinkReferenceMap& map);

// At the '<' at position i: the position just after a complete construct, or npos.
size_t ScanHtmlTag(std::wstring_view t, size_t i);
