// MarkdownTokenizers.h - the line scanners for YAML and for Markdown and Gemtext sources.
//
// TokenizeMarkdown colours a source line by line (headings, quotes, fences, list markers, table pipes,
// Gemtext links) and hands front matter lines to TokenizeYaml and the rest of ordinary lines to
// TokenizeMarkdownInline. YAML is read one line at a time with no state between lines, so the lines of
// a block scalar are coloured like any others. A line ends before its LF, and before a CR right before
// that; blanks are U+0020 only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "highlight/Highlight.h"

// Colours the lines that start in [first, min(last, text length)).
void TokenizeYaml(const std::wstring& text, std::vector<HighlightSpan>& spans, size_t first, size_t last);

// The spans of a table line's pipes come before that line's other spans and may lie inside them.
void TokenizeMarkdown(const std::wstring& text, std::vector<HighlightSpan>& spans);

// Colours code spans, emphasis, links and tags in [first, end), a part of one line.
void TokenizeMarkdownInline(const std::wstring& text, size_t first, size_t end, std::vector<HighlightSpan>& spans);
