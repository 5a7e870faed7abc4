#include "appearance/Color.h"

uint32_t BlendColor(uint32_t from, uint32_t to, double t) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = int((from >> shift) & 0xFF);
        int b = int((to >> shift) & 0xFF);
        // The difference is signed so that blending toward a darker colour moves down; the cast truncates
        // toward zero and only the channel's low 8 bits are kept.
        double mixed = double(a) + double(b - a) * t;
        result |= (uint32_t(int64_t(mixed)) & 0xFF) << shift;
    }
    return result;
}
