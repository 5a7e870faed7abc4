// Mindmap.h - mindmaps of the Mermaid diagram language: the reader (a tree given by indentation), the layout
// that grows the tree to both sides of its root, and (on Windows) the drawing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "diagrams/Chart.h"

enum class MindmapShape { Rounded = 0, Square = 1, Circle = 2, Hexagon = 3 };

struct MindmapNode {
    std::wstring text;
    MindmapShape shape = MindmapShape::Rounded;
    int parent = -1;  // -1 for the root
    int depth = 0;
    int side = 1;     // 1 right, -1 left
    int branch = 0;   // position of the depth-1 ancestor among the root's children; picks the colour
    std::vector<int> children;
    double width = 0;
    double height = 0;
    double x = 0;     // centre
    double y = 0;
    double leafCount = 0;
};

// More nodes than this make no picture (a tree that large cannot be read at one glance).
constexpr size_t kMindmapMaxNodes = 600;

constexpr double kMindmapWrapWidth = 170;  // node texts wrap at this width
constexpr double kMindmapColumnGap = 54;
constexpr double kMindmapRowGap = 10;

// Reads the raw diagram text (the header line is skipped whatever it says). Node 0 is the root and every
// parent comes before its children, in source order. False when there is no node or more than
// kMindmapMaxNodes.
bool ReadMindmap(const std::wstring& source, std::vector<MindmapNode>& nodes);
// Sizes every node from its measured text, then places the tree with the root's centre at (0, 0).
void LayoutMindmap(std::vector<MindmapNode>& nodes, const ChartMeasure& measure);

struct MindmapBounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};
MindmapBounds MindmapExtent(const std::vector<MindmapNode>& nodes);

#ifdef _WIN32
struct DiagramColors;
struct DiagramFonts;
struct Picture;
// Reads the whole diagram text and draws the tree; empty when there is nothing to draw.
std::shared_ptr<Picture> RenderMindmap(const std::wstring& source, const DiagramColors& colours,
                                       const DiagramFonts& fonts, double scale, int availableWidth,
                                       int& displayWidth, int& displayHeight);
#endif
