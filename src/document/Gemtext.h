// Gemtext.h - the Gemtext reader (text/gemini, the line-oriented markup of the Gemini protocol).
//
// Every line is one element, classified by its first characters: preformatted toggles, list items, link
// lines, headings of up to three levels, quote lines, blank lines and text lines. Text lines become compact
// paragraphs; a blank line gives the paragraph before it the normal gap.
#pragma once

#include "document/Document.h"

#include <string>
#include <string_view>

// Appends the blocks of the text to the document's root.
void ParseGemtext(std::wstring_view text, Document& doc);
// The same, with the document's texts referring to the file's units wherever they stand there unchanged.
void ParseGemtext(const SharedText& text, Document& doc);
