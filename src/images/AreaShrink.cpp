#include "images/AreaShrink.h"

#include <algorithm>

namespace {

// Target pixel i of m spans the source [i n / m, (i + 1) n / m); counted in m-ths of a source pixel its
// ends are whole numbers, and so is each source pixel's share of it.
void PrepareAxis(AreaAxis& axis, int n, int m) {
    axis.first.assign(size_t(m), 0);
    axis.count.assign(size_t(m), 0);
    axis.offset.assign(size_t(m), 0);
    axis.weights.clear();
    axis.weights.reserve(size_t(n) + size_t(m));
    for (int i = 0; i < m; ++i) {
        const int64_t from = int64_t(i) * n, to = int64_t(i + 1) * n;
        const int first = int(from / m);
        const int last = int((to + m - 1) / m);  // past the last source pixel it touches
        axis.first[size_t(i)] = first;
        axis.count[size_t(i)] = last - first;
        axis.offset[size_t(i)] = int32_t(axis.weights.size());
        uint32_t sum = 0;
        const size_t start = axis.weights.size();
        size_t largest = start;
        for (int j = first; j < last; ++j) {
            const int64_t overlap = std::min(to, int64_t(j + 1) * m) - std::max(from, int64_t(j) * m);
            const uint32_t weight = uint32_t((overlap * kAreaWeightOne + n / 2) / n);
            if (axis.weights.size() > start && weight > axis.weights[largest]) largest = axis.weights.size();
            axis.weights.push_back(weight);
            sum += weight;
        }
        // Rounding may leave the sum a little off one: the largest share takes up the difference.
        axis.weights[largest] += kAreaWeightOne - sum;
    }
}

}  // namespace

bool PrepareAreaShrink(AreaShrink& shrink, int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
    if (targetWidth < 1 || targetHeight < 1 || targetWidth > sourceWidth || targetHeight > sourceHeight) return false;
    shrink.sourceWidth = sourceWidth;
    shrink.sourceHeight = sourceHeight;
    shrink.targetWidth = targetWidth;
    shrink.targetHeight = targetHeight;
    PrepareAxis(shrink.across, sourceWidth, targetWidth);
    PrepareAxis(shrink.down, sourceHeight, targetHeight);
    return true;
}

void AreaShrinkRows(const AreaShrink& shrink, const uint8_t* source, int top, int rows, uint8_t* target) {
    const int tw = shrink.targetWidth;
    const int first = std::max(top, 0);
    const int end = std::min(top + rows, shrink.targetHeight);
    if (tw < 1 || first >= end) return;
    const size_t values = size_t(tw) * 4;
    // One source row averaged across, in kAreaWeightOne-ths (at most 255 of them), and the target row's sum
    // of such rows weighted down, in kAreaWeightOne-squared-ths: at most 255 << 24, within 32 bits.
    std::vector<uint32_t> across(values), sum(values);
    const AreaAxis& ax = shrink.across;
    const AreaAxis& dn = shrink.down;
    const size_t sourceStride = size_t(shrink.sourceWidth) * 4;
    for (int y = first; y < end; ++y) {
        std::fill(sum.begin(), sum.end(), 0u);
        const uint32_t* rowWeights = dn.weights.data() + dn.offset[size_t(y)];
        for (int k = 0; k < dn.count[size_t(y)]; ++k) {
            const uint32_t wy = rowWeights[k];
            if (!wy) continue;
            const uint8_t* row = source + size_t(dn.first[size_t(y)] + k) * sourceStride;
            for (int x = 0; x < tw; ++x) {
                const uint8_t* p = row + size_t(ax.first[size_t(x)]) * 4;
                const uint32_t* w = ax.weights.data() + ax.offset[size_t(x)];
                uint32_t b = 0, g = 0, r = 0, a = 0;
                for (int i = 0; i < ax.count[size_t(x)]; ++i, p += 4) {
                    b += w[i] * p[0];
                    g += w[i] * p[1];
                    r += w[i] * p[2];
                    a += w[i] * p[3];
                }
                across[size_t(x) * 4 + 0] = b;
                across[size_t(x) * 4 + 1] = g;
                across[size_t(x) * 4 + 2] = r;
                across[size_t(x) * 4 + 3] = a;
            }
            for (size_t v = 0; v < values; ++v) sum[v] += wy * across[v];
        }
        uint8_t* out = target + size_t(y - top) * values;
        for (size_t v = 0; v < values; ++v) out[v] = uint8_t((sum[v] + (1u << 23)) >> 24);
    }
}
