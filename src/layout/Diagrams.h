// Diagrams.h - fenced blocks in the Mermaid diagram language shown as pictures: the diagram's colours
// come from the render style, and the picture is centred in the flow.
#pragma once

#include <string>

#include "document/Document.h"
#include "layout/Layout.h"

// True for the code languages whose blocks are drawn as diagrams.
bool IsDiagramLanguage(const std::wstring& language);

// Lays the block's diagram out at y: the y below the picture, or -1 when there is no picture (the block
// is then shown as code).
int LayoutDiagram(LayoutPass& pass, const Block& block, const LayoutBox& box, int y);
