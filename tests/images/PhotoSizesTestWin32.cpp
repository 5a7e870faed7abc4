/*
 * Decodes in-memory flat JPEGs at common camera sizes, in grey, YCbCr and CMYK, baseline and
 * progressive, through Picture::Decode with kPicturePixelBytes as the budget. It checks that the
 * logical size stays the frame's own. It checks that the stored width lies between an eighth of
 * the frame and kMaxStoredSide. It also checks that each half keeps its colour.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "images/ImageCache.h"
#include "images/ImageHeader.h"
#include "images/JpegFixtures.h"
#include "images/Picture.h"

namespace {

using fixtures::JpegColour;

// The photographs of today's cameras and phones, in every form libjpeg writes by default, are shown within
// a document's budget at their own logical size; a larger frame is decoded at a reduction.
TEST(Decode, PhotographsOfEverySizeAndFormAreShownWithinTheBudget) {
    static const struct {
        uint32_t w, h;
    } kSizes[] = {{4000, 3000}, {6000, 4000}, {6240, 4160}, {8192, 5464}, {9504, 6336}, {12000, 9000}};
    static const struct {
        JpegColour colour;
        const char* name;
        int left[3], right[3];  // B, G, R
    } kForms[] = {
        {JpegColour::Grey, "grey", {50, 50, 50}, {200, 200, 200}},
        {JpegColour::YCbCr, "YCbCr", {0, 0, 255}, {255, 0, 0}},
        {JpegColour::Cmyk, "CMYK", {0, 0, 255}, {255, 0, 0}},
    };
    for (const auto& size : kSizes)
        for (const auto& form : kForms)
            for (bool progressive : {false, true}) {
                const std::string what = std::to_string(size.w) + " x " + std::to_string(size.h) + " " + form.name +
                                         (progressive ? " progressive" : " baseline");
                SCOPED_TRACE(what);
                const std::string jpeg = fixtures::FlatJpeg(size.w, size.h, form.colour, progressive);
                Picture p;
                ASSERT_TRUE(p.Decode(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), kPicturePixelBytes));
                EXPECT_EQ(p.width, int32_t(size.w));
                EXPECT_EQ(p.height, int32_t(size.h));
                EXPECT_LE(p.pixelWidth, int32_t(kMaxStoredSide));
                // An eighth is the deepest reduction the JPEG planner takes, so a stored side
                // narrower than width / 8 would mean something other than a reduced decode.
                EXPECT_GE(p.pixelWidth, int32_t(size.w / 8));
                ASSERT_EQ(p.pixels.size(), size_t(p.pixelWidth) * size_t(p.pixelHeight) * 4);
                // The samples sit on the middle row, a quarter and three quarters across, well
                // away from the seam where the red and blue halves meet.
                const size_t row = size_t(p.pixelHeight / 2) * size_t(p.pixelWidth);
                const uint8_t* left = &p.pixels[(row + size_t(p.pixelWidth / 4)) * 4];
                const uint8_t* right = &p.pixels[(row + size_t(p.pixelWidth * 3 / 4)) * 4];
                for (int c = 0; c < 3; ++c) {
                    // A tolerance of 3 absorbs rounding in the colour conversion and in any
                    // reduction.
                    EXPECT_NEAR(left[c], form.left[c], 3);
                    EXPECT_NEAR(right[c], form.right[c], 3);
                }
                // A JPEG holds no alpha, so every pixel must come out opaque.
                EXPECT_EQ(left[3], 255);
            }
}

}  // namespace
