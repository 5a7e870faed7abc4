// HtmlWriter.h - test-only HTML output of a Document, and the normalisation used to compare HTML.
//
// WriteHtml renders a Document the way the CommonMark reference renderer writes HTML (tight list items
// without <p>, code blocks as <pre><code class="language-x">, links with normalised URLs). NormalizeHtml
// turns HTML into a canonical text in the spirit of CommonMark's test harness: white space next to block
// tags dropped, runs of white space collapsed outside <pre>, attributes sorted, character references
// decoded, and inline formatting flattened into runs of text that each carry their set of styles, so
// that differently nested but equivalent markup compares equal (the Document keeps styles as bits).
#pragma once

#include <string>

#include "document/Document.h"

std::string WriteHtml(const Document& doc);

std::string NormalizeHtml(const std::string& html);
