// Diagrams.h - fenced blocks in the Mermaid diagram language shown as pictures: the diagram's colours
// come from the render style, and the picture is centred in the flow. A picture is shown at its natural
// size times the style's scale (zoom included), shrunk to the box only as far as its text stays readable;
// past that it starts at the box's left and widens the page.
//
// One layout holds a bounded number of diagram pictures within a bounded memory; past either bound a
// diagram shows its source, as one that cannot be drawn does. The next layout of the document shows the
// pictures again where their text, font, colours and scale are unchanged and the width asks for the same
// pixels, so a resize does not draw every diagram anew.
#pragma once

#include <cstdint>
#include <string>

#include "document/Document.h"
#include "layout/Layout.h"

// Diagrams one layout draws or shows again, those that give no picture included: dozens in a real
// document, and at about 10 ms a drawing a bound on the time a layout spends in them.
constexpr int64_t kMaxLayoutDiagrams = 100;
// Memory the diagram pictures of one layout hold (DiagramPictureBytes): a small flowchart takes about
// 2 MB, a large one up to 64 MB of pixels. Far below what a 32-bit host has for everything.
constexpr int64_t kMaxLayoutDiagramBytes = (sizeof(void*) == 8 ? int64_t(256) : int64_t(128)) << 20;

// True for the code languages whose blocks are drawn as diagrams.
bool IsDiagramLanguage(const std::wstring& language);

// What a diagram picture holds once painted: its pixels at their supersampled size and the bitmap it keeps
// at the size it is shown, when it is small enough to be kept.
int64_t DiagramPictureBytes(const Picture& picture, int displayWidth, int displayHeight);

// Lays the block's diagram out at y: the y below the picture, or -1 when there is no picture (the block
// is then shown as code). In a layout for a printer the picture is only sized (see DrawPrintedDiagrams).
int LayoutDiagram(LayoutPass& pass, const Block& block, const LayoutBox& box, int y);

// Before a page [top, bottom) of a print job's layout is painted: draws the pictures of the diagrams that
// lie on it, at the style's (the printer's) scale, and lets go of those of the diagrams that do not, so
// that the job holds one page's pictures at a time. Returns the number drawn now.
int DrawPrintedDiagrams(Layout& layout, const RenderStyle& style, int top, int bottom);
