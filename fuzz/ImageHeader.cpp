// Fuzz target: the reading of raster image headers, the structure and decode cost judged from them, and
// the cut of a file to its first frame. The whole input is the start of an image file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "images/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ImageHeader header = ReadImageHeader(data, size);
    if (header.format == ImageFormat::Unknown && (header.width || header.height)) std::abort();
    if (header.bytesPerPixel != 4 && header.bytesPerPixel != 8 && header.bytesPerPixel != 16) std::abort();
    if (header.sound && (header.format == ImageFormat::Unknown || !header.width || !header.height)) std::abort();
    uint32_t w = 0, h = 0;
    StoredSize(header.width, header.height, w, h);
    if (w > kMaxStoredSide || h > kMaxStoredSide) std::abort();
    if (DecodeFitsBound(header.width, header.height, header.bytesPerPixel) &&
        uint64_t(header.width) * header.height * 4 > kMaxDecodeBytes)
        std::abort();
    // Each scan takes at least its marker and segment length.
    if (header.format != ImageFormat::Jpeg ? header.scans || header.scanBlocks : uint64_t(header.scans) * 4 > size)
        std::abort();
    if (header.pngBytes && (header.format != ImageFormat::Ico || header.pngOffset + header.pngBytes > size))
        std::abort();
    std::vector<uint8_t> first;
    if (GifFirstFrame(data, size, first)) {
        if (first.size() > size + 1 || first.back() != 0x3B) std::abort();
        const ImageHeader cut = ReadImageHeader(first.data(), first.size());
        if (cut.format != ImageFormat::Gif) std::abort();
    } else if (!first.empty()) {
        std::abort();
    }
    // A sound TIFF or icon cut to its first frame keeps its size and reads the same, without a further frame.
    if (header.sound && FirstFrameCopy(data, size, header, first) && header.format != ImageFormat::Gif) {
        const ImageHeader cut = ReadImageHeader(first.data(), first.size());
        if (first.size() != size || cut.frameLink || cut.sound != header.sound || cut.width != header.width)
            std::abort();
    }
    return 0;
}
