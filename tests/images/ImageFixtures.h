// ImageFixtures.h - image files made from their bytes in the tests: headers that claim any size, with a
// few bytes of (possibly nonsensical) data behind them.
#pragma once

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

}  // namespace fixtures
