// Fuzz target: the polygon filler; any coordinates (huge, not finite) stay within the frame's pixels, keep
// them premultiplied and cost no more than the edges' cells and the bounds' pixels.
#include "diagrams/Raster.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Small frames of any shape, one pixel up, so that edges cross every border often.
    const int width = 1 + data[0] % 40, height = 1 + data[1] % 30;
    data += 2;
    size -= 2;
    RasterFigures figures;
    uint32_t argb = 0xFF336699u;
    if (size >= 4) {
        std::memcpy(&argb, data, 4);
        data += 4;
        size -= 4;
    }
    // Each point is two floats; a first byte with its top bit set starts a new figure.
    figures.StartFigure();
    while (size >= 9) {
        if (data[0] & 0x80) figures.StartFigure();
        float x, y;
        std::memcpy(&x, data + 1, 4);
        std::memcpy(&y, data + 5, 4);
        figures.Add(double(x), double(y));
        data += 9;
        size -= 9;
    }
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4 + 4, 0x5A);
    for (size_t i = 0; i + 4 < pixels.size(); i += 4) pixels[i + 3] = 0xC0;  // premultiplied: channels <= alpha
    const RasterFillRule rule = argb & 1 ? RasterFillRule::Alternate : RasterFillRule::NonZero;
    const size_t work = FillFigures(RasterTarget{pixels.data(), width, height}, figures, rule, argb);
    const size_t bound = figures.points.size() * 3 * size_t(width + height + 4) + size_t(width + 2) * size_t(height);
    if (work > bound) std::abort();
    for (size_t i = 0; i + 4 < pixels.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            if (pixels[i + size_t(k)] > pixels[i + 3]) std::abort();
    if (pixels[pixels.size() - 4] != 0x5A) std::abort();  // nothing written past the frame
    return 0;
}
