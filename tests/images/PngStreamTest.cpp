/*
 * Tests for DecodePngStreamed, which decodes a PNG held in memory into premultiplied pixels of
 * four bytes each, at a stored size the tests show is no more than 4096 on a side. Each test
 * builds files with the fixture helpers (PngOf, ZlibStored, ZlibFixed, ZlibRuns, BitWriter,
 * FilterRows, Adam7Rows), decodes them through Decode, and reads pixels back through Pixel. The
 * tests cover colour types and depths, the five filters, each kind of deflate block, averaging of
 * large frames, the work bound checked before inflating, malformed files, interlacing, data that
 * stop after the last row, and every prefix of a file. Off Windows, one test also compares the
 * results with ImageMagick when it is installed.
 */
#include "images/PngStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "images/ImageFixtures.h"

namespace {

using namespace fixtures;

// Adapts a string to the decoder's pointer-and-length call, so test data can be built with string
// operations.
bool Decode(const std::string& png, StreamedPng& out) {
    return DecodePngStreamed(reinterpret_cast<const uint8_t*>(png.data()), png.size(), out);
}

// A stored pixel as 0xAARRGGBB.
uint32_t Pixel(const StreamedPng& p, uint32_t x, uint32_t y) {
    // Rows are stored one after another with a stride of storedWidth pixels, not width. Byte 3 is
    // read as alpha and byte 0 as blue, so memory holds B, G, R, A. Stored bytes {0x14, 0x00,
    // 0x33, 0x33} read as 0x33330014.
    const uint8_t* q = p.pixels.data() + (size_t(y) * p.storedWidth + x) * 4;
    return uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
}

// Each int is cut to a char, so zero bytes and bytes above 127 can be written inline.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

// Each case is a one-row picture. Sub-byte samples are scaled to 8 bits: 2-bit 0x1B is 00 01 10
// 11, which gives 0x00, 0x55, 0xAA, 0xFF. The bits after the last pixel are ignored. 16-bit
// samples round as (v + 128) / 257: 0xFF00 gives 0xFE, not 0xFF, and 0x1234 gives 0x12. A pixel
// that matches tRNS becomes all zeros. Colours are premultiplied, so grey 200 with alpha 100 gives
// 200 × 100 / 255 ≈ 78 = 0x4E.
TEST(DecodePngStreamed, EachColourTypeAndDepthGivesPremultipliedPixels) {
    // Palette entry 0 is red, 1 is blue and 2 is green. In the 2-bit case, 0x24 is 00 10 01 00,
    // indexes 0, 2, 1, which gives red, green, blue. Index 7 lies past the three entries and shows
    // opaque black. A tRNS shorter than the palette leaves the remaining entries opaque.
    const std::string redBlue = PngChunk("PLTE", Bytes({255, 0, 0, 0, 0, 255, 0, 255, 0}));
    static const struct {
        const char* what;
        uint32_t w;
        uint8_t depth, colour;
        std::string rows;  // filter byte and data of each row
        std::string extra;
        std::vector<uint32_t> expected;
    } kCases[] = {
        {"grey of 1 bit, odd width", 3, 1, 0, Bytes({0, 0xA0}), "", {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {"grey of 2 bits", 4, 2, 0, Bytes({0, 0x1B}), "", {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        {"grey of 4 bits", 2, 4, 0, Bytes({0, 0x3F}), "", {0xFF333333, 0xFFFFFFFF}},
        {"grey of 8 bits with a transparent value",
         2,
         8,
         0,
         Bytes({0, 0x80, 0x40}),
         PngChunk("tRNS", Bytes({0, 0x80})),
         {0x00000000, 0xFF404040}},
        {"grey of 16 bits", 2, 16, 0, Bytes({0, 0x12, 0x34, 0xFF, 0xFF}), "", {0xFF121212, 0xFFFFFFFF}},
        {"truecolour of 8 bits", 1, 8, 2, Bytes({0, 10, 20, 30}), "", {0xFF0A141E}},
        {"truecolour of 16 bits with a transparent colour",
         2,
         16,
         2,
         Bytes({0, 1, 2, 3, 4, 5, 6, 0xFF, 0, 0, 0, 0x80, 0}),
         PngChunk("tRNS", Bytes({1, 2, 3, 4, 5, 6})),
         {0x00000000, 0xFFFE0080}},
        {"palette of 1 bit with transparency",
         2,
         1,
         3,
         Bytes({0, 0x40}),
         redBlue + PngChunk("tRNS", Bytes({0x80})),
         {0x80800000, 0xFF0000FF}},
        {"palette of 2 bits", 3, 2, 3, Bytes({0, 0x24}), redBlue, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
        {"palette of 4 bits, odd width",
         3,
         4,
         3,
         Bytes({0, 0x20, 0x10}),
         redBlue,
         {0xFF00FF00, 0xFFFF0000, 0xFF0000FF}},
        {"palette of 8 bits, an index past it", 2, 8, 3, Bytes({0, 1, 7}), redBlue, {0xFF0000FF, 0xFF000000}},
        {"grey and alpha of 8 bits", 1, 8, 4, Bytes({0, 200, 100}), "", {0x644E4E4E}},
        {"grey and alpha of 16 bits", 1, 16, 4, Bytes({0, 0xFF, 0xFF, 0x80, 0}), "", {0x80808080}},
        {"truecolour and alpha of 8 bits", 1, 8, 6, Bytes({0, 255, 0, 100, 51}), "", {0x33330014}},
        {"truecolour and alpha of 16 bits", 1, 16, 6, Bytes({0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}), "", {0xFFFF0000}},
        {"an ancillary chunk of its own is skipped",
         1,
         8,
         0,
         Bytes({0, 7}),
         PngChunk("tEXt", "Title\0x"),
         {0xFF070707}},
    };
    // Every case must decode, and a single row stays at its own size, because it is far below the
    // stored limit.
    for (const auto& c : kCases) {
        StreamedPng p;
        ASSERT_TRUE(Decode(PngOf(c.w, 1, c.depth, c.colour, ZlibStored(c.rows), c.extra), p)) << c.what;
        ASSERT_EQ(p.width, c.w) << c.what;
        ASSERT_EQ(p.storedWidth, c.w) << c.what;
        ASSERT_EQ(p.storedHeight, 1u) << c.what;
        for (uint32_t x = 0; x < c.w; ++x) EXPECT_EQ(Pixel(p, x, 0), c.expected[x]) << c.what << ", pixel " << x;
    }
}

// A 24 x 16 truecolour picture whose rows use the five filters in turn, filtered here as an encoder does.
constexpr uint32_t kW = 24, kH = 16;
// Red is x × 10, green is y × 15, blue is x × y, each cut to 8 bits. Pixel (23, 15) gives 230, 225
// and 345 mod 256 = 89, which is 0xE6E159.
uint8_t Channel(uint32_t x, uint32_t y, int k) { return uint8_t(k == 0 ? x * 10 : k == 1 ? y * 15 : x * y); }

// Rows are built unfiltered and then filtered with 3 bytes a pixel, the filter distance for 8-bit
// truecolour.
std::string FilteredRows() {
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < kH; ++y) {
        std::string row;
        for (uint32_t x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) row += char(Channel(x, y, k));
        rows.push_back(row);
    }
    return FilterRows(rows, 3);
}

// The same rows compressed by zlib at level 9: dynamic codes.
const uint8_t kDynamic[] = {
    0x78, 0xda, 0xad, 0xd4, 0x2d, 0x8f, 0x13, 0x51, 0x14, 0x80, 0xe1, 0xb7, 0x1f, 0xd3, 0x4e, 0xa7, 0x1f, 0x67, 0x77,
    0x19, 0x20, 0x08, 0xc6, 0x60, 0x46, 0xb0, 0xa6, 0x06, 0xc1, 0x18, 0x12, 0x52, 0xc1, 0x31, 0x35, 0x08, 0xc6, 0x60,
    0xc6, 0xd4, 0xd4, 0x60, 0xaa, 0x6b, 0x30, 0x35, 0x98, 0xa3, 0x6b, 0xd6, 0x54, 0x8f, 0xae, 0xc1, 0x54, 0x57, 0xd7,
    0x1c, 0x53, 0xbd, 0xff, 0x00, 0x86, 0xab, 0x48, 0x56, 0x10, 0xb6, 0x9b, 0x3c, 0xe2, 0xa8, 0x93, 0x7b, 0xdf, 0x9b,
    0x5c, 0x80, 0x04, 0x52, 0xc8, 0x20, 0x87, 0x29, 0x14, 0x30, 0x83, 0x39, 0x94, 0x50, 0xc1, 0x12, 0x56, 0xb0, 0x86,
    0x0d, 0x18, 0x6c, 0x61, 0x07, 0x35, 0xec, 0xe1, 0x00, 0x47, 0x38, 0xc1, 0x19, 0x5a, 0x48, 0xb3, 0xa8, 0x75, 0xb9,
    0x76, 0xb3, 0x08, 0x69, 0xd6, 0x35, 0x43, 0x07, 0xe9, 0x22, 0x11, 0xd2, 0x43, 0xfa, 0x48, 0x8c, 0x0c, 0x90, 0x04,
    0x19, 0x22, 0x23, 0x64, 0x8c, 0x4c, 0x10, 0x41, 0xae, 0x90, 0x6b, 0xe4, 0x06, 0x79, 0x86, 0xa4, 0xc8, 0x73, 0xe4,
    0x05, 0xf2, 0xb2, 0xd3, 0x5c, 0x29, 0x8a, 0xdb, 0x51, 0xdc, 0x09, 0xba, 0x41, 0x14, 0xf4, 0x82, 0x7e, 0x10, 0x07,
    0x83, 0x20, 0x09, 0x86, 0xc1, 0x28, 0x18, 0x37, 0xba, 0x7f, 0x4e, 0xd4, 0x5c, 0x90, 0x36, 0x74, 0xa0, 0x7b, 0x01,
    0x25, 0xd1, 0x28, 0xd5, 0x24, 0x53, 0xc9, 0x35, 0x9d, 0xea, 0xab, 0x42, 0xb3, 0x99, 0xbe, 0x99, 0x6b, 0x5e, 0xea,
    0x6d, 0xa5, 0xd3, 0xa5, 0xbe, 0x5b, 0x69, 0xb1, 0xd6, 0x0f, 0x1b, 0x9d, 0x99, 0xea, 0x56, 0xe7, 0x3b, 0xfd, 0x5c,
    0x6b, 0xb9, 0xd7, 0xaf, 0x07, 0xad, 0x8e, 0xba, 0x38, 0xe9, 0xf2, 0xac, 0xdf, 0x5a, 0xcd, 0xdb, 0x24, 0xf4, 0x2e,
    0xf7, 0x84, 0xb1, 0x3f, 0xf2, 0xb8, 0xba, 0x51, 0x3c, 0x09, 0x24, 0xb8, 0x7a, 0x18, 0x3b, 0x82, 0x1e, 0xf4, 0x21,
    0x86, 0xc1, 0xff, 0x30, 0x12, 0x4b, 0x52, 0x4b, 0x33, 0xcb, 0x72, 0xcb, 0xa7, 0x36, 0x2d, 0xac, 0x98, 0xd9, 0x6c,
    0x6e, 0xf3, 0xd2, 0xca, 0xca, 0xaa, 0xa5, 0x2d, 0x57, 0xb6, 0x5a, 0xdb, 0x7a, 0x63, 0x1b, 0x33, 0xdb, 0xda, 0x76,
    0x67, 0xbb, 0xda, 0xea, 0xbd, 0xed, 0x0f, 0x76, 0x38, 0xda, 0xf1, 0x64, 0xa7, 0xb3, 0x9d, 0x5b, 0xdc, 0x35, 0xb1,
    0x87, 0x97, 0x7b, 0xc2, 0xd8, 0x0b, 0x1e, 0x57, 0x37, 0xb8, 0x8e, 0xe2, 0x1f, 0x51, 0x7c, 0xd3, 0xf8, 0x67, 0xec,
    0xe6, 0x6b, 0x18, 0xc2, 0x08, 0xc6, 0x30, 0x79, 0x20, 0xfd, 0x6b, 0x76, 0x12, 0x97, 0xd4, 0xb3, 0xcc, 0x6f, 0x73,
    0x2f, 0xa6, 0xae, 0x85, 0x97, 0x33, 0x5f, 0xcc, 0x7d, 0x55, 0xfa, 0xf7, 0xca, 0x6d, 0xe9, 0x77, 0x2b, 0xaf, 0xd7,
    0xfe, 0x73, 0xe3, 0x47, 0x73, 0xdf, 0xfa, 0xfd, 0xce, 0x7f, 0xd5, 0x3e, 0xd9, 0xfb, 0xeb, 0x83, 0xbf, 0x3d, 0xfa,
    0xfb, 0x93, 0x7f, 0x3a, 0xfb, 0x97, 0xdf, 0x21, 0xbd, 0x86, 0x43};

// Five encodings of the same filtered rows. In the 1-byte and 5-byte IDAT cases, deflate symbols
// and stored blocks are split across chunk boundaries, so the decoder must carry its inflate state
// from one chunk to the next.
std::vector<std::pair<const char*, std::string>> FilteredPictures() {
    const std::string rows = FilteredRows();
    return {
        {"stored blocks", PngOf(kW, kH, 8, 2, ZlibStored(rows))},
        {"stored blocks of 7 bytes in IDAT chunks of 1 byte", PngOf(kW, kH, 8, 2, ZlibStored(rows, 7), "", 1)},
        {"fixed codes with back-references", PngOf(kW, kH, 8, 2, ZlibFixed(rows, 3))},
        {"fixed codes in IDAT chunks of 5 bytes", PngOf(kW, kH, 8, 2, ZlibFixed(rows, 1), "", 5)},
        {"dynamic codes", PngOf(kW, kH, 8, 2, std::string(reinterpret_cast<const char*>(kDynamic), sizeof kDynamic))},
    };
}

// Every pixel is opaque, so premultiplying leaves each channel equal to Channel's value.
TEST(DecodePngStreamed, TheFiveFiltersAndEachKindOfBlockGiveThePicture) {
    for (const auto& [what, png] : FilteredPictures()) {
        StreamedPng p;
        ASSERT_TRUE(Decode(png, p)) << what;
        ASSERT_EQ(p.storedWidth, kW) << what;
        ASSERT_EQ(p.storedHeight, kH) << what;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const uint32_t expected =
                    0xFF000000u | uint32_t(Channel(x, y, 0)) << 16 | uint32_t(Channel(x, y, 1)) << 8 | Channel(x, y, 2);
                ASSERT_EQ(Pixel(p, x, y), expected) << what << " at " << x << "," << y;
            }
    }
}

// Empty IDAT chunks in the middle of the data must be passed over without ending the stream or
// losing state.
TEST(DecodePngStreamed, EmptyIdatChunksBetweenTheDataAreRead) {
    const std::string zlib = ZlibFixed(FilteredRows(), 3);
    std::string png = PngOf(kW, kH, 8, 2, zlib, "", 10);
    // The chunk's length field starts 4 bytes before its type. Adding 12 (length, type and CRC)
    // and the 10 data bytes gives the end of the first IDAT chunk, where the two empty chunks go.
    const size_t firstIdat = png.find("IDAT") - 4;
    png.insert(firstIdat + 12 + 10, PngChunk("IDAT", "") + PngChunk("IDAT", ""));
    StreamedPng p;
    ASSERT_TRUE(Decode(png, p));
    // The last pixel shows that decoding reached the end after the empty chunks.
    EXPECT_EQ(Pixel(p, 23, 15), 0xFFE6E159u);
}

// Frames larger than the stored side are averaged into it: each stored pixel is the mean of the source
// pixels that fall into it, premultiplied.
TEST(DecodePngStreamed, LargeFramesAreAveragedIntoTheStoredSize) {
    {
        // Each row is a filter byte, 4096 black pixels, then 4096 white ones. 8192 × 2 is halved
        // into 4096 × 1, so each stored pixel is the mean of a 2 × 2 block, and the colour changes
        // exactly at stored column 2048.
        std::string rows;
        for (int y = 0; y < 2; ++y) rows += '\0' + std::string(4096, '\0') + std::string(4096, '\xFF');
        StreamedPng p;
        ASSERT_TRUE(Decode(PngOf(8192, 2, 8, 0, ZlibFixed(rows, 1)), p));
        EXPECT_EQ(p.width, 8192u);
        EXPECT_EQ(p.height, 2u);
        ASSERT_EQ(p.storedWidth, 4096u);
        ASSERT_EQ(p.storedHeight, 1u);
        EXPECT_EQ(Pixel(p, 0, 0), 0xFF000000u);
        EXPECT_EQ(Pixel(p, 2047, 0), 0xFF000000u);
        EXPECT_EQ(Pixel(p, 2048, 0), 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(p, 4095, 0), 0xFFFFFFFFu);
    }
    {
        // 4097 pixels into 4096: the first stored pixel takes the first two, opaque red and clear blue.
        std::string rows = Bytes({0, 255, 0, 0, 255, 0, 0, 255, 0});
        // Pixels 2 to 4096 are opaque green, so only the first stored bin mixes two colours.
        for (int x = 2; x < 4097; ++x) rows += Bytes({0, 255, 0, 255});
        StreamedPng p;
        ASSERT_TRUE(Decode(PngOf(4097, 1, 8, 6, ZlibStored(rows)), p));
        ASSERT_EQ(p.storedWidth, 4096u);
        // The mean is taken after premultiplying. Clear blue adds (0, 0, 0, 0), so the result is
        // half of opaque red: alpha 0x80, red 0x80, no blue.
        EXPECT_EQ(Pixel(p, 0, 0), 0x80800000u);
        EXPECT_EQ(Pixel(p, 1, 0), 0xFF00FF00u);
    }
    {
        // A tall frame: bins of rows, white rows above black ones.
        std::string rows;
        // At 1 bit a pixel, 0x80 sets the only pixel of the row to white.
        for (int y = 0; y < 10000; ++y) rows += y < 5000 ? Bytes({0, 0x80}) : Bytes({0, 0});
        StreamedPng p;
        ASSERT_TRUE(Decode(PngOf(1, 10000, 1, 0, ZlibFixed(rows, 2)), p));
        ASSERT_EQ(p.storedWidth, 1u);
        // If the bins follow the height in proportion, stored row 2048 starts at source row 2048 ×
        // 10000 / 4096 = 5000, the first black row, so both halves stay pure.
        ASSERT_EQ(p.storedHeight, 4096u);
        EXPECT_EQ(Pixel(p, 0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(p, 0, 2047), 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(p, 0, 2048), 0xFF000000u);
        EXPECT_EQ(Pixel(p, 0, 4095), 0xFF000000u);
    }
}

// The bytes a frame's rows take with their filter bytes.
uint64_t RowData(uint32_t w, uint32_t h, uint32_t depth, uint32_t channels) {
    // Bytes a row are the packed samples rounded up to whole bytes, plus one filter byte. For
    // 64000 wide grey at 1 bit: (8000 + 1) × 16800 = 134,416,800.
    return ((uint64_t(w) * channels * depth + 7) / 8 + 1) * h;
}

// The work is what the picture shows: once its last row is complete nothing more is inflated, however far
// the data go on; a frame whose work passes the bound is refused from its header, before any byte is
// inflated, though its data are all there.
TEST(DecodePngStreamed, WorkEndsWithTheRowsAndStaysWithinItsBound) {
    // plain is the reference picture. runOn must reach the same pixels from data that go on far
    // past the rows.
    const std::string rows = FilteredRows();
    StreamedPng plain, runOn;
    ASSERT_TRUE(Decode(PngOf(kW, kH, 8, 2, ZlibStored(rows)), plain));
    // The deflate data carry on well past the rows, yet the whole file stays under 2 MiB.
    const std::string gigabyte = PngOf(kW, kH, 8, 2, ZlibRuns(rows, 3, uint64_t(1) << 30));
    ASSERT_LT(gigabyte.size(), size_t(2) << 20);
    ASSERT_TRUE(Decode(gigabyte, runOn));
    EXPECT_EQ(runOn.rows, kH);
    // After kH rows, at most 128 KiB more may be inflated beyond the rows' own bytes.
    EXPECT_LE(runOn.inflatedBytes, rows.size() + (size_t(128) << 10)) << "one window past the rows at most";
    EXPECT_EQ(runOn.pixels, plain.pixels);

    // Each frame's work is above kMaxStreamedWork. Each must be refused with nothing inflated and
    // no pixels allocated, even though its data cover every row.
    static const struct {
        const char* what;
        uint32_t w, h;
        uint8_t depth, colour, channels;
    } kPastTheBound[] = {
        {"1 x 2^30 grey", 1, 1u << 30, 8, 0, 1},
        {"32768 x 32768 RGBA of 16 bits", 32768, 32768, 16, 6, 4},
        {"20000 x 20000 truecolour", 20000, 20000, 8, 2, 3},
        {"64000 x 16800 grey of 1 bit", 64000, 16800, 1, 0, 1},
    };
    for (const auto& c : kPastTheBound) {
        EXPECT_GT(StreamedPngWork(c.w, c.h, c.depth, c.colour), kMaxStreamedWork) << c.what;
        // Every row is there (zeros after the first byte), in a file of a few megabytes.
        const std::string png = PngOf(c.w, c.h, c.depth, c.colour,
                                      ZlibRuns(std::string(1, '\0'), 1, RowData(c.w, c.h, c.depth, c.channels)));
        StreamedPng p;
        EXPECT_FALSE(Decode(png, p)) << c.what;
        EXPECT_EQ(p.inflatedBytes, 0u) << c.what;
        EXPECT_TRUE(p.pixels.empty()) << c.what;
    }
    // The work grows with rows and pixels, not with the stored size alone.
    EXPECT_GT(StreamedPngWork(1, 1u << 24, 8, 0), uint64_t(1) << 24 << 4);
    // The check on the line above requires more than 2^28 units, 16 a row, for a frame of only
    // 2^24 pixels. This check requires that 16-bit samples cost more than 8-bit ones at the same
    // size.
    EXPECT_GT(StreamedPngWork(4096, 4096, 16, 6), StreamedPngWork(4096, 4096, 8, 6));
}

// A fixed-code block of the given symbols after a literal 0: symbols >= 256 are given with their extra bits.
std::string FixedBlock(std::initializer_list<uint32_t> symbols) {
    // Writes the zlib header 0x78 0x01, then a block with the final bit set and type 1 (fixed
    // codes). Symbols below 1000 go through PutFixedSymbol. A symbol of 1000 + n writes distance
    // code n in 5 bits with no extra bits. No end-of-block symbol is added unless the caller
    // passes 256.
    BitWriter out;
    out.bytes = "\x78\x01";
    out.Put(1, 1);
    out.Put(1, 2);
    for (uint32_t s : symbols) {
        if (s >= 1000)
            out.PutCode(s - 1000, 5);  // a distance code, no extra bits
        else
            PutFixedSymbol(out, s);
    }
    out.Align();
    // Four zero bytes stand where the Adler-32 goes.
    return out.bytes + Be32(0);
}

TEST(DecodePngStreamed, MalformedFilesFail) {
    const std::string rows = FilteredRows();
    const std::string good = ZlibFixed(rows, 3);
    // Wraps a zlib stream in a 24 × 16 truecolour file of 8 bits.
    auto png = [](const std::string& zlib) { return PngOf(kW, kH, 8, 2, zlib); };
    // PNG filter types run from 0 to 4, so a first filter byte of 5 must be rejected.
    std::string filterFive = rows;
    filterFive[0] = 5;
    std::string noIhdr = png(good);
    // Offset 12 is just past the 8-byte signature and the first chunk's 4-byte length, so this
    // renames the first chunk's type.
    noIhdr.replace(12, 4, "IHDX");
    // Every code length 1: an over-subscribed code-length code.
    BitWriter oversubscribed;
    // The header bits are: final bit 1, type 2 (dynamic), HLIT 0 (257 codes), HDIST 0 (1 code),
    // HCLEN 15 (19 code-length codes). Nineteen lengths of 1 cannot form a prefix code, because
    // only two codes fit in one bit.
    oversubscribed.bytes = "\x78\x01";
    oversubscribed.Put(1, 1);
    oversubscribed.Put(2, 2);
    oversubscribed.Put(0, 5);
    oversubscribed.Put(0, 5);
    oversubscribed.Put(15, 4);
    for (int i = 0; i < 19; ++i) oversubscribed.Put(1, 3);
    oversubscribed.Align();
    // Offset 33 is past the signature and the 25-byte IHDR chunk. In the stored case, LEN is 5 but
    // NLEN is 0 instead of 0xFFFA. In the back-reference case, distance code 4 reaches at least 5
    // bytes back, but only one byte has been written. For the interlaced case, the Adam7 passes of
    // 24 × 16 have 30 rows, so they need 30 + 384 × 3 = 1182 bytes, while the plain data hold
    // 1168.
    static const struct {
        const char* what;
        std::string png;
    } kCases[] = {
        {"not a png", "GIF89a" + std::string(60, '\0')},
        {"a zlib header of a wrong check", png("\x78\x02" + good.substr(2))},
        {"a zlib header naming a dictionary", png("\x78\x20" + good.substr(2))},
        {"a zlib header of another method", png("\x77\x01" + good.substr(2))},
        {"a filter of type 5", png(ZlibStored(filterFive))},
        {"a stored block whose length is not complemented", png("\x78\x01\x01\x05\x00\x00\x00" + rows.substr(0, 5))},
        {"a back-reference before the start", png(FixedBlock({0, 257, 1004}))},
        {"a length symbol of 286", png(FixedBlock({0, 286}))},
        {"a distance symbol of 30", png(FixedBlock({0, 257, 1030}))},
        {"an over-subscribed code", png(oversubscribed.bytes)},
        {"a block of type 3", png("\x78\x01\x07\x00")},
        {"data that ends before the last row", png(ZlibFixed(rows.substr(0, rows.size() - 1), 3))},
        {"data that ends without its last block", png(ZlibStored(rows).substr(0, 2 + 5 + rows.size() - 10))},
        {"a palette picture without a palette", PngOf(2, 1, 8, 3, ZlibStored(Bytes({0, 0, 0})))},
        {"an interlaced picture whose passes end short", PngOf(kW, kH, 8, 2, good, "", 1u << 20, 1)},
        {"truecolour of 4 bits", PngOf(kW, kH, 4, 2, good)},
        {"colour type 5", PngOf(kW, kH, 8, 5, good)},
        {"no width", PngOf(0, kH, 8, 2, good)},
        {"a width past 2^31", PngOf(0x80000000u, 1, 1, 0, good)},
        {"more pixels than the bound", PngOf(1u << 15, (1u << 15) + 1, 1, 0, good)},
        {"a row past the bound", PngOf(kMaxStreamedRowBytes / 4 + 1, 1, 1, 0, good)},
        {"more rows than the data could hold", PngOf(20000, 20000, 8, 2, good)},
        {"the header chunk renamed", noIhdr},
        {"a critical chunk unknown here", png(good).insert(33, PngChunk("ABCD", "x"))},
        {"a second palette", PngOf(1, 1, 8, 3, ZlibStored(Bytes({0, 0})),
                                   PngChunk("PLTE", Bytes({1, 2, 3})) + PngChunk("PLTE", Bytes({1, 2, 3})))},
        {"the end before the data", std::string(png(good)).insert(33, PngChunk("IEND", ""))},
    };
    // A failure leaves the output untouched: no pixels and a width of 0, even when rows were
    // decoded before the error.
    for (const auto& c : kCases) {
        StreamedPng p;
        EXPECT_FALSE(Decode(c.png, p)) << c.what;
        EXPECT_TRUE(p.pixels.empty()) << c.what;
        EXPECT_EQ(p.width, 0u) << c.what;
    }
}

// Rows of a w x h frame of `bits` bits a pixel, packed, of bytes that follow no pattern.
std::vector<std::string> FrameRows(uint32_t w, uint32_t h, uint32_t bits, uint32_t seed) {
    // A linear congruential generator, seeded by the caller, fills each row. Each byte takes bits
    // 16 to 23 of the state, so filters and compression find no pattern, and one seed always gives
    // the same frame.
    std::vector<std::string> rows(h);
    for (auto& row : rows) {
        row.resize((size_t(w) * bits + 7) / 8);
        for (char& c : row) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 16);
        }
    }
    return rows;
}

// channels must agree with the colour type under PNG: 1 for grey or palette, 2 for grey and alpha,
// 3 for truecolour, 4 for truecolour and alpha.
struct Frame {
    const char* what;
    uint32_t w, h;
    uint8_t depth, colour, channels;
    std::string extra;
};

// The same frame plain and interlaced, with its passes' rows filtered anew.
std::pair<std::string, std::string> PlainAndInterlaced(const Frame& f, uint32_t seed) {
    // The filter distance is the bytes a pixel, but at least 1. 16-bit RGBA has 64 bits, which
    // gives 8. Any depth below a byte gives 1.
    const uint32_t bits = uint32_t(f.depth) * f.channels;
    const size_t step = std::max<size_t>(1, bits / 8);
    const std::vector<std::string> rows = FrameRows(f.w, f.h, bits, seed);
    return {PngOf(f.w, f.h, f.depth, f.colour, ZlibFixed(FilterRows(rows, step), step), f.extra),
            PngOf(f.w, f.h, f.depth, f.colour, ZlibFixed(Adam7Rows(rows, f.w, bits), step), f.extra, 7, 1)};
}

// An interlaced picture shows what the same rows show plain: every colour type and depth, frames smaller
// than a pass's step (whose first passes are empty), and one wider than the stored side, averaged.
TEST(DecodePngStreamed, InterlacedPicturesShowWhatTheirPlainFormShows) {
    // The palette has four entries. tRNS covers three, so index 3 is opaque. Random 4-bit indexes
    // also reach past entry 3, which tests the black-past-the-palette rule under interlacing.
    const std::string palette = PngChunk("PLTE", Bytes({255, 0, 0, 0, 0, 255, 0, 255, 0, 9, 9, 9})) +
                                PngChunk("tRNS", Bytes({0x80, 0xFF, 0x10}));
    const Frame kFrames[] = {
        {"1 x 1 truecolour", 1, 1, 8, 2, 3, ""},
        {"3 x 5 grey of 1 bit", 3, 5, 1, 0, 1, ""},
        {"9 x 9 grey of 2 bits", 9, 9, 2, 0, 1, ""},
        {"13 x 7 palette of 4 bits with transparency", 13, 7, 4, 3, 1, palette},
        {"5 x 2 palette of 8 bits", 5, 2, 8, 3, 1, palette},
        {"24 x 16 truecolour and alpha of 16 bits", 24, 16, 16, 6, 4, ""},
        {"8 x 8 grey and alpha", 8, 8, 8, 4, 2, ""},
        {"17 x 33 truecolour of 16 bits with a transparent colour", 17, 33, 16, 2, 3,
         PngChunk("tRNS", Bytes({0, 1, 2, 3, 4, 5}))},
        {"2 x 40 grey of 16 bits", 2, 40, 16, 0, 1, ""},
        {"4100 x 9 truecolour, averaged into the stored size", 4100, 9, 8, 2, 3, ""},
    };
    for (const Frame& f : kFrames) {
        // The seed depends on the frame's size, so each frame gets different data.
        const auto [plainPng, interlacedPng] = PlainAndInterlaced(f, f.w * 31 + f.h);
        StreamedPng plain, interlaced;
        ASSERT_TRUE(Decode(plainPng, plain)) << f.what;
        ASSERT_TRUE(Decode(interlacedPng, interlaced)) << f.what;
        EXPECT_EQ(interlaced.width, f.w) << f.what;
        EXPECT_EQ(interlaced.rows, f.h) << f.what;
        EXPECT_EQ(interlaced.storedWidth, plain.storedWidth) << f.what;
        EXPECT_EQ(interlaced.storedHeight, plain.storedHeight) << f.what;
        // Byte-for-byte equality. For the 4100-wide frame, this also requires the averaging to
        // give the same result whether rows arrive in order or pass by pass.
        EXPECT_TRUE(interlaced.pixels == plain.pixels) << f.what;
    }
    // The same frame costs more work when interlaced.
    EXPECT_GT(StreamedPngWork(1000, 1000, 8, 2, 1), StreamedPngWork(1000, 1000, 8, 2, 0));
}

// Data that go wrong or stop once every row was inflated (a stream without its final block, a file cut
// short) still give the picture, as libpng and browsers show it; data that stop before the last row do
// not (MalformedFilesFail).
TEST(DecodePngStreamed, DataThatEndAfterTheLastRowWithoutTheirFinalBlockGiveThePicture) {
    const std::string rows = FilteredRows();
    StreamedPng plain;
    ASSERT_TRUE(Decode(PngOf(kW, kH, 8, 2, ZlibStored(rows)), plain));
    // The third byte 0x00 sets the final bit to 0 and the type to 0 (stored). LEN and its
    // complement NLEN follow in little-endian order. 1168 fits in 16 bits, so one block holds
    // every row.
    const std::string storedNotLast =
        std::string("\x78\x01\x00", 3) + Le16(uint32_t(rows.size())) + Le16(uint32_t(rows.size()) ^ 0xFFFF) + rows;
    BitWriter fixedNotLast = ZlibFixedBlock(rows, 3, false);
    fixedNotLast.Align();
    BitWriter noEnd;  // a fixed-code block without its end
    noEnd.bytes = "\x78\x01";
    // The final bit and fixed type are set, but no end-of-block symbol follows the data.
    noEnd.Put(1, 1);
    noEnd.Put(1, 2);
    PutFixedData(noEnd, reinterpret_cast<const uint8_t*>(rows.data()), rows.size(), 3);
    noEnd.Align();
    BitWriter wrongAfter = ZlibFixedBlock(rows, 3, false);
    // After the block that completes the rows, a final block header of type 3 begins.
    wrongAfter.Put(1, 1);
    wrongAfter.Put(3, 2);  // a block of type 3
    wrongAfter.Align();
    static const struct {
        const char* what;
        std::string zlib;
    } kCases[] = {
        {"a stored block that is not the last, and nothing after it", storedNotLast},
        {"a block of fixed codes that is not the last", fixedNotLast.bytes},
        {"a block of fixed codes cut after the last row", noEnd.bytes},
        {"a block of a wrong type after the rows", wrongAfter.bytes},
    };
    for (const auto& c : kCases) {
        StreamedPng p;
        ASSERT_TRUE(Decode(PngOf(kW, kH, 8, 2, c.zlib), p)) << c.what;
        EXPECT_TRUE(p.pixels == plain.pixels) << c.what;
    }
    // A file cut once its rows are there: in the Adler-32 of the data, or right after the last block, in
    // a last IDAT chunk or in the first.
    const std::string whole = PngOf(kW, kH, 8, 2, ZlibFixed(rows, 3)),
                      inChunks = PngOf(kW, kH, 8, 2, ZlibFixed(rows, 3), "", 64);
    // The end of a single-chunk file is IEND (12 bytes), the IDAT CRC (4) and the Adler-32 (4).
    // Cutting 18 leaves half the Adler-32, and cutting 20 ends right after the deflate data.
    for (const std::string& cut : {whole.substr(0, whole.size() - 18), whole.substr(0, whole.size() - 20),
                                   inChunks.substr(0, inChunks.size() - 20)}) {
        StreamedPng p;
        ASSERT_TRUE(Decode(cut, p)) << cut.size() << " bytes";
        EXPECT_TRUE(p.pixels == plain.pixels) << cut.size() << " bytes";
    }
    // Interlaced: the passes of the same picture in a stored block that is not the last.
    std::vector<std::string> packed;
    // Unfiltered rows, which Adam7Rows splits into passes of 24 bits a pixel.
    for (uint32_t y = 0; y < kH; ++y) {
        std::string row;
        for (uint32_t x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) row += char(Channel(x, y, k));
        packed.push_back(row);
    }
    const std::string passes = Adam7Rows(packed, kW, 24);
    const std::string interlacedNotLast = std::string("\x78\x01\x00", 3) + Le16(uint32_t(passes.size())) +
                                          Le16(uint32_t(passes.size()) ^ 0xFFFF) + passes;
    StreamedPng interlaced;
    // The trailing arguments are an IDAT chunk size of 2^20 and the interlace flag.
    ASSERT_TRUE(Decode(PngOf(kW, kH, 8, 2, interlacedNotLast, "", 1u << 20, 1), interlaced));
    EXPECT_TRUE(interlaced.pixels == plain.pixels);
}

#ifndef _WIN32
// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The samples of a PNG as ImageMagick (libpng) decodes them: R, G, B, A of 16 bits, high byte first, not
// premultiplied (a sample of fewer bits scaled up to 16).
std::string DecodedByImageMagick(const std::string& file) {
    std::string out;
    // Writes raw 16-bit RGBA, high byte first, to standard output and collects it. If the pipe
    // cannot be opened, the result is empty, and the size check in the test then fails.
    FILE* pipe = popen(("/usr/bin/convert '" + file + "' -depth 16 -endian MSB rgba:- 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Pictures that ImageMagick writes, of every colour type and of several depths, plain and interlaced,
// decode to the samples ImageMagick itself reads from them, rounded to 8 bits and premultiplied.
TEST(DecodePngStreamed, PicturesMatchAnIndependentDecoderPixelForPixel) {
    // Skipped, not failed, where convert is missing.
    if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string source = "-size 37x29 -seed 5 plasma:fractal";
    const std::string alpha = " \\( -size 37x29 gradient:white-black \\) -alpha off -compose CopyOpacity -composite";
    static const struct {
        const char* what;
        std::string arguments;
    } kCases[] = {
        {"grey of 1 bit", source + " -colorspace gray -depth 1 -define png:color-type=0"},
        {"grey of 2 bits", source + " -colorspace gray -depth 2 -define png:color-type=0"},
        {"grey of 4 bits", source + " -colorspace gray -depth 4 -define png:color-type=0"},
        {"grey of 16 bits", source + " -colorspace gray -depth 16 -define png:color-type=0"},
        {"grey and alpha of 8 bits", source + " -colorspace gray" + alpha + " -define png:color-type=4"},
        {"grey and alpha of 16 bits", source + " -colorspace gray -depth 16" + alpha + " -define png:color-type=4"},
        {"truecolour", source + " -define png:color-type=2"},
        {"truecolour of 16 bits", source + " -depth 16 -define png:color-type=2"},
        {"palette of 2 colours", source + " -colors 2 -type Palette"},
        {"palette of 16 colours with transparency", source + alpha + " -colors 16 PNG8"},
        {"palette of 200 colours", source + " -colors 200 -type Palette"},
        {"truecolour and alpha", source + alpha + " -define png:color-type=6"},
        {"truecolour and alpha of 16 bits", source + " -depth 16" + alpha + " -define png:color-type=6"},
    };
    // Each case overwrites the same temporary file before it is read.
    const std::string file = testing::TempDir() + "peer.png";
    for (const auto& c : kCases)
        for (const char* interlace : {"", " -interlace PNG"}) {
            const std::string what = std::string(c.what) + (*interlace ? ", interlaced" : "");
            std::string arguments = c.arguments + interlace + " -define png:exclude-chunk=date,time ";
            // An output format given before the name ("PNG8") joins it.
            const size_t format = arguments.rfind(" PNG8");
            if (format != std::string::npos) arguments.erase(format, 5);
            const std::string target = (format != std::string::npos ? "PNG8:" : "") + file;
            ASSERT_EQ(std::system(("/usr/bin/convert " + arguments + "'" + target + "' 2>/dev/null").c_str()), 0)
                << what;
            const std::string png = ReadFileBytes(file);
            ASSERT_GT(png.size(), 33u) << what;
            // Byte 28 is IHDR's interlace method: 8 signature bytes, 8 of length and type, then
            // width, height, depth, colour type, compression and filter (12 bytes). It confirms
            // the file ImageMagick wrote is interlaced or not as asked.
            ASSERT_EQ(png[28], *interlace ? 1 : 0) << what;
            const std::string theirs = DecodedByImageMagick(file);
            StreamedPng ours;
            ASSERT_TRUE(Decode(png, ours)) << what;
            // ImageMagick gives 8 bytes a pixel and ours gives 4, so pixel counts agree when the
            // sizes differ by a factor of 2.
            ASSERT_EQ(theirs.size(), ours.pixels.size() * 2) << what;
            for (size_t i = 0; i < theirs.size(); i += 8) {
                auto sample = [&](int k) {
                    return (uint32_t(uint8_t(theirs[i + 2 * k])) << 8 | uint8_t(theirs[i + 2 * k + 1]));
                };
                // Alpha is rounded to 8 bits as (v + 128) / 257: 0x8000 gives 128. Each colour is
                // rounded the same way, scaled by a / 255 and rounded to nearest, then capped at
                // a, so premultiplied channels never exceed alpha.
                const uint32_t a = (sample(3) + 128) / 257;
                uint32_t expected = a << 24;
                for (int k = 0; k < 3; ++k)
                    expected |= std::min<uint32_t>(a, uint32_t((sample(k) + 128) / 257 * a / 255.0 + 0.5))
                                << (16 - 8 * k);
                // i / 8 is the pixel index. Splitting it by width assumes the 37-pixel-wide
                // picture is stored at its own width.
                const uint32_t x = uint32_t(i / 8 % ours.width), y = uint32_t(i / 8 / ours.width);
                ASSERT_EQ(Pixel(ours, x, y), expected) << what << " at " << x << "," << y;
            }
        }
}
#endif

// Under the sanitizers: no prefix of a picture reads past its end, and none but those that keep all of
// the image data decodes.
TEST(DecodePngStreamed, EveryPrefixOfAPictureFailsCleanly) {
    for (const auto& [what, png] : FilteredPictures()) {
        // Neither IEND, the Adler-32 after the deflate data (in up to 4 chunks of a byte) nor the CRC of the
        // chunk that ends the rows is needed.
        const size_t lastIdatEnd = png.size() - 12 - 4 * 13 - 4;
        for (size_t n = 0; n < png.size(); ++n) {
            // The prefix gets a buffer of exactly n bytes, so a read past its end leaves the
            // allocation, where a sanitizer reports it.
            const std::vector<uint8_t> prefix(png.begin(), png.begin() + long(n));  // its own allocation
            StreamedPng p;
            const bool decoded = DecodePngStreamed(prefix.data(), prefix.size(), p);
            if (n < lastIdatEnd) {
                ASSERT_FALSE(decoded) << what << ", " << n << " bytes";
            }
        }
    }
}

}  // namespace
