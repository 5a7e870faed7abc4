// PngStream.h - a PNG decoder that streams: the image data is inflated (RFC 1950 / RFC 1951) and unfiltered
// row by row, and each row is averaged at once into the stored size (kMaxStoredSide, ImageHeader.h). It
// holds two rows of the file and the stored pixels, never the whole frame, so a picture of hundreds of
// megapixels decodes in a few megabytes beside its result, in time linear in its pixels.
//
// Reads PNG (W3C, second edition): IHDR, PLTE, tRNS and the IDAT chunks; every colour type and bit depth.
// Interlaced (Adam7) files are refused. Chunk CRCs and the Adler-32 of the stream are not checked: a picture
// whose bytes were damaged shows what they decode to, or fails where they stop making sense.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Frames of more pixels are refused: a billion pixels is past what any screen can show even scaled, and
// inflating them takes seconds already.
constexpr uint64_t kMaxStreamedPixels = uint64_t(1) << 30;
// Rows of the file are held twice, and once converted at 4 bytes a pixel; a row longer than this in either
// form (an image over 4 million pixels wide, or 2 million in RGBA of 16 bits) is refused.
constexpr size_t kMaxStreamedRowBytes = size_t(16) << 20;

struct StreamedPng {
    uint32_t width = 0;  // the frame's own size
    uint32_t height = 0;
    uint32_t storedWidth = 0;  // the size of pixels (StoredSize of the frame)
    uint32_t storedHeight = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A premultiplied, rows top-down, stride storedWidth * 4
};

// True when the bytes are a whole PNG that decoded into out. Never reads past count; any malformed,
// truncated or refused file gives false.
bool DecodePngStreamed(const uint8_t* bytes, size_t count, StreamedPng& out);
