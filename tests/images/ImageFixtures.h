// ImageFixtures.h - image files made from their bytes in the tests: headers that claim any size, with a
// few bytes of (possibly nonsensical) data behind them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fixtures {

inline std::string Le16(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(v) + Le16(v >> 16); }
inline std::string Be16(uint32_t v) { return {char(v >> 8), char(v)}; }
inline std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v); }

// The CRC of PNG chunks (ISO 3309), so that a decoder that checks it reads on.
inline uint32_t Crc(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
    return Be32(uint32_t(data.size())) + type + data + Be32(Crc(type + data));
}

// A PNG whose header claims w x h; its data is one stored deflate block of a few zero bytes.
inline std::string Png(uint32_t w, uint32_t h, uint8_t depth = 8, uint8_t colour = 2) {
    const std::string header = Be32(w) + Be32(h) + char(depth) + char(colour) + std::string(3, '\0');
    const std::string data = std::string("\x78\x01\x01\x08\x00\xf7\xff", 7) + std::string(8, '\0') + Be32(0x00080001);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", data) +
           PngChunk("IEND", "");
}

// A baseline JPEG whose frame header claims w x h, with a JFIF segment before it.
inline std::string Jpeg(uint32_t w, uint32_t h) {
    return std::string("\xFF\xD8\xFF\xE0", 4) + Be16(16) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14) +
           std::string("\xFF\xC0", 2) + Be16(17) + char(8) + Be16(h) + Be16(w) + char(3) +
           std::string("\1\x22\0\2\x11\1\3\x11\1", 9) + std::string("\xFF\xD9", 2);
}

// A 24-bit BMP with a BITMAPINFOHEADER claiming w x h, and `data` bytes of pixels.
inline std::string Bmp(int32_t w, int32_t h, size_t data = 20, uint16_t bits = 24) {
    return "BM" + Le32(uint32_t(54 + data)) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) +
           Le16(1) + Le16(bits) + Le32(0) + Le32(uint32_t(data)) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0) +
           std::string(data, '\x40');
}

// A GIF whose logical screen is sw x sh and whose first frame is fw x fh.
inline std::string Gif(uint32_t sw, uint32_t sh, uint32_t fw, uint32_t fh) {
    return "GIF89a" + Le16(sw) + Le16(sh) + std::string("\x80\0\0", 3) + std::string("\0\0\0\xff\xff\xff", 6) +
           std::string("\x21\xF9\x04\0\0\0\0\0", 8) + "\x2C" + Le32(0) + Le16(fw) + Le16(fh) +
           std::string("\0\x02\x02\x44\x01\0\x3B", 7);
}

// An icon of one entry claiming ew x eh (0 meaning 256) whose image is `image` (a PNG or a bare DIB).
inline std::string Ico(uint8_t ew, uint8_t eh, const std::string& image) {
    return Le16(0) + Le16(1) + Le16(1) + char(ew) + char(eh) + std::string(2, '\0') + Le16(1) + Le16(32) +
           Le32(uint32_t(image.size())) + Le32(22) + image;
}

// A TIFF (little- or big-endian) whose first directory gives w x h and 8 or 16 bits a sample.
inline std::string Tiff(uint32_t w, uint32_t h, bool bigEndian = false, uint16_t bits = 8) {
    auto u16 = [&](uint32_t v) { return bigEndian ? Be16(v) : Le16(v); };
    auto u32 = [&](uint32_t v) { return bigEndian ? Be32(v) : Le32(v); };
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
        return u16(tag) + u16(type) + u32(1) + (type == 3 ? u16(value) + u16(0) : u32(value));
    };
    return std::string(bigEndian ? "MM\0*" : "II*\0", 4) + u32(8) + u16(3) + entry(256, 4, w) + entry(257, 3, h) +
           entry(258, 3, bits) + u32(0);
}

// One field of a TIFF directory: its tag, type (3 SHORT, 4 LONG, 2 ASCII, ...) and values.
struct TiffField {
    uint16_t tag, type;
    std::vector<uint32_t> values;
};

// A little-endian TIFF: `data` from offset 8 (where strips and tiles point), then one directory of the
// fields (in the order given) that links to `next`, then the values that do not fit in their entries.
inline std::string TiffWith(const std::vector<TiffField>& fields, const std::string& data = "", uint32_t next = 0) {
    const size_t ifd = 8 + data.size(), valuesAt = ifd + 2 + fields.size() * 12 + 4;
    std::string entries, values;
    for (const TiffField& f : fields) {
        const size_t size = f.type == 3 || f.type == 8 ? 2 : f.type == 4 || f.type == 9 ? 4 : f.type == 5 ? 8 : 1;
        std::string bytes;
        for (uint32_t v : f.values) bytes += size == 2 ? Le16(v) : size == 4 ? Le32(v) : std::string(size, char(v));
        entries += Le16(f.tag) + Le16(f.type) + Le32(uint32_t(f.values.size()));
        if (bytes.size() <= 4) {
            entries += bytes + std::string(4 - bytes.size(), '\0');
        } else {
            entries += Le32(uint32_t(valuesAt + values.size()));
            values += bytes;
        }
    }
    return "II*" + std::string(1, '\0') + Le32(uint32_t(ifd)) + data + Le16(uint32_t(fields.size())) + entries +
           Le32(next) + values;
}

// A square 8-bit grey TIFF of `side` in one tile of `tile` a side, whose 4096 bytes of data lie at offset 8.
inline std::string OneTileTiff(uint32_t side, uint32_t tile, uint32_t compression = 1) {
    return TiffWith({{256, 4, {side}},
                     {257, 4, {side}},
                     {258, 3, {8}},
                     {259, 3, {compression}},
                     {262, 3, {1}},
                     {322, 4, {tile}},
                     {323, 4, {tile}},
                     {324, 4, {8}},
                     {325, 4, {4096}}},
                    std::string(4096, '\x80'));
}

inline std::string Dds(uint32_t w, uint32_t h) {
    return "DDS " + Le32(124) + Le32(0x1007) + Le32(h) + Le32(w) + std::string(108, '\0');
}

// Deflate streams made here (RFC 1951), within zlib framing (RFC 1950): a bit writer, and blocks of the
// fixed codes whose runs become back-references, so that large images are made small, a row at a time.
struct BitWriter {
    std::string bytes;
    uint32_t bits = 0;
    uint32_t count = 0;

    void Put(uint32_t value, uint32_t n) {  // the low n bits, lowest first
        for (uint32_t i = 0; i < n; ++i) {
            bits |= ((value >> i) & 1) << count;
            if (++count == 8) {
                bytes += char(bits);
                bits = count = 0;
            }
        }
    }
    void PutCode(uint32_t code, uint32_t n) {  // a Huffman code, highest bit first
        for (uint32_t i = n; i-- > 0;) Put(code >> i, 1);
    }
    void Align() {
        if (count) Put(0, 8 - count);
    }
};

inline void PutFixedSymbol(BitWriter& out, uint32_t sym) {
    if (sym < 144)
        out.PutCode(0x30 + sym, 8);
    else if (sym < 256)
        out.PutCode(0x190 + sym - 144, 9);
    else if (sym < 280)
        out.PutCode(sym - 256, 7);
    else
        out.PutCode(0xC0 + sym - 280, 8);
}

// Bytes as fixed-code symbols of the block being written: each byte a literal, except where at least
// 3 bytes repeat those `step` before them (inside these bytes), which become back-references.
inline void PutFixedData(BitWriter& out, const uint8_t* data, size_t n, size_t step) {
    static const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    for (size_t i = 0; i < n;) {
        size_t run = 0;
        if (step > 0 && i >= step)
            while (run < 258 && i + run < n && data[i + run] == data[i + run - step]) ++run;
        if (run < 3) {
            PutFixedSymbol(out, data[i++]);
            continue;
        }
        uint32_t l = 28;
        while (kLengthBase[l] > run) --l;
        PutFixedSymbol(out, 257 + l);
        const uint32_t lengthExtra = l < 8 || l == 28 ? 0 : (l - 4) / 4;
        out.Put(uint32_t(run) - kLengthBase[l], lengthExtra);
        uint32_t d = 29;
        while (kDistBase[d] > step) --d;
        out.PutCode(d, 5);
        out.Put(uint32_t(step) - kDistBase[d], d < 4 ? 0 : (d - 2) / 2);
        i += run;
    }
}

inline uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (n > 0) {
        const size_t run = std::min<size_t>(n, 5552);  // the sums cannot pass 32 bits in a run this long
        for (size_t i = 0; i < run; ++i) b += a += data[i];
        a %= 65521;
        b %= 65521;
        data += run;
        n -= run;
    }
    return b << 16 | a;
}

// The zlib header and a fixed-code block holding the bytes, the last block of the stream or not.
inline BitWriter ZlibFixedBlock(const std::string& data, size_t step, bool last) {
    BitWriter out;
    out.bytes = "\x78\x01";
    out.Put(last ? 1 : 0, 1);
    out.Put(1, 2);
    PutFixedData(out, reinterpret_cast<const uint8_t*>(data.data()), data.size(), step);
    PutFixedSymbol(out, 256);
    return out;
}

// A zlib stream of one fixed-code block holding the bytes.
inline std::string ZlibFixed(const std::string& data, size_t step) {
    BitWriter out = ZlibFixedBlock(data, step, true);
    out.Align();
    return out.bytes + Be32(Adler32(1, reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

// A zlib stream of stored blocks holding the bytes, `blockBytes` (at most 65535) a block.
inline std::string ZlibStored(const std::string& data, size_t blockBytes = 65535) {
    std::string out = "\x78\x01";
    size_t at = 0;
    do {
        const size_t n = std::min(blockBytes, data.size() - at);
        out += char(at + n == data.size() ? 1 : 0);
        out += Le16(uint32_t(n)) + Le16(uint32_t(n ^ 0xFFFF)) + data.substr(at, n);
        at += n;
    } while (at < data.size());
    return out + Be32(Adler32(1, reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

// A PNG of the given header fields whose image data (a zlib stream) is cut into IDAT chunks of
// `idatBytes`; `extra` chunks go between the header and the data.
inline std::string PngOf(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, const std::string& zlib,
                         const std::string& extra = "", size_t idatBytes = 1u << 20, uint8_t interlace = 0) {
    std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) +
        PngChunk("IHDR", Be32(w) + Be32(h) + char(depth) + char(colour) + std::string(2, '\0') + char(interlace)) +
        extra;
    size_t at = 0;
    do {
        png += PngChunk("IDAT", zlib.substr(at, idatBytes));
        at += idatBytes;
    } while (at < zlib.size());
    return png + PngChunk("IEND", "");
}

// Rows of a frame (each packed, without its filter byte) filtered as an encoder does, with the five filters
// (None, Sub, Up, Average, Paeth) in turn from `first`; `step` is the bytes of a pixel (at least 1).
inline std::string FilterRows(const std::vector<std::string>& rows, size_t step, int first = 0) {
    std::string out;
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::string& row = rows[y];
        const std::string previous = y > 0 ? rows[y - 1] : std::string(row.size(), '\0');
        const int filter = int((y + size_t(first)) % 5);
        out += char(filter);
        for (size_t i = 0; i < row.size(); ++i) {
            const int a = i >= step ? uint8_t(row[i - step]) : 0, b = uint8_t(previous[i]),
                      c = i >= step ? uint8_t(previous[i - step]) : 0;
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 3) predicted = (a + b) / 2;
            if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out += char(uint8_t(row[i]) - predicted);
        }
    }
    return out;
}

// The image data of an interlaced (Adam7) frame of `w` pixels of `bits` bits each, whose rows are given
// packed as a plain frame holds them: the seven passes, each filtered on its own by FilterRows.
inline std::string Adam7Rows(const std::vector<std::string>& rows, uint32_t w, uint32_t bits) {
    static const uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    auto bit = [](const std::string& row, size_t at) { return (uint8_t(row[at / 8]) >> (7 - at % 8)) & 1; };
    std::string out;
    for (const auto& p : kPasses) {
        std::vector<std::string> pass;
        for (size_t y = p[1]; y < rows.size(); y += p[3]) {
            std::string row;
            size_t at = 0;  // bits written into row
            for (uint32_t x = p[0]; x < w; x += p[2])
                for (uint32_t b = 0; b < bits; ++b, ++at) {
                    if (at % 8 == 0) row += '\0';
                    row.back() = char(uint8_t(row.back()) | bit(rows[y], size_t(x) * bits + b) << (7 - at % 8));
                }
            if (!row.empty()) pass.push_back(row);
        }
        out += FilterRows(pass, std::max<size_t>(1, bits / 8), int(p[0] + p[1]));
    }
    return out;
}

// A zlib stream of `head` (a block of the fixed codes) followed by `runBytes` (rounded down to whole runs of
// 258) that repeat head's last byte, in a block of dynamic codes where a run takes two bits: a gigabyte
// of data in a megabyte. The Adler-32 is left 0.
inline std::string ZlibRuns(const std::string& head, size_t step, uint64_t runBytes) {
    BitWriter out = ZlibFixedBlock(head, step, false);
    // Literal/length code: 285 (a run of 258) is '0', literal 0 '10', the end '11'; the distance code
    // holds distance 1 alone, '0'. Their lengths are sent with code-length codes 18 ('0'), 1 ('10'), 2 ('11').
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(286 - 257, 5);
    out.Put(0, 5);
    out.Put(18 - 4, 4);
    static const uint8_t kOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (uint8_t sym : kOrder) out.Put(sym == 18 ? 1 : sym == 1 || sym == 2 ? 2 : 0, 3);
    auto zeros = [&](uint32_t n) {  // code 18: 11 to 138 zero lengths
        out.PutCode(0, 1);
        out.Put(n - 11, 7);
    };
    out.PutCode(3, 2);  // literal 0: length 2
    zeros(138);
    zeros(117);         // literals 1 to 255
    out.PutCode(3, 2);  // the end: length 2
    zeros(28);          // lengths 257 to 284
    out.PutCode(2, 2);  // 285: length 1
    out.PutCode(2, 2);  // distance 0: length 1
    // Each run is '0' and distance '0': from a byte boundary, four runs a zero byte.
    uint64_t runs = runBytes / 258;
    while (runs > 0 && out.count != 0) out.Put(0, 2), --runs;
    out.bytes.append(size_t(runs / 4), '\0');
    for (runs %= 4; runs > 0; --runs) out.Put(0, 2);
    out.PutCode(3, 2);
    out.Align();
    return out.bytes + Be32(0);
}

// A progressive greyscale JPEG of w x h in `scans` scans: the DC scan (every difference 0, mid-grey), then
// the AC coefficients 1 to 63 again and again, every block ending at once (end-of-band runs), as a file
// made to cost time does.
inline std::string ProgressiveJpeg(uint32_t w, uint32_t h, uint32_t scans) {
    std::string out = std::string("\xFF\xD8\xFF\xDB", 4) + Be16(67) + '\0' + std::string(64, '\1');
    out += std::string("\xFF\xC2", 2) + Be16(11) + char(8) + Be16(h) + Be16(w) + std::string("\1\1\x11\0", 4);
    // DC: symbol 0 in one bit. AC: the end-of-band runs (symbols r << 4, r from 0 to 14) in four bits each.
    out += std::string("\xFF\xC4", 2) + Be16(2 + 17 + 1) + '\0' + '\1' + std::string(15, '\0') + '\0';
    out +=
        std::string("\xFF\xC4", 2) + Be16(2 + 17 + 15) + '\x10' + std::string(3, '\0') + '\x0F' + std::string(12, '\0');
    for (int r = 0; r < 15; ++r) out += char(r << 4);
    const uint64_t blocks = uint64_t((w + 7) / 8) * ((h + 7) / 8);
    struct {  // bits from the highest, 0xFF stuffed with 0x00
        std::string bytes;
        uint32_t bits = 0, count = 0;
        void Put(uint32_t v, uint32_t n) {
            for (uint32_t i = n; i-- > 0;) {
                bits = bits << 1 | ((v >> i) & 1);
                if (++count == 8) Byte();
            }
        }
        void Byte() {
            bytes += char(bits);
            if (bits == 0xFF) bytes += '\0';
            bits = count = 0;
        }
        void End() {
            while (count) Put(1, 1);
        }
    } data;
    for (uint32_t scan = 0; scan < scans; ++scan) {
        const bool dc = scan == 0;
        out += std::string("\xFF\xDA", 2) + Be16(8) + std::string("\1\1\0", 3) + char(dc ? 0 : 1) + char(dc ? 0 : 63) +
               '\0';
        data.bytes.clear();
        if (dc) {
            data.bytes.append(size_t(blocks / 8), '\0');
            data.Put(0, uint32_t(blocks % 8));
        } else {
            for (uint64_t left = blocks; left > 0;) {
                const uint32_t n = uint32_t(std::min<uint64_t>(left, 32767));
                uint32_t r = 0;
                while ((2u << r) <= n) ++r;
                data.Put(r, 4);
                data.Put(n - (1u << r), r);
                left -= n;
            }
        }
        data.End();
        out += data.bytes;
    }
    return out + std::string("\xFF\xD9", 2);
}

// The LZW data (code size 2) of `pixels` pixels of one colour index, in sub-blocks: after each clear code
// the colour, then each new code for the string one longer than the last, so that a frame of a million
// pixels takes about 2 KB.
inline std::string SolidGifData(uint64_t pixels, uint32_t colour) {
    std::string lzw;
    uint64_t bits = 0;
    uint32_t count = 0, width = 3;
    auto put = [&](uint32_t code) {  // lowest bit first
        bits |= uint64_t(code) << count;
        for (count += width; count >= 8; count -= 8) lzw += char(bits), bits >>= 8;
    };
    for (uint64_t left = pixels; left > 0;) {
        put(4);  // clear
        width = 3;
        put(colour);
        --left;
        // Code `next` stands for next - 4 pixels; the last code takes only what is left.
        for (uint32_t next = 6; left > 0 && next < 4096;) {
            const uint64_t n = std::min<uint64_t>(next - 4, left);
            put(n == 1 ? colour : uint32_t(n + 4));
            left -= n;
            if (++next == (1u << width) && width < 12) ++width;
        }
    }
    put(5);  // the end
    if (count) lzw += char(bits);
    std::string out = "\2";
    for (size_t at = 0; at < lzw.size(); at += 255) {
        const size_t n = std::min<size_t>(255, lzw.size() - at);
        out += char(n) + lzw.substr(at, n);
    }
    return out + '\0';
}

// A GIF of `frames` frames of w x h, frame f all of colour f % 4 of its table (red, green, blue, white),
// each after its graphic control extension.
inline std::string AnimatedGif(uint32_t w, uint32_t h, uint32_t frames) {
    std::string out = "GIF89a" + Le16(w) + Le16(h) + std::string("\x81\0\0", 3) +
                      std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 12);
    for (uint32_t f = 0; f < frames; ++f)
        out += std::string("\x21\xF9\x04\x04\x0A\0\0\0", 8) + "\x2C" + Le32(0) + Le16(w) + Le16(h) + '\0' +
               SolidGifData(uint64_t(w) * h, f % 4);
    return out + ";";
}

// The colour of the large pattern at (x, y): squares of `block` pixels, red by column, green by row.
inline void PatternColour(uint32_t x, uint32_t y, uint32_t block, uint8_t rgb[3]) {
    rgb[0] = uint8_t(x / block * 25);
    rgb[1] = uint8_t(y / block * 25);
    rgb[2] = 128;
}

// A truecolour PNG of w x h in squares of the pattern, made a row at a time (a 20000 x 20000 picture is
// 10 MB of fixed-code blocks, one a row).
inline std::string LargePatternPng(uint32_t w, uint32_t h, uint32_t block) {
    std::string zlib = "\x78\x01";
    BitWriter out;
    std::string row(size_t(w) * 3 + 1, '\0');
    uint32_t adler = 1;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x)
            PatternColour(x, y, block, reinterpret_cast<uint8_t*>(&row[1 + size_t(x) * 3]));
        const auto* data = reinterpret_cast<const uint8_t*>(row.data());
        adler = Adler32(adler, data, row.size());
        out.Put(y + 1 == h ? 1 : 0, 1);
        out.Put(1, 2);
        PutFixedData(out, data, row.size(), 3);
        PutFixedSymbol(out, 256);
        zlib += out.bytes;
        out.bytes.clear();
    }
    out.Align();
    return PngOf(w, h, 8, 2, zlib + out.bytes + Be32(adler));
}

// A truecolour PNG of w x h in one colour, its rows stored without compression.
inline std::string SolidPng(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::string row(1, '\0');
    for (uint32_t x = 0; x < w; ++x) row += std::string{char(r), char(g), char(b)};
    std::string rows;
    for (uint32_t y = 0; y < h; ++y) rows += row;
    return PngOf(w, h, 8, 2, ZlibStored(rows));
}

// The bytes in Base64 (RFC 4648), padded, as data URIs carry them.
inline std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

}  // namespace fixtures
