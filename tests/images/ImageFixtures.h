// ImageFixtures.h - image files made from their bytes in the tests: headers that claim any size, with a
// few bytes of (possibly nonsensical) data behind them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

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

// A zlib stream of one fixed-code block holding the bytes.
inline std::string ZlibFixed(const std::string& data, size_t step) {
    BitWriter out;
    out.bytes = "\x78\x01";
    out.Put(1, 1);
    out.Put(1, 2);
    PutFixedData(out, reinterpret_cast<const uint8_t*>(data.data()), data.size(), step);
    PutFixedSymbol(out, 256);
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
