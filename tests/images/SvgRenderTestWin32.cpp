// The SVG renderer's own drawing: texts and embedded images drawn with Direct2D 1.1 and DirectWrite, which
// run here, without the SVG documents that need Windows 10 1703 (missing under wine).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "images/SvgRenderWin32.h"

namespace {

struct Canvas {
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;

    int Alpha(int x, int y) const { return pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; }
    // The first and last column in [from, to) holding a pixel at least this opaque; -1 when none.
    std::pair<int, int> InkColumns(int from, int to, int threshold = 40) const {
        int first = -1, last = -1;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < h; ++y)
                if (Alpha(x, y) >= threshold) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
};

Canvas Render(const std::string& svg) {
    Canvas c;
    EXPECT_TRUE(RenderSvgPassesOnly(svg, c.pixels, c.w, c.h));
    return c;
}

// Each badge text is stretched to its textLength of 33 units and centred on its x, at twice the size.
TEST(SvgPasses, BadgeTextsAreCentredAndStretched) {
    Canvas c = Render(ReadTestData("images/badge-flat.svg"));
    ASSERT_EQ(c.w, 160);
    ASSERT_EQ(c.h, 40);
    auto left = c.InkColumns(0, 80);
    auto right = c.InkColumns(80, 160);
    EXPECT_NEAR(left.first, 6, 4) << "\"build\" spans 3..36 units";
    EXPECT_NEAR(left.second, 72, 4);
    EXPECT_NEAR(right.first, 86, 4) << "\"a & b\" spans 43..76 units";
    EXPECT_NEAR(right.second, 152, 4);
    EXPECT_EQ(c.InkColumns(76, 84).first, -1) << "nothing between the two texts";
}

TEST(SvgPasses, TspanTextsStandAtTheirPositionWithTheirOpacity) {
    Canvas c = Render(ReadTestData("images/badge-tspan.svg"));
    ASSERT_EQ(c.w, 224);
    auto coverage = c.InkColumns(0, 130, 20);
    EXPECT_NEAR(coverage.first, 12, 4) << "the tspan's x of 6 units";
    auto percent = c.InkColumns(130, 224, 20);
    EXPECT_NEAR(percent.first, 136, 4) << "4 units shifted by the group's translate of 64";
    int maxAlpha = 0;
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < c.h; ++y) maxAlpha = std::max(maxAlpha, c.Alpha(x, y));
    EXPECT_NEAR(maxAlpha, 128, 8) << "fill-opacity .5";
}

TEST(SvgPasses, NothingToDrawStaysTransparent) {
    Canvas c = Render("<svg width=\"10\" height=\"5\"><rect width=\"10\" height=\"5\"/><text x=\"1\" y=\"4\"></text></svg>");
    ASSERT_EQ(c.w, 20);
    ASSERT_EQ(c.h, 10);
    EXPECT_EQ(c.InkColumns(0, 20, 1).first, -1);
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(RenderSvgPassesOnly("<svg viewBox=\"0 0 4 4\"/>", px, w, h)) << "no size of its own";
}

}  // namespace
