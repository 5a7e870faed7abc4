// BlockLayout.h - the preview's layout of a whole document: the walk over the block tree, the collapsing
// vertical gaps between blocks, and the layout of paragraphs, headings, lists with their markers and task
// boxes, quotes and alerts, rules, details blocks with their toggles, captions, outputs and front matter.
// Code blocks go to CodeLayout.h and tables to Tables.h.
#pragma once

#include <vector>

#include "document/Document.h"
#include "layout/Layout.h"

// The preview's entry: clears the layout and lays the document out for the style.
void LayoutDocument(Layout& layout, const Document& document, const RenderStyle& style);

// Each returns the y below what it laid out.
int LayoutBlocks(LayoutPass& pass, const BlockList& blocks, const LayoutBox& box, int y);
int LayoutBlock(LayoutPass& pass, const Block& block, const LayoutBox& box, int y);
// A table cell or list item: its own spans, which readers give it in place of a lone paragraph, laid out
// as that paragraph, then its child blocks.
int LayoutSpansAndChildren(LayoutPass& pass, const Block& block, const LayoutBox& box, int y);
int LayoutQuote(LayoutPass& pass, const Block& block, const LayoutBox& box, int y);
int LayoutList(LayoutPass& pass, const Block& block, const LayoutBox& box, int y);
int LayoutFrontMatter(LayoutPass& pass, const Block& block, const LayoutBox& box, int y);
