// PngStream.h - a PNG decoder that streams: the image data is inflated (RFC 1950 / RFC 1951) and unfiltered
// row by row, and each row is averaged at once into the stored size (kMaxStoredSide, ImageHeader.h). It
// holds two rows of the file and the stored pixels, never the whole frame, so a picture of a hundred
// megapixels decodes in a few megabytes beside its result. Its work is known from the header before any
// byte is inflated (kMaxStreamedWork), and it stops inflating once the last row is complete, however much
// data follows.
//
// Reads PNG (W3C, second edition): IHDR, PLTE, tRNS and the IDAT chunks; every colour type and bit depth,
// plain and interlaced (Adam7: the even rows of an interlaced frame are gathered from its first six passes,
// within the decode bound of ImageHeader.h, and the seventh brings the odd rows whole). Other chunks are skipped
// unread, compressed text too. Chunk CRCs and the Adler-32 of the stream are not checked: a picture whose bytes were
// damaged shows what they decode to, or fails where they stop making sense; data that go wrong or stop once every row
// was inflated (a stream without its final block) still give the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Frames of more pixels are refused: a billion pixels is past what any screen can show even scaled.
constexpr uint64_t kMaxStreamedPixels = uint64_t(1) << 30;
// The work of a streamed frame, in units of about one inflated byte: each byte the image data inflates
// to, kPixelWork for each pixel converted and averaged, kRowWork for each row's own steps (its filter, the
// calls, the averaging bins). Measured on x64 (native code, alike under wine), a unit costs 0.6 to 2 ns of
// processor time on a loaded machine (RGBA of 16 bits the dearest), so the bound keeps one picture near 2 s
// at worst: a 9000 x 9000 photograph or 130 million pixels of 1 bit pass, 20000 x 20000 does not. x86 runs
// the same code slower (a 64-bit bit buffer and sums in 32-bit registers), so half.
constexpr uint64_t kPixelWork = 8;
constexpr uint64_t kRowWork = 16;
// An interlaced frame's pixels each cost about this much more: its even rows are gathered into a frame and
// read from it again (measured: an 8000 x 6000 picture takes a twentieth longer than its rows plain).
constexpr uint64_t kGatherWork = 1;
constexpr uint64_t kMaxStreamedWork = sizeof(void*) >= 8 ? uint64_t(1) << 30 : uint64_t(1) << 29;
// Rows of the file are held twice, and once converted at 4 bytes a pixel; a row longer than this in either
// form (an image over 4 million pixels wide, or 2 million in RGBA of 16 bits) is refused.
constexpr size_t kMaxStreamedRowBytes = size_t(16) << 20;

struct StreamedPng {
    uint32_t width = 0;  // the frame's own size
    uint32_t height = 0;
    uint32_t storedWidth = 0;  // the size of pixels (StoredSize of the frame)
    uint32_t storedHeight = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A premultiplied, rows top-down, stride storedWidth * 4
    // The work done, kept also when decoding failed: the bytes the image data inflated to, and the rows.
    uint64_t inflatedBytes = 0;
    uint32_t rows = 0;
};

// The bytes the image data of a frame of these header fields inflate to: each row with its filter byte, in
// each pass of an interlaced frame.
uint64_t PngFrameDataBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t colour, uint32_t interlace);
// The work (kMaxStreamedWork's units) of streaming a frame of these header fields.
uint64_t StreamedPngWork(uint32_t width, uint32_t height, uint32_t depth, uint32_t colour, uint32_t interlace = 0);

// True when the bytes are a PNG whose every row decoded into out. Never reads past count; any malformed
// or refused file (past kMaxStreamedWork among them), or one cut before its last row, gives false.
bool DecodePngStreamed(const uint8_t* bytes, size_t count, StreamedPng& out);
