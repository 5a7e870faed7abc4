// JpegFixtures.h - JPEG files of any size made in memory: each half of the frame one colour, every block
// flat (its DC alone), laid out in the scans libjpeg's encoder writes by default, baseline or progressive.
// They cost an encoder nothing, so a test can hold photographs of a hundred megapixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "images/ImageFixtures.h"

namespace fixtures {

enum class JpegColour { Grey, YCbCr, Cmyk };

// Bits from the highest, 0xFF stuffed with 0x00.
struct JpegBits {
    std::string bytes;
    uint64_t buffer = 0;
    uint32_t count = 0;

    void Put(uint32_t value, uint32_t n) {
        buffer = buffer << n | (value & ((1u << n) - 1));
        count += n;
        while (count >= 8) {
            const char b = char(buffer >> (count - 8));
            bytes += b;
            if (b == char(0xFF)) bytes += '\0';
            count -= 8;
        }
    }
    void End() {
        if (count) Put(0xFF, 8 - count);
    }
};

// Category and bits of a DC difference, with the codes of the table below: category 0 is "0", category c
// of 1 to 11 is "1" followed by c - 1 in four bits.
inline void PutDc(JpegBits& out, int32_t diff) {
    if (diff == 0) return out.Put(0, 1);
    const uint32_t magnitude = uint32_t(diff < 0 ? -diff : diff);
    uint32_t category = 0;
    while ((1u << category) <= magnitude) ++category;
    out.Put(16 + category - 1, 5);
    out.Put(diff < 0 ? uint32_t(diff + int32_t((1u << category) - 1)) : uint32_t(diff), category);
}

// End-of-band runs over `blocks` blocks: "0" is a run of one, "1" followed by r - 1 in four bits a run of
// 2^r and r more bits.
inline void PutEndOfBands(JpegBits& out, uint64_t blocks) {
    while (blocks > 0) {
        const uint32_t n = uint32_t(std::min<uint64_t>(blocks, 32767));
        if (n == 1) {
            out.Put(0, 1);
        } else {
            uint32_t r = 0;
            while ((2u << r) <= n) ++r;
            out.Put(16 + r - 1, 5);
            out.Put(n - (1u << r), r);
        }
        blocks -= n;
    }
}

// A w x h JPEG whose left half is red and right half blue (grey: dark and light), in 4:2:0 for colour.
inline std::string FlatJpeg(uint32_t w, uint32_t h, JpegColour colour, bool progressive) {
    const uint32_t comps = colour == JpegColour::Grey ? 1 : colour == JpegColour::YCbCr ? 3 : 4;
    // Sample values less 128 of each component on the left and on the right.
    static const int32_t kLeft[3][4] = {{-78}, {-52, -43, 127}, {127, -128, -128, 127}};
    static const int32_t kRight[3][4] = {{72}, {-99, 127, -21}, {-128, -128, 127, 127}};
    const int kind = int(colour);
    const uint32_t hs[4] = {colour == JpegColour::YCbCr ? 2u : 1u, 1, 1, 1};
    const uint32_t hmax = hs[0];
    const uint32_t mcusX = (w + 8 * hmax - 1) / (8 * hmax), mcusY = (h + 8 * hmax - 1) / (8 * hmax);
    std::string out("\xFF\xD8", 2);
    if (colour == JpegColour::Cmyk)  // Adobe's marker: inverted CMYK, no transform
        out += std::string("\xFF\xEE", 2) + Be16(14) + "Adobe" + Be16(100) + Be16(0) + Be16(0) + '\0';
    out += std::string("\xFF\xDB", 2) + Be16(67) + '\0' + std::string(64, '\x08');  // q 8: DC steps are levels
    out += std::string(progressive ? "\xFF\xC2" : "\xFF\xC0", 2) + Be16(8 + 3 * comps) + char(8) + Be16(h) + Be16(w) +
           char(comps);
    for (uint32_t c = 0; c < comps; ++c) out += {char(c + 1), char(hs[c] << 4 | hs[c]), '\0'};
    std::string counts(16, '\0');
    counts[0] = 1;
    counts[4] = 11;
    std::string dcSymbols;
    for (int s = 0; s < 12; ++s) dcSymbols += char(s);
    out += std::string("\xFF\xC4", 2) + Be16(2 + 17 + 12) + '\0' + counts + dcSymbols;
    counts[4] = 14;
    std::string acSymbols;
    for (int r = 0; r < 15; ++r) acSymbols += char(r << 4);
    out += std::string("\xFF\xC4", 2) + Be16(2 + 17 + 15) + '\x10' + counts + acSymbols;

    // The DC of the block at column bx of component c, shifted right by al.
    auto dcOf = [&](uint32_t c, uint32_t bx, uint32_t al) {
        const uint32_t x = (bx * 8 + 4) * hmax / hs[c];
        const int32_t value = (x < w / 2 ? kLeft : kRight)[kind][c];
        return value >> al;  // as the encoder shifts
    };
    auto scanHeader = [&](std::vector<uint32_t> cs, uint32_t ss, uint32_t se, uint32_t ah, uint32_t al) {
        std::string s = std::string("\xFF\xDA", 2) + Be16(6 + 2 * uint32_t(cs.size())) + char(cs.size());
        for (uint32_t c : cs) s += {char(c + 1), '\0'};
        return s + char(ss) + char(se) + char(ah << 4 | al);
    };
    auto dcScan = [&](uint32_t ah, uint32_t al) {
        std::vector<uint32_t> cs;
        for (uint32_t c = 0; c < comps; ++c) cs.push_back(c);
        out += scanHeader(cs, 0, progressive ? 0 : 63, ah, al);
        JpegBits bits;
        int32_t prediction[4] = {};
        for (uint32_t my = 0; my < mcusY; ++my)
            for (uint32_t mx = 0; mx < mcusX; ++mx)
                for (uint32_t c = 0; c < comps; ++c)
                    for (uint32_t i = 0; i < hs[c] * hs[c]; ++i) {
                        const int32_t dc = dcOf(c, mx * hs[c] + i % hs[c], progressive ? 1 : 0);
                        if (ah) {
                            bits.Put(uint32_t(dcOf(c, mx * hs[c] + i % hs[c], 0)) & 1, 1);
                            continue;
                        }
                        PutDc(bits, dc - prediction[c]);
                        prediction[c] = dc;
                        if (!progressive) bits.Put(0, 1);  // end of block
                    }
        bits.End();
        out += bits.bytes;
    };
    auto acScan = [&](uint32_t c, uint32_t ss, uint32_t se, uint32_t ah, uint32_t al) {
        out += scanHeader({c}, ss, se, ah, al);
        const uint32_t cw = ((w * hs[c] + hmax - 1) / hmax + 7) / 8, ch = ((h * hs[c] + hmax - 1) / hmax + 7) / 8;
        JpegBits bits;
        PutEndOfBands(bits, uint64_t(cw) * ch);
        bits.End();
        out += bits.bytes;
    };
    if (!progressive) {
        dcScan(0, 0);
    } else if (comps == 3) {  // libjpeg's script for YCbCr
        dcScan(0, 1);
        acScan(0, 1, 5, 0, 2);
        acScan(2, 1, 63, 0, 1);
        acScan(1, 1, 63, 0, 1);
        acScan(0, 6, 63, 0, 2);
        acScan(0, 1, 63, 2, 1);
        dcScan(1, 0);
        acScan(2, 1, 63, 1, 0);
        acScan(1, 1, 63, 1, 0);
        acScan(0, 1, 63, 1, 0);
    } else {  // and for any other number of components
        dcScan(0, 1);
        for (uint32_t c = 0; c < comps; ++c) acScan(c, 1, 5, 0, 2);
        for (uint32_t c = 0; c < comps; ++c) acScan(c, 6, 63, 0, 2);
        for (uint32_t c = 0; c < comps; ++c) acScan(c, 1, 63, 2, 1);
        dcScan(1, 0);
        for (uint32_t c = 0; c < comps; ++c) acScan(c, 1, 63, 1, 0);
    }
    return out + std::string("\xFF\xD9", 2);
}

}  // namespace fixtures
