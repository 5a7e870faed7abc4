// ImageHeader.h - what a raster image file says about itself before any decoder sees it: its format and the
// size of its first frame, read from the few bytes of its header; and what decoding it will cost.
//
// Some platform decoders (wine's PNG and JPEG decoders among them) decode the whole frame as soon as it is
// opened, so a size can only be refused before the decoder is made. The headers read are those of PNG,
// JPEG (JFIF/Exif), GIF, BMP, ICO/CUR, TIFF and DDS; other bytes are Unknown, and no platform decoder is
// given them. Platform decoders trust the structure they walk (a TIFF's strips and tiles, a bitmap's rows)
// and have faulted on structures that lie: what they would walk is read here first and judged (`sound`),
// and where a decoder's work follows more than the frame's size (a JPEG's scans, a GIF's other frames),
// what it would be given is judged or cut here as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ImageFormat : uint8_t { Unknown, Png, Jpeg, Gif, Bmp, Ico, Tiff, Dds };

struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    // The first frame's size as declared; 0 when the header of a known format is cut short or unreadable.
    uint32_t width = 0;
    uint32_t height = 0;
    // Bytes a pixel takes in a decoder that holds the frame whole: 16 for 32 bits a channel, 8 for 16 bits,
    // else 4.
    uint32_t bytesPerPixel = 4;
    // Ico: where the first image lies when it is a PNG, which is then decoded as one; 0 otherwise.
    size_t pngOffset = 0;
    size_t pngBytes = 0;
    // Jpeg: the scans of the file, and the blocks of 8 x 8 samples they visit together (each scan visits
    // every block of its components), counted by a walk over all of the file's markers.
    uint32_t scans = 0;
    uint64_t scanBlocks = 0;
    // Whether the structure a platform decoder would walk was read whole and found consistent: a JPEG's
    // frame and scan headers; a GIF's blocks up to the end of its first image; a bitmap's header, palette
    // and rows (an icon's with its mask) within the file; a TIFF's first directory, its sample layout and
    // its strips or tiles (their count, sides and place in the file); a DDS's first surface. A PNG's is
    // judged by its own decoder.
    bool sound = false;
    // Tiff: where the first directory's link to a next one lies; Ico: where the count of several entries
    // lies. 0 when the file holds one frame. FirstFrameCopy cuts the others off.
    size_t frameLink = 0;
};

// Reads the signature and the first frame's size; never reads past count.
ImageHeader ReadImageHeader(const uint8_t* bytes, size_t count);
// A copy of a GIF cut to what its first frame needs: the header, the screen, the global colour table, the
// last graphic control extension before the first image (its transparency), that image and the trailer.
// Decoders that read every frame when they are opened then read one. False, with out empty, for bytes
// that are no GIF or end before the first image does.
bool GifFirstFrame(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);
// A copy of a file of several frames that holds, for a decoder, only the first one, which alone was
// judged: GifFirstFrame's cut, a TIFF whose first directory links to no other, an icon whose directory
// counts one entry. False, with out empty, for a file of one frame or of another format.
bool FirstFrameCopy(const uint8_t* bytes, size_t count, const ImageHeader& header, std::vector<uint8_t>& out);

// JPEG files of more scans are refused before a decoder sees them: real encoders write a few dozen at most
// (libjpeg's progressive scripts 10 for colour and at most 6 a component; mozjpeg's and jpegli's fewer),
// and a decoder works through every block of its components in each scan, so a file of thousands of
// repeated scans costs minutes. Hardened decoders cap them too (libjpeg-turbo's scan limit is 500).
constexpr uint32_t kMaxJpegScans = 100;
// The blocks all scans may visit together, which bounds the decoder's work on large progressive pictures.
// Measured in wine's decoder, a scan costs 110 ns a block (refinement scans 260 ns) on a machine loaded
// about threefold, so the worst file allowed stays near 1.5 s unloaded; the 10 scans of libjpeg's script
// over a 48-megapixel colour photograph visit 6 to 11 million blocks, and a 4000 x 4000 grey picture may
// have 64 scans. x86, whose pictures are bounded at half the pixels and whose decoder is slower, half.
constexpr uint64_t kMaxJpegScanBlocks = sizeof(void*) >= 8 ? uint64_t(16) << 20 : uint64_t(8) << 20;

// The longer side of the pixels a picture stores; larger frames are scaled down to it while they decode.
constexpr uint32_t kMaxStoredSide = 4096;
// What decoding a frame may cost at most: its pixels as a decoder holds them whole. Measured under wine,
// whose decoders hold the frame at about 6 to 7 bytes a pixel all told, this keeps one picture near 350 MB
// on x64 (an 8000 x 6000 photograph passes); x86 shares 2 GB of address space with its host, so half.
constexpr uint64_t kMaxDecodeBytes = sizeof(void*) >= 8 ? uint64_t(192) << 20 : uint64_t(96) << 20;

// The pixel size a w x h frame is stored at: its own, or scaled so that the longer side is kMaxStoredSide
// (exact integer scaling, each side at least 1).
void StoredSize(uint32_t w, uint32_t h, uint32_t& storedW, uint32_t& storedH);
// Bytes of a w x h frame's stored pixels (32 bits each).
uint64_t StoredBytes(uint32_t w, uint32_t h);
// True when decoding a w x h frame of bytesPerPixel stays within kMaxDecodeBytes (and neither side is 0).
bool DecodeFitsBound(uint32_t w, uint32_t h, uint32_t bytesPerPixel);
