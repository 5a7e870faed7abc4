// The portable half of drawing diagram text from glyphs: which strings need no shaping, where a line
// stands in its box, and the coverage sums and blends at the edges of the mask and the bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "diagrams/FrameGlyphs.h"

TEST(FrameGlyphs, SimpleTextIsOneGlyphPerCharacter) {
    static const struct {
        const wchar_t* text;
        bool simple;
    } kCases[] = {
        {L"", true},
        {L"Step 12", true},
        {L"\u00C4rger, Stra\u00DFe & \u0152uvre", true},
        {L"\u03A9\u03BC\u03AD\u03B3\u03B1 \u2014 \u041F\u0440\u0438\u0432\u0435\u0442", true},
        {L"\u2192 \u2264 \u2713 \u20AC \u2026", true},
        {L" leading space", true},
        {L"trailing space ", false},  // GDI+ leaves it out of the alignment
        {L"a\tb", false},
        {L"a\nb", false},
        {L"a\rb", false},
        {L"e\u0301", false},                               // a combining mark
        {L"\u0418\u0486", false},                          // a Cyrillic combining mark
        {L"\u05E9\u05DC\u05D5\u05DD", false},              // Hebrew, right to left
        {L"\u0645\u0631\u062D\u0628\u0627", false},        // Arabic, shaped
        {L"\u0928\u092E\u0938\u094D\u0924\u0947", false},  // Devanagari
        {L"\u6F22\u5B57", false},
        {L"\xD83D\xDE00", false},  // a surrogate pair
        {L"soft\u00ADhyphen", false},
        {L"zero\u200Bwidth", false},
        {L"\u202Eoverride", false},
        {L"\uFEFFmark", false},
        {L"\x7F", false},
    };
    for (const auto& c : kCases) {
        const std::wstring text = c.text;
        EXPECT_EQ(IsSimpleText(text.data(), text.size()), c.simple) << testing::PrintToString(text);
    }
}

TEST(FrameGlyphs, LinesArePlacedInTheirBoxes) {
    // A box 100 x 20 at (10, 5), device scale 2 with the frame's margin of 24 device pixels; a sixth of a
    // 15 px em as padding; a line of 50 x 34 device pixels with an ascent of 27.
    TextLineBox box;
    box.x = 10;
    box.y = 5;
    box.width = 100;
    box.height = 20;
    box.scaleX = box.scaleY = 2;
    box.offsetX = box.offsetY = 24;
    box.padding = 2.5;
    static const struct {
        int alignment, lineAlignment, lineWidth;
        int x, y;  // x -1: not placed
    } kCases[] = {
        {0, 1, 50, 49, 64},   // near, centred: (10 + 2.5) * 2 + 24; (5 + (20 - 17) / 2 + 13.5) * 2 + 24
        {1, 1, 50, 119, 64},  // centred in the room of 190 between the paddings
        {2, 1, 50, 189, 64},  // far: its right end 5 device pixels in from the box's
        {0, 0, 50, 49, 61},   // top: the baseline an ascent below the box's top
        {0, 2, 50, 49, 67},   // bottom: the line's foot on the box's foot
        {1, 1, 190, 49, 64},  // exactly the room
        {1, 1, 191, -1, 0},   // wider than the room: GDI+ would break or cut it
        {2, 1, 0, 239, 64},   // an empty line
    };
    for (const auto& c : kCases) {
        box.alignment = c.alignment;
        box.lineAlignment = c.lineAlignment;
        int x = -7, y = -7;
        const bool placed = PlaceTextLine(box, c.lineWidth, 34, 27, x, y);
        EXPECT_EQ(placed, c.x >= 0) << c.alignment << " " << c.lineAlignment << " " << c.lineWidth;
        if (!placed || c.x < 0) continue;
        EXPECT_EQ(x, c.x) << c.alignment << " " << c.lineAlignment << " " << c.lineWidth;
        EXPECT_EQ(y, c.y) << c.alignment << " " << c.lineAlignment << " " << c.lineWidth;
    }

    // Boxes GDI+ lays out otherwise: no width, no room inside the padding, too low under a line limit,
    // and nothing finite.
    int x = 0, y = 0;
    TextLineBox narrow = box;
    narrow.width = 0;
    EXPECT_FALSE(PlaceTextLine(narrow, 0, 34, 27, x, y));
    narrow.width = 5;
    EXPECT_FALSE(PlaceTextLine(narrow, 0, 34, 27, x, y));
    TextLineBox low = box;
    low.height = 10;
    EXPECT_TRUE(PlaceTextLine(low, 50, 34, 27, x, y));
    low.lineLimit = true;
    EXPECT_FALSE(PlaceTextLine(low, 50, 34, 27, x, y));
    low.height = 17;
    EXPECT_TRUE(PlaceTextLine(low, 50, 34, 27, x, y));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double TextLineBox::*field : {&TextLineBox::x, &TextLineBox::y, &TextLineBox::width, &TextLineBox::scaleX,
                                       &TextLineBox::offsetY, &TextLineBox::padding})
        for (const double bad : {nan, inf, 1e300}) {
            TextLineBox odd = box;
            odd.*field = bad;
            EXPECT_FALSE(PlaceTextLine(odd, 50, 34, 27, x, y)) << bad;
        }
}

TEST(FrameGlyphs, CoverageAddsUpAndBlendsWithinTheBitmap) {
    // Two overlapping 3 x 2 glyphs, one of them reaching past the mask's left edge; a level above full
    // coverage counts as full.
    const uint8_t glyph[] = {64, 32, 0, 0, 40, 40, 99, 99};  // rows of stride 4; the last column unused
    CoverageMask mask;
    ResetCoverage(mask, -1, 0, 3, 2);
    ASSERT_EQ(mask.levels.size(), 8u);
    AddCoverage(mask, -2, 0, 3, 2, 4, glyph);
    AddCoverage(mask, 0, 0, 3, 2, 4, glyph);
    EXPECT_EQ(mask.levels, (std::vector<uint8_t>{32, 64, 32, 0, 40, 64, 40, 64}));  // 99 + 40 and 99 held at 64

    // The mask half outside a 2 x 1 bitmap of one opaque white pixel and one transparent pixel.
    uint8_t bits[] = {255, 255, 255, 255, 0, 0, 0, 0};
    BlendCoverage(bits, 2, 1, mask, 0x0080FF);  // RGB FF8000
    EXPECT_EQ(bits[0], 0);                      // at full coverage: the colour itself
    EXPECT_EQ(bits[1], 128);
    EXPECT_EQ(bits[2], 255);
    EXPECT_EQ(bits[3], 255);
    EXPECT_EQ(bits[4], 0);  // half covered, transparent below: premultiplied by 127
    EXPECT_EQ(bits[5], 64);
    EXPECT_EQ(bits[6], 127);
    EXPECT_EQ(bits[7], 127);

    // A mask wholly outside the bitmap, or empty, leaves it alone.
    const std::vector<uint8_t> before(bits, bits + 8);
    CoverageMask away;
    ResetCoverage(away, 5, -9, 9, -3);
    std::fill(away.levels.begin(), away.levels.end(), uint8_t(64));
    BlendCoverage(bits, 2, 1, away, 0);
    CoverageMask empty;
    ResetCoverage(empty, 4, 4, 2, 9);
    EXPECT_TRUE(empty.levels.empty());
    BlendCoverage(bits, 2, 1, empty, 0);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 8), before);
}
