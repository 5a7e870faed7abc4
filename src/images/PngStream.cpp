#include "images/PngStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "images/ImageHeader.h"

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// ---- Huffman codes of deflate ----

// Codes of up to kFastBits bits are found with one look-up; longer ones are walked canonically.
constexpr uint32_t kFastBits = 9;
constexpr uint32_t kMaxCodeBits = 15;

struct Huffman {
    uint16_t fast[1u << kFastBits];  // symbol << 4 | length, 0 for a code longer than kFastBits (or none)
    uint16_t count[kMaxCodeBits + 1];
    uint16_t symbols[320];  // by length, then by symbol
};

// False for lengths that over-subscribe the code. Incomplete codes are kept: a code that is never
// assigned fails when it is met.
bool BuildHuffman(Huffman& h, const uint8_t* lengths, uint32_t n) {
    std::memset(h.count, 0, sizeof h.count);
    for (uint32_t i = 0; i < n; ++i) ++h.count[lengths[i]];
    h.count[0] = 0;
    int32_t left = 1;
    for (uint32_t len = 1; len <= kMaxCodeBits; ++len) {
        left = left * 2 - h.count[len];
        if (left < 0) return false;
    }
    uint16_t offset[kMaxCodeBits + 2] = {};
    for (uint32_t len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = uint16_t(offset[len] + h.count[len]);
    uint32_t nextCode[kMaxCodeBits + 1] = {};
    for (uint32_t len = 1, code = 0; len <= kMaxCodeBits; ++len) {
        code = (code + h.count[len - 1]) << 1;
        nextCode[len] = code;
    }
    std::memset(h.fast, 0, sizeof h.fast);
    for (uint32_t sym = 0; sym < n; ++sym) {
        const uint32_t len = lengths[sym];
        if (len == 0) continue;
        h.symbols[offset[len]++] = uint16_t(sym);
        const uint32_t code = nextCode[len]++;
        if (len > kFastBits) continue;
        // Deflate sends codes from their highest bit; the bit buffer holds them reversed.
        uint32_t reversed = 0;
        for (uint32_t b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
        for (uint32_t k = reversed; k < (1u << kFastBits); k += 1u << len) h.fast[k] = uint16_t(sym << 4 | len);
    }
    return true;
}

// ---- the bits of the image data, across its IDAT chunks ----

struct Inflater {
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    size_t pos = 0;      // next byte of the current IDAT chunk
    size_t spanEnd = 0;  // end of the current IDAT chunk's data
    uint64_t bits = 0;
    uint32_t bitCount = 0;
    bool failed = false;

    // Output: the last kHistory bytes for back-references, and what was inflated after them.
    std::vector<uint8_t> window;
    size_t outPos = 0;
    size_t flushed = 0;

    Huffman lit, dist;
    Huffman fixedLit, fixedDist;
    bool fixedBuilt = false;
};

constexpr size_t kHistory = 32768;
constexpr size_t kWindowBytes = kHistory + 65536;
constexpr size_t kMaxMatch = 258;

// Moves to the next chunk when it is an IDAT one; the data ends otherwise. A chunk that the end of the
// bytes cuts short is read up to that end.
bool NextSpan(Inflater& s) {
    const size_t at = s.spanEnd + 4;  // past the CRC
    if (at > s.count || s.count - at < 8 || std::memcmp(s.bytes + at + 4, "IDAT", 4) != 0) return false;
    s.pos = at + 8;
    s.spanEnd = s.pos + std::min<size_t>(Be32(s.bytes + at), s.count - s.pos);
    return true;
}

// Fills the bit buffer to at least n bits (n <= 57) where the data has them.
void Fill(Inflater& s, uint32_t n) {
    while (s.bitCount < n) {
        while (s.pos == s.spanEnd)
            if (!NextSpan(s)) return;
        s.bits |= uint64_t(s.bytes[s.pos++]) << s.bitCount;
        s.bitCount += 8;
    }
}

uint32_t Take(Inflater& s, uint32_t n) {
    if (n == 0) return 0;
    Fill(s, n);
    if (s.bitCount < n) {
        s.failed = true;
        return 0;
    }
    const uint32_t v = uint32_t(s.bits & ((uint64_t(1) << n) - 1));
    s.bits >>= n;
    s.bitCount -= n;
    return v;
}

// The next symbol of code h, or -1 (and failed) for a code it does not assign or data that ran out.
int32_t DecodeSymbol(Inflater& s, const Huffman& h) {
    Fill(s, kMaxCodeBits);
    const uint32_t entry = h.fast[s.bits & ((1u << kFastBits) - 1)];
    if (entry != 0) {
        const uint32_t len = entry & 15;
        if (len > s.bitCount) return s.failed = true, -1;
        s.bits >>= len;
        s.bitCount -= len;
        return int32_t(entry >> 4);
    }
    // Canonical walk: at each length the codes of that length follow the shorter ones.
    int32_t code = 0, first = 0, index = 0;
    for (uint32_t len = 1; len <= kMaxCodeBits && len <= s.bitCount; ++len) {
        code |= int32_t((s.bits >> (len - 1)) & 1);
        const int32_t n = h.count[len];
        if (code - first < n) {
            s.bits >>= len;
            s.bitCount -= len;
            return h.symbols[index + code - first];
        }
        index += n;
        first = (first + n) << 1;
        code <<= 1;
    }
    s.failed = true;
    return -1;
}

// Hands what was inflated since the last call to the sink, and keeps only the history when the window
// fills. The sink returns 1 for more, 0 when it needs no more, -1 when the data is wrong.
template <typename Sink>
int Flush(Inflater& s, Sink& sink) {
    const int more = s.outPos > s.flushed ? sink(s.window.data() + s.flushed, s.outPos - s.flushed) : 1;
    s.flushed = s.outPos;
    if (s.outPos + kMaxMatch >= kWindowBytes) {
        std::memmove(s.window.data(), s.window.data() + s.outPos - kHistory, kHistory);
        s.outPos = s.flushed = kHistory;
    }
    return more;
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

bool ReadDynamicCodes(Inflater& s) {
    const uint32_t nLit = Take(s, 5) + 257, nDist = Take(s, 5) + 1, nLen = Take(s, 4) + 4;
    if (s.failed || nLit > 286 || nDist > 30) return false;
    uint8_t lengths[286 + 30] = {};
    for (uint32_t i = 0; i < nLen; ++i) lengths[kCodeLengthOrder[i]] = uint8_t(Take(s, 3));
    Huffman& lengthCode = s.lit;  // rebuilt below as the literal code
    if (s.failed || !BuildHuffman(lengthCode, lengths, 19)) return false;
    uint8_t codes[286 + 30] = {};
    for (uint32_t i = 0; i < nLit + nDist;) {
        const int32_t sym = DecodeSymbol(s, lengthCode);
        if (sym < 0) return false;
        if (sym < 16) {
            codes[i++] = uint8_t(sym);
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = codes[i - 1];
            repeat = 3 + Take(s, 2);
        } else if (sym == 17) {
            repeat = 3 + Take(s, 3);
        } else {
            repeat = 11 + Take(s, 7);
        }
        if (s.failed || repeat > nLit + nDist - i) return false;
        while (repeat--) codes[i++] = value;
    }
    return BuildHuffman(s.lit, codes, nLit) && BuildHuffman(s.dist, codes + nLit, nDist);
}

void BuildFixedCodes(Inflater& s) {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, uint8_t(8));
    std::fill(lengths + 144, lengths + 256, uint8_t(9));
    std::fill(lengths + 256, lengths + 280, uint8_t(7));
    std::fill(lengths + 280, lengths + 288, uint8_t(8));
    BuildHuffman(s.fixedLit, lengths, 288);
    std::fill(lengths, lengths + 30, uint8_t(5));
    BuildHuffman(s.fixedDist, lengths, 30);
    s.fixedBuilt = true;
}

// Inflates a block of the given codes; -1 wrong data, 0 the sink needs no more, 1 the block ended.
template <typename Sink>
int InflateCodes(Inflater& s, const Huffman& lit, const Huffman& dist, Sink& sink) {
    for (;;) {
        if (s.outPos + kMaxMatch >= kWindowBytes) {
            const int more = Flush(s, sink);
            if (more <= 0) return more;
        }
        const int32_t sym = DecodeSymbol(s, lit);
        if (sym < 0) return -1;
        if (sym < 256) {
            s.window[s.outPos++] = uint8_t(sym);
            continue;
        }
        if (sym == 256) return 1;
        if (sym > 285) return -1;
        const uint32_t length = kLengthBase[sym - 257] + Take(s, kLengthExtra[sym - 257]);
        const int32_t dsym = DecodeSymbol(s, dist);
        if (dsym < 0 || dsym >= 30) return -1;
        const uint32_t distance = kDistBase[dsym] + Take(s, kDistExtra[dsym]);
        if (s.failed || distance > s.outPos) return -1;
        uint8_t* out = s.window.data() + s.outPos;
        const uint8_t* from = out - distance;
        for (uint32_t i = 0; i < length; ++i) out[i] = from[i];  // overlapping copies repeat the run
        s.outPos += length;
    }
}

// Inflates the blocks of the zlib stream: as Inflate, but what was inflated before wrong data or the end of
// the data may still wait in the window.
template <typename Sink>
int InflateBlocks(Inflater& s, Sink& sink) {
    s.window.assign(kWindowBytes, 0);
    const uint32_t cmf = Take(s, 8), flg = Take(s, 8);
    if (s.failed || (cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20)) return -1;
    for (bool last = false; !last;) {
        last = Take(s, 1) != 0;
        const uint32_t type = Take(s, 2);
        if (s.failed) return -1;
        int result = -1;
        if (type == 0) {
            // Stored: from the next byte boundary, LEN, its complement and LEN bytes.
            const uint32_t drop = s.bitCount & 7;
            s.bits >>= drop;
            s.bitCount -= drop;
            const uint32_t len = Take(s, 16), nlen = Take(s, 16);
            if (s.failed || (len ^ 0xFFFF) != nlen) return -1;
            result = 1;
            for (uint32_t left = len; left > 0;) {
                if (s.outPos + kMaxMatch >= kWindowBytes) {
                    result = Flush(s, sink);
                    if (result <= 0) break;
                }
                size_t n = std::min<size_t>(left, kWindowBytes - kMaxMatch - s.outPos);
                if (s.bitCount >= 8) {
                    s.window[s.outPos++] = uint8_t(Take(s, 8));
                    --left;
                    continue;
                }
                while (s.pos == s.spanEnd)
                    if (!NextSpan(s)) return -1;
                n = std::min(n, s.spanEnd - s.pos);
                std::memcpy(s.window.data() + s.outPos, s.bytes + s.pos, n);
                s.pos += n;
                s.outPos += n;
                left -= uint32_t(n);
            }
        } else if (type == 1) {
            if (!s.fixedBuilt) BuildFixedCodes(s);
            result = InflateCodes(s, s.fixedLit, s.fixedDist, sink);
        } else if (type == 2) {
            if (!ReadDynamicCodes(s)) return -1;
            result = InflateCodes(s, s.lit, s.dist, sink);
        }
        if (result <= 0) return result;
    }
    return Flush(s, sink);
}

// Inflates the zlib stream of the IDAT chunks into the sink: -1 for wrong data, 0 once the sink had what it
// needed (nothing more is inflated), 1 when the stream ended first. Data that go wrong or stop (a stream
// without its final block, a cut file) after the sink had all it needs count as complete, as they do for
// libpng and the browsers: the bytes inflated before the fault are handed over first.
template <typename Sink>
int Inflate(Inflater& s, Sink& sink) {
    const int result = InflateBlocks(s, sink);
    if (result < 0 && s.outPos > s.flushed && Flush(s, sink) == 0) return 0;
    return result;
}

// ---- rows: unfiltering, conversion to BGRA, averaging into the stored size ----

uint32_t Channels(uint32_t colour) {
    static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    return colour < 7 ? kChannels[colour] : 0;
}

// Bytes of a row of `width` pixels, without its filter byte.
uint64_t RowBytes(uint64_t width, uint32_t colour, uint32_t depth) {
    return (width * Channels(colour) * depth + 7) / 8;
}

// Adam7: pass p takes every dx-th pixel from x0 of every dy-th row from y0 (x0, y0, dx, dy).
constexpr uint8_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The pixels or rows of a pass along a side of `side` pixels that starts at `start` and takes every `step`-th.
uint32_t PassSide(uint32_t side, uint32_t start, uint32_t step) {
    return side > start ? (side - start + step - 1) / step : 0;
}

struct Rows {
    uint32_t width = 0, height = 0;
    uint32_t depth = 0, colour = 0, channels = 0;
    size_t rowBytes = 0;    // of the row in hand (the frame's, or the pass's), without the filter byte
    uint32_t rowWidth = 0;  // its pixels
    uint32_t filterStep = 1;
    std::vector<uint8_t> previous, current;  // filter byte and row
    size_t filled = 0;
    uint32_t y = 0;  // rows of the frame taken into the stored pixels

    // An interlaced frame's even rows (R, G, B, A of `width`) are gathered from its first six passes, which
    // hold nothing else; the seventh holds the odd rows whole, and each is taken with the even row above
    // it. The even row y lies at row y / evenDivisor of `frame`. Pass rows are counted in passRow.
    bool interlaced = false;
    std::vector<uint8_t>* frame = nullptr;
    uint32_t evenDivisor = 1;
    uint32_t pass = 0, passRow = 0, passRows = 0;

    uint8_t palette[256][4] = {};  // R, G, B, A
    uint32_t paletteCount = 0;
    bool keyed = false;  // tRNS of grey or truecolour: one sample value is transparent
    uint16_t key[3] = {};

    std::vector<uint8_t> rgba;  // the row converted
    // Averaging: target column tx takes columnCount[tx] source columns; sums per target column.
    uint32_t storedW = 0, storedH = 0;
    std::vector<uint32_t> columnCount;
    std::vector<double> columnScale;  // 1 / columnCount
    bool opaque = false;              // no alpha channel nor transparent value: sums of B, G, R alone
    std::vector<uint64_t> sums;       // B * A, G * A, R * A, A
    uint32_t rowsInBin = 0;
    uint32_t targetRow = 0;
    std::vector<uint8_t>* pixels = nullptr;
};

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool Unfilter(Rows& r) {
    uint8_t* d = r.current.data() + 1;
    const uint8_t* p = r.previous.data() + 1;
    const size_t n = r.rowBytes, step = r.filterStep;
    switch (r.current[0]) {
        case 0: return true;
        case 1:
            for (size_t i = step; i < n; ++i) d[i] = uint8_t(d[i] + d[i - step]);
            return true;
        case 2:
            for (size_t i = 0; i < n; ++i) d[i] = uint8_t(d[i] + p[i]);
            return true;
        case 3:
            for (size_t i = 0; i < step && i < n; ++i) d[i] = uint8_t(d[i] + (p[i] >> 1));
            for (size_t i = step; i < n; ++i) d[i] = uint8_t(d[i] + ((d[i - step] + p[i]) >> 1));
            return true;
        case 4:
            for (size_t i = 0; i < step && i < n; ++i) d[i] = uint8_t(d[i] + p[i]);
            for (size_t i = step; i < n; ++i) d[i] = uint8_t(d[i] + Paeth(d[i - step], p[i], p[i - step]));
            return true;
        default: return false;
    }
}

// A sample of depth below 8 bits, packed from the highest bit of each byte.
uint32_t PackedSample(const uint8_t* d, uint32_t x, uint32_t depth) {
    const uint32_t bit = x * depth;
    return (d[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

uint32_t Sample16(const uint8_t* d, size_t i) { return uint32_t(d[2 * i]) << 8 | d[2 * i + 1]; }
uint8_t To8(uint32_t v16) { return uint8_t((v16 + 128) / 257); }

void ConvertRow(Rows& r) {
    const uint8_t* d = r.current.data() + 1;
    uint8_t* o = r.rgba.data();
    const uint32_t w = r.rowWidth;
    auto put = [&](uint32_t x, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
        o[4 * x] = red;
        o[4 * x + 1] = green;
        o[4 * x + 2] = blue;
        o[4 * x + 3] = alpha;
    };
    switch (r.colour) {
        case 0:  // grey
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t v = 0;
                uint8_t g = 0;
                if (r.depth == 16) {
                    v = Sample16(d, x);
                    g = To8(v);
                } else if (r.depth == 8) {
                    v = g = d[x];
                } else {
                    v = PackedSample(d, x, r.depth);
                    g = uint8_t(v * 255 / ((1u << r.depth) - 1));
                }
                put(x, g, g, g, r.keyed && v == r.key[0] ? 0 : 255);
            }
            break;
        case 2:  // truecolour
            if (r.depth == 8 && !r.keyed) {
                for (uint32_t x = 0; x < w; ++x, d += 3, o += 4) {
                    o[0] = d[0];
                    o[1] = d[1];
                    o[2] = d[2];
                    o[3] = 255;
                }
                break;
            }
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t c[3];
                for (uint32_t k = 0; k < 3; ++k) c[k] = r.depth == 16 ? Sample16(d, 3 * x + k) : d[3 * x + k];
                const bool clear = r.keyed && c[0] == r.key[0] && c[1] == r.key[1] && c[2] == r.key[2];
                if (r.depth == 16)
                    put(x, To8(c[0]), To8(c[1]), To8(c[2]), clear ? 0 : 255);
                else
                    put(x, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), clear ? 0 : 255);
            }
            break;
        case 3:  // palette; an index past the palette shows black
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t i = r.depth == 8 ? d[x] : PackedSample(d, x, r.depth);
                if (i < r.paletteCount)
                    put(x, r.palette[i][0], r.palette[i][1], r.palette[i][2], r.palette[i][3]);
                else
                    put(x, 0, 0, 0, 255);
            }
            break;
        case 4:  // grey and alpha
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t g = r.depth == 16 ? To8(Sample16(d, 2 * x)) : d[2 * x];
                const uint8_t a = r.depth == 16 ? To8(Sample16(d, 2 * x + 1)) : d[2 * x + 1];
                put(x, g, g, g, a);
            }
            break;
        default:  // truecolour and alpha
            if (r.depth == 8) {
                std::memcpy(o, d, size_t(w) * 4);
            } else {
                for (uint32_t x = 0; x < w; ++x)
                    put(x, To8(Sample16(d, 4 * x)), To8(Sample16(d, 4 * x + 1)), To8(Sample16(d, 4 * x + 2)),
                        To8(Sample16(d, 4 * x + 3)));
            }
            break;
    }
}

// Adds a row of the frame (R, G, B, A of `width` pixels) into the sums of its stored row.
void AccumulateRow(Rows& r, const uint8_t* p) {
    uint64_t* sum = r.sums.data();
    if (r.opaque) {
        for (uint32_t tx = 0; tx < r.storedW; ++tx, sum += 4) {
            uint32_t b = 0, g = 0, red = 0;  // at most 255 x 4 Mi columns
            for (uint32_t k = r.columnCount[tx]; k > 0; --k, p += 4) {
                red += p[0];
                g += p[1];
                b += p[2];
            }
            sum[0] += b;
            sum[1] += g;
            sum[2] += red;
        }
        return;
    }
    for (uint32_t tx = 0; tx < r.storedW; ++tx, sum += 4) {
        uint64_t b = 0, g = 0, red = 0, a = 0;
        for (uint32_t k = r.columnCount[tx]; k > 0; --k, p += 4) {
            const uint32_t alpha = p[3];
            red += p[0] * alpha;
            g += p[1] * alpha;
            b += p[2] * alpha;
            a += alpha;
        }
        sum[0] += b;
        sum[1] += g;
        sum[2] += red;
        sum[3] += a;
    }
}

void EmitTargetRow(Rows& r) {
    uint8_t* out = r.pixels->data() + size_t(r.targetRow) * r.storedW * 4;
    uint64_t* sum = r.sums.data();
    // Means by multiplying with reciprocals: a division per channel would cost more than the averaging.
    const double rowScale = 1.0 / r.rowsInBin;
    for (uint32_t tx = 0; tx < r.storedW; ++tx, sum += 4, out += 4) {
        const double scale = r.columnScale[tx] * rowScale;
        if (r.opaque) {
            for (int k = 0; k < 3; ++k) out[k] = uint8_t(double(int64_t(sum[k])) * scale + 0.5);
            out[3] = 255;
        } else {
            out[3] = uint8_t(double(int64_t(sum[3])) * scale + 0.5);
            for (int k = 0; k < 3; ++k) out[k] = std::min(out[3], uint8_t(double(int64_t(sum[k])) * scale / 255 + 0.5));
        }
        sum[0] = sum[1] = sum[2] = sum[3] = 0;
    }
    r.rowsInBin = 0;
}

// Takes the next row of the frame into the stored pixels; true once it was the last.
bool TakeFrameRow(Rows& r, const uint8_t* rgba) {
    AccumulateRow(r, rgba);
    ++r.rowsInBin;
    ++r.y;
    // Source row y falls into target row y * storedH / height; a bin ends where the next row leaves it.
    const uint32_t next = uint32_t(uint64_t(r.y) * r.storedH / r.height);
    if (r.y == r.height || next != r.targetRow) {
        EmitTargetRow(r);
        r.targetRow = next;
    }
    return r.y == r.height;
}

// Starts the next pass of an interlaced frame that has pixels; false when none is left.
bool StartPass(Rows& r) {
    for (; r.pass < 7; ++r.pass) {
        const uint8_t* p = kAdam7[r.pass];
        r.rowWidth = PassSide(r.width, p[0], p[2]);
        r.passRows = PassSide(r.height, p[1], p[3]);
        if (r.rowWidth > 0 && r.passRows > 0) break;
    }
    if (r.pass == 7) return false;
    r.passRow = 0;
    r.rowBytes = size_t(RowBytes(r.rowWidth, r.colour, r.depth));
    // Each pass is filtered on its own: its first row has no row above it.
    std::fill(r.previous.begin(), r.previous.end(), uint8_t(0));
    return true;
}

uint8_t* EvenRow(Rows& r, size_t y) { return r.frame->data() + y / r.evenDivisor * r.width * 4; }

// Takes the converted row of the pass in hand: into its pixels of an even row of the frame, or, in the
// last pass, an odd row into the stored pixels after the even row above it. True once the last row of
// the frame was taken. The frame may be the stored pixels themselves (evenDivisor 1): a stored row is
// written only once its own row was read.
bool TakePassRow(Rows& r) {
    const uint8_t* p = kAdam7[r.pass];
    const size_t y = p[1] + size_t(r.passRow) * p[3];
    if (r.pass < 6) {
        uint8_t* to = EvenRow(r, y);
        for (uint32_t i = 0; i < r.rowWidth; ++i)
            std::memcpy(to + (p[0] + size_t(i) * p[2]) * 4, &r.rgba[size_t(i) * 4], 4);
    } else if (TakeFrameRow(r, EvenRow(r, y - 1)) || TakeFrameRow(r, r.rgba.data())) {
        return true;
    }
    if (++r.passRow < r.passRows) return false;
    ++r.pass;
    if (StartPass(r)) return false;
    // Even rows not taken with an odd one: the one row of a frame of one row, the last of an odd height.
    while (r.y < r.height)
        if (TakeFrameRow(r, EvenRow(r, r.y))) break;
    return true;
}

// Takes inflated bytes into rows; 0 once the last row is done, -1 for a row of an unknown filter.
int FeedRows(Rows& r, const uint8_t* data, size_t n) {
    while (n > 0) {
        const size_t take = std::min(n, r.rowBytes + 1 - r.filled);
        std::memcpy(r.current.data() + r.filled, data, take);
        r.filled += take;
        data += take;
        n -= take;
        if (r.filled < r.rowBytes + 1) break;
        if (!Unfilter(r)) return -1;
        ConvertRow(r);
        r.current.swap(r.previous);
        r.filled = 0;
        if (r.interlaced ? TakePassRow(r) : TakeFrameRow(r, r.rgba.data())) return 0;
    }
    return 1;
}

bool ValidDepth(uint32_t colour, uint32_t depth) {
    switch (colour) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// A transparency chunk of the wrong size is ignored, as for any ancillary chunk.
void ReadTransparency(Rows& r, uint32_t colour, const uint8_t* data, uint32_t length) {
    if (colour == 3 && length <= r.paletteCount) {
        for (uint32_t i = 0; i < length; ++i) r.palette[i][3] = data[i];
    } else if (colour == 0 && length == 2) {
        r.keyed = true;
        r.key[0] = uint16_t(data[0] << 8 | data[1]);
    } else if (colour == 2 && length == 6) {
        r.keyed = true;
        for (int k = 0; k < 3; ++k) r.key[k] = uint16_t(data[2 * k] << 8 | data[2 * k + 1]);
    }
}

// The header's fields and where the image data starts.
struct Header {
    uint32_t width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
    size_t dataChunk = 0;  // offset of the first IDAT chunk
};

// Reads IHDR and the chunks before the image data (the palette and transparency into r when it is given).
// False for a file this reader cannot take; interlacing is left to the caller.
bool ReadHeader(const uint8_t* bytes, size_t count, Header& h, Rows* r) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!bytes || count < 8 + 25 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    const uint8_t* ihdr = bytes + 8;
    if (Be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
    h.width = Be32(ihdr + 8);
    h.height = Be32(ihdr + 12);
    h.depth = ihdr[16];
    h.colour = ihdr[17];
    h.interlace = ihdr[20];
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu ||
        !ValidDepth(h.colour, h.depth) || ihdr[18] != 0 || ihdr[19] != 0 || h.interlace > 1)  // deflate, adaptive
        return false;
    size_t at = 8 + 25;
    bool havePalette = false;
    for (;;) {
        if (count - at < 8) return false;
        const uint32_t length = Be32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = bytes + at + 8;
        if (std::memcmp(type, "IDAT", 4) == 0) break;  // its data may be cut short by the end of the file
        if (count - at < 12 || length > count - at - 12) return false;
        if (std::memcmp(type, "IEND", 4) == 0 || std::memcmp(type, "IHDR", 4) == 0) return false;
        if (std::memcmp(type, "PLTE", 4) == 0) {
            if (havePalette || length % 3 != 0 || length == 0 || length > 768) return false;
            havePalette = true;
            if (r) {
                r->paletteCount = length / 3;
                for (uint32_t i = 0; i < r->paletteCount; ++i) {
                    std::memcpy(r->palette[i], data + 3 * i, 3);
                    r->palette[i][3] = 255;
                }
            }
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            if (r) ReadTransparency(*r, h.colour, data, length);
        } else if (!(type[0] & 0x20)) {
            return false;  // a critical chunk this reader does not know
        }
        at += size_t(length) + 12;
    }
    if (h.colour == 3 && !havePalette) return false;
    h.dataChunk = at;
    return true;
}

void StartInflater(Inflater& s, const uint8_t* bytes, size_t count, const Header& h) {
    s.bytes = bytes;
    s.count = count;
    s.pos = h.dataChunk + 8;
    s.spanEnd = s.pos + std::min<size_t>(Be32(bytes + h.dataChunk), count - s.pos);
}

bool DecodeInto(const uint8_t* bytes, size_t count, StreamedPng& out) {
    Rows r;
    Header h;
    if (!ReadHeader(bytes, count, h, &r) || uint64_t(h.width) * h.height > kMaxStreamedPixels ||
        StreamedPngWork(h.width, h.height, h.depth, h.colour, h.interlace) > kMaxStreamedWork)
        return false;
    r.width = h.width;
    r.height = h.height;
    r.depth = h.depth;
    r.colour = h.colour;
    r.channels = Channels(r.colour);
    r.interlaced = h.interlace != 0;
    const uint64_t rowBytes = RowBytes(r.width, r.colour, r.depth);
    if (rowBytes > kMaxStreamedRowBytes || uint64_t(r.width) * 4 > kMaxStreamedRowBytes) return false;
    r.rowBytes = size_t(rowBytes);
    r.rowWidth = r.width;
    r.filterStep = std::max<uint32_t>(1, r.channels * r.depth / 8);
    // Deflate makes at most 1032 bytes of each byte it reads (a 258-byte match in two bits): a header that
    // claims more rows than the file could hold is refused before its pixels are allocated.
    if (PngFrameDataBytes(r.width, r.height, r.depth, r.colour, h.interlace) > uint64_t(count) * 1032 + 1024)
        return false;

    r.opaque = (r.colour == 0 || r.colour == 2) && !r.keyed;
    StoredSize(r.width, r.height, r.storedW, r.storedH);
    // The even rows of an interlaced frame are held, in the stored pixels when it is not scaled, else on
    // their own within the bound the platform's decoders are held to (which hold the frame whole).
    const bool scaled = r.storedW != r.width || r.storedH != r.height;
    const uint32_t evenRows = r.height / 2 + r.height % 2;
    if (r.interlaced && scaled && !DecodeFitsBound(r.width, evenRows, 4)) return false;
    r.previous.assign(r.rowBytes + 1, 0);
    r.current.assign(r.rowBytes + 1, 0);
    r.rgba.assign(size_t(r.width) * 4, 0);
    r.columnCount.assign(r.storedW, 0);
    for (uint32_t x = 0; x < r.width; ++x) ++r.columnCount[uint64_t(x) * r.storedW / r.width];
    r.columnScale.resize(r.storedW);
    for (uint32_t tx = 0; tx < r.storedW; ++tx) r.columnScale[tx] = 1.0 / r.columnCount[tx];
    r.sums.assign(size_t(r.storedW) * 4, 0);
    out.pixels.assign(size_t(r.storedW) * r.storedH * 4, 0);
    r.pixels = &out.pixels;
    std::vector<uint8_t> frame;
    if (r.interlaced) {
        if (scaled) frame.assign(size_t(r.width) * evenRows * 4, 0);
        r.frame = scaled ? &frame : &out.pixels;
        r.evenDivisor = scaled ? 2 : 1;
        StartPass(r);
    }

    Inflater s;
    StartInflater(s, bytes, count, h);
    int bad = 0;
    auto sink = [&](const uint8_t* data, size_t n) {
        out.inflatedBytes += n;
        const int more = FeedRows(r, data, n);
        if (more < 0) bad = 1;
        return more;
    };
    const int inflated = Inflate(s, sink);
    out.rows = r.y;
    if (inflated != 0 || bad || r.y != r.height) return false;
    out.width = r.width;
    out.height = r.height;
    out.storedWidth = r.storedW;
    out.storedHeight = r.storedH;
    return true;
}

}  // namespace

uint64_t PngFrameDataBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t colour, uint32_t interlace) {
    if (interlace == 0) return (RowBytes(width, colour, depth) + 1) * height;
    uint64_t total = 0;
    for (const auto& p : kAdam7) {
        const uint32_t w = PassSide(width, p[0], p[2]), rows = PassSide(height, p[1], p[3]);
        if (w > 0 && rows > 0) total += (RowBytes(w, colour, depth) + 1) * rows;
    }
    return total;
}

uint64_t StreamedPngWork(uint32_t width, uint32_t height, uint32_t depth, uint32_t colour, uint32_t interlace) {
    const uint64_t pixels = uint64_t(width) * height;
    if (interlace == 0) return (RowBytes(width, colour, depth) + 1 + kRowWork) * height + pixels * kPixelWork;
    // Each pass row's own steps, and each pixel's gathering into the frame, as if every one were gathered.
    uint64_t passRows = 0;
    for (const auto& p : kAdam7)
        if (PassSide(width, p[0], p[2]) > 0) passRows += PassSide(height, p[1], p[3]);
    return PngFrameDataBytes(width, height, depth, colour, interlace) + passRows * kRowWork +
           uint64_t(height) * kRowWork + pixels * (kPixelWork + kGatherWork);
}

bool DecodePngStreamed(const uint8_t* bytes, size_t count, StreamedPng& out) {
    out = StreamedPng();
    // The stored pixels of a large frame are tens of megabytes: where they cannot be had, the picture
    // fails like any other, rather than the document around it.
    bool decoded = false;
    try {
        decoded = DecodeInto(bytes, count, out);
    } catch (const std::bad_alloc&) {}
    if (!decoded) {
        StreamedPng failed;
        failed.inflatedBytes = out.inflatedBytes;
        failed.rows = out.rows;
        out = std::move(failed);
    }
    return decoded;
}
