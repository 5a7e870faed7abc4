#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "images/ImageCache.h"
#include "images/Picture.h"

namespace {

// One premultiplied pixel, as B, G, R, A.
struct Bgra {
    int b, g, r, a;
};

Bgra PixelAt(const Picture& p, int x, int y) {
    const uint8_t* px = &p.pixels[(size_t(y) * size_t(p.pixelWidth) + size_t(x)) * 4];
    return {px[0], px[1], px[2], px[3]};
}

void ExpectNear(const Bgra& got, const Bgra& want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.a, want.a, tolerance) << what;
}

bool DecodeFixture(const std::string& name, Picture& p) {
    const std::string bytes = ReadTestData("images/" + name);
    return p.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Every fixture is red on its left half and blue on its right half.
TEST(Decode, RealFilesGiveTheirSizeAndColours) {
    static const struct {
        const char* file;
        int w, h;
        int tolerance;  // lossy formats come back near their colours
    } kCases[] = {
        {"palette.png", 20, 10, 0},  {"deep16.png", 20, 10, 0},  {"interlaced.png", 20, 10, 0},
        {"image.bmp", 20, 10, 0},    {"image.tif", 20, 10, 0},   {"image.ico", 16, 16, 0},
        {"animated.gif", 20, 10, 0},  // the first frame; the second is green
        {"progressive.jpg", 20, 10, 40}, {"exif.jpg", 20, 10, 40}, {"cmyk.jpg", 20, 10, 40},
    };
    for (const auto& c : kCases) {
        Picture p;
        ASSERT_TRUE(DecodeFixture(c.file, p)) << c.file;
        EXPECT_EQ(p.width, c.w) << c.file;
        EXPECT_EQ(p.height, c.h) << c.file;
        EXPECT_EQ(p.pixelWidth, c.w) << c.file;
        EXPECT_EQ(p.pixelHeight, c.h) << c.file;
        ASSERT_EQ(p.pixels.size(), size_t(c.w) * size_t(c.h) * 4) << c.file;
        ExpectNear(PixelAt(p, 1, c.h / 2), {0, 0, 255, 255}, c.tolerance, std::string(c.file) + " left");
        ExpectNear(PixelAt(p, c.w - 2, c.h / 2), {255, 0, 0, 255}, c.tolerance, std::string(c.file) + " right");
    }
}

TEST(Decode, AlphaStaysAndIsPremultiplied) {
    Picture p;
    ASSERT_TRUE(DecodeFixture("alpha.png", p));
    ExpectNear(PixelAt(p, 2, 5), {0, 0, 0, 0}, 0, "transparent half");
    ExpectNear(PixelAt(p, 15, 5), {0, 0, 128, 128}, 1, "half-transparent red, premultiplied");
}

TEST(Decode, LargeImagesAreScaledToTheLimitWithTheirLogicalSize) {
    static const struct {
        const char* file;
        int w, h, pw, ph;
    } kCases[] = {
        {"wide-4097.png", 4097, 100, 4096, 99},
        {"line-8000.png", 8000, 1, 4096, 1},  // the shorter side is never 0
    };
    for (const auto& c : kCases) {
        Picture p;
        ASSERT_TRUE(DecodeFixture(c.file, p)) << c.file;
        EXPECT_EQ(p.width, c.w) << c.file;
        EXPECT_EQ(p.height, c.h) << c.file;
        EXPECT_EQ(p.pixelWidth, c.pw) << c.file;
        EXPECT_EQ(p.pixelHeight, c.ph) << c.file;
        EXPECT_EQ(p.pixels.size(), size_t(c.pw) * size_t(c.ph) * 4) << c.file;
        ExpectNear(PixelAt(p, c.pw / 2, 0), {0, 0, 255, 255}, 1, c.file);
    }
}

// Broken, empty, foreign and oversized files fail and leave the picture empty, so the layout shows the
// placeholder; the one that claims 60000 x 60000 pixels must not make anything allocate that much.
TEST(Decode, BrokenFilesFailAndLeaveThePictureEmpty) {
    for (const char* file : {"truncated.png", "corrupt.png", "corrupt.jpg", "text.png", "empty.png", "claims-60000.png"}) {
        Picture p;
        EXPECT_FALSE(DecodeFixture(file, p)) << file;
        EXPECT_TRUE(p.pixels.empty()) << file;
        EXPECT_EQ(p.width, 0) << file;
        EXPECT_EQ(p.pixelWidth, 0) << file;
    }
    Picture p;
    const uint8_t byte = 0x89;
    EXPECT_FALSE(p.Decode(nullptr, 10));
    EXPECT_FALSE(p.Decode(&byte, 0));
    EXPECT_FALSE(p.Decode(&byte, size_t(134217729))) << "refused by its count, before anything is read";
}

TEST(Decode, TheCacheShowsBrokenFilesAsFailures) {
    ImageCache cache;
    const std::wstring good = TestDataPath("images/palette.png");
    const std::wstring bad = TestDataPath("images/truncated.png");
    std::shared_ptr<Picture> picture = cache.LoadFile(good);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(cache.LoadFile(good), picture) << "read once, then shared";
    EXPECT_EQ(cache.LoadFile(bad), nullptr);
    EXPECT_EQ(cache.pictures.count(bad), 1u);
}

}  // namespace

namespace {

// Bytes no raster decoder knows go to the SVG renderer. Where Direct2D has no SVG documents (before
// Windows 10 1703, and under wine) the render fails and the picture stays empty; elsewhere the badge
// comes back at twice its size.
TEST(Decode, SvgGoesToTheRendererAndFailsCleanlyWithoutIt) {
    Picture p;
    if (DecodeFixture("badge-flat.svg", p)) {
        EXPECT_EQ(p.width, 80);
        EXPECT_EQ(p.height, 20);
        EXPECT_EQ(p.pixelWidth, 160);
        EXPECT_EQ(p.pixelHeight, 40);
    } else {
        EXPECT_TRUE(p.pixels.empty());
        EXPECT_EQ(p.width, 0);
    }
    Picture noRoot;
    const std::string viewBoxOnly = "<svg viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></svg>";
    EXPECT_FALSE(noRoot.Decode(reinterpret_cast<const uint8_t*>(viewBoxOnly.data()), viewBoxOnly.size()));
}

}  // namespace
