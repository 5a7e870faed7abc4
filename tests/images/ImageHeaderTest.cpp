#include "images/ImageHeader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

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

// Every scan of a JPEG is counted with the blocks it visits, past stuffed bytes, restart markers and fill
// bytes in the data, and the first image of an icon is found when it is a PNG.
TEST(ReadImageHeader, JpegScansAndTheirBlocksAreCounted) {
    const std::string open = Jpeg(30, 40).substr(0, Jpeg(30, 40).size() - 2);  // 4:2:0, blocks 4x5 + 2 x 2x3
    const std::string scan = std::string("\xFF\xDA", 2) + Be16(12) + std::string("\3\1\0\2\x11\3\x11\0\x3F\0", 10);
    const std::string lumaScan = std::string("\xFF\xDA", 2) + Be16(8) + std::string("\1\1\0\1\x3F\0", 6);
    static const struct {
        const char* what;
        std::string bytes;
        uint32_t scans;
        uint64_t blocks;
    } kCases[] = {
        {"no scan", Jpeg(30, 40), 0, 0},
        {"one scan of all components", open + scan + "\x12\x34" + std::string("\xFF\xD9", 2), 1, 20 + 6 + 6},
        {"data with stuffed bytes, restarts and fill bytes before the next scan",
         open + scan + std::string("\xFF\0\x12\xFF\xD0\x34\xFF\xFF", 8) + lumaScan + "\1" + std::string("\xFF\xD9", 2),
         2, 32 + 20},
        {"a scan cut in its data", open + scan + "\x12", 1, 32},
        {"progressive, 10 scans", ProgressiveJpeg(4000, 4000, 10), 10, 2500000},
        {"progressive, 20000 scans", ProgressiveJpeg(4000, 4000, 20000), 20000, uint64_t(20000) * 250000},
    };
    for (const auto& c : kCases) {
        const ImageHeader header = Read(c.bytes);
        EXPECT_EQ(header.scans, c.scans) << c.what;
        EXPECT_EQ(header.scanBlocks, c.blocks) << c.what;
    }
    EXPECT_GT(Read(ProgressiveJpeg(4000, 4000, 500)).scanBlocks, kMaxJpegScanBlocks);
    EXPECT_LE(Read(ProgressiveJpeg(8000, 6000, 10)).scanBlocks, kMaxJpegScanBlocks);

    const std::string png = Png(20, 10);
    const ImageHeader icon = Read(Ico(20, 10, png));
    EXPECT_EQ(icon.pngOffset, 22u);
    EXPECT_EQ(icon.pngBytes, png.size());
    EXPECT_EQ(Read(Ico(1, 1, Bmp(1, 1))).pngBytes, 0u);
}

// Decoders that read every frame when opened are given the first alone: the screen, its colour table,
// the graphic control extension that applies to the first image, that image and the trailer.
TEST(GifFirstFrame, KeepsWhatTheFirstFrameNeeds) {
    const std::string one = AnimatedGif(1000, 1000, 1), many = AnimatedGif(1000, 1000, 200);
    std::vector<uint8_t> first;
    ASSERT_TRUE(GifFirstFrame(reinterpret_cast<const uint8_t*>(many.data()), many.size(), first));
    EXPECT_EQ(std::string(first.begin(), first.end()), one);
    EXPECT_GT(many.size(), 100 * first.size());
    // Other extensions (comments, the loop count) are left out.
    std::string commented = one.substr(0, 25);
    for (int i = 0; i < 1000; ++i) commented += std::string("\x21\xFE\x01x\0", 5);
    commented += one.substr(25);
    ASSERT_TRUE(GifFirstFrame(reinterpret_cast<const uint8_t*>(commented.data()), commented.size(), first));
    EXPECT_EQ(std::string(first.begin(), first.end()), one);
    EXPECT_FALSE(GifFirstFrame(reinterpret_cast<const uint8_t*>(one.data()), 300, first)) << "cut in its image";
    EXPECT_TRUE(first.empty());
    const std::string png = Png(2, 2);
    EXPECT_FALSE(GifFirstFrame(reinterpret_cast<const uint8_t*>(png.data()), png.size(), first));
    // Every cut, under the sanitizers.
    for (size_t n = 0; n <= one.size(); ++n) {
        const std::vector<uint8_t> cut(one.begin(), one.begin() + long(n));
        GifFirstFrame(cut.data(), cut.size(), first);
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
