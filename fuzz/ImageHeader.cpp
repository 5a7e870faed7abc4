// Fuzz target: the reading of raster image headers, and the decode cost judged from them. The whole input
// is the start of an image file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "images/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ImageHeader header = ReadImageHeader(data, size);
    if (header.format == ImageFormat::Unknown && (header.width || header.height)) std::abort();
    if (header.bytesPerPixel != 4 && header.bytesPerPixel != 8) std::abort();
    uint32_t w = 0, h = 0;
    StoredSize(header.width, header.height, w, h);
    if (w > kMaxStoredSide || h > kMaxStoredSide) std::abort();
    if (DecodeFitsBound(header.width, header.height, header.bytesPerPixel) &&
        uint64_t(header.width) * header.height * 4 > kMaxDecodeBytes)
        std::abort();
    return 0;
}
