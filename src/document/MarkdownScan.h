// MarkdownScan.h - scanning primitives shared by the Markdown block and inline parsers and the HTML reader.
//
// Text utilities, the three pieces of link syntax (label, destination, title) of CommonMark 0.31.2, link
// reference definitions and the recogniser of one raw HTML tag, comment, processing instruction,
// declaration or CDATA section. Everything works on UTF-16 text, one unit at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

bool IsAsciiPunctuation(wchar_t c);

// U+0020 and U+0009 to U+000D: the white space of the Markdown and HTML scanners.
bool IsAsciiSpace(wchar_t c);

// Copy without leading and trailing U+0020 and U+0009-U+000D.
std::wstring TrimAsciiSpace(const std::wstring& s);

// True when the text at pos starts with the lower-case ASCII literal, ignoring ASCII case in the text.
bool StartsWithFoldedAt(const std::wstring& text, size_t pos, const wchar_t* literal);

// First position from start where StartsWithFoldedAt holds, or npos.
size_t FindFolded(const std::wstring& text, const wchar_t* literal, size_t start);

// The lines joined with one LF between them.
std::wstring JoinLines(const std::vector<std::wstring>& lines);

// Appends a code point as UTF-16; 0, surrogates and values above U+10FFFF become U+FFFD.
void AppendCodePoint(std::wstring& out, uint32_t codePoint);

// Normalised link label -> (destination, title). The first definition of a label wins.
using LinkReferenceMap = std::map<std::wstring, std::pair<std::wstring, std::wstring>>;

// Collapses inner white space, drops it at both ends and folds ASCII case.
std::wstring NormalizeLinkLabel(const std::wstring& label);

// A position in a text with the scanners of link syntax. A scanner that succeeds leaves pos after what it
// consumed; one that fails leaves pos where it was.
struct InlineCursor {
    const std::wstring& text;
    size_t pos = 0;

    explicit InlineCursor(const std::wstring& t, size_t p = 0) : text(t), pos(p) {}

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

// At the '<' at position i: the position just after a complete construct, or npos.
size_t ScanHtmlTag(const std::wstring& t, size_t i);
