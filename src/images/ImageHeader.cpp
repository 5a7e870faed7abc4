#include "images/ImageHeader.h"

#include <algorithm>
#include <cstring>

namespace {

// A bounded reader over the bytes: every read past the end gives 0 and marks the reader as cut.
struct Bytes {
    const uint8_t* data;
    size_t count;
    bool cut = false;

    bool Has(size_t at, size_t n) const { return at <= count && n <= count - at; }
    uint32_t Byte(size_t at) {
        if (!Has(at, 1)) return cut = true, 0;
        return data[at];
    }
    uint32_t Le16(size_t at) { return Has(at, 2) ? data[at] | data[at + 1] << 8 : (cut = true, 0); }
    uint32_t Be16(size_t at) { return Has(at, 2) ? data[at] << 8 | data[at + 1] : (cut = true, 0); }
    uint32_t Le32(size_t at) { return Has(at, 4) ? Le16(at) | Le16(at + 2) << 16 : (cut = true, 0); }
    uint32_t Be32(size_t at) { return Has(at, 4) ? Be16(at) << 16 | Be16(at + 2) : (cut = true, 0); }
    bool Starts(size_t at, const char* text) const {
        const size_t n = std::strlen(text);
        return Has(at, n) && std::memcmp(data + at, text, n) == 0;
    }
};

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

void SetSize(ImageHeader& header, Bytes& in, uint32_t w, uint32_t h) {
    if (in.cut) return;
    header.width = w;
    header.height = h;
}

// The image header chunk, which the format puts first, of the PNG file that starts at `at`.
void ReadPng(Bytes& in, size_t at, ImageHeader& header) {
    if (!in.Starts(at + 12, "IHDR")) return;
    const uint32_t depth = in.Byte(at + 24);
    header.bytesPerPixel = depth == 16 ? 8 : 4;
    SetSize(header, in, in.Be32(at + 16), in.Be32(at + 20));
}

// The blocks of 8 x 8 samples of each component of a frame header at `at` (its marker), by component id.
struct JpegFrame {
    uint32_t count = 0;
    uint8_t ids[256] = {};
    uint64_t blocks[256] = {};
};

void ReadJpegComponents(Bytes& in, size_t at, uint32_t w, uint32_t h, JpegFrame& frame) {
    const uint32_t n = in.Byte(at + 9);
    uint32_t maxH = 1, maxV = 1;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t sampling = in.Byte(at + 11 + 3 * size_t(i));
        maxH = std::max(maxH, sampling >> 4);
        maxV = std::max(maxV, sampling & 15);
    }
    for (uint32_t i = 0; i < n && !in.cut; ++i) {
        const size_t c = at + 10 + 3 * size_t(i);
        const uint32_t sampling = in.Byte(c + 1);
        const uint64_t cw = (uint64_t(w) * (sampling >> 4) + maxH - 1) / maxH;
        const uint64_t ch = (uint64_t(h) * (sampling & 15) + maxV - 1) / maxV;
        frame.ids[frame.count] = uint8_t(in.Byte(c));
        frame.blocks[frame.count++] = ((cw + 7) / 8) * ((ch + 7) / 8);
    }
}

// The blocks a scan whose header is at `at` visits: those of each component it names.
uint64_t JpegScanBlocks(Bytes& in, size_t at, const JpegFrame& frame) {
    const uint32_t n = in.Byte(at + 4);
    uint64_t blocks = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = in.Byte(at + 5 + 2 * size_t(i));
        for (uint32_t k = 0; k < frame.count; ++k)
            if (frame.ids[k] == id) {
                blocks += frame.blocks[k];
                break;
            }
    }
    return blocks;
}

// The next marker at or after `at` in entropy-coded data: a 0xFF that is neither stuffed (0xFF 0x00) nor a
// restart marker (0xFF 0xD0 to 0xD7); fill bytes (0xFF 0xFF) lead to the marker behind them.
size_t NextJpegMarker(const Bytes& in, size_t at) {
    while (at < in.count) {
        const void* ff = std::memchr(in.data + at, 0xFF, in.count - at);
        if (!ff) return in.count;
        at = size_t(static_cast<const uint8_t*>(ff) - in.data);
        if (at + 1 >= in.count) return in.count;
        const uint8_t next = in.data[at + 1];
        if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return at;
        at += next == 0xFF ? 1 : 2;
    }
    return in.count;
}

// Whether a frame header at `at` (its marker) of `length` bytes is one the platform's decoders take and
// whose work the block count reckons: DCT-based, sequential or progressive (Huffman or arithmetic coding),
// of 8-bit samples, with one to four components of sampling factors 1 to 4, and of a length that holds them.
bool JpegFrameSound(Bytes& in, size_t at, uint32_t marker, uint32_t length) {
    if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2 && marker != 0xC9 && marker != 0xCA) return false;
    const uint32_t n = in.Byte(at + 9);
    if (in.Byte(at + 4) != 8 || n < 1 || n > 4 || length != 8 + 3 * n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t sampling = in.Byte(at + 11 + 3 * size_t(i));
        if (sampling >> 4 < 1 || sampling >> 4 > 4 || (sampling & 15) < 1 || (sampling & 15) > 4) return false;
    }
    return !in.cut;
}

// Whether a scan header at `at` of `length` bytes names one to four components, each one of the frame's.
bool JpegScanSound(Bytes& in, size_t at, uint32_t length, const JpegFrame& frame) {
    const uint32_t n = in.Byte(at + 4);
    if (n < 1 || n > 4 || length != 6 + 2 * n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = in.Byte(at + 5 + 2 * size_t(i));
        bool known = false;
        for (uint32_t k = 0; k < frame.count; ++k) known = known || frame.ids[k] == id;
        if (!known) return false;
    }
    return !in.cut;
}

// Walks every marker segment of the file: the first start of frame gives the size, each start of scan is
// counted with the blocks it visits, and the entropy-coded data after a scan is skipped to the next
// marker. Bytes between segments that are no marker (stray bytes, or the tail of a segment whose length
// is short) are skipped to the next 0xFF, as libjpeg does. Each step moves at least one byte on, so the
// walk is linear in the file.
void ReadJpeg(Bytes& in, ImageHeader& header) {
    JpegFrame frame;
    bool haveFrame = false, sound = true;
    size_t at = 2;
    while (in.Has(at, 2)) {
        if (in.data[at] != 0xFF) {
            const void* ff = std::memchr(in.data + at, 0xFF, in.count - at);
            if (!ff) break;
            at = size_t(static_cast<const uint8_t*>(ff) - in.data);
            continue;
        }
        const uint32_t marker = in.data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9) break;  // the end of the image
        // Without a frame header first, the size stays unknown (and the file is refused).
        if (marker == 0xDA && !haveFrame) return;
        const uint32_t length = in.Be16(at + 2);
        if (in.cut) break;
        if (length < 2) return;
        const bool frameMarker = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameMarker && !haveFrame) {
            haveFrame = true;
            header.bytesPerPixel = in.Byte(at + 4) > 8 ? 8 : 4;
            // A height of 0 is given later by a DNL marker, which this reader does not follow: size unknown.
            const uint32_t w = in.Be16(at + 7), h = in.Be16(at + 5);
            SetSize(header, in, w, h);
            if (in.cut) return;
            sound = JpegFrameSound(in, at, marker, length);
            ReadJpegComponents(in, at, w, h, frame);
            in.cut = false;
        } else if (frameMarker) {
            sound = false;  // a second frame: hierarchical, which the block count does not reckon
        }
        if (marker == 0xDA) {
            ++header.scans;
            header.scanBlocks += JpegScanBlocks(in, at, frame);
            sound = sound && JpegScanSound(in, at, length, frame);
            in.cut = false;
            at = NextJpegMarker(in, at + 2 + length);
            continue;
        }
        at += 2 + length;
    }
    header.sound = sound && haveFrame && header.width > 0 && header.height > 0 && header.scans > 0;
}

// Where the parts of a GIF that its first frame needs lie: the header, screen and global colour table up to
// screenEnd, the last graphic control extension before the first image, and that image.
struct GifParts {
    size_t screenEnd = 0, control = 0, controlEnd = 0, image = 0, imageEnd = 0;
};

// False for bytes that are no GIF or end before the first image does.
bool LocateGifFirstFrame(const Bytes& in, GifParts& parts) {
    if (!(in.Starts(0, "GIF87a") || in.Starts(0, "GIF89a")) || !in.Has(0, 13)) return false;
    const uint8_t* bytes = in.data;
    const uint32_t flags = bytes[10];
    size_t at = 13;
    if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
    if (!in.Has(0, at)) return false;
    parts.screenEnd = at;
    // The sub-blocks from `from` up to and past the empty one; 0 when they run past the end.
    auto subBlocksEnd = [&](size_t from) -> size_t {
        while (in.Has(from, 1) && bytes[from] != 0) from += 1 + size_t(bytes[from]);
        return in.Has(from, 1) ? from + 1 : 0;
    };
    while (in.Has(at, 1) && bytes[at] == 0x21) {
        if (!in.Has(at, 2)) return false;
        const size_t end = subBlocksEnd(at + 2);
        if (end == 0) return false;
        if (bytes[at + 1] == 0xF9) parts.control = at, parts.controlEnd = end;
        at = end;
    }
    if (!in.Has(at, 10) || bytes[at] != 0x2C) return false;
    const uint32_t imageFlags = bytes[at + 9];
    size_t data = at + 10;
    if (imageFlags & 0x80) data += size_t(3) << ((imageFlags & 7) + 1);
    if (!in.Has(data, 1)) return false;
    parts.image = at;
    parts.imageEnd = subBlocksEnd(data + 1);  // past the code size
    return parts.imageEnd != 0;
}

// The logical screen, and the first image descriptor when one follows: a frame may reach beyond the screen.
void ReadGif(Bytes& in, ImageHeader& header) {
    uint32_t w = in.Le16(6), h = in.Le16(8);
    const uint32_t flags = in.Byte(10);
    if (in.cut) return;
    size_t at = 13;
    if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
    while (in.Has(at, 1)) {
        const uint32_t block = in.data[at];
        if (block == 0x2C) {
            const uint32_t right = in.Le16(at + 1) + in.Le16(at + 5), bottom = in.Le16(at + 3) + in.Le16(at + 7);
            if (!in.cut) w = std::max(w, right), h = std::max(h, bottom);
            in.cut = false;  // a cut descriptor leaves the screen's size
            break;
        }
        if (block != 0x21) break;
        at += 2;  // the introducer and the label, then sub-blocks up to an empty one
        while (in.Has(at, 1) && in.data[at] != 0) at += 1 + size_t(in.data[at]);
        ++at;
    }
    SetSize(header, in, w, h);
    GifParts parts;
    header.sound = header.width > 0 && header.height > 0 && LocateGifFirstFrame(in, parts);
}

// Bytes of a bitmap row of w pixels of `bits`: rows are padded to 32 bits.
uint64_t DibStride(uint64_t w, uint32_t bits) { return (w * bits + 31) / 32 * 4; }

// A device-independent bitmap header at `at` (after the file header in a BMP, or alone in an icon, whose
// height counts the mask as well). Widths and heights are signed: a negative height is a top-down image.
// The bitmap is sound when its header is of a known size, of one plane, of a depth and compression that
// go together, and when its palette and its rows lie whole before `end`: from `rowsAt` (the file header's
// offset), or in an icon right after the palette and followed by the mask of 1 bit a pixel.
void ReadDib(Bytes& in, size_t at, size_t rowsAt, size_t end, bool icon, ImageHeader& header) {
    const uint32_t size = in.Le32(at);
    uint32_t w = 0, h = 0, planes = 0, bits = 0, compression = 0, colours = 0;
    bool topDown = false;
    size_t paletteEntry = 4;
    if (size == 12) {
        w = in.Le16(at + 4);
        h = in.Le16(at + 6);
        planes = in.Le16(at + 8);
        bits = in.Le16(at + 10);
        paletteEntry = 3;
    } else if (size >= 16) {
        const int32_t sw = int32_t(in.Le32(at + 4)), sh = int32_t(in.Le32(at + 8));
        if (sw <= 0 || sh == INT32_MIN) return;
        w = uint32_t(sw);
        h = uint32_t(sh < 0 ? -sh : sh);
        topDown = sh < 0;
        planes = in.Le16(at + 12);
        bits = in.Le16(at + 14);
        compression = in.Le32(at + 16);
        colours = in.Le32(at + 32);
    } else {
        return;
    }
    const bool evenIcon = !icon || h % 2 == 0;
    if (icon) h /= 2;
    SetSize(header, in, w, h);
    if (in.cut || !evenIcon || header.width == 0 || header.height == 0 || planes != 1) return;
    const bool knownSize = size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
    bool fits = false;  // depth and compression
    switch (compression) {
        case 0: fits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; break;
        case 1: fits = bits == 8 && !topDown && !icon; break;  // run lengths, bottom-up only
        case 2: fits = bits == 4 && !topDown && !icon; break;
        case 3:
        case 6: fits = (bits == 16 || bits == 32) && !icon; break;  // bit fields
        default: break;
    }
    if (!knownSize || !fits || (bits <= 8 && colours > (1u << bits))) return;
    // The colour masks of bit fields follow a header of 40 bytes; larger headers hold them.
    uint64_t palette = uint64_t(at) + size;
    if (size == 40 && compression == 3) palette += 12;
    if (size == 40 && compression == 6) palette += 16;
    const uint64_t entries = bits <= 8 && colours == 0 ? 1u << bits : colours;
    const uint64_t paletteEnd = palette + entries * paletteEntry;
    const uint64_t rows = icon ? paletteEnd : rowsAt;
    if (rows < paletteEnd || rows > end) return;
    uint64_t rowBytes = compression == 1 || compression == 2 ? 1 : DibStride(w, bits) * h;
    if (icon && bits < 32) rowBytes += DibStride(w, 1) * h;  // the mask
    header.sound = rowBytes <= end - rows;
}

// Frame 0 is the directory's first entry; its image is a PNG or a bitmap without file header. The icon is
// sound when its directory and that image lie in the file; further entries are left out (frameLink).
void ReadIco(Bytes& in, ImageHeader& header) {
    const uint32_t entries = in.Le16(4);
    if (entries == 0) return;
    const uint32_t entryW = in.Byte(6) ? in.Byte(6) : 256, entryH = in.Byte(7) ? in.Byte(7) : 256;
    const size_t bytes = in.Le32(6 + 8), offset = in.Le32(6 + 12);
    if (in.cut) return;
    const size_t directoryEnd = 6 + 16 * size_t(entries);
    const bool inFile = in.Has(0, directoryEnd) && offset >= directoryEnd && bytes > 0 && in.Has(offset, bytes);
    ImageHeader inner;
    if (in.Starts(offset, kPngSignature)) {
        ReadPng(in, offset, inner);
        header.bytesPerPixel = inner.bytesPerPixel;
        header.pngOffset = offset;
        header.pngBytes = std::min(bytes, in.count - offset);
        inner.sound = true;  // decoded here, not by the platform
    } else {
        ReadDib(in, offset, 0, inFile ? offset + bytes : 0, true, inner);
    }
    in.cut = false;
    // The larger of what the directory and the image itself claim: decoders differ in which they trust.
    SetSize(header, in, std::max(entryW, inner.width), std::max(entryH, inner.height));
    header.sound = inFile && inner.sound && inner.width > 0;
    if (entries > 1) header.frameLink = 4;
}

// ---- TIFF: the first image file directory, judged as a decoder would walk it ----

// The tags read, by their index in TiffDirectory::entries.
enum TiffTag : uint32_t {
    kWidth,
    kLength,
    kBitsPerSample,
    kCompression,
    kPhotometric,
    kStripOffsets,
    kSamplesPerPixel,
    kRowsPerStrip,
    kStripByteCounts,
    kPlanarConfig,
    kColorMap,
    kTileWidth,
    kTileLength,
    kTileOffsets,
    kTileByteCounts,
    kSampleFormat,
    kSubsampling,
    kTiffTags
};

constexpr uint16_t kTiffTagNumbers[kTiffTags] = {256, 257, 258, 259, 262, 273, 277, 278, 279,
                                                 284, 320, 322, 323, 324, 325, 339, 530};

// Directories of more entries are refused: real ones hold a few dozen.
constexpr uint32_t kMaxTiffEntries = 1024;
// A tile may be larger than its image (small images are often written in tiles of 256), up to this side
// or the image's side rounded up to the tiles' step of 16 pixels.
constexpr uint64_t kMaxLooseTileSide = 1024;

struct TiffEntry {
    bool present = false;
    uint32_t type = 0;
    uint64_t count = 0;
    size_t values = 0;  // where the values lie: in the entry, or at its offset
};

struct TiffReader {
    Bytes& in;
    bool big;
    TiffEntry entries[kTiffTags];

    uint32_t U16(size_t at) { return big ? in.Be16(at) : in.Le16(at); }
    uint32_t U32(size_t at) { return big ? in.Be32(at) : in.Le32(at); }
    // Value i of an entry of SHORT or LONG values; `fallback` for an absent entry, 0 for any other type.
    uint32_t Value(TiffTag tag, uint64_t i = 0, uint32_t fallback = 0) {
        const TiffEntry& e = entries[tag];
        if (!e.present) return fallback;
        if (i >= e.count) return 0;
        return e.type == 3 ? U16(e.values + 2 * size_t(i)) : e.type == 4 ? U32(e.values + 4 * size_t(i)) : 0;
    }
    bool Integers(TiffTag tag) const {
        const TiffEntry& e = entries[tag];
        return e.present && (e.type == 3 || e.type == 4) && e.count >= 1;
    }
};

uint32_t TiffTypeBytes(uint32_t type) {
    static const uint8_t kBytes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < 14 ? kBytes[type] : 0;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Whether the strips or tiles of the directory are what its image needs: one layout alone, the count the
// image's size gives, sides that fit the image, each lying in the file, and those stored without
// compression holding every byte of their rows.
bool TiffChunksSound(TiffReader& t, uint32_t w, uint32_t h, uint32_t samples, uint32_t bits, bool uncompressed) {
    const bool tiled = t.entries[kTileWidth].present || t.entries[kTileLength].present ||
                       t.entries[kTileOffsets].present || t.entries[kTileByteCounts].present;
    const bool stripped = t.entries[kStripOffsets].present || t.entries[kStripByteCounts].present;
    if (tiled == stripped) return false;
    const uint32_t planar = t.Value(kPlanarConfig, 0, 1);
    if (planar != 1 && planar != 2) return false;
    const uint64_t planes = planar == 2 ? samples : 1, chunkSamples = planar == 2 ? 1 : samples;
    uint64_t chunkW = w, chunkH = 0, across = 1, down = 0;
    if (tiled) {
        chunkW = t.Value(kTileWidth);
        chunkH = t.Value(kTileLength);
        if (!t.Integers(kTileWidth) || !t.Integers(kTileLength) || chunkW == 0 || chunkH == 0 ||
            chunkW > std::max<uint64_t>(CeilDiv(w, 16) * 16, kMaxLooseTileSide) ||
            chunkH > std::max<uint64_t>(CeilDiv(h, 16) * 16, kMaxLooseTileSide))
            return false;
        across = CeilDiv(w, chunkW);
        down = CeilDiv(h, chunkH);
    } else {
        const uint32_t rows = t.Value(kRowsPerStrip, 0, UINT32_MAX);
        if (rows == 0) return false;
        chunkH = std::min(rows, h);
        down = CeilDiv(h, chunkH);
    }
    const TiffTag offsets = tiled ? kTileOffsets : kStripOffsets, counts = tiled ? kTileByteCounts : kStripByteCounts;
    const uint64_t chunks = across * down * planes;
    if (!t.Integers(offsets) || !t.Integers(counts) || t.entries[offsets].count < chunks ||
        t.entries[counts].count < chunks)
        return false;
    const uint64_t rowBytes = CeilDiv(chunkW * chunkSamples * bits, 8);
    if (uncompressed && rowBytes > UINT64_MAX / 2 / chunkH) return false;
    for (uint64_t i = 0; i < chunks; ++i) {
        const uint64_t at = t.Value(offsets, i), bytes = t.Value(counts, i);
        if (at > t.in.count || bytes > t.in.count - at) return false;
        if (!uncompressed) continue;
        // A tile holds its whole size; the last strip of a plane only the rows left.
        const uint64_t row = (i % (across * down)) / across * chunkH;
        const uint64_t rows = tiled ? chunkH : std::min<uint64_t>(chunkH, h - row);
        if (bytes < rowBytes * rows) return false;
    }
    return true;
}

// The first directory's image size and sample depth, and whether the structure a decoder would walk is
// sound: every entry's values within the file, a sample layout, compression and photometric
// interpretation that go together, a palette of the depth's size, and sound strips or tiles.
void ReadTiff(Bytes& in, bool big, ImageHeader& header) {
    TiffReader t{in, big, {}};
    const size_t ifd = t.U32(4);
    const uint32_t count = t.U16(ifd);
    if (in.cut) return;
    const bool whole = ifd >= 8 && count > 0 && count <= kMaxTiffEntries && in.Has(ifd + 2, size_t(count) * 12 + 4);
    bool valuesInFile = true;
    for (uint32_t i = 0; i < count && in.Has(ifd + 2 + size_t(i) * 12, 12); ++i) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        const uint32_t tag = t.U16(entry), type = t.U16(entry + 2);
        const uint64_t n = t.U32(entry + 4), bytes = n * TiffTypeBytes(type);
        const size_t values = bytes <= 4 ? entry + 8 : t.U32(entry + 8);
        if (bytes > 4 && !in.Has(values, size_t(std::min<uint64_t>(bytes, SIZE_MAX)))) valuesInFile = false;
        for (uint32_t k = 0; k < kTiffTags; ++k)
            if (kTiffTagNumbers[k] == tag && !t.entries[k].present) {  // the first of repeated tags counts
                t.entries[k] = {true, type, n, values};
                break;
            }
    }
    const uint32_t w = t.Value(kWidth), h = t.Value(kLength);
    const uint32_t samples = t.Value(kSamplesPerPixel, 0, 1), bits = t.Value(kBitsPerSample, 0, 1);
    header.bytesPerPixel = bits >= 32 ? 16 : bits > 8 ? 8 : 4;
    in.cut = false;
    SetSize(header, in, w, h);
    if (!whole || !valuesInFile || w == 0 || h == 0) return;
    if (t.U32(ifd + 2 + size_t(count) * 12) != 0) header.frameLink = ifd + 2 + size_t(count) * 12;

    // Samples: one to eight, all of the same depth.
    if (samples < 1 || samples > 8 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32))
        return;
    const TiffEntry& depths = t.entries[kBitsPerSample];
    if (depths.present && depths.count != 1 && depths.count != samples) return;
    for (uint32_t i = 1; depths.present && i < depths.count; ++i)
        if (t.Value(kBitsPerSample, i) != bits) return;
    for (uint32_t i = 0; t.entries[kSampleFormat].present && i < t.entries[kSampleFormat].count && i < samples; ++i) {
        const uint32_t format = t.Value(kSampleFormat, i);
        if (format < 1 || format > 3) return;
    }
    const uint32_t compression = t.Value(kCompression, 0, 1);
    const bool fax = compression == 2 || compression == 3 || compression == 4;
    if (!(compression == 1 || fax || compression == 5 || compression == 7 || compression == 8 || compression == 32773 ||
          compression == 32946) ||
        (fax && (bits != 1 || samples != 1)))
        return;
    const uint32_t photometric = t.Value(kPhotometric, 0, samples >= 3 ? 2 : 1);
    switch (photometric) {
        case 0:
        case 1: break;
        case 2:
            if (samples < 3) return;
            break;
        case 3:
            if (bits > 8 || !t.Integers(kColorMap) || t.entries[kColorMap].count != uint64_t(3) << bits) return;
            break;
        case 5:
            if (samples < 4) return;
            break;
        case 6: {
            if (samples != 3 || bits != 8) return;
            const uint32_t sx = t.Value(kSubsampling, 0, 2), sy = t.Value(kSubsampling, 1, 2);
            if ((sx != 1 && sx != 2 && sx != 4) || (sy != 1 && sy != 2 && sy != 4) || sy > sx) return;
            break;
        }
        default: return;
    }
    // Subsampled samples are stored in blocks, not rows: their strips are judged by their place alone.
    const bool rowsKnown = compression == 1 && photometric != 6;
    header.sound = TiffChunksSound(t, w, h, samples, bits, rowsKnown);
}

// The first surface of a DirectDraw surface: a texture of two dimensions (no volume) whose pixels are of a
// known block compression or of 8 to 32 bits, and which lies whole in the file.
void ReadDds(Bytes& in, ImageHeader& header) {
    const uint32_t h = in.Le32(12), w = in.Le32(16);
    SetSize(header, in, w, h);
    if (in.cut || w == 0 || h == 0 || in.Le32(4) != 124 || in.Le32(76) != 32 || (in.Le32(112) & 0x200000)) return;
    const uint32_t flags = in.Le32(80), bits = in.Le32(88);
    uint64_t blockBytes = 0, pixelBits = 0, at = 128;
    if (flags & 4) {  // a four-character code
        if (in.Starts(84, "DXT1")) blockBytes = 8;
        if (in.Starts(84, "DXT2") || in.Starts(84, "DXT3") || in.Starts(84, "DXT4") || in.Starts(84, "DXT5"))
            blockBytes = 16;
        if (in.Starts(84, "DX10")) {  // an extended header of its format
            at = 148;
            const uint32_t format = in.Le32(128);
            if (in.Le32(132) != 3 || in.Le32(140) == 0) return;  // a texture of two dimensions
            if ((format >= 70 && format <= 72) || (format >= 79 && format <= 81)) blockBytes = 8;
            if ((format >= 73 && format <= 78) || (format >= 82 && format <= 84) || (format >= 97 && format <= 99))
                blockBytes = 16;
            if ((format >= 27 && format <= 29) || (format >= 87 && format <= 93 && format != 89)) pixelBits = 32;
        }
    } else if (flags & (0x40 | 0x20000 | 0x2)) {  // RGB, luminance or alpha samples
        if (bits == 8 || bits == 16 || bits == 24 || bits == 32) pixelBits = bits;
    }
    const uint64_t bytes =
        blockBytes ? CeilDiv(w, 4) * CeilDiv(h, 4) * blockBytes : CeilDiv(uint64_t(w) * pixelBits, 8) * h;
    header.sound = !in.cut && (blockBytes || pixelBits) && in.Has(size_t(at), 0) && bytes <= in.count - at;
}

}  // namespace

ImageHeader ReadImageHeader(const uint8_t* bytes, size_t count) {
    ImageHeader header;
    if (!bytes) return header;
    Bytes in{bytes, count};
    if (in.Starts(0, kPngSignature)) {
        header.format = ImageFormat::Png;
        ReadPng(in, 0, header);
        header.sound = header.width > 0 && header.height > 0;  // decoded here, never by the platform
    } else if (in.Has(0, 3) && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        header.format = ImageFormat::Jpeg;
        ReadJpeg(in, header);
    } else if (in.Starts(0, "GIF87a") || in.Starts(0, "GIF89a")) {
        header.format = ImageFormat::Gif;
        ReadGif(in, header);
    } else if (in.Starts(0, "BM")) {
        header.format = ImageFormat::Bmp;
        ReadDib(in, 14, in.Le32(10), count, false, header);
        in.cut = false;
    } else if (in.Has(0, 4) && in.Le16(0) == 0 && (in.Le16(2) == 1 || in.Le16(2) == 2)) {
        header.format = ImageFormat::Ico;
        ReadIco(in, header);
    } else if (in.Starts(0, "II*") || in.Starts(0, "MM")) {
        const bool big = bytes[0] == 'M';
        if (big && !(in.Has(0, 4) && bytes[2] == 0 && bytes[3] == 42)) return header;
        header.format = ImageFormat::Tiff;
        if (!big && !(in.Has(0, 4) && bytes[3] == 0)) return header;
        ReadTiff(in, big, header);
    } else if (in.Starts(0, "DDS ")) {
        header.format = ImageFormat::Dds;
        ReadDds(in, header);
    }
    return header;
}

bool GifFirstFrame(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out) {
    out.clear();
    if (!bytes) return false;
    Bytes in{bytes, count};
    GifParts parts;
    if (!LocateGifFirstFrame(in, parts)) return false;
    out.reserve(parts.screenEnd + (parts.controlEnd - parts.control) + (parts.imageEnd - parts.image) + 1);
    out.insert(out.end(), bytes, bytes + parts.screenEnd);
    out.insert(out.end(), bytes + parts.control, bytes + parts.controlEnd);
    out.insert(out.end(), bytes + parts.image, bytes + parts.imageEnd);
    out.push_back(0x3B);
    return true;
}

bool FirstFrameCopy(const uint8_t* bytes, size_t count, const ImageHeader& header, std::vector<uint8_t>& out) {
    out.clear();
    if (!bytes) return false;
    if (header.format == ImageFormat::Gif) return GifFirstFrame(bytes, count, out);
    if ((header.format != ImageFormat::Tiff && header.format != ImageFormat::Ico) || header.frameLink == 0 ||
        header.frameLink > count || count - header.frameLink < 4)
        return false;
    out.assign(bytes, bytes + count);
    if (header.format == ImageFormat::Tiff) {
        std::memset(out.data() + header.frameLink, 0, 4);  // the first directory links to none
    } else {
        out[header.frameLink] = 1;  // the directory counts one entry
        out[header.frameLink + 1] = 0;
    }
    return true;
}

void StoredSize(uint32_t w, uint32_t h, uint32_t& storedW, uint32_t& storedH) {
    const uint32_t longer = std::max(w, h);
    storedW = w;
    storedH = h;
    if (longer <= kMaxStoredSide) return;
    // Exact integer scaling: a floating-point factor can land the longer side one pixel short.
    storedW = std::max<uint32_t>(1, uint32_t(uint64_t(w) * kMaxStoredSide / longer));
    storedH = std::max<uint32_t>(1, uint32_t(uint64_t(h) * kMaxStoredSide / longer));
}

uint64_t StoredBytes(uint32_t w, uint32_t h) {
    uint32_t sw = 0, sh = 0;
    StoredSize(w, h, sw, sh);
    return uint64_t(sw) * sh * 4;
}

bool DecodeFitsBound(uint32_t w, uint32_t h, uint32_t bytesPerPixel) {
    return w > 0 && h > 0 && uint64_t(w) * h <= kMaxDecodeBytes / std::max<uint32_t>(bytesPerPixel, 4);
}
