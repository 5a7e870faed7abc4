#include "diagrams/FrameGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The characters drawn glyph by glyph, as inclusive ranges. What lies between them needs shaping, reorders,
// combines with its neighbour, is invisible or is laid out apart: combining marks (U+0300 to U+036F,
// U+0483 to U+0489), Armenian onwards to Latin Extended Additional (Hebrew, Arabic, the Indic scripts...),
// the spaces, joiners and direction marks of U+2000 to U+200F and U+2028 to U+202F, and U+2060 onwards.
struct CharRange {
    wchar_t first, last;
};
constexpr CharRange kSimpleRanges[] = {
    {0x0020, 0x007E},  // ASCII
    {0x00A0, 0x00AC},  // Latin-1 (not the soft hyphen U+00AD, which GDI+ hides)
    {0x00AE, 0x02FF},  // Latin-1, Latin Extended A and B, IPA, spacing modifiers
    {0x0370, 0x0482},  // Greek, Cyrillic
    {0x048A, 0x052F},  // Cyrillic
    {0x1E00, 0x1FFF},  // Latin Extended Additional, Greek Extended
    {0x2010, 0x2027},  // dashes, quotes, bullets, ellipsis
    {0x2030, 0x205E},  // per mille, primes, more punctuation
    {0x2070, 0x20CF},  // super- and subscripts, currency signs
    {0x2100, 0x23FF},  // letterlike symbols, number forms, arrows, operators, technical
    {0x2460, 0x27BF},  // enclosed numbers, box drawing, shapes, symbols, dingbats
};

bool IsSimpleChar(wchar_t c) {
    for (const CharRange& r : kSimpleRanges)
        if (c <= r.last) return c >= r.first;
    return false;
}

}  // namespace

bool IsSimpleText(const wchar_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (!IsSimpleChar(text[i])) return false;
    return length == 0 || text[length - 1] != L' ';
}

bool PlaceTextLine(const TextLineBox& box, int lineWidth, int lineHeight, int ascent, int& originX, int& originY) {
    const double deviceWidth = box.width * box.scaleX;
    const double room = deviceWidth - 2 * box.padding * box.scaleX;
    // No width at all lays the line out unbounded, at a place of its own; a box narrower than its padding
    // shows nothing. Both are left to GDI+.
    if (!(deviceWidth >= 0.5) || !(room >= 0.5) || room >= double(std::numeric_limits<int>::max())) return false;
    if (lineWidth > int(room)) return false;  // GDI+ breaks or cuts a line where the room ends
    const double deviceHeight = box.height * box.scaleY;
    if (box.lineLimit && deviceHeight >= 0.5 && lineHeight > deviceHeight) return false;
    // GDI+ places the line in single precision. A place near half a pixel rounds to the same device pixel
    // only when it is computed the same way (a sixth of a 13 px em is no exact float).
    const float sx = float(box.scaleX), sy = float(box.scaleY), padding = float(box.padding);
    const float roomF = float(box.width) * sx - padding * 2 * sx;
    float lineX = padding * sx;
    if (box.alignment == 1)
        lineX = lineX + roomF / 2 - float(lineWidth) / 2;
    else if (box.alignment == 2)
        lineX = lineX + roomF - float(lineWidth);
    float lineY = 0;
    if (box.lineAlignment == 1)
        lineY = (float(box.height) - float(lineHeight) / sy) / 2;
    else if (box.lineAlignment == 2)
        lineY = float(box.height) - float(lineHeight) / sy;
    const float worldX = float(box.x) + lineX / sx;
    const float worldY = float(box.y) + lineY + float(ascent) / sy;
    const double x = double(worldX * sx + float(box.offsetX));
    const double y = double(worldY * sy + float(box.offsetY));
    constexpr double kFar = 1 << 30;  // beyond any frame, and within an int
    if (!(std::fabs(x) < kFar) || !(std::fabs(y) < kFar)) return false;
    originX = int(std::floor(x + 0.5));
    originY = int(std::floor(y + 0.5));
    return true;
}

void ResetCoverage(CoverageMask& mask, int left, int top, int right, int bottom) {
    mask.left = left;
    mask.top = top;
    mask.width = right > left && bottom > top ? right - left : 0;
    mask.height = mask.width ? bottom - top : 0;
    mask.levels.assign(size_t(mask.width) * size_t(mask.height), 0);
}

void AddCoverage(CoverageMask& mask, int left, int top, int width, int height, int stride, const uint8_t* levels) {
    const int x0 = std::max(left, mask.left), x1 = std::min(left + width, mask.left + mask.width);
    const int y0 = std::max(top, mask.top), y1 = std::min(top + height, mask.top + mask.height);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* from = levels + size_t(y - top) * size_t(stride) + (x0 - left);
        uint8_t* to = mask.levels.data() + size_t(y - mask.top) * size_t(mask.width) + (x0 - mask.left);
        for (int x = x0; x < x1; ++x, ++from, ++to) *to = uint8_t(std::min(kFullCoverage, *to + *from));
    }
}

void BlendLevels(uint8_t* bits, int width, int height, int left, int top, int levelsWidth, int levelsHeight, int stride,
                 const uint8_t* levels, uint32_t colour) {
    if (!bits) return;
    // Pixels are blended two channels at a time, blue and red in one word and green and alpha in another,
    // each product in 16 bits of its own: dst * (255 - a) + src * a stays below 65536.
    const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    const uint32_t sourceRB = blue | (red << 16), sourceAG = green | (255u << 16);
    const uint32_t opaque = 0xFF000000u | (red << 16) | (green << 8) | blue;
    const int x0 = std::max(left, 0), x1 = std::min(left + levelsWidth, width);
    const int y0 = std::max(top, 0), y1 = std::min(top + levelsHeight, height);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* level = levels + size_t(y - top) * size_t(stride) + (x0 - left);
        uint8_t* pixel = bits + (size_t(y) * size_t(width) + size_t(x0)) * 4;
        for (int x = x0; x < x1; ++x, ++level, pixel += 4) {
            if (!*level) continue;
            if (*level >= kFullCoverage) {
                std::memcpy(pixel, &opaque, 4);
                continue;
            }
            const uint32_t a = uint32_t(*level) * 255 / kFullCoverage, rest = 255 - a;
            uint32_t dst;  // B, G, R, A from the low byte up
            std::memcpy(&dst, pixel, 4);
            // round(v / 255) as (t + (t >> 8)) >> 8 with t = v + 128, in each 16-bit half.
            uint32_t rb = (dst & 0x00FF00FFu) * rest + sourceRB * a + 0x00800080u;
            uint32_t ag = ((dst >> 8) & 0x00FF00FFu) * rest + sourceAG * a + 0x00800080u;
            rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            ag = ((ag + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            dst = rb | (ag << 8);
            std::memcpy(pixel, &dst, 4);
        }
    }
}

void BlendCoverage(uint8_t* bits, int width, int height, const CoverageMask& mask, uint32_t colour) {
    BlendLevels(bits, width, height, mask.left, mask.top, mask.width, mask.height, mask.width, mask.levels.data(),
                colour);
}
