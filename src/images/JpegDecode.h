// JpegDecode.h - a JPEG decoder that decodes at a reduced scale: a frame is decoded at 1/1, 1/2, 1/4 or 1/8
// of its size by an inverse DCT of only the low-frequency coefficients of each block (8, 4, 2 or 1 samples
// a side), so that a large photograph costs the work and memory of the smaller frame, and the result is
// averaged into the stored size (kMaxStoredSide, ImageHeader.h).
//
// Reads baseline, extended sequential and progressive Huffman-coded frames of 8-bit samples, grey, YCbCr,
// RGB, CMYK and YCCK (Adobe's marker tells them apart), with any sampling factors and restart intervals.
// Arithmetic coding, 12-bit samples, lossless and hierarchical frames are not read (PlanJpeg says so).
// Progressive scans that only carry coefficients the reduced decode drops are skipped unread; what the
// decode will cost, in work and memory, is known from the markers before any entropy-coded byte is read.
// Damaged entropy-coded data decodes as far as it goes; what is missing stays grey, as libjpeg shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Frames above kMaxStoredSide are decoded at the greatest reduction whose longer side keeps at least this
// many pixels: a picture is shown at most at the column's width, rarely more than a full-HD screen's.
constexpr uint32_t kMinReducedSide = 1920;
// The work of a decode, in units of about 8 ns of processor time (measured on x64 on a loaded machine;
// native code, alike under wine): each block a decoded scan visits costs kBlockWork, each reduced output
// sample kSampleWork (its transform, colour and averaging), each byte of entropy-coded data kDataByteWork
// (a block takes longer the more it holds, and what it holds takes bytes). The work of blocks and samples
// may reach kMaxJpegWork, about a second: it is what a file can ask for far beyond its bytes (a frame of
// 65535 x 65535 pixels in a few kilobytes, scans repeated over it); a larger frame is decoded at a further
// reduction. The work of the bytes follows the file's size, which is bounded by itself. libjpeg's default
// scripts over a 108-megapixel photograph, in colour or CMYK, pass at a reduction of 4 on x64; x86, which
// runs the same code slower, allows half and shows them at an eighth.
constexpr uint64_t kBlockWork = 2;
constexpr uint64_t kSampleWork = 1;
constexpr uint64_t kDataByteWork = 16;
constexpr uint64_t kMaxJpegWork = sizeof(void*) >= 8 ? uint64_t(128) << 20 : uint64_t(64) << 20;
// The memory a decode may hold besides its result: the kept coefficients of a progressive frame, and the
// rows of one band of blocks. A frame that would need more is decoded at a further reduction.
constexpr uint64_t kMaxJpegDecodeBytes = sizeof(void*) >= 8 ? uint64_t(128) << 20 : uint64_t(64) << 20;

struct JpegPlan {
    bool readable = false;  // this decoder reads the frame and its scans (whether or not they fit)
    uint32_t width = 0;  // the frame's own size
    uint32_t height = 0;
    uint32_t components = 0;
    bool progressive = false;
    uint32_t scans = 0;
    uint32_t reduction = 1;  // 1, 2, 4 or 8: the frame decodes at 1/reduction of its size
    uint32_t reducedWidth = 0;
    uint32_t reducedHeight = 0;
    uint32_t storedWidth = 0;  // the size of the result
    uint32_t storedHeight = 0;
    uint64_t blockVisits = 0;  // the blocks the decoded scans visit together
    uint64_t work = 0;         // of the blocks and samples, in kMaxJpegWork's units
    uint64_t dataBytes = 0;    // the entropy-coded bytes of the decoded scans
    uint64_t memoryBytes = 0;  // held while decoding, the result not counted
};

// Plans the decode of a JPEG file: true when this decoder reads its frame and scans (plan.readable) and
// the decode fits kMaxJpegWork and kMaxJpegDecodeBytes at some reduction, and its result maxStoredBytes.
// The reduction is the one the frame's size asks for, or greater where the bounds need it. Reads the
// markers only.
bool PlanJpeg(const uint8_t* bytes, size_t count, uint64_t maxStoredBytes, JpegPlan& plan);

struct DecodedJpeg {
    JpegPlan plan;
    std::vector<uint8_t> pixels;  // B, G, R, 255; rows top-down, stride plan.storedWidth * 4
};

// Decodes as planned; false where PlanJpeg is false (out.plan tells why). Never reads past count.
bool DecodeJpeg(const uint8_t* bytes, size_t count, uint64_t maxStoredBytes, DecodedJpeg& out);
