#include <gtest/gtest.h>

#include "appearance/Color.h"

namespace {

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

TEST(BlendColor, MixesEachChannelAndTruncates) {
    static const struct {
        uint32_t from, to;
        double t;
        uint32_t expected;
    } kCases[] = {
        {Rgb(0, 0, 0), Rgb(255, 255, 255), 0.5, Rgb(127, 127, 127)},  // 127.5 truncated
        {Rgb(10, 20, 30), Rgb(200, 100, 50), 0.0, Rgb(10, 20, 30)},
        {Rgb(10, 20, 30), Rgb(200, 100, 50), 1.0, Rgb(200, 100, 50)},
        {Rgb(255, 255, 255), Rgb(0, 95, 184), 0.22, Rgb(198, 219, 239)},  // light selection
        {Rgb(28, 28, 28), Rgb(96, 205, 255), 0.35, Rgb(51, 89, 107)},    // dark selection
        {Rgb(200, 0, 0), Rgb(0, 0, 0), 0.5, Rgb(100, 0, 0)},             // toward darker
        {Rgb(1, 2, 3) | 0xFF000000u, Rgb(1, 2, 3) | 0x7F000000u, 0.5, Rgb(1, 2, 3)},  // fourth byte is 0
    };
    for (const auto& c : kCases)
        EXPECT_EQ(BlendColor(c.from, c.to, c.t), c.expected) << std::hex << c.from << " -> " << c.to << " t=" << c.t;
}

}  // namespace
