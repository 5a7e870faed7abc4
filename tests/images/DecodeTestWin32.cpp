#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/ScopedWin.h"
#include "images/ImageCache.h"
#include "images/ImageFixtures.h"
#include "images/ImageHeader.h"
#include "images/Picture.h"
#include "images/PngStream.h"
#include "images/WicExtras.h"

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
        {"palette.png", 20, 10, 0},      {"deep16.png", 20, 10, 0}, {"interlaced.png", 20, 10, 0},
        {"image.bmp", 20, 10, 0},        {"image.tif", 20, 10, 0},  {"image.ico", 16, 16, 0},
        {"animated.gif", 20, 10, 0},  // the first frame; the second is green
        {"progressive.jpg", 20, 10, 40}, {"exif.jpg", 20, 10, 40},  {"cmyk.jpg", 20, 10, 40},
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
        {"wide-4097.png", 4097, 100, 4096, 99}, {"line-8000.png", 8000, 1, 4096, 1},  // the shorter side is never 0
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
    for (const char* file :
         {"truncated.png", "corrupt.png", "corrupt.jpg", "text.png", "empty.png", "claims-60000.png"}) {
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

size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

bool DecodeBytes(const std::string& bytes, Picture& p) {
    return p.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Files whose headers claim frames no screen can use: the platform's decoders would allocate the whole
// frame as soon as they are opened (several GB) or overflow their row arithmetic and fault. Each is
// refused from its header, without the process growing.
TEST(Decode, FramesTooLargeToDecodeAreRefusedFromTheirHeader) {
    using namespace fixtures;
    const size_t peakBefore = PeakWorkingSet();
    static const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"74-byte bmp of 1073741825 x 1", Bmp(1073741825, 1)},
        {"5 KB bmp of 131168 x 4096", Bmp(131168, 4096, 5000)},
        {"bmp of 131168 x 4096 top-down", Bmp(131168, -4096, 5000)},
        {"jpeg of 64250 x 64250", Jpeg(64250, 64250)},
        {"png of 25200 x 33300", Png(25200, 33300)},
        {"1-bit png of 65535 x 65535", Png(65535, 65535, 1, 0)},
        {"16-bit png at half the pixels of the bound", Png(8192, uint32_t(kMaxDecodeBytes / 4 / 8192 / 2 + 1), 16, 6)},
        {"gif of 65535 x 65535", Gif(65535, 65535, 65535, 65535)},
        {"gif whose frame passes its small screen", Gif(10, 10, 65535, 65535)},
        {"icon holding a png of 65535 x 65535", Ico(0, 0, Png(65535, 65535))},
        {"tiff of 100000 x 60000", Tiff(100000, 60000)},
        {"dds of 65535 x 65535", Dds(65535, 65535)},
        {"png cut in its header", Png(20, 10).substr(0, 22)},
        {"jpeg without a frame header", std::string("\xFF\xD8\xFF\xD9", 4)},
    };
    for (const auto& c : kCases) {
        Picture p;
        EXPECT_FALSE(DecodeBytes(c.bytes, p)) << c.what;
        EXPECT_TRUE(p.pixels.empty()) << c.what;
        EXPECT_EQ(p.width, 0) << c.what;
    }
    EXPECT_LT(PeakWorkingSet(), peakBefore + (size_t(64) << 20)) << "no decoder allocated a claimed frame";
}

// A real PNG of a large photograph's size, made here strip by strip: it is decoded, scaled to the stored
// limit, within the bound.
TEST(Decode, ALargeRealPictureWithinTheBoundIsShownScaled) {
    const UINT w = 8200, h = 2000;
    std::string png;
    {
        ComInitGuard com;
        ComRef<IWICImagingFactory> factory;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IWICImagingFactory, factory.OutVoid())));
        ComRef<IStream> memory;
        ASSERT_TRUE(SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out())));
        ComRef<IWICBitmapEncoder> encoder;
        ComRef<IWICBitmapFrameEncode> frame;
        ASSERT_TRUE(SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())));
        ASSERT_TRUE(SUCCEEDED(encoder->Initialize(memory.p, WICBitmapEncoderNoCache)));
        ASSERT_TRUE(SUCCEEDED(encoder->CreateNewFrame(frame.Out(), nullptr)));
        ASSERT_TRUE(SUCCEEDED(frame->Initialize(nullptr)));
        ASSERT_TRUE(SUCCEEDED(frame->SetSize(w, h)));
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        ASSERT_TRUE(SUCCEEDED(frame->SetPixelFormat(&format)));
        const UINT stride = (w * 3 + 3) & ~3u, rows = 100;
        std::vector<BYTE> strip(size_t(stride) * rows);
        for (UINT x = 0; x < w; ++x) strip[size_t(x) * 3 + 2] = 255;  // red rows
        for (UINT r = 1; r < rows; ++r) std::copy_n(strip.begin(), stride, strip.begin() + size_t(r) * stride);
        for (UINT y = 0; y < h; y += rows)
            ASSERT_TRUE(SUCCEEDED(frame->WritePixels(rows, stride, UINT(strip.size()), strip.data())));
        ASSERT_TRUE(SUCCEEDED(frame->Commit()));
        ASSERT_TRUE(SUCCEEDED(encoder->Commit()));
        HGLOBAL global = nullptr;
        ASSERT_TRUE(SUCCEEDED(GetHGlobalFromStream(memory.p, &global)));
        STATSTG stat = {};
        memory->Stat(&stat, STATFLAG_NONAME);
        png.assign(static_cast<const char*>(GlobalLock(global)), size_t(stat.cbSize.QuadPart));
        GlobalUnlock(global);
    }
    Picture p;
    ASSERT_TRUE(DecodeBytes(png, p));
    EXPECT_EQ(p.width, int(w));
    EXPECT_EQ(p.height, int(h));
    EXPECT_EQ(p.pixelWidth, 4096);
    EXPECT_EQ(p.pixelHeight, int(uint64_t(h) * 4096 / w));
    ExpectNear(PixelAt(p, 2000, 500), {0, 0, 255, 255}, 1, "scaled red");
}

// A real PNG far past the decode bound (81 million pixels on x64, which the platform's decoder would hold
// whole) is streamed into its stored size: shown, within a bounded working set, and right where it is
// sampled.
TEST(Decode, APngPastTheBoundIsStreamedIntoItsStoredSize) {
    using namespace fixtures;
    const uint32_t side = sizeof(void*) >= 8 ? 9000 : 6000, block = 1000;
    const std::string png = LargePatternPng(side, side, block);
    ASSERT_FALSE(DecodeFitsBound(side, side, 4));
    ASSERT_LE(StreamedPngWork(side, side, 8, 2), kMaxStreamedWork);
    const size_t peakBefore = PeakWorkingSet();
    {
        Picture p;
        ASSERT_TRUE(DecodeBytes(png, p));
        EXPECT_EQ(p.width, int(side));
        EXPECT_EQ(p.height, int(side));
        ASSERT_EQ(p.pixelWidth, 4096);
        ASSERT_EQ(p.pixelHeight, 4096);
        for (uint32_t by = 0; by < side / block; by += 3)
            for (uint32_t bx = 0; bx < side / block; bx += 2) {
                const uint32_t x = bx * block + block / 2, y = by * block + block / 2;
                uint8_t rgb[3];
                PatternColour(x, y, block, rgb);
                ExpectNear(PixelAt(p, int(uint64_t(x) * 4096 / side), int(uint64_t(y) * 4096 / side)),
                           {rgb[2], rgb[1], rgb[0], 255}, 0, "square " + std::to_string(bx) + "," + std::to_string(by));
            }
    }
    // The stored pixels are 64 MiB; the frame whole would be five times that.
    EXPECT_LT(PeakWorkingSet(), peakBefore + (size_t(96) << 20));
    Picture refused;
    EXPECT_FALSE(refused.Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), (uint64_t(64) << 20) - 1))
        << "its stored pixels pass the caller's budget";
}

// A PNG of w x h made by the platform's encoder, interlaced (Adam7), of red rows.
std::string InterlacedPng(UINT w, UINT h) {
    ComInitGuard com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IStream> memory;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.OutVoid())) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(memory.p, WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), options.Out())))
        return "";
    PROPBAG2 option = {};
    option.pstrName = const_cast<LPOLESTR>(L"InterlaceOption");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = VARIANT_TRUE;
    if (FAILED(options->Write(1, &option, &value)) || FAILED(frame->Initialize(options.p)) ||
        FAILED(frame->SetSize(w, h)))
        return "";
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(frame->SetPixelFormat(&format))) return "";
    const UINT stride = (w * 3 + 3) & ~3u;
    std::vector<BYTE> row(stride);
    for (UINT x = 0; x < w; ++x) row[size_t(x) * 3 + 2] = 255;
    for (UINT y = 0; y < h; ++y)
        if (FAILED(frame->WritePixels(1, stride, stride, row.data()))) return "";
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return "";
    HGLOBAL global = nullptr;
    if (FAILED(GetHGlobalFromStream(memory.p, &global))) return "";
    STATSTG stat = {};
    memory->Stat(&stat, STATFLAG_NONAME);
    std::string png(static_cast<const char*>(GlobalLock(global)), size_t(stat.cbSize.QuadPart));
    GlobalUnlock(global);
    return png;
}

// A large photograph's size within the bound is streamed too (faster here than the platform, which would
// hold the frame); an interlaced one, written by the platform's encoder, is gathered from its passes.
TEST(Decode, LargePngsWithinTheBoundAreStreamedInterlacedOnesToo) {
    using namespace fixtures;
    const uint32_t w = 8192, h = 4500, block = 1000;  // within the bound on x64, past it on x86
    {
        const std::string png = LargePatternPng(w, h, block);
        const size_t peakBefore = PeakWorkingSet();
        Picture p;
        ASSERT_TRUE(DecodeBytes(png, p));
        EXPECT_LT(PeakWorkingSet(), peakBefore + (size_t(64) << 20)) << "the frame (150 MB) was never held";
        ASSERT_EQ(p.pixelWidth, 4096);
        ASSERT_EQ(p.pixelHeight, 2250);
        uint8_t rgb[3];
        PatternColour(7500, 3500, block, rgb);
        ExpectNear(PixelAt(p, 3750, 1750), {rgb[2], rgb[1], rgb[0], 255}, 0, "a square");
    }
    const std::string interlaced = InterlacedPng(w, h);
    ASSERT_GT(interlaced.size(), 33u);
    ASSERT_EQ(interlaced[28], 1) << "the encoder wrote an interlaced file";
    Picture q;
    ASSERT_TRUE(DecodeFitsBound(w, (h + 1) / 2, 4)) << "its even rows, which are held, fit the bound";
    ASSERT_TRUE(DecodeBytes(interlaced, q));
    ASSERT_EQ(q.pixelWidth, 4096);
    ExpectNear(PixelAt(q, 100, 100), {0, 0, 255, 255}, 0, "red");
    ExpectNear(PixelAt(q, 4095, 2249), {0, 0, 255, 255}, 0, "red");
}

// Compressed text chunks before the image data, whose text inflates to a gigabyte in a megabyte of file, in
// plain and interlaced pictures: the text is never inflated, and the picture is shown.
TEST(Decode, CompressedTextBeforeTheImageDataIsNotInflated) {
    using namespace fixtures;
    std::string rows;
    for (int y = 0; y < 64; ++y) rows += '\0' + std::string(64 * 3, '\x40');
    std::vector<std::string> packed(64, std::string(64 * 3, '\x40'));
    const std::string text = ZlibRuns("x", 1, uint64_t(1) << 30);
    static const struct {
        const char* what;
        std::string chunk;
    } kChunks[] = {
        {"zTXt", PngChunk("zTXt", std::string("Comment\0\0", 9) + text)},
        {"iTXt", PngChunk("iTXt", std::string("Comment\0\1\0en\0Kommentar\0", 23) + text)},
    };
    const size_t peakBefore = PeakWorkingSet();
    for (const auto& c : kChunks)
        for (uint8_t interlace : {0, 1}) {
            const std::string what = std::string(c.what) + (interlace ? ", interlaced" : ", plain");
            const std::string png = PngOf(64, 64, 8, 2, ZlibFixed(interlace ? Adam7Rows(packed, 64, 24) : rows, 3),
                                          c.chunk, 1u << 20, interlace);
            Picture p;
            ASSERT_TRUE(DecodeBytes(png, p)) << what;
            ExpectNear(PixelAt(p, 63, 63), {0x40, 0x40, 0x40, 255}, 0, what);
        }
    EXPECT_LT(PeakWorkingSet(), peakBefore + (size_t(32) << 20)) << "no text was inflated";
}

// Pictures whose decoding would cost far more than they show, each made here as an attacker would: a
// small PNG whose data inflate to 8 GiB, a PNG of one column and 2^30 rows, one of 32768 x 32768 in 16-bit
// RGBA, progressive JPEGs of hundreds and thousands of scans, an animation of many large frames, an icon
// holding the first PNG. Each is shown or refused at once: the streaming decoder's work is counted, the
// scans are counted before the platform's decoder is made, and the frames it would decode are not there.
TEST(Decode, WorkFollowsWhatThePictureShows) {
    using namespace fixtures;
    std::string rows;
    for (int y = 0; y < 100; ++y) {
        rows += '\0';
        for (int x = 0; x < 100; ++x) rows += std::string(x < 50 ? "\xFF\0\0\xFF" : "\0\0\xFF\xFF", 4);
    }
    const std::string runOn = PngOf(100, 100, 8, 6, ZlibRuns(rows, 4, uint64_t(8) << 30));
    ASSERT_LT(runOn.size(), size_t(9) << 20);
    StreamedPng counted;
    ASSERT_TRUE(DecodePngStreamed(reinterpret_cast<const uint8_t*>(runOn.data()), runOn.size(), counted));
    EXPECT_LE(counted.inflatedBytes, rows.size() + (size_t(128) << 10)) << "stops once the rows are complete";
    {
        const std::string animation = AnimatedGif(1000, 1000, 300);
        const size_t peakBefore = PeakWorkingSet();
        Picture p;
        ASSERT_TRUE(DecodeBytes(animation, p));
        ExpectNear(PixelAt(p, 10, 10), {0, 0, 255, 255}, 0, "the first frame, red");
        EXPECT_LT(PeakWorkingSet(), peakBefore + (size_t(64) << 20)) << "its frames decoded whole hold 300 MB";
    }
    static const struct {
        const char* what;
        std::string bytes;
        bool shown;
        Bgra pixel;  // at (10, 10)
    } kCases[] = {
        {"100 x 100 png whose data inflate to 8 GiB", runOn, true, {0, 0, 255, 255}},
        {"icon of that png", Ico(100, 100, runOn), true, {0, 0, 255, 255}},
        {"1 x 2^30 grey png of 2 MB",
         PngOf(1, 1u << 30, 8, 0, ZlibRuns(std::string(1, '\0'), 1, uint64_t(2) << 30)),
         false,
         {}},
        {"32768 x 32768 png of 16-bit rgba",
         PngOf(32768, 32768, 16, 6, ZlibRuns(std::string(1, '\0'), 1, (uint64_t(32768) * 8 + 1) * 32768)),
         false,
         {}},
        {"20000 x 20000 truecolour png",
         PngOf(20000, 20000, 8, 2, ZlibRuns(std::string(1, '\0'), 1, (uint64_t(20000) * 3 + 1) * 20000)),
         false,
         {}},
        {"interlaced png whose data inflate to 1 GiB",
         PngOf(100, 100, 8, 6, ZlibRuns(std::string(1, '\0'), 1, uint64_t(1) << 30), "", 1u << 20, 1),
         true,
         {0, 0, 0, 0}},
        {"4000 x 4000 progressive jpeg of 20000 scans", ProgressiveJpeg(4000, 4000, 20000), false, {}},
        {"4000 x 4000 progressive jpeg of 500 scans", ProgressiveJpeg(4000, 4000, 500), false, {}},
        {"64 x 64 progressive jpeg of 1000 scans", ProgressiveJpeg(64, 64, 1000), false, {}},
        {"4000 x 4000 progressive jpeg of 10 scans", ProgressiveJpeg(4000, 4000, 10), true, {128, 128, 128, 255}},
    };
    for (const auto& c : kCases) {
        Picture p;
        EXPECT_EQ(DecodeBytes(c.bytes, p), c.shown) << c.what;
        if (!c.shown) {
            EXPECT_TRUE(p.pixels.empty()) << c.what;
            continue;
        }
        if (!p.pixels.empty()) ExpectNear(PixelAt(p, 10, 10), c.pixel, 2, c.what);
    }
}

// What the platform's decoders would walk is judged first: TIFF tiles far larger than their image (which
// have faulted the platform's decoder), bitmaps whose rows run past the file and bytes of no format read
// here are refused without a decoder; sound files of the same forms are shown, a multi-page TIFF by its
// first page.
TEST(Decode, StructuresThePlatformWouldWalkAreJudgedFirst) {
    using namespace fixtures;
    // 40 x 20 RGB in six tiles of 16 x 16, red on the left half, blue on the right.
    std::string tiles;
    for (uint32_t tile = 0; tile < 6; ++tile)
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                tiles += (tile % 3) * 16 + x < 20 ? std::string("\xFF\0\0", 3) : std::string("\0\0\xFF", 3);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < 6; ++i) offsets.push_back(8 + i * 768), counts.push_back(768);
    const std::vector<TiffField> tiled = {{256, 3, {40}},    {257, 3, {20}},  {258, 3, {8, 8, 8}}, {259, 3, {1}},
                                          {262, 3, {2}},     {277, 3, {3}},   {322, 3, {16}},      {323, 3, {16}},
                                          {324, 4, offsets}, {325, 4, counts}};
    // The same directory again after the first, as a second page that claims a tile of 2^20.
    std::string pages = TiffWith(tiled, tiles, 0);
    const size_t link = 8 + tiles.size() + 2 + tiled.size() * 12;
    pages.replace(link, 4, Le32(uint32_t(pages.size())));
    pages += OneTileTiff(256, 1u << 20, 1).substr(8 + 4096);
    static const struct {
        const char* what;
        std::string bytes;
        bool shown;
    } kCases[] = {
        {"4096 x 4096 tiff of one tile of 65536 x 65536", OneTileTiff(4096, 65536, 1), false},
        {"the same, compressed", OneTileTiff(4096, 65536, 8), false},
        {"256 x 256 tiff of one tile of 2^20 x 2^20", OneTileTiff(256, 1u << 20, 1), false},
        {"the same, compressed", OneTileTiff(256, 1u << 20, 32773), false},
        {"tiff in tiles of 16", TiffWith(tiled, tiles), true},
        {"tiff of two pages, the second of a tile of 2^20", pages, true},
        {"bmp whose rows run past the file", Bmp(64, 64, 1000), false},
        {"bmp", Bmp(5, 5, 80), true},
        {"bytes of no format read here", "RIFF" + Le32(100) + "WEBPVP8 " + std::string(92, '\0'), false},
    };
    for (const auto& c : kCases) {
        Picture p;
        ASSERT_EQ(DecodeBytes(c.bytes, p), c.shown) << c.what;
        if (c.shown && c.what[0] == 't') {
            ExpectNear(PixelAt(p, 2, 10), {0, 0, 255, 255}, 0, std::string(c.what) + ", left");
            ExpectNear(PixelAt(p, 37, 10), {255, 0, 0, 255}, 0, std::string(c.what) + ", right");
        }
    }
}

// Files a little damaged that browsers show, from real ones: stray bytes between a JPEG's segments, an APP1
// whose length is 3 bytes short, a PNG whose data stop without their final block once every row is there.
TEST(Decode, SlightlyDamagedFilesThatBrowsersShowAreShown) {
    using namespace fixtures;
    const std::string exif = ReadTestData("images/exif.jpg");                // an APP1 segment first, of 34 bytes
    const std::string progressive = ReadTestData("images/progressive.jpg");  // APP0 first, of 16 bytes
    ASSERT_EQ(exif.substr(2, 4), std::string("\xFF\xE1\0\x22", 4));
    ASSERT_EQ(progressive.substr(2, 4), std::string("\xFF\xE0\0\x10", 4));
    std::string rows;
    for (int y = 0; y < 10; ++y) {
        rows += '\0';
        for (int x = 0; x < 20; ++x) rows += x < 10 ? std::string("\xFF\0\0", 3) : std::string("\0\0\xFF", 3);
    }
    const std::string storedNotLast =
        std::string("\x78\x01\0", 3) + Le16(uint32_t(rows.size())) + Le16(uint32_t(rows.size()) ^ 0xFFFF) + rows;
    static const struct {
        const char* what;
        std::string bytes;
        int tolerance;
    } kCases[] = {
        {"two stray zero bytes after APP0", progressive.substr(0, 20) + std::string(2, '\0') + progressive.substr(20),
         40},
        {"two stray zero bytes after APP1", exif.substr(0, 38) + std::string(2, '\0') + exif.substr(38), 40},
        {"an APP1 length 3 bytes short", std::string(exif).replace(4, 2, Be16(31)), 40},
        {"png data without their final block", PngOf(20, 10, 8, 2, storedNotLast), 0},
    };
    for (const auto& c : kCases) {
        Picture p;
        ASSERT_TRUE(DecodeBytes(c.bytes, p)) << c.what;
        EXPECT_EQ(p.width, 20) << c.what;
        EXPECT_EQ(p.height, 10) << c.what;
        ExpectNear(PixelAt(p, 1, 5), {0, 0, 255, 255}, c.tolerance, std::string(c.what) + ", left");
        ExpectNear(PixelAt(p, 18, 5), {255, 0, 0, 255}, c.tolerance, std::string(c.what) + ", right");
    }
}

// The caller's pixel budget is judged before decoding: a picture whose stored pixels would pass it fails.
TEST(Decode, APictureBeyondTheCallersBudgetIsNotDecoded) {
    const std::string bytes = ReadTestData("images/palette.png");  // 20 x 10: 800 bytes of pixels
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    Picture fits, over;
    EXPECT_TRUE(fits.Decode(data, bytes.size(), 800));
    EXPECT_FALSE(over.Decode(data, bytes.size(), 799));
    EXPECT_TRUE(over.pixels.empty());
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
