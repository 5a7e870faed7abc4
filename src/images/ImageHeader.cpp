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

// Walks every marker segment of the file: the first start of frame gives the size, each start of scan is
// counted with the blocks it visits, and the entropy-coded data after a scan is skipped to the next
// marker. Each step moves at least one byte on, so the walk is linear in the file.
void ReadJpeg(Bytes& in, ImageHeader& header) {
    JpegFrame frame;
    bool haveFrame = false;
    size_t at = 2;
    while (in.Has(at, 4)) {
        if (in.data[at] != 0xFF) return;  // segments must follow each other
        const uint32_t marker = in.data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9) return;  // the end of the image
        // Without a frame header first, the size stays unknown (and the file is refused).
        if (marker == 0xDA && !haveFrame) return;
        const uint32_t length = in.Be16(at + 2);
        if (length < 2) return;
        const bool frameMarker = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameMarker && !haveFrame) {
            haveFrame = true;
            header.bytesPerPixel = in.Byte(at + 4) > 8 ? 8 : 4;
            // A height of 0 is given later by a DNL marker, which this reader does not follow: size unknown.
            const uint32_t w = in.Be16(at + 7), h = in.Be16(at + 5);
            SetSize(header, in, w, h);
            if (in.cut) return;
            ReadJpegComponents(in, at, w, h, frame);
            in.cut = false;
        }
        if (marker == 0xDA) {
            ++header.scans;
            header.scanBlocks += JpegScanBlocks(in, at, frame);
            in.cut = false;
            at = NextJpegMarker(in, at + 2 + length);
            continue;
        }
        at += 2 + length;
    }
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
}

// A device-independent bitmap header at `at` (after the file header in a BMP, or alone in an icon, whose
// height counts the mask as well). Widths and heights are signed: a negative height is a top-down image.
void ReadDib(Bytes& in, size_t at, bool icon, ImageHeader& header) {
    const uint32_t size = in.Le32(at);
    uint32_t w = 0, h = 0;
    if (size == 12) {
        w = in.Le16(at + 4);
        h = in.Le16(at + 6);
    } else if (size >= 16) {
        const int32_t sw = int32_t(in.Le32(at + 4)), sh = int32_t(in.Le32(at + 8));
        if (sw <= 0 || sh == INT32_MIN) return;
        w = uint32_t(sw);
        h = uint32_t(sh < 0 ? -sh : sh);
    } else {
        return;
    }
    if (icon) h /= 2;
    SetSize(header, in, w, h);
}

// Frame 0 is the directory's first entry; its image is a PNG or a bitmap without file header.
void ReadIco(Bytes& in, ImageHeader& header) {
    if (in.Le16(4) == 0) return;
    const uint32_t entryW = in.Byte(6) ? in.Byte(6) : 256, entryH = in.Byte(7) ? in.Byte(7) : 256;
    const size_t bytes = in.Le32(6 + 8), offset = in.Le32(6 + 12);
    if (in.cut) return;
    ImageHeader inner;
    if (in.Starts(offset, kPngSignature)) {
        ReadPng(in, offset, inner);
        header.bytesPerPixel = inner.bytesPerPixel;
        header.pngOffset = offset;
        header.pngBytes = std::min(bytes, in.count - offset);
    } else {
        ReadDib(in, offset, true, inner);
    }
    in.cut = false;
    // The larger of what the directory and the image itself claim: decoders differ in which they trust.
    SetSize(header, in, std::max(entryW, inner.width), std::max(entryH, inner.height));
}

// The first image file directory's ImageWidth (256), ImageLength (257) and BitsPerSample (258).
void ReadTiff(Bytes& in, bool big, ImageHeader& header) {
    auto u16 = [&](size_t at) { return big ? in.Be16(at) : in.Le16(at); };
    auto u32 = [&](size_t at) { return big ? in.Be32(at) : in.Le32(at); };
    const size_t ifd = u32(4);
    const uint32_t entries = u16(ifd);
    if (in.cut) return;
    uint32_t w = 0, h = 0;
    for (uint32_t i = 0; i < entries && in.Has(ifd + 2 + size_t(i) * 12, 12); ++i) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        const uint32_t tag = u16(entry), type = u16(entry + 2);
        const uint32_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
        if (tag == 256) w = value;
        if (tag == 257) h = value;
        if (tag == 258 && type == 3) {
            // One sample's bits stand in the entry; several are stored at an offset.
            const uint32_t bits = u32(entry + 4) == 1 ? value : u16(u32(entry + 8));
            header.bytesPerPixel = bits > 8 ? 8 : 4;
        }
        if (tag > 258 && w && h) break;  // entries are sorted by tag
    }
    in.cut = false;
    SetSize(header, in, w, h);
}

}  // namespace

ImageHeader ReadImageHeader(const uint8_t* bytes, size_t count) {
    ImageHeader header;
    if (!bytes) return header;
    Bytes in{bytes, count};
    if (in.Starts(0, kPngSignature)) {
        header.format = ImageFormat::Png;
        ReadPng(in, 0, header);
    } else if (in.Has(0, 3) && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        header.format = ImageFormat::Jpeg;
        ReadJpeg(in, header);
    } else if (in.Starts(0, "GIF87a") || in.Starts(0, "GIF89a")) {
        header.format = ImageFormat::Gif;
        ReadGif(in, header);
    } else if (in.Starts(0, "BM")) {
        header.format = ImageFormat::Bmp;
        ReadDib(in, 14, false, header);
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
        SetSize(header, in, in.Le32(16), in.Le32(12));
    }
    return header;
}

bool GifFirstFrame(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out) {
    out.clear();
    if (!bytes) return false;
    Bytes in{bytes, count};
    if (!(in.Starts(0, "GIF87a") || in.Starts(0, "GIF89a")) || !in.Has(0, 13)) return false;
    const uint32_t flags = bytes[10];
    size_t at = 13;
    if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
    if (!in.Has(0, at)) return false;
    const size_t screenEnd = at;
    size_t control = 0, controlEnd = 0;  // the last graphic control extension
    // The sub-blocks from `from` up to and past the empty one; 0 when they run past the end.
    auto subBlocksEnd = [&](size_t from) -> size_t {
        while (in.Has(from, 1) && bytes[from] != 0) from += 1 + size_t(bytes[from]);
        return in.Has(from, 1) ? from + 1 : 0;
    };
    while (in.Has(at, 1) && bytes[at] == 0x21) {
        if (!in.Has(at, 2)) return false;
        const size_t end = subBlocksEnd(at + 2);
        if (end == 0) return false;
        if (bytes[at + 1] == 0xF9) control = at, controlEnd = end;
        at = end;
    }
    if (!in.Has(at, 10) || bytes[at] != 0x2C) return false;
    const uint32_t imageFlags = bytes[at + 9];
    size_t data = at + 10;
    if (imageFlags & 0x80) data += size_t(3) << ((imageFlags & 7) + 1);
    if (!in.Has(data, 1)) return false;
    const size_t imageEnd = subBlocksEnd(data + 1);  // past the code size
    if (imageEnd == 0) return false;
    out.reserve(screenEnd + (controlEnd - control) + (imageEnd - at) + 1);
    out.insert(out.end(), bytes, bytes + screenEnd);
    out.insert(out.end(), bytes + control, bytes + controlEnd);
    out.insert(out.end(), bytes + at, bytes + imageEnd);
    out.push_back(0x3B);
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
