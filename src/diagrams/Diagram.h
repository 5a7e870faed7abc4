// Diagram.h - the portable side of the diagram entry: the diagram kinds and how a text's first word picks
// one, the splitting of a diagram's text into lines, the seven colours a diagram is drawn with, and the
// colour helpers every renderer shares (mixing, the eight-colour palette, text colour on a fill).
//
// The text is the Mermaid diagram language. Colours are COLORREF values (0x00BBGGRR), spelled as 32-bit
// integers so that the readers and the graph layout build without Windows headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class DiagramKind : int {
    Unknown = -1,
    Flowchart = 0,
    Sequence = 1,
    Class = 2,
    State = 3,
    ER = 4,
    Gantt = 5,
    Mindmap = 6,
    Pie = 7,
    Timeline = 8,
    GitGraph = 9,
};

struct DiagramColors {
    uint32_t background = 0;     // the page behind the picture
    uint32_t text = 0;           // all text unless a style overrides it
    uint32_t nodeFill = 0;       // default fill of nodes and boxes
    uint32_t nodeBorder = 0;     // default outline of nodes and boxes
    uint32_t line = 0;           // edges, arrow heads and the marks of state diagrams
    uint32_t clusterFill = 0;    // fill of subgraph boxes
    uint32_t clusterBorder = 0;  // outline of subgraph boxes
};

// The palette of the pie, mindmap, timeline and git graph renderers, indexed modulo 8.
constexpr uint32_t kDiagramPalette[8] = {0x00E08542, 0x00308CE8, 0x006EAF4C, 0x007D50CD,
                                         0x00CD6491, 0x00B4AA32, 0x0032AFCD, 0x00968C8C};

// The non-empty lines of the text, trimmed, without "%%" comments and without one leading "---" block.
std::vector<std::wstring> SplitDiagramLines(const std::wstring& text);

// The kind named by the first word of the first line; Unknown without lines or for any other word.
DiagramKind DetectDiagramKind(const std::vector<std::wstring>& lines);

// Channel by channel a + (b - a) * t, rounded half away from zero; the top byte is 0.
uint32_t MixColors(uint32_t a, uint32_t b, double t);

// Dark grey text on a light fill, white text on a dark one.
uint32_t ContrastTextColor(uint32_t fill);
