// Loading.h - what loading a file decides before any window is touched: the reader and the source
// view's language by the file's extension, the first expanded flags of collapsible blocks, and when a
// document beside the vertical scroll bar may fit without it.
// ViewerState::LoadFile, Relayout and UpdateScrollBars (Loading.cpp) use them.
#pragma once

#include <string>
#include <vector>

#include "document/Document.h"
#include "plugin/ViewerState.h"

// The extension is the text after the last "." anywhere in the path (the whole path without one),
// lower-cased: "ipynb" a notebook, "gmi" or "gemini" Gemtext, anything else Markdown.
DocKind DocKindOfPath(const std::wstring& path);
// The highlighter language of the source view for a kind: "markdown", "json" or "gemtext".
const wchar_t* SourceLanguageOf(DocKind kind);
// Fills the document (emptied first) from the text with the reader of the kind, to the document's ceiling.
// When the memory runs out on the way, what the read took is given back and the text is read again to a
// lower ceiling, and at last not at all: the viewer then shows what it could read and the ceiling's notice
// (Document::truncated), never nothing.
void ReadDocument(DocKind kind, const SharedText& text, Document& document);
// Sets the flag of every Details block in the tree from its open attribute; other flags stay as they are.
void SeedExpandedFlags(const Block& root, std::vector<char>& flags);
// Whether a layout beside the shown vertical scroll bar, extent high with its margins, is short enough to
// be laid out at the full width too, where its lines are longer and it may fit the client height without
// the bar. Narrowing by the bar can make every line wrap once more, doubling a document's height, so
// layouts up to twice the client height qualify; a long document is never laid out twice.
bool MayFitWithoutBar(long long extent, long long clientHeight);
