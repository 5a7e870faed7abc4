// ChartMeasure.h - the text-measuring seam of the chart kinds (gantt, pie, mindmap, timeline, git graph).
//
// Their readers and layouts are plain functions of the diagram text; the sizes of the texts they place come
// through this callback, which the Windows side answers with GDI+ and the tests with a fixed-width stand-in.
#pragma once

#include <functional>
#include <string>

// The four fonts of the chart renderers: 15 px regular, 13 px regular, 15 px bold, 18 px bold.
enum class ChartFont { Text, Small, Bold, Title };

struct TextExtent {
    double width = 0;
    double height = 0;
};

// Measures a text in a font. A wrap width above 0 wraps the text at that width (a layout box of that width
// and 2000 high); 0 measures it as one unbounded line.
using ChartMeasure = std::function<TextExtent(const std::wstring& text, ChartFont font, double wrapWidth)>;
