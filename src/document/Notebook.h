// Notebook.h - Jupyter notebooks (nbformat 4, and the worksheets of nbformats 2 and 3) into the document model.
//
// A title line, Markdown cells rendered as Markdown, code cells as code blocks with "In [n]:" prompts, and
// their outputs below them: streams, errors, pictures, Markdown, HTML and plain text. A file that is not
// valid JSON, or whose JSON is not shaped like a notebook, shows a notice and whatever could be read.
#pragma once

#include "document/Document.h"

#include <string>

// Appends the notebook's blocks to the document's root; never fails.
void ConvertNotebook(const std::string& utf8, Document& doc);

// Drops terminal colour sequences (ESC '[' up to and including the first letter).
std::wstring StripAnsiEscapes(const std::wstring& text);

// Removes LF, CR and spaces from the end.
std::wstring TrimTrailingNewlines(std::wstring text);
