// Diagram strings drawn into the frame's pixels from cached glyphs: a table of labels in the diagram fonts,
// alignments, colours, light and dark backgrounds and device scales drawn both by GDI+ and by the glyph
// path, compared by where their ink lies and how much of it there is; the strings the glyph path leaves
// to GDI+; and the cache's bounds and release.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "GdiCount.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/FrameText.h"

namespace {

// Where a drawing differs from the plain background, and by how much in all (summed over the channels).
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    double mass = 0;
    bool Empty() const { return right < left; }
};

Ink InkOf(const Picture& picture, uint32_t background) {
    const int bg[3] = {int((background >> 16) & 0xFF), int((background >> 8) & 0xFF), int(background & 0xFF)};
    Ink ink;
    for (int y = 0; y < picture.pixelHeight; ++y)
        for (int x = 0; x < picture.pixelWidth; ++x) {
            const uint8_t* p = picture.pixels.data() + (size_t(y) * picture.pixelWidth + x) * 4;
            const int d = std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]);
            if (d == 0) continue;
            ink.mass += d;
            if (d < 24) continue;  // faint edges do not count towards the extent
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

struct Label {
    const wchar_t* text;
    int font;  // 0 text, 1 small, 2 bold, 3 title
    int alignment;
    bool typographic;
};

std::unique_ptr<Gdiplus::StringFormat> LabelFormat(bool typographic, int alignment) {
    std::unique_ptr<Gdiplus::StringFormat> format(
        typographic ? Gdiplus::StringFormat::GenericTypographic()->Clone()
                    : new Gdiplus::StringFormat(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip));
    format->SetAlignment(Gdiplus::StringAlignment(alignment));
    format->SetLineAlignment(Gdiplus::StringAlignmentCenter);
    return format;
}

// A frame of 1124 x 84 at supersampling 2 on a plain background; a further scale of the world gives the
// other device scales.
std::shared_ptr<Picture> DrawInFrame(double deviceScale, uint32_t background,
                                     const std::function<void(Gdiplus::Graphics&)>& draw) {
    int w = 0, h = 0;
    return RenderToPicture(1100, 60, 0, 0, 1, 10000, w, h, [&](Gdiplus::Graphics& g, const FramePixels& frame) {
        FillFramePixels(frame, 0, 0, frame.width, frame.height, background);
        g.ScaleTransform(Gdiplus::REAL(deviceScale / 2), Gdiplus::REAL(deviceScale / 2));
        draw(g);
    });
}

const Gdiplus::RectF kLabelBox(10.3f, 6.6f, 260.f, 27.f);

}  // namespace

TEST(FrameText, LabelsLookAsGdiplusDrawsThem) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    const DiagramFonts fonts = CreateDiagramFonts(L"Segoe UI");
    const Gdiplus::Font* fontOf[] = {fonts.textFont.get(), fonts.smallFont.get(), fonts.boldFont.get(),
                                     fonts.titleFont.get()};
    static const Label kLabels[] = {
        {L"Step 12", 0, 1, false},
        {L"validate input", 1, 0, false},
        {L"Warehouse", 2, 2, false},
        {L"Quarterly Report", 3, 1, true},
        {L"\u00C4rger, Stra\u00DFe & \u0152uvre", 0, 0, true},
        {L"x", 1, 2, false},
        {L"\u03A9\u03BC\u03AD\u03B3\u03B1 \u2014 \u041F\u0440\u0438\u0432\u0435\u0442", 0, 1, false},
        {L"(a+b)*[c]/{d} \u2264 42 %", 2, 0, false},
        {L"jiffy fjord Tj", 0, 1, false},  // glyph boxes that reach into their neighbours'
    };
    static const struct {
        uint32_t background, colour;
    } kColours[] = {{0xFFFFFF, 0x202020}, {0xFFFFFF, 0x3060C0}, {0x1E1E1E, 0xE0E0E0}, {0x302010, 0x40C0FF}};
    for (const Label& label : kLabels)
        for (const auto& c : kColours)
            for (const double scale : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0}) {
                const Gdiplus::Font& font = *fontOf[label.font];
                const auto format = LabelFormat(label.typographic, label.alignment);
                const auto reference = DrawInFrame(scale, c.background, [&](Gdiplus::Graphics& g) {
                    Gdiplus::SolidBrush brush(GdiplusColor(c.colour));
                    g.DrawString(label.text, INT(wcslen(label.text)), &font, kLabelBox, format.get(), &brush);
                });
                bool glyphs = false;
                const auto drawn = DrawInFrame(scale, c.background, [&](Gdiplus::Graphics& g) {
                    glyphs = DrawFrameText(g, label.text, font, kLabelBox, *format, label.typographic, c.colour);
                });
                ASSERT_TRUE(reference && drawn);
                const std::string what =
                    (testing::Message() << label.text << " in font " << label.font << ", alignment " << label.alignment
                                        << ", colour " << std::hex << c.colour << " on " << c.background << std::dec
                                        << ", scale " << scale)
                        .GetString();
                EXPECT_TRUE(glyphs) << what;
                const Ink a = InkOf(*reference, c.background), b = InkOf(*drawn, c.background);
                ASSERT_FALSE(a.Empty()) << what;
                ASSERT_FALSE(b.Empty()) << what;
                EXPECT_LE(std::abs(a.left - b.left), 1) << what;
                EXPECT_LE(std::abs(a.right - b.right), 1) << what;
                EXPECT_LE(std::abs(a.top - b.top), 1) << what;
                EXPECT_LE(std::abs(a.bottom - b.bottom), 1) << what;
                EXPECT_NEAR(b.mass / a.mass, 1.0, 0.03) << what;
            }
}

// What needs shaping, another font, another layout or another way of drawing is not drawn from glyphs, and
// DrawDiagramString then draws it through GDI+.
TEST(FrameText, WhatGlyphsCannotDrawGoesToGdiplus) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    const DiagramFonts fonts = CreateDiagramFonts(L"Segoe UI");
    const auto mono = MakeDiagramFont(FindFontFamily(L"Courier New").get(), 15, Gdiplus::FontStyleRegular);
    const auto underlined =
        MakeDiagramFont(fonts.fallbackFamily.get(), 15, Gdiplus::FontStyleRegular | Gdiplus::FontStyleUnderline);
    ASSERT_TRUE(mono && underlined);
    enum Setting { Plain, Clipped, Rotated, Wrapping, RightToLeft };
    static const struct {
        const wchar_t* text;
        int font;  // 0 the text font, 1 monospaced, 2 underlined
        Setting setting;
    } kCases[] = {
        {L"\u05E9\u05DC\u05D5\u05DD", 0, Plain},        // right to left
        {L"\u0645\u0631\u062D\u0628\u0627", 0, Plain},  // shaped
        {L"Cafe\u0301", 0, Plain},                      // a combining mark
        {L"smile \xD83D\xDE00", 0, Plain},              // outside the basic plane
        {L"two\nlines", 0, Plain},
        {L"tab\tstop", 0, Plain},
        {L"check \u2713", 1, Plain},                                   // the font lacks it
        {L"a label far wider than the box it is drawn in", 0, Plain},  // GDI+ would cut it
        {L"clipped", 0, Clipped},
        {L"rotated", 0, Rotated},
        {L"wrapped into two lines by the width", 0, Wrapping},
        {L"right to left", 0, RightToLeft},
        {L"underlined", 2, Plain},
    };
    const Gdiplus::Font* fontOf[] = {fonts.textFont.get(), mono.get(), underlined.get()};
    for (const auto& c : kCases) {
        const std::wstring text = c.text;
        const Gdiplus::Font& font = *fontOf[c.font];
        std::unique_ptr<Gdiplus::StringFormat> format = LabelFormat(false, 1);
        Gdiplus::RectF box = kLabelBox;
        if (c.setting == Wrapping) {
            format.reset(new Gdiplus::StringFormat(Gdiplus::StringFormatFlagsNoClip));
            box.Width = 120;
            box.Height = 60;
        }
        if (c.setting == RightToLeft)
            format->SetFormatFlags(format->GetFormatFlags() | Gdiplus::StringFormatFlagsDirectionRightToLeft);
        if (text.size() > 40) box.Width = 100;
        auto prepare = [&](Gdiplus::Graphics& g) {
            if (c.setting == Clipped) g.SetClip(Gdiplus::RectF(0, 0, 140, 60));  // through the text
            if (c.setting == Rotated) g.RotateTransform(10);
        };
        bool glyphs = true;
        const auto refused = DrawInFrame(2, 0xFFFFFF, [&](Gdiplus::Graphics& g) {
            prepare(g);
            glyphs = DrawFrameText(g, text, font, box, *format, false, 0x202020);
        });
        const auto drawn = DrawInFrame(2, 0xFFFFFF, [&](Gdiplus::Graphics& g) {
            prepare(g);
            DrawDiagramString(g, text, font, box, *format, false, 0x202020);
        });
        ASSERT_TRUE(refused && drawn);
        EXPECT_FALSE(glyphs) << testing::PrintToString(text);
        EXPECT_TRUE(InkOf(*refused, 0xFFFFFF).Empty()) << testing::PrintToString(text);
        EXPECT_FALSE(InkOf(*drawn, 0xFFFFFF).Empty()) << testing::PrintToString(text);
    }

    // Only a frame's own graphics object is drawn into; any other goes to GDI+.
    Gdiplus::Bitmap bitmap(200, 40, PixelFormat32bppPARGB);
    Gdiplus::Graphics plain(&bitmap);
    EXPECT_FALSE(DrawFrameText(plain, L"plain", *fonts.textFont, kLabelBox, *LabelFormat(false, 0), false, 0));
    DrawDiagramString(plain, L"plain", *fonts.textFont, kLabelBox, *LabelFormat(false, 0), false, 0);
    Gdiplus::Color pixel;
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) inked += bitmap.GetPixel(x, y, &pixel) == Gdiplus::Ok && pixel.GetA() != 0;
    EXPECT_GT(inked, 20);
}

// However many glyphs, fonts and sizes are drawn, the cache keeps within its bounds, and its release gives
// back every GDI object it took; drawing after the release works as before.
TEST(FrameText, TheGlyphCacheIsBoundedAndReleased) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    const DiagramFonts fonts = CreateDiagramFonts(L"Segoe UI");
    const auto format = LabelFormat(false, 0);
    ReleaseFrameText();
    const int gdiBefore = CountGdiObjects();
    EXPECT_EQ(FrameTextCacheUse().glyphs, 0u);
    FrameTextCacheSize most;
    size_t drawnGlyphs = 0;
    for (const Gdiplus::Font* font :
         {fonts.textFont.get(), fonts.smallFont.get(), fonts.boldFont.get(), fonts.titleFont.get()})
        for (const double scale : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0}) {
            DrawInFrame(scale, 0xFFFFFF, [&](Gdiplus::Graphics& g) {
                for (wchar_t c = 0x21; c < 0x530; ++c) {
                    drawnGlyphs += DrawFrameText(g, std::wstring(1, c), *font, kLabelBox, *format, false, 0);
                    const FrameTextCacheSize use = FrameTextCacheUse();
                    most.bytes = std::max(most.bytes, use.bytes);
                    most.glyphs = std::max(most.glyphs, use.glyphs);
                    most.fonts = std::max(most.fonts, use.fonts);
                }
            });
        }
    EXPECT_GT(drawnGlyphs, 2 * kMaxFrameTextGlyphs);  // enough to have filled it more than once
    EXPECT_GT(most.glyphs, kMaxFrameTextGlyphs / 2);
    EXPECT_LE(most.bytes, 2 * kMaxFrameTextBytes);
    EXPECT_LE(most.glyphs, 2 * kMaxFrameTextGlyphs);
    EXPECT_LE(most.fonts, kMaxFrameTextFonts);

    ReleaseFrameText();
    EXPECT_EQ(FrameTextCacheUse().bytes, 0u);
    EXPECT_EQ(FrameTextCacheUse().fonts, 0u);
    EXPECT_EQ(CountGdiObjects(), gdiBefore);
    bool glyphs = false;
    const auto again = DrawInFrame(2, 0xFFFFFF, [&](Gdiplus::Graphics& g) {
        glyphs = DrawFrameText(g, L"again", *fonts.textFont, kLabelBox, *format, false, 0);
    });
    EXPECT_TRUE(glyphs);
    EXPECT_FALSE(InkOf(*again, 0xFFFFFF).Empty());
    ReleaseFrameText();
}
