/*
 * Tests the image-header reader, which detects the format of a byte buffer and reports its first
 * frame's size, bytes per pixel and whether its structure is sound. They also cover the JPEG scan
 * and block counts, an icon's embedded PNG, and the copies that keep only a GIF, TIFF or icon's
 * first frame. Each TEST builds its inputs with the fixture builders and checks one fact per table
 * row, labelled with the row's text. The last test checks the decode-size bound and the downscaled
 * size that is stored.
 */
#include "images/ImageHeader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "images/ImageFixtures.h"

namespace {

using namespace fixtures;

// Passes a string's bytes to ReadImageHeader, so tables can hold inputs as std::string, including
// embedded zero bytes.
ImageHeader Read(const std::string& bytes) {
    return ReadImageHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A file that is recognised but cut short, or holds an impossible size, keeps its detected format
// and reports 0 x 0. Only a file no format claims is Unknown.
TEST(ReadImageHeader, EachFormatGivesItsFirstFramesSize) {
    // Built once outside the table so the icon row below can embed a PNG that is larger than the
    // icon entry's own size fields allow.
    const std::string pngInIcon = Png(65535, 65535);
    // A 16-bit PNG or TIFF reports 8 bytes per pixel, and every other row expects 4, including the
    // 1-bit PNG. A top-down BMP's negative height comes back positive (-4096 gives 4096). A
    // negative width and INT32_MIN as a height give 0 x 0, because the latter has no positive
    // counterpart. A GIF's size is its first frame's where one exists and its screen's otherwise.
    // An icon entry of 0 x 0 reads as 256 x 256.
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
    // Every field is checked on every row, so one wrong row doesn't hide the others. The label
    // names the row that failed.
    for (const auto& c : kCases) {
        const ImageHeader header = Read(c.bytes);
        EXPECT_EQ(int(header.format), int(c.format)) << c.what;
        EXPECT_EQ(header.width, c.w) << c.what;
        EXPECT_EQ(header.height, c.h) << c.what;
        EXPECT_EQ(header.bytesPerPixel, c.bytesPerPixel) << c.what;
    }
}

// Each prefix of a valid file must be readable without touching a byte past its length. At most, a
// prefix may report the full fixture's size, and the largest fixture is 30 x 40, inside 40 x 40.
TEST(ReadImageHeader, NoPrefixOfAFileReadsPastItsEnd) {
    // Every cut of every fixture, under the sanitizers of the native build.
    const std::string files[] = {Png(20, 10),          Jpeg(30, 40),     Bmp(5, 5), Gif(20, 10, 20, 10),
                                 Ico(1, 1, Png(1, 1)), Tiff(6, 7, true), Dds(3, 3)};
    for (const std::string& file : files)
        for (size_t n = 0; n <= file.size(); ++n) {
            // The copy gives the cut its own allocation, so a sanitizer flags any read past n
            // bytes.
            const std::string cut = file.substr(0, n);
            const ImageHeader header = Read(cut);
            // Widened to 64 bits so a garbage width and height that overflow 32 bits still fail
            // the bound instead of wrapping under it.
            EXPECT_LE(uint64_t(header.width) * header.height, 40u * 40u);
        }
}

// Every scan of a JPEG is counted with the blocks it visits, past stuffed bytes, restart markers and fill
// bytes in the data, and the first image of an icon is found when it is a PNG.
TEST(ReadImageHeader, JpegScansAndTheirBlocksAreCounted) {
    // The final two bytes are dropped so scans can be appended before a fresh end marker. For 30 x
    // 40, luma needs ceil(30/8) x ceil(40/8) = 4 x 5 = 20 blocks, and each half-size chroma plane
    // of 15 x 20 needs 2 x 3 = 6 blocks.
    const std::string open = Jpeg(30, 40).substr(0, Jpeg(30, 40).size() - 2);  // 4:2:0, blocks 4x5 + 2 x 2x3
    // The length 12 counts its own two bytes plus the ten that follow. Both lengths have to match
    // the bytes, or the reader would mis-step into the data.
    const std::string scan = std::string("\xFF\xDA", 2) + Be16(12) + std::string("\3\1\0\2\x11\3\x11\0\x3F\0", 10);
    // A single-component scan, so it adds only the 20 luma blocks.
    const std::string lumaScan = std::string("\xFF\xDA", 2) + Be16(8) + std::string("\1\1\0\1\x3F\0", 6);
    // A scan is counted once its header is read, even when its data is cut off, so the cut row
    // still expects 32 blocks. Stuffed bytes, restart markers and fill bytes inside the data must
    // not be mistaken for the next scan's marker.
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
    // For the progressive fixtures each scan adds 250000 blocks, so 10 scans give 2500000. The
    // 20000-scan product is formed in 64 bits because it exceeds 32.
    for (const auto& c : kCases) {
        const ImageHeader header = Read(c.bytes);
        EXPECT_EQ(header.scans, c.scans) << c.what;
        EXPECT_EQ(header.scanBlocks, c.blocks) << c.what;
    }
    // The bound lies between these two totals. Many passes over a 4000 x 4000 image exceed it,
    // while ten passes over a larger image stay within it.
    EXPECT_GT(Read(ProgressiveJpeg(4000, 4000, 500)).scanBlocks, kMaxJpegScanBlocks);
    EXPECT_LE(Read(ProgressiveJpeg(8000, 6000, 10)).scanBlocks, kMaxJpegScanBlocks);

    // An icon whose first image is a PNG reports where that PNG starts and how long it is, so the
    // PNG can be handed on directly.
    const std::string png = Png(20, 10);
    const ImageHeader icon = Read(Ico(20, 10, png));
    // 22 is the 6-byte icon header plus one 16-byte directory entry, where the first image begins.
    EXPECT_EQ(icon.pngOffset, 22u);
    EXPECT_EQ(icon.pngBytes, png.size());
    // A bitmap inside an icon leaves the PNG length at zero, which tells callers there is no
    // embedded PNG.
    EXPECT_EQ(Read(Ico(1, 1, Bmp(1, 1))).pngBytes, 0u);
}

// Decoders that read every frame when opened are given the first alone: the screen, its colour table,
// the graphic control extension that applies to the first image, that image and the trailer.
TEST(GifFirstFrame, KeepsWhatTheFirstFrameNeeds) {
    // The 200-frame file must reduce to exactly the bytes of the 1-frame file built with the same
    // screen.
    const std::string one = AnimatedGif(1000, 1000, 1), many = AnimatedGif(1000, 1000, 200);
    std::vector<uint8_t> first;
    ASSERT_TRUE(GifFirstFrame(reinterpret_cast<const uint8_t*>(many.data()), many.size(), first));
    EXPECT_EQ(std::string(first.begin(), first.end()), one);
    // The reduction must be large, more than a hundredfold here, because decoders given the whole
    // file would read every frame.
    EXPECT_GT(many.size(), 100 * first.size());
    // Other extensions (comments, the loop count) are left out.
    std::string commented = one.substr(0, 25);
    // A thousand small comment extensions are inserted after the first 25 bytes of the one-frame
    // file. None may survive into the copy, so its output must still equal the one-frame file.
    for (int i = 0; i < 1000; ++i) commented += std::string("\x21\xFE\x01x\0", 5);
    commented += one.substr(25);
    ASSERT_TRUE(GifFirstFrame(reinterpret_cast<const uint8_t*>(commented.data()), commented.size(), first));
    EXPECT_EQ(std::string(first.begin(), first.end()), one);
    // A file cut inside its first image is refused, and the output vector is emptied rather than
    // left holding the earlier result.
    EXPECT_FALSE(GifFirstFrame(reinterpret_cast<const uint8_t*>(one.data()), 300, first)) << "cut in its image";
    EXPECT_TRUE(first.empty());
    const std::string png = Png(2, 2);
    // Input that is not a GIF is refused as well.
    EXPECT_FALSE(GifFirstFrame(reinterpret_cast<const uint8_t*>(png.data()), png.size(), first));
    // Every cut, under the sanitizers.
    for (size_t n = 0; n <= one.size(); ++n) {
        // Only memory safety is checked here. The result of each cut is ignored because any cut
        // may be accepted or refused.
        const std::vector<uint8_t> cut(one.begin(), one.begin() + long(n));
        GifFirstFrame(cut.data(), cut.size(), first);
    }
}

using Fields = std::vector<TiffField>;

// The fields with the tag's values replaced (or added in tag order), or taken out when `values` is empty.
Fields With(Fields fields, uint16_t tag, uint16_t type, std::vector<uint32_t> values = {}) {
    // The walk relies on the fields being sorted by tag. It stops at the first tag not below the
    // wanted one, which is where a replacement or insertion keeps the order.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it->tag >= tag) {
            // erase returns the next element, so the insert below lands at the removed field's
            // position.
            if (it->tag == tag) it = fields.erase(it);
            // With no values the field is only removed, which is how the rows below delete a tag.
            if (!values.empty()) fields.insert(it, {tag, type, values});
            return fields;
        }
    // Every existing tag is lower, so a new field goes at the end. A missing tag with empty values
    // leaves the fields unchanged.
    if (!values.empty()) fields.push_back({tag, type, values});
    return fields;
}

// Produces value, value+step, and so on, n items in all. With the default step of zero it repeats
// value. For example Repeat(6, 8, 768) gives the offsets 8, 776, ..., 3848.
std::vector<uint32_t> Repeat(uint32_t n, uint32_t value, uint32_t step = 0) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(value + i * step);
    return v;
}

// A TIFF is handed to a decoder only when the structure it walks is sound: sample layout, compression,
// photometric interpretation, palette, and strips or tiles of the count, sides and place the image needs.
TEST(ReadImageHeader, TiffStructuresAreJudgedBeforeAnyDecoderSeesThem) {
    // 6 x 4 grey in two strips of two rows, 12 bytes each, from offset 8.
    const Fields strips = {{256, 3, {6}},     {257, 3, {4}}, {258, 3, {8}}, {259, 3, {1}},     {262, 3, {1}},
                           {273, 4, {8, 20}}, {277, 3, {1}}, {278, 3, {2}}, {279, 4, {12, 12}}};
    // Two strips of 2 rows x 6 one-byte pixels give 12 bytes each, at offsets 8 and 20.
    const std::string stripData(24, '\x40');
    // 40 x 20 RGB in six tiles of 16 x 16, 768 bytes each.
    const Fields tiles = {{256, 3, {40}},          {257, 3, {20}}, {258, 3, {8, 8, 8}},
                          {259, 3, {1}},           {262, 3, {2}},  {277, 3, {3}},
                          {322, 3, {16}},          {323, 3, {16}}, {324, 4, Repeat(6, 8, 768)},
                          {325, 4, Repeat(6, 768)}};
    // 40 x 20 needs ceil(40/16) x ceil(20/16) = 3 x 2 = 6 tiles. Each holds 16 x 16 x 3 = 768
    // bytes, because edge tiles are stored at full size.
    const std::string tileData(6 * 768, '\x40');
    // One LZW tile of the given side over a square image of `side`.
    auto oneTile = [](uint32_t side, uint32_t tile) { return OneTileTiff(side, tile, 5); };
    // Turns the strip image into RGB with planar configuration 2, where each of the 3 samples has
    // its own plane. That makes 2 strips per plane and 6 strips of 12 bytes, at offsets 8 to 68,
    // for 72 bytes of data.
    Fields planar = With(With(With(With(With(strips, 258, 3, {8, 8, 8}), 262, 3, {2}), 277, 3, {3}), 284, 3, {2}), 273,
                         4, Repeat(6, 8, 12));
    planar = With(planar, 279, 4, Repeat(6, 12));
    // A colour map for 8-bit samples needs 3 x 2^8 = 768 entries. The 48-entry map below fits only
    // 4-bit samples.
    std::vector<uint32_t> colourMap(3 * 256, 0);
    Fields many = strips;
    // Tag 700 sorts after every strip tag, so appending keeps the directory in tag order while
    // pushing it past the entry limit.
    for (int i = 0; i < 1100; ++i) many.push_back({700, 1, {0}});
    // 40 ASCII bytes are too many for an entry's 4-byte value field, so the text is stored outside
    // the directory. Cutting 10 bytes from the file is expected to make it unsound.
    const std::string described = TiffWith(With(strips, 270, 2, Repeat(40, 'x')), stripData);
    static const struct {
        const char* what;
        std::string bytes;
        bool sound;
    } kCases[] = {
        {"strips", TiffWith(strips, stripData), true},
        {"tiles", TiffWith(tiles, tileData), true},
        {"a tile of 256 over a small image",
         TiffWith({{256, 3, {10}},
                   {257, 3, {10}},
                   {258, 3, {8}},
                   {259, 3, {1}},
                   {262, 3, {1}},
                   {322, 3, {256}},
                   {323, 3, {256}},
                   {324, 4, {8}},
                   {325, 4, {65536}}},
                  std::string(65536, '\0')),
         true},
        {"one tile of 65536 x 65536 over 4096 x 4096", oneTile(4096, 65536), false},
        {"one tile of 2^20 x 2^20 over 256 x 256", oneTile(256, 1u << 20), false},
        {"one tile of the image's side rounded up", oneTile(4090, 4096), true},
        {"tiles of no width", TiffWith(With(tiles, 322, 3, {0}), tileData), false},
        {"fewer tile offsets than tiles", TiffWith(With(tiles, 324, 4, Repeat(5, 8, 768)), tileData), false},
        {"an uncompressed tile short of its size", TiffWith(With(tiles, 325, 4, Repeat(6, 767)), tileData), false},
        {"a strip past the end of the file", TiffWith(With(strips, 273, 4, {8, 2000}), stripData), false},
        {"a strip whose bytes run past the end", TiffWith(With(strips, 279, 4, {12, 5000}), stripData), false},
        {"an uncompressed strip short of its rows", TiffWith(With(strips, 279, 4, {12, 11}), stripData), false},
        {"a compressed strip shorter than its rows",
         TiffWith(With(With(strips, 259, 3, {5}), 279, 4, {12, 11}), stripData), true},
        {"no rows a strip", TiffWith(With(strips, 278, 3, {0}), stripData), false},
        {"one strip of every row", TiffWith(With(With(With(strips, 278, 3), 273, 4, {8}), 279, 4, {24}), stripData),
         true},
        {"strips and tiles", TiffWith(With(strips, 322, 3, {16}), stripData), false},
        {"neither strips nor tiles", TiffWith(With(With(strips, 273, 4), 279, 4), stripData), false},
        {"no strip byte counts", TiffWith(With(strips, 279, 4), stripData), false},
        {"planes of their own, strips for each", TiffWith(planar, std::string(72, '\x40')), true},
        {"planes of their own, strips for one", TiffWith(With(planar, 279, 4, Repeat(2, 12)), std::string(72, '\x40')),
         false},
        {"samples of different depths", TiffWith(With(tiles, 258, 3, {8, 8, 16}), tileData), false},
        {"a depth of 3 bits", TiffWith(With(strips, 258, 3, {3}), stripData), false},
        {"old-style JPEG compression", TiffWith(With(strips, 259, 3, {6}), stripData), false},
        {"fax compression of 8-bit samples", TiffWith(With(strips, 259, 3, {3}), stripData), false},
        {"a palette without its colour map", TiffWith(With(strips, 262, 3, {3}), stripData), false},
        {"a palette with its colour map", TiffWith(With(With(strips, 262, 3, {3}), 320, 3, colourMap), stripData),
         true},
        {"a colour map of another depth", TiffWith(With(With(strips, 262, 3, {3}), 320, 3, Repeat(48, 0)), stripData),
         false},
        {"RGB of one sample", TiffWith(With(strips, 262, 3, {2}), stripData), false},
        {"YCbCr subsampled by 3", TiffWith(With(With(With(tiles, 262, 3, {6}), 259, 3, {7}), 530, 3, {3, 3}), tileData),
         false},
        {"a text whose bytes lie past the end", described.substr(0, described.size() - 10), false},
        {"a directory of 1100 entries", TiffWith(many, stripData), false},
        {"a directory cut short", TiffWith(strips, stripData).substr(0, 8 + 24 + 2 + 12 * 8), false},
    };
    // Every row is still a TIFF, so only soundness varies. An unsound structure is reported, not
    // treated as an unknown format.
    for (const auto& c : kCases) {
        const ImageHeader header = Read(c.bytes);
        EXPECT_EQ(int(header.format), int(ImageFormat::Tiff)) << c.what;
        EXPECT_EQ(header.sound, c.sound) << c.what;
    }
    // Being unsound doesn't zero the size, unlike a header that can't be read.
    EXPECT_EQ(Read(oneTile(4096, 65536)).width, 4096u) << "the size is read all the same";
}

// Bitmaps and icons are sound when their header is known and their palette and rows lie in the file; JPEG
// frame and scan headers must hold what the decoder reads; a GIF must reach the end of its first image; a
// DDS's first surface must lie in the file.
TEST(ReadImageHeader, OtherStructuresAreJudgedToo) {
    // bytes is taken by value, so each call patches a fresh copy and the shared fixtures stay
    // unchanged.
    auto patched = [](std::string bytes, size_t at, const std::string& with) {
        return bytes.replace(at, with.size(), with);
    };
    // 5 pixels of 3 bytes make 15 bytes, padded to 16 per row. So 80 bytes hold all 5 rows, and 79
    // bytes fall one short.
    const std::string bmp = Bmp(5, 5, 80);  // rows of 16 bytes
    // The 8-bit image needs a 256-colour palette of 1024 bytes. The data offset at byte 10 is
    // moved past 14 + 40 header bytes plus that palette. The unpatched fixture leaves its rows
    // starting inside the palette.
    const std::string palette8 = patched(Bmp(4, 2, 8 + 1024, 8), 10, Le32(54 + 1024));
    // A 4 x 4 icon of 24 bits: its rows (12 bytes each), then the mask (4 bytes a row).
    const std::string iconImage = Bmp(4, 8, 48 + 16).substr(14);
    const std::string open = Jpeg(30, 40).substr(0, Jpeg(30, 40).size() - 2);
    const std::string scan = std::string("\xFF\xDA", 2) + Be16(12) + std::string("\3\1\0\2\x11\3\x11\0\x3F\0", 10);
    const std::string end = "\x12\x34" + std::string("\xFF\xD9", 2);
    const std::string jpeg = open + scan + end;
    // The length 20 counts its own 2 bytes, "Exif" and 14 filler bytes. The patched length of 17
    // leaves 3 stray bytes that the reader must get past.
    const std::string app1 = std::string("\xFF\xE1", 2) + Be16(20) + "Exif" + std::string(14, '\1');
    // The pixel format is given the DXT1 code, and 32 bytes are appended: an 8 x 8 surface is four
    // 4 x 4 blocks of 8 bytes.
    const std::string dxt1 =
        patched(patched(Dds(8, 8), 76, Le32(32) + Le32(4) + "DXT1"), 0, "DDS ") + std::string(32, '\0');
    static const struct {
        const char* what;
        std::string bytes;
        bool sound;
        uint32_t w;
    } kCases[] = {
        {"bmp", bmp, true, 5},
        {"bmp top-down", Bmp(5, -5, 80), true, 5},
        {"bmp short of its last row", Bmp(5, 5, 79), false, 5},
        {"bmp of 8 bits with its palette", palette8, true, 4},
        {"bmp of 8 bits whose rows start inside the palette", Bmp(4, 2, 1032, 8), false, 4},
        {"bmp listing more colours than its depth has", patched(palette8, 46, Le32(257)), false, 4},
        {"bmp of 3 bits", Bmp(5, 5, 80, 3), false, 5},
        {"bmp of two planes", patched(bmp, 26, Le16(2)), false, 5},
        {"bmp of JPEG compression", patched(bmp, 30, Le32(4)), false, 5},
        {"bmp of run lengths, top-down", patched(patched(palette8, 22, Le32(uint32_t(-2))), 30, Le32(1)), false, 4},
        {"bmp of run lengths", patched(palette8, 30, Le32(1)), true, 4},
        {"bmp of a header of 64 bytes", patched(bmp, 14, Le32(64)), false, 5},
        {"bmp whose rows start past the end", patched(bmp, 10, Le32(5000)), false, 5},
        {"icon of a bitmap with its mask", Ico(4, 4, iconImage), true, 4},
        {"icon of a bitmap without its mask", Ico(4, 4, iconImage.substr(0, 40 + 48)), false, 4},
        {"icon whose image runs past the end", Ico(4, 4, iconImage).substr(0, 22 + 60), false, 4},
        {"icon of a png", Ico(20, 10, Png(20, 10)), true, 20},
        {"jpeg", jpeg, true, 30},
        {"jpeg with two stray bytes after its first segment",
         jpeg.substr(0, 20) + std::string(2, '\0') + jpeg.substr(20), true, 30},
        {"jpeg whose APP1 length is 3 bytes short", jpeg.substr(0, 2) + patched(app1, 2, Be16(17)) + jpeg.substr(2),
         true, 30},
        {"jpeg without a scan", Jpeg(30, 40), false, 30},
        {"lossless jpeg", patched(jpeg, 21, "\xC3"), false, 30},
        {"jpeg of 12-bit samples", patched(jpeg, 24, "\x0C"), false, 30},
        {"jpeg of sampling factor 5", patched(jpeg, 31, "\x51"), false, 30},
        {"jpeg whose scan names no component of the frame", patched(jpeg, open.size() + 5, "\x09"), false, 30},
        {"gif", Gif(20, 10, 20, 10), true, 20},
        {"gif cut in its first image", Gif(20, 10, 20, 10).substr(0, 36), false, 20},
        {"dds of DXT1", dxt1, true, 8},
        {"dds cut in its surface", dxt1.substr(0, dxt1.size() - 1), false, 8},
        {"dds of an unknown code", patched(dxt1, 84, "ABCD"), false, 8},
        {"volume dds", patched(dxt1, 112, Le32(0x200000)), false, 8},
    };
    // The width is checked with soundness to show that an unsound file still reports its size.
    for (const auto& c : kCases) {
        const ImageHeader header = Read(c.bytes);
        EXPECT_EQ(header.sound, c.sound) << c.what;
        EXPECT_EQ(header.width, c.w) << c.what;
    }
}

// Files of several frames reach a decoder with their first frame alone, which alone was judged.
TEST(FirstFrameCopy, CutsOffTheOtherFrames) {
    // Passes the header of the same bytes, because FirstFrameCopy uses what the reader found.
    auto copy = [](const std::string& bytes, std::vector<uint8_t>& out) {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        return FirstFrameCopy(data, bytes.size(), ReadImageHeader(data, bytes.size()), out);
    };
    std::vector<uint8_t> out;
    const Fields fields = {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8}}, {279, 4, {2}}};
    // The extra argument gives the file more than one page, as the one-page refusal below shows.
    // The pixels "ab" sit at offset 8, as the strip offset says.
    const std::string pages = TiffWith(fields, "ab", 12);
    ASSERT_TRUE(copy(pages, out));
    // The 8-byte header, the 2 pixel bytes, the 2-byte entry count and 6 entries of 12 bytes place
    // the next-directory offset here.
    const size_t link = 8 + 2 + 2 + 6 * 12;
    EXPECT_EQ(ReadImageHeader(reinterpret_cast<const uint8_t*>(pages.data()), pages.size()).frameLink, link);
    // The copy is the input with that link zeroed, which ends the directory chain after the first
    // page. Every other byte is kept.
    EXPECT_EQ(std::string(out.begin(), out.end()), pages.substr(0, link) + Le32(0) + pages.substr(link + 4));
    // A single page has nothing to cut, so the copy is refused and its output emptied.
    EXPECT_FALSE(copy(TiffWith(fields, "ab"), out)) << "one page";
    EXPECT_TRUE(out.empty());

    const std::string png = Png(2, 2);
    // Two directory entries, the second filled with 0x7F, so the PNG starts at 6 + 2 x 16 = 38.
    std::string icons = Le16(0) + Le16(1) + Le16(2) + std::string("\2\2\0\0", 4) + Le16(1) + Le16(32) +
                        Le32(uint32_t(png.size())) + Le32(38) + std::string(16, '\x7F') + png;
    ASSERT_TRUE(copy(icons, out));
    // Only the image count at byte 4 changes, from 2 to 1. The second entry and everything else
    // are left in place.
    EXPECT_EQ(std::string(out.begin(), out.end()), icons.replace(4, 2, Le16(1)));
    ASSERT_TRUE(copy(AnimatedGif(10, 10, 3), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), AnimatedGif(10, 10, 1));
    // JPEG has no frames to cut, so the copy is refused.
    EXPECT_FALSE(copy(Jpeg(3, 3), out));
}

TEST(DecodeCost, TheBoundAndTheStoredSize) {
    // The bound is expressed in rows 8192 pixels wide at 4 bytes a pixel, so the rows below sit
    // exactly at the edge and one past it.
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
    // A zero side never fits, 8 bytes a pixel halves the rows allowed, and 1 byte a pixel costs as
    // much as 4. UINT32_MAX squared at 8 bytes must not wrap into fitting.
    for (const auto& c : kBounds)
        EXPECT_EQ(DecodeFitsBound(c.w, c.h, c.bytesPerPixel), c.fits)
            << c.w << " x " << c.h << " at " << c.bytesPerPixel;

    // The longer side is scaled to at most 4096 and the other side is scaled by the same factor,
    // rounding down but never below 1. For example 4097 x 100 gives 100 x 4096 / 4097 = 99.97,
    // stored as 99, while 8000 x 1 would give 0.5 and is held at 1.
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
        // The stored byte count is the scaled size at 4 bytes a pixel, in 64 bits.
        EXPECT_EQ(StoredBytes(c.w, c.h), uint64_t(w) * h * 4);
    }
}

}  // namespace
