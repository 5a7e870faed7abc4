#include "images/ImageHeader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "images/ImageFixtures.h"

namespace {

using namespace fixtures;

ImageHeader Read(const std::string& bytes) {
    return ReadImageHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ReadImageHeader, EachFormatGivesItsFirstFramesSize) {
    const std::string pngInIcon = Png(65535, 65535);
    static const struct {
        const char* what;
        std::string bytes;
        ImageFormat format;
        uint32_t w, h, bytesPerPixel;
    } kCases[] = {
        {"png", Png(25200, 33300), ImageFormat::Png, 25200, 33300, 4},
        {"png of 16 bits", Png(20, 10, 16, 6), ImageFormat::Png, 20, 10, 8},
        {"png of 1 bit", Png(65535, 65535, 1, 0), ImageFormat::Png, 65535, 65535, 4},
        {"png cut in its header", Png(20, 10).substr(0, 20), ImageFormat::Png, 0, 0, 4},
        {"jpeg", Jpeg(64250, 64250), ImageFormat::Jpeg, 64250, 64250, 4},
        {"jpeg with fill bytes", std::string("\xFF\xD8\xFF\xFF\xFF", 5) + Jpeg(30, 40).substr(3), ImageFormat::Jpeg, 30,
         40, 4},
        {"jpeg whose data begins before a frame", std::string("\xFF\xD8\xFF\xDA\0\2", 6) + Jpeg(30, 40).substr(2),
         ImageFormat::Jpeg, 0, 0, 4},
        {"jpeg with a zero segment length", std::string("\xFF\xD8\xFF\xE0\0\0", 6) + Jpeg(30, 40).substr(2),
         ImageFormat::Jpeg, 0, 0, 4},
        {"jpeg cut in its frame header", Jpeg(30, 40).substr(0, 26), ImageFormat::Jpeg, 0, 0, 4},
        {"bmp", Bmp(1073741825, 1), ImageFormat::Bmp, 1073741825, 1, 4},
        {"bmp top-down", Bmp(131168, -4096), ImageFormat::Bmp, 131168, 4096, 4},
        {"bmp of negative width", Bmp(-5, 5), ImageFormat::Bmp, 0, 0, 4},
        {"bmp of the lowest height", Bmp(5, INT32_MIN), ImageFormat::Bmp, 0, 0, 4},
        {"bmp with a core header",
         "BM" + Le32(30) + Le32(0) + Le32(26) + Le32(12) + Le16(300) + Le16(200) + Le16(1) + Le16(24), ImageFormat::Bmp,
         300, 200, 4},
        {"gif", Gif(20, 10, 20, 10), ImageFormat::Gif, 20, 10, 4},
        {"gif whose frame passes its screen", Gif(20, 10, 65535, 65535), ImageFormat::Gif, 65535, 65535, 4},
        {"gif without a frame", Gif(20, 10, 1, 1).substr(0, 19), ImageFormat::Gif, 20, 10, 4},
        {"icon of a png", Ico(0, 0, pngInIcon), ImageFormat::Ico, 65535, 65535, 4},
        {"icon of a bitmap", Ico(16, 16, Bmp(16, 32).substr(14)), ImageFormat::Ico, 16, 16, 4},
        {"icon whose image lies outside", Ico(0, 0, "").substr(0, 22), ImageFormat::Ico, 256, 256, 4},
        {"tiff", Tiff(100000, 3000), ImageFormat::Tiff, 100000, 3000, 4},
        {"tiff big-endian of 16 bits", Tiff(640, 480, true, 16), ImageFormat::Tiff, 640, 480, 8},
        {"tiff with its directory outside", std::string("II*\0", 4) + Le32(1u << 30), ImageFormat::Tiff, 0, 0, 4},
        {"dds", Dds(65535, 65535), ImageFormat::Dds, 65535, 65535, 4},
        {"svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", ImageFormat::Unknown, 0, 0, 4},
        {"text", "hello", ImageFormat::Unknown, 0, 0, 4},
        {"nothing", "", ImageFormat::Unknown, 0, 0, 4},
    };
    for (const auto& c : kCases) {
        const ImageHeader header = Read(c.bytes);
        EXPECT_EQ(int(header.format), int(c.format)) << c.what;
        EXPECT_EQ(header.width, c.w) << c.what;
        EXPECT_EQ(header.height, c.h) << c.what;
        EXPECT_EQ(header.bytesPerPixel, c.bytesPerPixel) << c.what;
    }
}

TEST(ReadImageHeader, NoPrefixOfAFileReadsPastItsEnd) {
    // Every cut of every fixture, under the sanitizers of the native build.
    const std::string files[] = {Png(20, 10),          Jpeg(30, 40),     Bmp(5, 5), Gif(20, 10, 20, 10),
                                 Ico(1, 1, Png(1, 1)), Tiff(6, 7, true), Dds(3, 3)};
    for (const std::string& file : files)
        for (size_t n = 0; n <= file.size(); ++n) {
            const std::string cut = file.substr(0, n);
            const ImageHeader header = Read(cut);
            EXPECT_LE(uint64_t(header.width) * header.height, 40u * 40u);
        }
}

TEST(DecodeCost, TheBoundAndTheStoredSize) {
    const uint32_t boundRows = uint32_t(kMaxDecodeBytes / 4 / 8192);  // rows of 8192 pixels within the bound
    static const struct {
        uint32_t w, h, bytesPerPixel;
        bool fits;
    } kBounds[] = {
        {1, 1, 4, true},
        {0, 1, 4, false},
        {1, 0, 4, false},
        {8192, boundRows, 4, true},
        {8192, boundRows + 1, 4, false},
        {8192, boundRows / 2, 8, true},
        {8192, boundRows / 2 + 1, 8, false},
        {8192, boundRows, 1, true},  // fewer bytes a pixel count as four
        {25200, 33300, 4, false},
        {1073741825, 1, 4, false},
        {UINT32_MAX, UINT32_MAX, 8, false},
    };
    for (const auto& c : kBounds)
        EXPECT_EQ(DecodeFitsBound(c.w, c.h, c.bytesPerPixel), c.fits)
            << c.w << " x " << c.h << " at " << c.bytesPerPixel;

    static const struct {
        uint32_t w, h, storedW, storedH;
    } kSizes[] = {
        {4096, 100, 4096, 100}, {4097, 100, 4096, 99},    {8000, 1, 4096, 1},
        {100, 8192, 50, 4096},  {1073741825, 1, 4096, 1}, {1, UINT32_MAX, 1, 4096},
    };
    for (const auto& c : kSizes) {
        uint32_t w = 0, h = 0;
        StoredSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.storedW) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.storedH) << c.w << " x " << c.h;
        EXPECT_EQ(StoredBytes(c.w, c.h), uint64_t(w) * h * 4);
    }
}

}  // namespace
