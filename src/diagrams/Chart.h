// Chart.h - what the chart kinds (gantt, pie, mindmap, timeline, git graph) share: the text-measuring seam
// of their layouts and, on Windows, the GDI+ side of it, wrapped text and filled shapes.
//
// The readers and layouts are plain functions of the diagram text; the sizes of the texts they place come
// through a ChartMeasure, which the Windows side answers with GDI+ and the tests with a fixed-width stand-in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The four fonts of the chart renderers: 15 px regular, 13 px regular, 15 px bold, 18 px bold.
enum class ChartFont { Text, Small, Bold, Title };

struct TextExtent {
    double width = 0;
    double height = 0;
};

// Measures a text in a font. A wrap width above 0 wraps the text at that width (a layout box of that width
// and 2000 high); 0 measures it unbounded, as one line or, with LF between lines, as lines as wide as the
// widest.
using ChartMeasure = std::function<TextExtent(const std::wstring& text, ChartFont font, double wrapWidth)>;

// A chart's title drawn above its content: one line as wide as the content when it fits; else the picture
// widens for it up to kChartTitleMaxWidth, and a longer title wraps at that width over more lines.
struct ChartTitle {
    double width = 0;   // the box the title is drawn centred in
    double height = 0;  // of its text
};
constexpr double kChartTitleMaxWidth = 640;
ChartTitle FitChartTitle(const std::wstring& title, double contentWidth, const ChartMeasure& measure);

#ifdef _WIN32
namespace Gdiplus {
class Bitmap;
class Font;
class Graphics;
class GraphicsPath;
}  // namespace Gdiplus
struct DiagramFonts;

// A 1 x 1 bitmap and a graphics object on it with antialiased text: where the chart kinds measure.
struct ChartMeasureSurface {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    std::unique_ptr<Gdiplus::Graphics> graphics;
    ChartMeasureSurface();
    ~ChartMeasureSurface();
};

// The font of the set; null when the set could not make it.
const Gdiplus::Font* ChartFontOf(const DiagramFonts& fonts, ChartFont font);
// Measures with GDI+ on the surface's graphics; a font the set lacks measures 0 x 0.
ChartMeasure GdiplusChartMeasure(const ChartMeasureSurface& surface, const DiagramFonts& fonts);
// Text wrapped at the box's width, centred both ways, in an opaque colour; nothing without a font.
void DrawWrappedText(Gdiplus::Graphics& graphics, const std::wstring& text, const Gdiplus::Font* font, double x,
                     double y, double width, double height, uint32_t colour);
// Fills a path and outlines it through StrokePath (an outline width of 0 draws none).
void FillAndOutline(Gdiplus::Graphics& graphics, const Gdiplus::GraphicsPath& path, uint32_t fill, uint32_t outline,
                    double outlineWidth);
#endif
