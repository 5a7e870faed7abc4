// MarkdownTable.h - single-line recognisers of the Markdown block parser.
//
// The seven HTML block start conditions of CommonMark 0.31.2 (with its 62 block names), and the delimiter
// and cell rows of GitHub Flavored Markdown tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Document.h"

// The seven start conditions of an HTML block, numbered as CommonMark numbers them. The first five end at
// a line holding their terminator, the last two at a blank line.
enum class HtmlBlockKind : uint8_t {
    None = 0,
    RawText = 1,                // <script, <pre, <textarea, <style: ends at the matching closing tag
    Comment = 2,                // <!-- ... -->
    ProcessingInstruction = 3,  // <? ... ?>
    Declaration = 4,            // <! and a letter ... >
    Cdata = 5,                  // <![CDATA[ ... ]]>
    BlockName = 6,              // one of the 62 block names
    LoneTag = 7,                // any complete tag alone on its line; cannot interrupt a paragraph
};

// s: the line from its first non-space unit, which is '<'.
bool IsHtmlBlockStart(HtmlBlockKind kind, std::wstring_view s);

// True when the line is a table delimiter row; alignments then holds one entry per column.
bool ParseTableDelimiterRow(std::wstring_view line, std::vector<Alignment>& alignments);

// The trimmed cell texts of a table row into cells (at least one), as parts of line; "\|" stays in the
// cell as two units.
void SplitTableRow(std::wstring_view line, std::vector<std::wstring_view>& cells);

// The number of cells SplitTableRow gives for line.substr(from), found without copying.
size_t CountTableCells(std::wstring_view line, size_t from);
