// Tables.h - tables: column widths from the minimum and preferred widths of every cell's content, fitted
// to the box, header and striped row fills, grid lines, vertically centred cells, right-to-left column
// order, and TAB between cells in the plain text.
#pragma once

#include <vector>

#include "document/Document.h"
#include "layout/Layout.h"

// Lays the Table block out at y and returns the y below it.
int LayoutTable(LayoutPass& pass, const Block& table, const LayoutBox& box, int y);

// Raises the two widths to what the blocks need when laid out in the box without breaking lines; callers
// start them at 0.
void MeasureCellContent(LayoutPass& pass, const BlockList& blocks, const LayoutBox& box, int& minimum,
                        int& preferred);
