// DocumentCheck.h - the invariants every reader leaves in a Document, checked by the reader tests and the
// fuzz targets after each input.
//
// The link tables are parallel and every span link indexes them; every Details and FrontMatter block has
// its own id below nextId, a heading's id indexes the heading list, every other block has id -1; and each
// kind holds only what it may: children only in the container kinds, a List only ListItems, a Table only
// TableRows, a TableRow only TableCells (and those kinds nowhere else), spans only in Paragraph, Heading,
// Caption, Details, TableCell and ListItem, no Root below the root.
#pragma once

#include <string>

#include "document/Document.h"

// An empty string when the document is sound, else what is wrong. The tree is walked with an explicit
// stack, so a deep document cannot overflow it.
std::string FindDocumentFault(const Document& doc);
