#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "GdiCount.h"
#include "TestSupport.h"
#include "images/ImageCache.h"
#include "images/Picture.h"

namespace {

// A picture of one premultiplied colour.
std::shared_ptr<Picture> SolidPicture(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = b;
        px[i + 1] = g;
        px[i + 2] = r;
        px[i + 3] = a;
    }
    auto p = std::make_shared<Picture>();
    p->Assign(std::move(px), w, h, w / 2, h / 2);
    return p;
}

// A 32 bpp top-down DIB in a memory DC filled with one colour, readable pixel by pixel.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int w, h;
    Canvas(int width, int height, uint32_t fillBgra) : w(width), h(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bmp);
        for (int i = 0; i < w * h; ++i) bits[i] = fillBgra;
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    uint32_t At(int x, int y) {
        GdiFlush();
        return bits[y * w + x] & 0xFFFFFF;
    }
};

TEST(Picture, AssignTakesPixelsAndSizes) {
    std::vector<uint8_t> px(2 * 3 * 4, 7);
    Picture p;
    p.Assign(std::move(px), 2, 3, 20, 30);
    EXPECT_TRUE(px.empty());
    EXPECT_EQ(p.pixels.size(), 24u);
    EXPECT_EQ(p.pixelWidth, 2);
    EXPECT_EQ(p.pixelHeight, 3);
    EXPECT_EQ(p.width, 20);
    EXPECT_EQ(p.height, 30);
    EXPECT_EQ(p.bitmap, nullptr);
}

TEST(Picture, DrawsNothingWithoutPixelsOrSize) {
    Canvas canvas(8, 8, 0x00112233);
    Picture empty;
    empty.Draw(canvas.dc, 0, 0, 8, 8);
    EXPECT_EQ(empty.bitmap, nullptr);
    auto red = SolidPicture(4, 4, 0, 0, 255, 255);
    red->Draw(canvas.dc, 0, 0, 0, 8);
    red->Draw(canvas.dc, 0, 0, 8, -1);
    EXPECT_EQ(red->bitmap, nullptr);
    EXPECT_EQ(canvas.At(3, 3), 0x112233u);
}

TEST(Picture, DrawsAtAnySizeAndKeepsTheLastBitmap) {
    auto red = SolidPicture(10, 10, 0, 0, 255, 255);
    static const struct {
        int w, h;
    } kSizes[] = {{10, 10}, {5, 5}, {10, 20}, {30, 30}};  // unscaled, narrower, same width, wider
    for (const auto& s : kSizes) {
        Canvas canvas(40, 40, 0);
        red->Draw(canvas.dc, 2, 3, s.w, s.h);
        EXPECT_NE(red->bitmap, nullptr) << s.w << "x" << s.h;
        EXPECT_EQ(red->bitmapWidth, s.w);
        EXPECT_EQ(red->bitmapHeight, s.h);
        EXPECT_EQ(canvas.At(2 + s.w / 2, 3 + s.h / 2), 0xFF0000u) << s.w << "x" << s.h;
        EXPECT_EQ(canvas.At(2 + s.w, 3 + s.h), 0u) << "outside the rectangle";
    }
    Canvas canvas(40, 40, 0);
    HBITMAP kept = red->bitmap;
    red->Draw(canvas.dc, 0, 0, 30, 30);
    EXPECT_EQ(red->bitmap, kept) << "the same size reuses the bitmap";
}

TEST(Picture, BlendsWithPerPixelAlpha) {
    Canvas canvas(8, 8, 0x000000FF);  // blue below
    auto clear = SolidPicture(4, 4, 0, 0, 0, 0);
    clear->Draw(canvas.dc, 0, 0, 4, 4);
    EXPECT_EQ(canvas.At(1, 1), 0x0000FFu);
    auto halfRed = SolidPicture(4, 4, 0, 0, 128, 128);  // premultiplied
    halfRed->Draw(canvas.dc, 0, 0, 4, 4);
    uint32_t c = canvas.At(1, 1);
    EXPECT_NEAR(int((c >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(int(c & 0xFF), 127, 2);
}

TEST(Picture, AnAveragedPictureShownSmallerKeepsItsThinLines) {
    // A white picture with black lines one pixel thin, as a supersampled drawing has them, shown at 0.37
    // of its size: each line still darkens the rows it falls in by its share of them, no more and no less,
    // where a sampling scaler keeps some lines whole and drops the others.
    const int w = 200, h = 200;
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    int lines = 0;
    for (int y = 7; y < h; y += 11, ++lines)
        for (int x = 0; x < w; ++x) std::fill_n(px.begin() + (size_t(y) * w + x) * 4, 3, uint8_t(0));
    auto picture = std::make_shared<Picture>();
    picture->Assign(std::move(px), w, h, w / 4, h / 4);
    picture->averaged = true;
    const int shown = 74;
    Canvas canvas(shown, shown, 0x00FFFFFF);
    picture->Draw(canvas.dc, 0, 0, shown, shown);
    int darkness = 0;
    for (int y = 0; y < shown; ++y) {
        const int value = int(canvas.At(shown / 2, y) & 0xFF);
        EXPECT_GT(value, 255 - 255 * shown / h - 4) << "row " << y << " darker than one line can make it";
        darkness += 255 - value;
    }
    EXPECT_NEAR(darkness, lines * 255 * shown / h, lines * 255 * shown / h / 10);
}

TEST(Picture, RedrawingAtNewSizesLeaksNoGdiObjects) {
    Canvas canvas(64, 64, 0);
    {
        auto warm = SolidPicture(8, 8, 1, 2, 3, 255);
        warm->Draw(canvas.dc, 0, 0, 9, 9);
    }
    int before = CountGdiObjects();
    for (int i = 0; i < 50; ++i) {
        auto p = SolidPicture(8, 8, 1, 2, 3, 255);
        for (int size = 1; size < 40; size += 7) p->Draw(canvas.dc, 0, 0, size, size);
    }
    EXPECT_EQ(CountGdiObjects(), before);
}

// Every kept bitmap is a GDI object of the host's process: only the pictures drawn last keep theirs, and a
// picture that lost its bitmap draws right when it is drawn again.
TEST(Picture, KeepsBitmapsOnlyForThePicturesDrawnLast) {
    Canvas canvas(16, 16, 0);
    const int gdi = CountGdiObjects();
    const size_t extra = 100;
    std::vector<std::shared_ptr<Picture>> pictures;
    for (size_t i = 0; i < kMaxKeptBitmaps + extra; ++i) {
        pictures.push_back(SolidPicture(2, 2, uint8_t(i), uint8_t(i >> 8), 200, 255));
        pictures.back()->Draw(canvas.dc, 0, 0, i % 2 ? 2 : 4, i % 2 ? 2 : 4);  // unscaled and scaled
        ASSERT_LE(CountGdiObjects(), gdi + int(kMaxKeptBitmaps)) << "picture " << i;
    }
    EXPECT_EQ(CountKeptBitmaps().count, kMaxKeptBitmaps);
    EXPECT_EQ(pictures[extra - 1]->bitmap, nullptr) << "drawn before the last ones";
    EXPECT_NE(pictures[extra]->bitmap, nullptr);
    // A picture redrawn at its kept size stays: the next one let go is the least recently drawn.
    pictures[extra]->Draw(canvas.dc, 0, 0, 4, 4);
    pictures[0]->Draw(canvas.dc, 8, 8, 4, 4);
    EXPECT_NE(pictures[0]->bitmap, nullptr);
    EXPECT_NE(pictures[extra]->bitmap, nullptr);
    EXPECT_EQ(pictures[extra + 1]->bitmap, nullptr);
    EXPECT_EQ(canvas.At(9, 9), 0xC80000u) << "picture 0 drawn again";
    pictures[extra + 1]->Draw(canvas.dc, 8, 8, 2, 2);
    EXPECT_EQ(canvas.At(9, 9), 0xC80000u + extra + 1);
    EXPECT_EQ(CountKeptBitmaps().count, kMaxKeptBitmaps);
    pictures.clear();
    EXPECT_EQ(CountKeptBitmaps().count, 0u);
    EXPECT_EQ(CountKeptBitmaps().bytes, 0u);
    EXPECT_EQ(CountGdiObjects(), gdi);
}

TEST(Picture, KeptBitmapsStayWithinTheirShareOfTheBudget) {
    Canvas canvas(16, 16, 0);
    const int side = 1024;  // 4 MiB a bitmap
    const size_t fit = size_t(kMaxKeptBitmapBytes / (uint64_t(side) * side * 4));
    std::vector<std::shared_ptr<Picture>> pictures;
    for (size_t i = 0; i < fit + 4; ++i) {
        pictures.push_back(SolidPicture(side, side, 1, 2, uint8_t(i), 255));
        pictures.back()->Draw(canvas.dc, 0, 0, side, side);
        ASSERT_LE(CountKeptBitmaps().bytes, kMaxKeptBitmapBytes) << "picture " << i;
    }
    EXPECT_EQ(CountKeptBitmaps().count, fit);
    EXPECT_EQ(canvas.At(5, 5), uint32_t(fit + 3) << 16 | 0x0201u);
}

TEST(PictureOverPaper, BlendsPremultipliedPixelsOverThePaper) {
    static const struct {
        const char* name;
        uint8_t in[4];  // B, G, R, A premultiplied
        COLORREF paper;
        uint8_t out[3];  // B, G, R
    } kCases[] = {
        {"opaque", {0, 0, 255, 255}, RGB(255, 255, 255), {0, 0, 255}},
        {"transparent on white", {0, 0, 0, 0}, RGB(255, 255, 255), {255, 255, 255}},
        {"transparent on a tint", {0, 0, 0, 0}, RGB(0x30, 0x20, 0x10), {0x10, 0x20, 0x30}},
        {"half red", {0, 0, 128, 128}, RGB(255, 255, 255), {127, 127, 255}},
        {"not premultiplied", {200, 200, 200, 100}, RGB(255, 255, 255), {255, 255, 255}},
    };
    for (const auto& c : kCases) {
        uint8_t px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        BlendOverPaper(px, 1, c.paper);
        EXPECT_EQ(px[0], c.out[0]) << c.name;
        EXPECT_EQ(px[1], c.out[1]) << c.name;
        EXPECT_EQ(px[2], c.out[2]) << c.name;
    }
}

// A picture whose row r is opaque with blue r * 4 and whose last column is transparent.
std::shared_ptr<Picture> RowPicture(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x + 1 < w; ++x) {
            uint8_t* p = &px[(size_t(r) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(r * 4);
            p[3] = 255;
        }
    auto p = std::make_shared<Picture>();
    p->Assign(std::move(px), w, h, w, h);
    return p;
}

TEST(PictureOverPaper, DrawsBandByBandInsideTheClip) {
    const uint32_t below = 0x00112233;
    auto rows = RowPicture(20, 40);
    const size_t tenRows = 20 * 4 * 10;
    {
        Canvas canvas(30, 50, below);
        EXPECT_EQ(DrawPictureOverPaper(*rows, canvas.dc, 5, 5, 20, 40, RGB(255, 255, 255), tenRows), 4);
        for (int r = 0; r < 40; ++r) {
            EXPECT_EQ(canvas.At(10, 5 + r), uint32_t(r * 4)) << "row " << r;
            EXPECT_EQ(canvas.At(24, 5 + r), 0xFFFFFFu) << "the transparent column shows the paper, row " << r;
        }
        EXPECT_EQ(canvas.At(10, 4), below & 0xFFFFFF);
        EXPECT_EQ(canvas.At(10, 45), below & 0xFFFFFF);
        EXPECT_EQ(rows->bitmap, nullptr) << "the screen's cached bitmap is not made";
    }
    {
        // Clipped to rows 15 to 24 of the canvas: one band, the rows above and below untouched.
        Canvas canvas(30, 50, below);
        IntersectClipRect(canvas.dc, 0, 15, 30, 25);
        EXPECT_EQ(DrawPictureOverPaper(*rows, canvas.dc, 5, 5, 20, 40, RGB(255, 255, 255), tenRows), 1);
        EXPECT_EQ(canvas.At(10, 14), below & 0xFFFFFF);
        EXPECT_EQ(canvas.At(10, 15), uint32_t(10 * 4));
        EXPECT_EQ(canvas.At(10, 24), uint32_t(19 * 4));
        EXPECT_EQ(canvas.At(10, 25), below & 0xFFFFFF);
        IntersectClipRect(canvas.dc, 0, 0, 30, 3);
        EXPECT_EQ(DrawPictureOverPaper(*rows, canvas.dc, 5, 5, 20, 40, RGB(255, 255, 255), tenRows), 0)
            << "nothing of it is inside the clip";
    }
    {
        // Scaled up twice, in bands of 7 rows: the seams between bands do not show.
        auto half = SolidPicture(10, 20, 0x40, 0x80, 0xC0, 255);
        Canvas canvas(20, 40, below);
        EXPECT_EQ(DrawPictureOverPaper(*half, canvas.dc, 0, 0, 20, 40, RGB(255, 255, 255), 20 * 4 * 7), 6);
        for (int r = 0; r < 40; ++r) EXPECT_EQ(canvas.At(10, r), 0xC08040u) << "row " << r;
        // A band smaller than a row still draws a row at a time.
        EXPECT_EQ(DrawPictureOverPaper(*half, canvas.dc, 0, 0, 20, 40, RGB(255, 255, 255), 1), 40);
        // Rows no device is wide enough for are not drawn (nor their band allocated).
        EXPECT_EQ(DrawPictureOverPaper(*half, canvas.dc, 0, 0, 1 << 30, 40, RGB(255, 255, 255), 1), 0);
    }
}

TEST(PictureOverPaper, ScreensAndMemoryContextsBlend) {
    Canvas canvas(4, 4, 0);
    EXPECT_TRUE(DeviceBlendsPixels(canvas.dc));
    HDC screen = GetDC(nullptr);
    EXPECT_TRUE(DeviceBlendsPixels(screen));
    ReleaseDC(nullptr, screen);
}

std::wstring TempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

TEST(ImageCache, RemembersFailuresUnderTheirKey) {
    ImageCache cache;
    std::wstring missing = TempPath(L"kestrana-missing-picture.png");
    DeleteFileW(missing.c_str());
    EXPECT_EQ(cache.LoadFile(missing), nullptr);
    ASSERT_EQ(cache.pictures.count(missing), 1u);
    // Created afterwards, the file is still not read: the failure stays until the viewer loads a file.
    HANDLE h = CreateFileW(missing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, "x", 1, &written, nullptr);
    CloseHandle(h);
    EXPECT_EQ(cache.LoadFile(missing), nullptr);
    DeleteFileW(missing.c_str());

    std::wstring empty = TempPath(L"kestrana-empty-picture.png");
    CloseHandle(CreateFileW(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_EQ(cache.LoadFile(empty), nullptr);
    EXPECT_EQ(cache.pictures.count(empty), 1u);
    DeleteFileW(empty.c_str());

    EXPECT_EQ(cache.LoadBytes(L"mem:1", std::string()), nullptr);
    EXPECT_EQ(cache.pictures.count(L"mem:1"), 1u);
}

TEST(ImageCache, KeysAreExactAndCachedPicturesAreShared) {
    ImageCache cache;
    auto p = SolidPicture(2, 2, 0, 0, 0, 255);
    cache.pictures[L"mem:a"] = p;
    EXPECT_EQ(cache.LoadBytes(L"mem:a", "ignored"), p);
    EXPECT_EQ(cache.LoadBytes(L"mem:A", "ignored"), nullptr) << "keys of bytes differing in case are different";
    EXPECT_EQ(cache.LoadBytes(L"data:image/png;base64,QQ==", "A"), nullptr);
    EXPECT_EQ(cache.pictures.count(L"data:image/png;base64,qq=="), 0u) << "data URIs compare exactly";
    EXPECT_EQ(cache.pictures.size(), 3u);
}

// One file named in several spellings is one picture, read and decoded once: the file system compares
// names without case, and takes / for \\, runs of separators for one and \\?\ before a drive for nothing.
TEST(ImageCache, PathsThatNameOneFileAreOneEntry) {
    const std::wstring path = TempPath(L"kestrana-Fold-Picture.png");
    const std::string bytes = ReadTestData("images/palette.png");
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
    }
    ImageCache cache;
    std::shared_ptr<Picture> first = cache.LoadFile(path);
    ASSERT_NE(first, nullptr);
    std::wstring upper = path, slashes = path, doubled = path;
    CharUpperW(&upper[0]);
    for (wchar_t& c : slashes)
        if (c == L'\\') c = L'/';
    doubled.insert(path.rfind(L'\\'), L"\\\\");
    for (const std::wstring& spelling : {upper, slashes, doubled, L"\\\\?\\" + path}) {
        EXPECT_EQ(cache.LoadFile(spelling), first) << std::string(spelling.begin(), spelling.end());
    }
    EXPECT_EQ(cache.pictures.size(), 1u);
    EXPECT_EQ(cache.pixelBytes, first->pixels.size()) << "charged once";
    DeleteFileW(path.c_str());
    EXPECT_EQ(cache.LoadFile(path + L"x"), nullptr) << "another name is another entry";
    EXPECT_EQ(cache.pictures.size(), 2u);
}

// The pictures of one document share a budget: a picture that would pass it shows its placeholder (and
// the failure is remembered), whatever its source; a new document starts with the whole budget.
TEST(ImageCache, PicturesBeyondTheBudgetShowTheirPlaceholder) {
    const std::string bytes = ReadTestData("images/palette.png");  // 800 bytes of pixels
    ImageCache cache;
    EXPECT_EQ(cache.BudgetLeft() + kMaxKeptBitmapBytes, kPictureBudgetBytes) << "the kept bitmaps' share set aside";
    cache.pixelBytes = kPicturePixelBytes - 1000;
    ASSERT_NE(cache.LoadBytes(L"mem:1", bytes), nullptr);
    EXPECT_EQ(cache.BudgetLeft(), 200u);
    EXPECT_EQ(cache.LoadBytes(L"mem:2", bytes), nullptr) << "refused before decoding";
    EXPECT_EQ(cache.LoadFile(TestDataPath("images/palette.png")), nullptr);
    EXPECT_EQ(cache.Store(L"https://example.com/a.png", SolidPicture(20, 10, 1, 2, 3, 255)), nullptr)
        << "a downloaded picture counts as well";
    EXPECT_EQ(cache.pictures.size(), 4u);
    EXPECT_EQ(cache.pixelBytes, kPicturePixelBytes - 200);
    cache.Clear();
    EXPECT_EQ(cache.pixelBytes, 0u);
    EXPECT_NE(cache.LoadBytes(L"mem:2", bytes), nullptr);
}

TEST(ImageCache, ClearsTheNotifyWindowWhenDestroyed) {
    std::shared_ptr<ImageCache::Shared> shared;
    {
        ImageCache cache;
        shared = cache.shared;
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->notifyWindow = HWND(uintptr_t(0x1234));
        shared->notifyMessage = 0x8001;
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    EXPECT_EQ(shared->notifyWindow, nullptr);
    EXPECT_EQ(shared.use_count(), 1);
}

}  // namespace
