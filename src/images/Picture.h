// Picture.h - a decoded image: premultiplied 32-bit BGRA pixels with a logical size, and the bitmap it
// keeps at the size it was last drawn while it is among the pictures drawn most recently.
//
// Pictures are always held by shared pointer: the image cache and the layout's runs share them. Their
// pixels never change once filled; only the cached bitmap is replaced when a picture is drawn at a new size.
//
// Every kept bitmap is a GDI object, and the host's process has 10,000 of them for everything, the file
// manager's own windows included; a document may hold any number of pictures. So the bitmaps are kept for
// the pictures of the whole process drawn most recently, at most kMaxKeptBitmaps of them and
// kMaxKeptBitmapBytes together; a picture whose bitmap was let go scales its pixels again when it is drawn
// next.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Drawn bitmaps kept at once in the process: a few screens full of small pictures, a fortieth of the GDI
// objects the host's process may hold.
constexpr size_t kMaxKeptBitmaps = 256;
// The memory the kept bitmaps may take together, a part of the picture budget (ImageCache.h): a few screens
// full of pictures at a large monitor's size. A bitmap larger than this is drawn and let go at once.
constexpr uint64_t kMaxKeptBitmapBytes = sizeof(void*) >= 8 ? uint64_t(64) << 20 : uint64_t(32) << 20;

struct Picture {
    int32_t width = 0;  // logical size in document pixels at 100 % zoom
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A premultiplied, rows top-down, stride pixelWidth * 4
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    // Shrunk by averaging the area each shown pixel covers (AreaShrink.h) rather than by WIC's scaler, which
    // may sample and so drop lines a pixel thin: set for drawings made supersampled, such as diagrams.
    bool averaged = false;
    HBITMAP bitmap = nullptr;  // top-down 32 bpp DIB of pixels scaled to the last drawn size, while kept
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    // Neighbours in the process's list of kept bitmaps, which runs from the least recently drawn.
    Picture* keptBefore = nullptr;
    Picture* keptAfter = nullptr;

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    // Takes over the pixel vector (the caller's is left empty). For new pictures only.
    void Assign(std::vector<uint8_t>&& pixelData, int32_t pixelW, int32_t pixelH, int32_t logicalW, int32_t logicalH);
    // True when the encoded bytes became pixels. A frame too large to decode within kMaxDecodeBytes
    // (ImageHeader.h), or whose stored pixels would take more than maxPixelBytes, is refused unread; a PNG
    // frame past kMaxDecodeBytes is streamed into its stored size instead, up to kMaxStreamedPixels
    // (PngStream.h), and a JPEG is decoded at the reduction that its size and maxPixelBytes ask for
    // (JpegDecode.h).
    bool Decode(const uint8_t* bytes, size_t count);
    bool Decode(const uint8_t* bytes, size_t count, uint64_t maxPixelBytes);
    // Draws with per-pixel alpha into the rectangle at (x, y) of the given size in device pixels, and keeps
    // the bitmap of that size as the most recently drawn one.
    void Draw(HDC hdc, int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight);
};

// The bitmaps that pictures keep now, and their memory.
struct KeptBitmaps {
    size_t count = 0;
    uint64_t bytes = 0;
};
KeptBitmaps CountKeptBitmaps();

// False for a printer whose driver cannot blend per-pixel alpha (AlphaBlend fails there); screens and
// memory contexts always blend.
bool DeviceBlendsPixels(HDC hdc);
// Premultiplied B, G, R, A pixels made opaque over the paper colour, in place; the fourth byte becomes 0.
void BlendOverPaper(uint8_t* bgra, size_t count, COLORREF paper);
// Draws the picture opaque, blended over the paper colour, for devices that cannot blend: scaled to the
// drawn size a band of at most bandBytes (at least one row) at a time and sent with StretchDIBits. Only the
// rows inside the device's clip box are drawn. Returns the number of bands drawn.
int DrawPictureOverPaper(const Picture& picture, HDC hdc, int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight,
                         COLORREF paper, size_t bandBytes);
