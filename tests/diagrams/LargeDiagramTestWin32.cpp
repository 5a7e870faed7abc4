// The largest diagram of each kind, drawn through the diagram entry: each gives a picture painted out to its
// far end, where the outlines of its shapes lie at the largest coordinates a frame has.
#include <gtest/gtest.h>

#include <windows.h>

#include "../../bench/LargeDiagrams.h"
#include "diagrams/DiagramRender.h"

namespace {

DiagramColors Colours() {
    DiagramColors c;
    c.background = 0xFFFFFF;
    c.text = 0x202020;
    c.nodeFill = 0xF0E0D0;
    c.nodeBorder = 0x804000;
    c.line = 0x606060;
    c.clusterFill = 0xF4F4F4;
    c.clusterBorder = 0xC0C0C0;
    return c;
}

// Opaque pixels of the picture in the rows [top, bottom) and the columns [left, right).
size_t OpaqueIn(const Picture& p, int left, int top, int right, int bottom) {
    size_t opaque = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            opaque += p.pixels[(size_t(y) * size_t(p.pixelWidth) + size_t(x)) * 4 + 3] == 255;
    return opaque;
}

}  // namespace

TEST(LargeDiagrams, EachKindAtItsLargestIsDrawnToItsFarEnd) {
    for (const LargeDiagram& d : kLargeDiagrams) {
        int w = 0, h = 0;
        const auto picture = RenderDiagram(d.make(), L"Segoe UI", Colours(), 1, 900, w, h);
        EXPECT_TRUE(picture) << d.name;
        if (!picture) continue;
        const int pw = picture->pixelWidth, ph = picture->pixelHeight;
        const int margin = 12 * pw / picture->width;  // the frame's margin in pixels, at its supersampling
        // Painted in the last eighth of its longer side inside the margin.
        const size_t painted = ph >= pw ? OpaqueIn(*picture, margin, ph - margin - ph / 8, pw - margin, ph - margin)
                                        : OpaqueIn(*picture, pw - margin - pw / 8, margin, pw - margin, ph - margin);
        EXPECT_GT(painted, 0u) << d.name;
    }
}
