/*
 * Tests an area-averaging shrink of 4-byte-per-pixel pictures, where each target pixel is built
 * from the source area it covers. A local Pixels buffer holds the source and the target. Shrink
 * calls PrepareAreaShrink for the sizes, then AreaShrinkRows for target rows 0 to height in one
 * call. The tests check that a flat colour is kept, that whole factors average their blocks, and
 * that one-pixel lines keep their total alpha. They also check that bands of rows join into the
 * whole result, and that targets larger than the source, or of zero width, are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "images/AreaShrink.h"

namespace {

// Rows are packed at width * 4 bytes with no padding, starting at zero. Set writes the bytes as B,
// G, R, A. The size_t casts multiply without int overflow.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    Pixels(int w, int h) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4, 0) {}
    // Example: (2, 1) in a picture 4 wide is at byte (1 * 4 + 2) * 4 = 24.
    uint8_t* At(int x, int y) { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    const uint8_t* At(int x, int y) const { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    void Set(int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
        uint8_t* p = At(x, y);
        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    }
};

Pixels Shrink(const Pixels& source, int width, int height) {
    AreaShrink shrink;
    EXPECT_TRUE(PrepareAreaShrink(shrink, source.width, source.height, width, height));
    Pixels target(width, height);
    AreaShrinkRows(shrink, source.bytes.data(), 0, height, target.bytes.data());
    return target;
}

// Every fourth byte from index 3 is an alpha, so the sum is the picture's total coverage.
uint64_t AlphaSum(const Pixels& p) {
    uint64_t sum = 0;
    for (size_t i = 3; i < p.bytes.size(); i += 4) sum += p.bytes[i];
    return sum;
}

}  // namespace

TEST(AreaShrink, APlainColourStaysItsColourAtAnySmallerSize) {
    Pixels source(97, 41);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) source.Set(x, y, 30, 60, 90, 200);
    // The sizes cover factor 1 (97 x 41), uneven factors, a single pixel, and 60 x 40, whose
    // horizontal and vertical factors differ (97/60 and 41/40).
    for (const auto& size : {std::pair{97, 41}, std::pair{48, 20}, std::pair{31, 13}, std::pair{1, 1}, std::pair{60, 40}}) {
        const Pixels target = Shrink(source, size.first, size.second);
        for (size_t i = 0; i < target.bytes.size(); i += 4) {
            ASSERT_EQ(target.bytes[i], 30) << size.first << " x " << size.second;
            ASSERT_EQ(target.bytes[i + 1], 60);
            ASSERT_EQ(target.bytes[i + 2], 90);
            ASSERT_EQ(target.bytes[i + 3], 200);
        }
    }
}

TEST(AreaShrink, AWholeFactorAveragesEachBlock) {
    Pixels source(4, 2);
    // Every channel of a pixel gets the same value, so each target byte can be checked against its
    // alpha.
    const uint8_t alphas[8] = {255, 0, 0, 0, 255, 255, 100, 100};
    for (int i = 0; i < 8; ++i) source.Set(i % 4, i / 4, alphas[i], alphas[i], alphas[i], alphas[i]);
    const Pixels target = Shrink(source, 2, 1);
    EXPECT_EQ(target.bytes[3], 191);  // (255 + 0 + 255 + 255) / 4, rounded
    EXPECT_EQ(target.bytes[7], 50);   // (0 + 0 + 100 + 100) / 4
    EXPECT_EQ(target.bytes[4], target.bytes[7]);
}

TEST(AreaShrink, ALineOnePixelThinKeepsItsWeightWhereverItFalls) {
    // A horizontal and a vertical line one source pixel wide, drawn at each offset, shrunk by factors a
    // sampling scaler would step over it at: each line's weight is still there, spread over one or two rows
    // or columns, and nothing appears where there was none.
    for (const double factor : {1.6, 2.5, 4.0, 5.3}) {
        for (int offset = 0; offset < 6; ++offset) {
            Pixels source(64, 64);
            for (int i = 0; i < 64; ++i) {
                source.Set(i, 20 + offset, 0, 0, 0, 255);
                source.Set(30 + offset, i, 0, 0, 0, 255);
            }
            // This truncates: 64 / 2.5 gives 25 and 64 / 5.3 gives 12.
            const int size = int(64 / factor);
            const Pixels target = Shrink(source, size, size);
            // The lines cover 64 + 64 - 1 = 127 pixels, because their crossing is set twice. At
            // size 16 that is 127 * 255 * 256 / 4096 ≈ 2024.
            const double expected = double(AlphaSum(source)) * size * size / (64.0 * 64.0);
            EXPECT_NEAR(double(AlphaSum(target)), expected, expected * 0.03 + size) << factor << " " << offset;
            // A row clear of both lines stays clear; the row holding the line is not lost.
            int darkest = 0;
            // Column 0 lies far from the vertical line (columns 30 to 35), so its darkest row is
            // the horizontal line. That line's weight of 255 / factor is split over at most two
            // rows, so one of them holds at least half.
            for (int y = 0; y < size; ++y) darkest = std::max<int>(darkest, target.At(0, y)[3]);
            EXPECT_GE(darkest, int(255 / factor / 2)) << factor << " " << offset;
            // Row 0 and column 0 meet away from both lines, so any alpha here would be leakage.
            EXPECT_EQ(target.At(0, 0)[3], 0);
        }
    }
}

TEST(AreaShrink, BandsOfRowsMakeTheWholePictureAndLargerTargetsAreRefused) {
    Pixels source(50, 37);
    for (size_t i = 0; i < source.bytes.size(); i += 4) {
        // Blue is half of alpha, so the source already keeps colour within alpha.
        const uint8_t a = uint8_t((i * 7) % 256);
        source.bytes[i + 3] = a;
        source.bytes[i] = uint8_t(a / 2);
    }
    const Pixels whole = Shrink(source, 21, 16);
    AreaShrink shrink;
    ASSERT_TRUE(PrepareAreaShrink(shrink, 50, 37, 21, 16));
    std::vector<uint8_t> banded;
    // Bands start at rows 0, 5, 10 and 15. The last band holds one real row, and the resize cuts
    // the buffer's other rows before the bands are joined.
    for (int top = 0; top < 16; top += 5) {
        std::vector<uint8_t> band(size_t(21) * 4 * 5, 0xEE);
        AreaShrinkRows(shrink, source.bytes.data(), top, 5, band.data());
        band.resize(size_t(21) * 4 * size_t(std::min(5, 16 - top)));
        banded.insert(banded.end(), band.begin(), band.end());
    }
    EXPECT_EQ(banded, whole.bytes);
    // Colours stay within their alpha, as premultiplied pixels must.
    for (size_t i = 0; i < whole.bytes.size(); i += 4) EXPECT_LE(whole.bytes[i], whole.bytes[i + 3]);

    // These are refused: a target width over 50, a height over 37, and a width of 0.
    EXPECT_FALSE(PrepareAreaShrink(shrink, 50, 37, 51, 20));
    EXPECT_FALSE(PrepareAreaShrink(shrink, 50, 37, 20, 38));
    EXPECT_FALSE(PrepareAreaShrink(shrink, 50, 37, 0, 10));
}
