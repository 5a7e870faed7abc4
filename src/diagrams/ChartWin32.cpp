// ChartWin32.cpp - the GDI+ side of the chart kinds' shared helpers.
#include "diagrams/Chart.h"

#include <map>
#include <memory>
#include <tuple>

#include "diagrams/DiagramDraw.h"
#include "diagrams/FrameText.h"

namespace {

// Wrapped texts are measured in a box this high: taller than any chart lets a text grow.
constexpr Gdiplus::REAL kWrapBoxHeight = 2000;

}  // namespace

ChartMeasureSurface::ChartMeasureSurface()
    : bitmap(std::make_unique<Gdiplus::Bitmap>(1, 1, PixelFormat32bppPARGB)),
      graphics(std::make_unique<Gdiplus::Graphics>(bitmap.get())) {
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

ChartMeasureSurface::~ChartMeasureSurface() {
    graphics.reset();  // before the bitmap it draws on
}

const Gdiplus::Font* ChartFontOf(const DiagramFonts& fonts, ChartFont font) {
    switch (font) {
    case ChartFont::Text: return fonts.textFont.get();
    case ChartFont::Small: return fonts.smallFont.get();
    case ChartFont::Bold: return fonts.boldFont.get();
    case ChartFont::Title: return fonts.titleFont.get();
    }
    return nullptr;
}

ChartMeasure GdiplusChartMeasure(const ChartMeasureSurface& surface, const DiagramFonts& fonts) {
    Gdiplus::Graphics* graphics = surface.graphics.get();
    // A chart measures some of its texts more than once (in its layout and again as it draws), and a GDI+
    // measurement costs tens of microseconds under wine: each is kept for the chart's measure.
    using Key = std::tuple<int, double, std::wstring>;
    auto measured = std::make_shared<std::map<Key, TextExtent>>();
    return [graphics, &fonts, measured](const std::wstring& text, ChartFont which, double wrapWidth) {
        TextExtent extent;
        const Gdiplus::Font* font = ChartFontOf(fonts, which);
        if (!font || text.empty()) return extent;
        const auto [known, added] = measured->try_emplace(Key{int(which), wrapWidth > 0 ? wrapWidth : 0, text});
        if (!added) return known->second;
        if (wrapWidth <= 0) {
            MeasureText(*graphics, *font, text, extent.width, extent.height);
        } else {
            std::unique_ptr<Gdiplus::StringFormat> format(Gdiplus::StringFormat::GenericTypographic()->Clone());
            Gdiplus::RectF box(0, 0, Gdiplus::REAL(wrapWidth), kWrapBoxHeight), bounds;
            graphics->MeasureString(text.c_str(), INT(text.size()), font, box, format.get(), &bounds);
            extent.width = bounds.Width;
            extent.height = bounds.Height;
        }
        known->second = extent;
        return extent;
    };
}

void DrawWrappedText(Gdiplus::Graphics& graphics, const std::wstring& text, const Gdiplus::Font* font, double x,
                     double y, double width, double height, uint32_t colour) {
    if (!font || text.empty()) return;
    std::unique_ptr<Gdiplus::StringFormat> format(Gdiplus::StringFormat::GenericTypographic()->Clone());
    format->SetAlignment(Gdiplus::StringAlignmentCenter);
    format->SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::RectF box{Gdiplus::REAL(x), Gdiplus::REAL(y), Gdiplus::REAL(width), Gdiplus::REAL(height)};
    DrawDiagramString(graphics, text, *font, box, *format, true, colour);
}

void FillAndOutline(Gdiplus::Graphics& graphics, const Gdiplus::GraphicsPath& path, uint32_t fill, uint32_t outline,
                    double outlineWidth) {
    Gdiplus::SolidBrush brush(GdiplusColor(fill));
    FillPathShape(graphics, brush, path);
    if (outlineWidth <= 0) return;
    Gdiplus::Pen pen(GdiplusColor(outline), Gdiplus::REAL(outlineWidth));
    StrokePath(graphics, pen, path);
}
