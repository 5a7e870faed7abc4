// Fuzz target: the streaming PNG decoder, plain and interlaced. The whole input is the file; what decodes
// must have the size its header and the stored limit give, and no decode inflates more than its rows (all
// passes of an interlaced frame) and one window past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "images/ImageHeader.h"
#include "images/PngStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StreamedPng png;
    if (!DecodePngStreamed(data, size, png)) {
        if (!png.pixels.empty() || png.width || png.storedWidth) std::abort();
        return 0;
    }
    const ImageHeader header = ReadImageHeader(data, size);
    const uint32_t depth = data[24], colour = data[25], interlace = data[28];
    if (StreamedPngWork(png.width, png.height, depth, colour, interlace) > kMaxStreamedWork || png.rows != png.height ||
        header.width != png.width || header.height != png.height)
        std::abort();
    // The rows of the frame with their filter bytes, and one window of the inflater past the last row.
    if (png.inflatedBytes > PngFrameDataBytes(png.width, png.height, depth, colour, interlace) + (uint64_t(96) << 10))
        std::abort();
    uint32_t w = 0, h = 0;
    StoredSize(png.width, png.height, w, h);
    if (w != png.storedWidth || h != png.storedHeight || png.pixels.size() != size_t(w) * h * 4) std::abort();
    for (size_t i = 0; i < png.pixels.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            if (png.pixels[i + k] > png.pixels[i + 3]) std::abort();  // premultiplied
    return 0;
}
