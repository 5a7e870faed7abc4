// Fuzz target: the reducing JPEG decoder. The whole input is the file, decoded against a budget taken
// from its first byte, so that every reduction is reached; what decodes must have the size its plan gives,
// within the plan's bounds, and the plan must be the one made from the markers alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "images/ImageHeader.h"
#include "images/JpegDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint64_t budget = size > 0 && data[size - 1] < 128 ? uint64_t(data[size - 1]) * 64 : UINT64_MAX;
    JpegPlan plan;
    const bool planned = PlanJpeg(data, size, budget, plan);
    DecodedJpeg out;
    if (!DecodeJpeg(data, size, budget, out)) {
        if (!out.pixels.empty()) std::abort();
        return 0;
    }
    if (!planned || out.plan.reduction != plan.reduction || out.plan.work > kMaxJpegWork ||
        out.plan.memoryBytes > kMaxJpegDecodeBytes)
        std::abort();
    const JpegPlan& p = out.plan;
    uint32_t w = 0, h = 0;
    StoredSize(p.reducedWidth, p.reducedHeight, w, h);
    if (w != p.storedWidth || h != p.storedHeight || out.pixels.size() != size_t(w) * h * 4 ||
        out.pixels.size() > budget)
        std::abort();
    for (size_t i = 3; i < out.pixels.size(); i += 4)
        if (out.pixels[i] != 255) std::abort();
    return 0;
}
