// LineBreak.h - breaks a paragraph into positioned lines no wider than its box: greedy breaking at the
// opportunities the paragraph marks, words wider than a line cut to fit, runs merged and put in visual
// order (Uniscribe's ScriptLayout, UAX #9 reordering), lines aligned and their heights taken from every
// font and picture on them.
#pragma once

#include <vector>

#include "document/Document.h"
#include "layout/Layout.h"
#include "layout/Paragraph.h"

// Builds the paragraph of the spans and lays it out with word counting; returns the y below it.
int LayoutInlines(LayoutPass& pass, const SpanList& spans, const ParagraphStyle& paragraphStyle,
                  const LayoutBox& box, int y, Alignment alignment);

// Emits the runs, lines and plain text of a paragraph; returns the y below its last line. Default
// alignment lets the box and then the paragraph's direction decide.
int LayoutLines(LayoutPass& pass, Paragraph& paragraph, const LayoutBox& box, Alignment alignment, int y,
                bool countWords);

// Cuts one text item in two so that its first part fits the available width.
void SplitItemToFit(LayoutPass& pass, Paragraph& paragraph, size_t itemIndex, int availableWidth);

// Sets an item's two widths from its text, font and padding.
void MeasureItem(LayoutPass& pass, const Paragraph& paragraph, LayoutItem& item);
