// MarkdownDocument.h - Markdown files into the document model.
//
// The entry points of the Markdown reader: optional front matter, the block structure (MarkdownBlocks),
// inline content (MarkdownInline) and raw HTML (HtmlConvert), footnotes gathered into a numbered section,
// alerts ("> [!NOTE]"), task list items ("- [x]"), tables and collapsible details blocks. Follows CommonMark
// 0.31.2 and the GitHub Flavored Markdown extensions.
#pragma once

#include <string>
#include <string_view>

#include "Document.h"

// A whole Markdown file: front matter between "---" lines at its start, then the Markdown.
void ParseMarkdownDocument(std::wstring_view text, Document& doc);
// The same, with the document's texts referring to the file's units wherever they stand there unchanged,
// instead of copies: the document then keeps the file's text alive.
void ParseMarkdownDocument(const SharedText& text, Document& doc);

// Markdown text into blocks appended under the container (the root, or a notebook cell's place).
void ParseMarkdown(std::wstring_view text, Document& doc, Block& container);
