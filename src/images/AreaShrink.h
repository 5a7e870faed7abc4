// AreaShrink.h - premultiplied pixels made smaller by averaging: each target pixel is the mean of the
// source area it covers, whole source pixels and the shares of those cut by its edges. A line one source
// pixel wide keeps its weight at any smaller size, where a sampling scaler may step over it.
//
// Portable and exact in integers: the weights of each target pixel sum to one in either direction, so a
// plain colour stays that colour.
#pragma once

#include <cstdint>
#include <vector>

// How the source pixels of one direction make each target pixel: target i takes `count[i]` source pixels
// from `first[i]`, with the weights (summing to kAreaWeightOne) from `offset[i]` on.
struct AreaAxis {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int32_t> offset;
    std::vector<uint32_t> weights;
};
constexpr uint32_t kAreaWeightOne = 4096;

struct AreaShrink {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    AreaAxis across;
    AreaAxis down;
};

// Prepares the shrink of a source to a target no larger in either direction (and at least 1 x 1); false
// for any other pair of sizes.
bool PrepareAreaShrink(AreaShrink& shrink, int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// Writes the target rows [top, top + rows) (clipped to the target), B, G, R, A premultiplied, rows of
// targetWidth * 4 bytes, from the source pixels (rows of sourceWidth * 4 bytes).
void AreaShrinkRows(const AreaShrink& shrink, const uint8_t* source, int top, int rows, uint8_t* target);
