#include "images/JpegDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "images/ImageHeader.h"

namespace {

// The natural (row-major) position of each coefficient in zigzag order.
constexpr uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr uint32_t kMaxComponents = 4;
constexpr uint32_t kMaxScanComponents = 4;

// ---- markers ----

// The next marker at or after `at`: a 0xFF that is neither stuffed (0xFF 0x00) nor a restart marker
// (0xD0 to 0xD7); fill bytes (0xFF 0xFF) lead to the marker behind them.
size_t NextMarker(const uint8_t* data, size_t count, size_t at) {
    while (at < count) {
        const void* ff = std::memchr(data + at, 0xFF, count - at);
        if (!ff) return count;
        at = size_t(static_cast<const uint8_t*>(ff) - data);
        if (at + 1 >= count) return count;
        const uint8_t next = data[at + 1];
        if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return at;
        at += next == 0xFF ? 1 : 2;
    }
    return count;
}

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

struct ComponentInfo {
    uint8_t id = 0;
    uint32_t h = 1, v = 1;  // sampling factors
    uint32_t tq = 0;        // quantisation table
    uint32_t blocksW = 0, blocksH = 0;  // blocks of the MCU grid (interleaved scans cover them all)
    uint32_t usedW = 0, usedH = 0;      // blocks that hold samples (what a scan of this component alone covers)
};

struct ScanInfo {
    uint32_t count = 0;
    uint32_t comp[kMaxScanComponents] = {};  // indices into the frame's components
    uint32_t ss = 0, se = 63, ah = 0, al = 0;
    uint64_t dataBytes = 0;  // of its entropy-coded data
    bool decoded = true;
};

struct Frame {
    uint32_t width = 0, height = 0;
    uint32_t count = 0;
    ComponentInfo comp[kMaxComponents];
    uint32_t hmax = 1, vmax = 1;
    uint32_t mcusX = 0, mcusY = 0;
    bool progressive = false;
    bool adobe = false;
    uint32_t transform = 0;  // Adobe's colour transform: 0 none, 1 YCbCr, 2 YCCK
    bool refines = false;    // an AC refinement scan is decoded: blocks keep which coefficients are nonzero
    std::vector<ScanInfo> scans;
};

// Visits every marker segment in order: visit(marker, at, length) for segments with a length (`at` is
// the marker, the segment's bytes follow it), and for a start of scan its entropy-coded data is skipped
// to the next marker. Bytes that are not a marker where one is due are skipped to the next 0xFF, as
// libjpeg does. False from visit stops the walk; the walk ends at the end of the image or of the bytes.
template <typename Visit>
bool WalkMarkers(const uint8_t* data, size_t count, Visit visit) {
    size_t at = 2;
    while (at + 4 <= count) {
        if (data[at] != 0xFF) {
            const void* ff = std::memchr(data + at, 0xFF, count - at);
            if (!ff) return true;
            at = size_t(static_cast<const uint8_t*>(ff) - data);
            continue;
        }
        const uint32_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return true;
        const uint32_t length = Be16(data + at + 2);
        if (length < 2 || at + 2 + length > count) return true;
        size_t next = at + 2 + length;
        if (!visit(marker, at, length, next)) return false;
        if (marker == 0xDA) next = NextMarker(data, count, next);
        at = next;
    }
    return true;
}

bool ReadFrame(const uint8_t* s, uint32_t length, Frame& f) {
    if (length < 8 || s[0] != 8) return false;  // 8-bit samples only
    f.height = Be16(s + 1);
    f.width = Be16(s + 3);
    f.count = s[5];
    if (f.width == 0 || f.height == 0 || (f.count != 1 && f.count != 3 && f.count != 4) ||
        length < 8 + 3 * f.count)
        return false;
    for (uint32_t i = 0; i < f.count; ++i) {
        ComponentInfo& c = f.comp[i];
        c.id = s[6 + 3 * i];
        c.h = s[7 + 3 * i] >> 4;
        c.v = s[7 + 3 * i] & 15;
        c.tq = s[8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) return false;
        for (uint32_t j = 0; j < i; ++j)
            if (f.comp[j].id == c.id) return false;
    }
    // A frame of one component has blocks as its MCUs, whatever its sampling factors say.
    if (f.count == 1) f.comp[0].h = f.comp[0].v = 1;
    for (uint32_t i = 0; i < f.count; ++i) {
        f.hmax = std::max(f.hmax, f.comp[i].h);
        f.vmax = std::max(f.vmax, f.comp[i].v);
    }
    f.mcusX = (f.width + 8 * f.hmax - 1) / (8 * f.hmax);
    f.mcusY = (f.height + 8 * f.vmax - 1) / (8 * f.vmax);
    for (uint32_t i = 0; i < f.count; ++i) {
        ComponentInfo& c = f.comp[i];
        c.blocksW = f.mcusX * c.h;
        c.blocksH = f.mcusY * c.v;
        const uint32_t samplesW = uint32_t((uint64_t(f.width) * c.h + f.hmax - 1) / f.hmax);
        const uint32_t samplesH = uint32_t((uint64_t(f.height) * c.v + f.vmax - 1) / f.vmax);
        c.usedW = (samplesW + 7) / 8;
        c.usedH = (samplesH + 7) / 8;
    }
    return true;
}

bool ReadScanHeader(const uint8_t* s, uint32_t length, const Frame& f, ScanInfo& scan) {
    if (length < 6) return false;
    scan.count = s[0];
    if (scan.count < 1 || scan.count > kMaxScanComponents || length < 6 + 2 * scan.count) return false;
    for (uint32_t i = 0; i < scan.count; ++i) {
        uint32_t k = 0;
        while (k < f.count && f.comp[k].id != s[1 + 2 * i]) ++k;
        if (k == f.count) return false;
        scan.comp[i] = k;
    }
    const uint8_t* p = s + 1 + 2 * scan.count;
    scan.ss = p[0];
    scan.se = p[1];
    scan.ah = p[2] >> 4;
    scan.al = p[2] & 15;
    if (!f.progressive) {
        scan.ss = 0;
        scan.se = 63;
        scan.ah = scan.al = 0;
        return true;
    }
    // Progressive: a DC scan carries coefficient 0 alone, an AC scan one component's band.
    if (scan.ss > scan.se || scan.se > 63 || scan.al > 13 || scan.ah > 13) return false;
    if (scan.ss == 0 && scan.se != 0) return false;
    if (scan.ss > 0 && scan.count != 1) return false;
    return true;
}

// Reads the frame and every scan header; false for what this decoder does not read.
bool ReadStructure(const uint8_t* data, size_t count, Frame& f) {
    if (count < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    bool haveFrame = false, ok = true;
    WalkMarkers(data, count, [&](uint32_t marker, size_t at, uint32_t length, size_t& next) {
        const uint8_t* s = data + at + 4;
        const uint32_t body = length - 2;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (haveFrame) return true;  // a second frame is not shown
            // Baseline, extended sequential and progressive Huffman frames only.
            if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) return ok = false;
            f.progressive = marker == 0xC2;
            haveFrame = true;
            return ok = ReadFrame(s, length, f);
        }
        if (marker == 0xEE && body >= 12 && std::memcmp(s, "Adobe", 5) == 0) {
            f.adobe = true;
            f.transform = s[11];
        }
        if (marker == 0xDA) {
            if (!haveFrame) return ok = false;
            ScanInfo scan;
            if (!ReadScanHeader(s, length, f, scan)) return ok = false;
            if (f.scans.size() >= kMaxJpegScans) return ok = false;
            scan.dataBytes = NextMarker(data, count, next) - next;
            f.scans.push_back(scan);
        }
        return true;
    });
    return ok && haveFrame && !f.scans.empty();
}

// The blocks a scan visits: each MCU's blocks when interleaved, else its component's own.
uint64_t ScanBlocks(const Frame& f, const ScanInfo& scan) {
    if (scan.count == 1) return uint64_t(f.comp[scan.comp[0]].usedW) * f.comp[scan.comp[0]].usedH;
    uint64_t perMcu = 0;
    for (uint32_t i = 0; i < scan.count; ++i) perMcu += uint64_t(f.comp[scan.comp[i]].h) * f.comp[scan.comp[i]].v;
    return uint64_t(f.mcusX) * f.mcusY * perMcu;
}

// The samples a block side of a component gives at a frame's block side: a subsampled component is
// decoded larger instead of being stretched, where its factors divide the largest ones, up to 8. A frame
// long enough to be decoded at an eighth for its size alone gives every component's DC alone, so that no
// AC scan is decoded at all: its colour at a sixteenth is still as fine as the picture is shown.
uint32_t ComponentSide(const Frame& f, uint32_t c, uint32_t side) {
    const ComponentInfo& ci = f.comp[c];
    const bool longFrame = uint64_t(std::max(f.width, f.height)) >= uint64_t(kMinReducedSide) * 8;
    if ((side == 1 && longFrame) || f.hmax % ci.h != 0 || f.vmax % ci.v != 0) return side;
    return std::min<uint32_t>(8, side * std::min(f.hmax / ci.h, f.vmax / ci.v));
}

// The highest zigzag index kept at a reduction: coefficients of row and column below 8 / reduction.
uint32_t LastKeptIndex(uint32_t side) {
    uint32_t last = 0;
    for (uint32_t z = 0; z < 64; ++z)
        if (kNatural[z] / 8 < side && kNatural[z] % 8 < side) last = z;
    return last;
}

// Marks the scans a decode at this block side needs: every DC scan, and each AC scan whose band holds
// kept coefficients or which a later refinement needs (a refinement scan reads a correction bit for each
// coefficient already nonzero in its band, so it needs what every earlier scan of that band did).
void MarkDecodedScans(Frame& f, uint32_t side) {
    uint32_t needed[kMaxComponents];
    for (uint32_t c = 0; c < f.count; ++c) needed[c] = LastKeptIndex(ComponentSide(f, c, side));
    f.refines = false;
    for (size_t i = f.scans.size(); i-- > 0;) {
        ScanInfo& scan = f.scans[i];
        scan.decoded = true;
        if (!f.progressive || scan.ss == 0) continue;
        uint32_t& upTo = needed[scan.comp[0]];
        scan.decoded = scan.ss <= upTo;
        if (scan.decoded && scan.ah > 0) {
            upTo = std::max(upTo, scan.se);
            f.refines = true;
        }
    }
}

bool Plan(Frame& f, uint64_t maxStoredBytes, JpegPlan& plan) {
    plan.readable = true;
    plan.width = f.width;
    plan.height = f.height;
    plan.components = f.count;
    plan.progressive = f.progressive;
    plan.scans = uint32_t(f.scans.size());
    const uint32_t longer = std::max(f.width, f.height);
    uint32_t reduction = 1;
    if (longer > kMaxStoredSide)
        while (reduction < 8 && uint64_t(longer) >= uint64_t(kMinReducedSide) * reduction * 2) reduction *= 2;
    // A single interleaved scan of a sequential frame decodes a band of blocks at a time; every other
    // frame holds the kept coefficients of all its blocks until its last scan.
    const bool banded = !f.progressive && f.scans.size() == 1 && f.scans[0].count == f.count;
    for (; reduction <= 8; reduction *= 2) {
        const uint32_t side = 8 / reduction;
        plan.reduction = reduction;
        plan.reducedWidth = (f.width + reduction - 1) / reduction;
        plan.reducedHeight = (f.height + reduction - 1) / reduction;
        StoredSize(plan.reducedWidth, plan.reducedHeight, plan.storedWidth, plan.storedHeight);
        MarkDecodedScans(f, side);
        plan.blockVisits = 0;
        plan.work = 0;
        plan.dataBytes = 0;
        for (const ScanInfo& scan : f.scans) {
            if (!scan.decoded) continue;
            const uint64_t blocks = ScanBlocks(f, scan);
            plan.blockVisits += blocks;
            plan.work += blocks * kBlockWork;
            plan.dataBytes += scan.dataBytes;
        }
        uint64_t memory = uint64_t(plan.reducedWidth) * 4 * 2 + uint64_t(plan.storedWidth) * 12;
        for (uint32_t c = 0; c < f.count; ++c) {
            const ComponentInfo& ci = f.comp[c];
            const uint64_t blocks = uint64_t(ci.blocksW) * (banded ? ci.v : ci.blocksH);
            const uint64_t cs = ComponentSide(f, c, side);
            memory += blocks * cs * cs * 2 + (f.refines ? blocks * 8 : 0);
            memory += uint64_t(ci.blocksW) * cs * ci.v * cs;  // one band of samples
            plan.work += uint64_t(ci.blocksW) * ci.blocksH * cs * cs * kSampleWork;
        }
        plan.memoryBytes = memory;
        const uint64_t stored = uint64_t(plan.storedWidth) * plan.storedHeight * 4;
        if (plan.work <= kMaxJpegWork && memory <= kMaxJpegDecodeBytes && stored <= maxStoredBytes) return true;
    }
    return false;
}

// ---- entropy decoding ----

struct HuffTable {
    bool defined = false;
    uint16_t fast[512] = {};  // by the next 9 bits: length << 8 | symbol, 0 for longer codes
    int32_t maxCode[18] = {};
    int32_t valueOffset[18] = {};
    uint8_t symbols[256] = {};
};

bool BuildHuffTable(const uint8_t* counts, const uint8_t* symbols, uint32_t total, HuffTable& t) {
    t = HuffTable();
    std::memcpy(t.symbols, symbols, total);
    uint32_t code = 0, k = 0;
    for (uint32_t len = 1; len <= 16; ++len) {
        t.valueOffset[len] = int32_t(k) - int32_t(code);
        for (uint32_t i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
            if (code >= (1u << len)) return false;  // more codes than the length holds
            if (len <= 9) {
                const uint32_t first = code << (9 - len), n = 1u << (9 - len);
                for (uint32_t j = 0; j < n; ++j) t.fast[first + j] = uint16_t(len << 8 | symbols[k]);
            }
        }
        t.maxCode[len] = counts[len - 1] ? int32_t(code) - 1 : -1;
        code <<= 1;
    }
    t.maxCode[17] = INT32_MAX;
    t.defined = true;
    return true;
}

// Reads entropy-coded bits, taking stuffed zero bytes out. At a marker (or the end) it gives zero bits
// from then on, as libjpeg does, so damaged or short data still ends every block.
struct BitReader {
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    uint64_t buffer = 0;
    int bits = 0;
    bool atMarker = false;

    void Fill() {
        while (bits <= 56) {
            uint32_t b = 0;
            if (!atMarker && p < end) {
                b = *p;
                if (b != 0xFF) {
                    ++p;
                } else if (p + 1 < end && p[1] == 0x00) {
                    p += 2;
                } else {
                    atMarker = true;
                    b = 0;
                }
            }
            buffer |= uint64_t(b) << (56 - bits);
            bits += 8;
        }
    }
    uint32_t Peek16() {
        if (bits < 16) Fill();
        return uint32_t(buffer >> 48);
    }
    void Skip(int n) {
        buffer <<= n;
        bits -= n;
    }
    uint32_t Get(uint32_t n) {
        if (n == 0) return 0;
        if (bits < int(n)) Fill();
        const uint32_t v = uint32_t(buffer >> (64 - n));
        Skip(int(n));
        return v;
    }
    // At a restart: drops the bits left and steps over the restart marker (or to the next marker).
    void Restart() {
        buffer = 0;
        bits = 0;
        if (!atMarker) {
            while (p < end && !(p[0] == 0xFF && p + 1 < end && p[1] != 0x00)) ++p;
            if (p >= end) return;
        }
        while (p + 1 < end && p[0] == 0xFF && p[1] == 0xFF) ++p;
        if (p + 1 < end && p[1] >= 0xD0 && p[1] <= 0xD7) {
            p += 2;
            atMarker = false;
        }
    }
};

int32_t Extend(uint32_t v, uint32_t s) { return s == 0 ? 0 : v < (1u << (s - 1)) ? int32_t(v) - int32_t((1u << s) - 1) : int32_t(v); }

uint32_t DecodeSymbol(BitReader& in, const HuffTable& t) {
    const uint32_t peek = in.Peek16();
    const uint32_t fast = t.fast[peek >> 7];
    if (fast) {
        in.Skip(int(fast >> 8));
        return fast & 0xFF;
    }
    for (uint32_t len = 10; len <= 16; ++len) {
        const int32_t code = int32_t(peek >> (16 - len));
        if (code <= t.maxCode[len]) {
            in.Skip(int(len));
            return t.symbols[uint8_t(t.valueOffset[len] + code)];
        }
    }
    in.Skip(16);  // no such code: damaged data
    return 0;
}

int16_t ClampCoefficient(int32_t v) { return int16_t(std::min(32767, std::max(-32768, v))); }

struct Component {
    uint32_t h = 1, v = 1;
    uint32_t side = 8;  // samples a block side gives
    int32_t slotOfZigzag[64] = {};  // where each kept coefficient lies in a block's side x side, else -1
    uint32_t blocksW = 0, blocksH = 0, usedW = 0, usedH = 0;
    uint32_t rowsHeld = 0;                // block rows held: all, or one band
    std::vector<int16_t> coefficients;  // side x side a block, natural order within the block
    std::vector<uint64_t> nonzero;      // when refined: bit z set where coefficient z (zigzag) is nonzero
    int32_t dcPrediction = 0;
    uint32_t dcTable = 0, acTable = 0;
    uint16_t quant[64] = {};  // natural order, latched at the component's first scan
    bool quantLatched = false;
    std::vector<uint8_t> band;  // one band of samples: blocksW * side wide, v * side rows
    std::vector<uint32_t> columnOf;  // reduced column -> sample column in the band
};

// Averages rows of B, G, R into the stored size as they come: target column x takes source columns
// [x * sourceW / targetW, (x + 1) * sourceW / targetW), rows likewise.
struct Averager {
    uint32_t sourceW = 0, sourceH = 0, targetW = 0, targetH = 0;
    std::vector<uint32_t> firstColumn;  // targetW + 1
    std::vector<uint32_t> sums;         // B, G, R of each target column
    uint32_t y = 0, rowsInBin = 0, targetRow = 0;
    std::vector<uint8_t>* pixels = nullptr;

    void Start(uint32_t sw, uint32_t sh, uint32_t tw, uint32_t th, std::vector<uint8_t>& out) {
        sourceW = sw, sourceH = sh, targetW = tw, targetH = th;
        pixels = &out;
        out.assign(size_t(tw) * th * 4, 255);
        firstColumn.resize(size_t(tw) + 1);
        for (uint32_t x = 0; x <= tw; ++x) firstColumn[x] = uint32_t(uint64_t(x) * sw / tw);
        sums.assign(size_t(tw) * 3, 0);
    }
    void Row(const uint8_t* bgr) {
        if (y >= sourceH) return;
        if (sourceW == targetW && sourceH == targetH) {
            uint8_t* out = pixels->data() + size_t(y) * targetW * 4;
            for (uint32_t x = 0; x < targetW; ++x, bgr += 3, out += 4) out[0] = bgr[0], out[1] = bgr[1], out[2] = bgr[2];
            ++y;
            return;
        }
        uint32_t* sum = sums.data();
        for (uint32_t x = 0; x < targetW; ++x, sum += 3) {
            uint32_t b = 0, g = 0, r = 0;
            for (uint32_t k = firstColumn[x]; k < firstColumn[x + 1]; ++k, bgr += 3) b += bgr[0], g += bgr[1], r += bgr[2];
            sum[0] += b, sum[1] += g, sum[2] += r;
        }
        ++rowsInBin;
        ++y;
        const uint32_t next = uint32_t(uint64_t(y) * targetH / sourceH);
        if (y == sourceH || next != targetRow) {
            uint8_t* out = pixels->data() + size_t(targetRow) * targetW * 4;
            sum = sums.data();
            for (uint32_t x = 0; x < targetW; ++x, sum += 3, out += 4) {
                const uint32_t n = (firstColumn[x + 1] - firstColumn[x]) * rowsInBin;
                for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + n / 2) / n);
                sum[0] = sum[1] = sum[2] = 0;
            }
            rowsInBin = 0;
            targetRow = next;
        }
    }
};

struct Decoder {
    const uint8_t* data = nullptr;
    size_t count = 0;
    Frame frame;
    JpegPlan plan;
    uint32_t side = 8;  // samples a block side of the largest components gives after the reduction
    // By block side (1, 2, 4, 8 at 0 to 3), [x][u]: the weight of coefficient u in output sample x, the
    // mean of the 8 / side samples of the full transform that it stands for.
    float cosines[4][8][8] = {};
    Component comp[kMaxComponents];
    HuffTable dc[4], ac[4];
    uint16_t quant[4][64] = {};  // natural order
    bool quantDefined[4] = {};
    uint32_t restartInterval = 0;
    bool banded = false;
    uint32_t eobRun = 0;
    uint32_t bandsOut = 0;  // bands of MCU rows already turned into pixels
    std::vector<uint8_t> rowBgr;
    Averager averager;

    void Setup(std::vector<uint8_t>& pixels) {
        side = 8 / plan.reduction;
        constexpr double kPi = 3.14159265358979323846;
        for (uint32_t t = 0; t < 4; ++t) {
            const uint32_t n = 1u << t, m = 8 / n;
            for (uint32_t x = 0; x < n; ++x)
                for (uint32_t u = 0; u < n; ++u) {
                    double mean = 0;  // over the samples x * m .. x * m + m - 1 of the 8-point transform
                    for (uint32_t j = 0; j < m; ++j) mean += std::cos((2.0 * (x * m + j) + 1) * u * kPi / 16);
                    cosines[t][x][u] = float((u == 0 ? std::sqrt(0.5) : 1.0) / 2 * mean / m);
                }
        }
        banded = !frame.progressive && frame.scans.size() == 1 && frame.scans[0].count == frame.count;
        for (uint32_t c = 0; c < frame.count; ++c) {
            const ComponentInfo& info = frame.comp[c];
            Component& k = comp[c];
            k.h = info.h, k.v = info.v;
            k.side = ComponentSide(frame, c, side);
            for (uint32_t z = 0; z < 64; ++z) {
                const uint32_t row = kNatural[z] / 8, col = kNatural[z] % 8;
                k.slotOfZigzag[z] = row < k.side && col < k.side ? int32_t(row * k.side + col) : -1;
            }
            k.blocksW = info.blocksW, k.blocksH = info.blocksH, k.usedW = info.usedW, k.usedH = info.usedH;
            k.rowsHeld = banded ? info.v : info.blocksH;
            k.coefficients.assign(size_t(k.blocksW) * k.rowsHeld * k.side * k.side, 0);
            if (frame.refines) k.nonzero.assign(size_t(k.blocksW) * k.rowsHeld, 0);
            k.band.assign(size_t(k.blocksW) * k.side * k.v * k.side, 128);
            k.columnOf.resize(plan.reducedWidth);
            for (uint32_t x = 0; x < plan.reducedWidth; ++x)
                k.columnOf[x] = uint32_t(uint64_t(x) * info.h * k.side / (frame.hmax * side));
        }
        rowBgr.resize(size_t(plan.reducedWidth) * 3);
        averager.Start(plan.reducedWidth, plan.reducedHeight, plan.storedWidth, plan.storedHeight, pixels);
    }

    size_t BlockIndex(const Component& k, uint32_t bx, uint32_t by) const {
        return size_t(banded ? by % k.v : by) * k.blocksW + bx;
    }

    // ---- the blocks of each kind of scan ----

    void DecodeSequential(BitReader& in, Component& k, int16_t* coef) {
        std::fill(coef, coef + k.side * k.side, int16_t(0));
        const uint32_t s = DecodeSymbol(in, dc[k.dcTable]);
        const int32_t diff = s <= 15 ? Extend(in.Get(s), s) : 0;
        k.dcPrediction = std::min(1 << 20, std::max(-(1 << 20), k.dcPrediction + diff));
        coef[0] = ClampCoefficient(k.dcPrediction);
        const HuffTable& table = ac[k.acTable];
        for (uint32_t z = 1; z < 64;) {
            const uint32_t rs = DecodeSymbol(in, table);
            const uint32_t run = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (run != 15) break;
                z += 16;
                continue;
            }
            z += run;
            if (z > 63) break;
            const int32_t value = Extend(in.Get(size), size);
            if (k.slotOfZigzag[z] >= 0) coef[k.slotOfZigzag[z]] = ClampCoefficient(value);
            ++z;
        }
    }

    void DecodeDcFirst(BitReader& in, Component& k, int16_t* coef, uint64_t& nonzero, uint32_t al) {
        const uint32_t s = DecodeSymbol(in, dc[k.dcTable]);
        const int32_t diff = s <= 15 ? Extend(in.Get(s), s) : 0;
        k.dcPrediction = std::min(1 << 20, std::max(-(1 << 20), k.dcPrediction + diff));
        coef[0] = ClampCoefficient(k.dcPrediction * (1 << al));
        if (coef[0]) nonzero |= 1;
    }

    void DecodeDcRefine(BitReader& in, int16_t* coef, uint32_t al) {
        if (in.Get(1)) coef[0] = int16_t(coef[0] | (1 << al));
    }

    void DecodeAcFirst(BitReader& in, Component& k, int16_t* coef, uint64_t& nonzero, const ScanInfo& scan) {
        if (eobRun > 0) {
            --eobRun;
            return;
        }
        const HuffTable& table = ac[k.acTable];
        for (uint32_t z = scan.ss; z <= scan.se; ++z) {
            const uint32_t rs = DecodeSymbol(in, table);
            const uint32_t run = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (run < 15) {
                    eobRun = (1u << run) - 1 + in.Get(run);
                    break;
                }
                z += 15;
                continue;
            }
            z += run;
            if (z > 63) break;
            const int32_t value = Extend(in.Get(size), size) * (1 << scan.al);
            nonzero |= uint64_t(1) << z;
            if (k.slotOfZigzag[z] >= 0) coef[k.slotOfZigzag[z]] = ClampCoefficient(value);
        }
    }

    void Correct(BitReader& in, const Component& k, int16_t* coef, uint32_t z, int32_t plus) {
        if (!in.Get(1)) return;
        const int32_t slot = k.slotOfZigzag[z];
        if (slot < 0 || (coef[slot] & plus) != 0) return;
        coef[slot] = ClampCoefficient(coef[slot] + (coef[slot] >= 0 ? plus : -plus));
    }

    void DecodeAcRefine(BitReader& in, Component& k, int16_t* coef, uint64_t& nonzero, const ScanInfo& scan) {
        const int32_t plus = 1 << scan.al;
        uint32_t z = scan.ss;
        const HuffTable& table = ac[k.acTable];
        if (eobRun == 0) {
            for (; z <= scan.se; ++z) {
                const uint32_t rs = DecodeSymbol(in, table);
                int32_t run = int32_t(rs >> 4);
                const uint32_t size = rs & 15;
                int32_t value = 0;
                if (size) {
                    value = in.Get(1) ? plus : -plus;
                } else if (run != 15) {
                    eobRun = (1u << run) + in.Get(uint32_t(run));
                    break;
                }
                for (; z <= scan.se; ++z) {
                    if (nonzero >> z & 1) {
                        Correct(in, k, coef, z, plus);
                    } else {
                        if (--run < 0) break;
                    }
                }
                if (value && z <= 63) {
                    nonzero |= uint64_t(1) << z;
                    if (k.slotOfZigzag[z] >= 0) coef[k.slotOfZigzag[z]] = int16_t(value);
                }
            }
        }
        if (eobRun > 0) {
            for (; z <= scan.se; ++z)
                if (nonzero >> z & 1) Correct(in, k, coef, z, plus);
            --eobRun;
        }
    }

    void DecodeBlock(BitReader& in, const ScanInfo& scan, Component& k, uint32_t bx, uint32_t by) {
        const size_t index = BlockIndex(k, bx, by);
        int16_t* coef = k.coefficients.data() + index * k.side * k.side;
        if (!frame.progressive) return DecodeSequential(in, k, coef);
        uint64_t unused = 0;  // without refinement scans, which coefficients are nonzero matters to none
        uint64_t& nonzero = k.nonzero.empty() ? unused : k.nonzero[index];
        if (scan.ss == 0)
            return scan.ah == 0 ? DecodeDcFirst(in, k, coef, nonzero, scan.al) : DecodeDcRefine(in, coef, scan.al);
        if (scan.ah == 0) return DecodeAcFirst(in, k, coef, nonzero, scan);
        DecodeAcRefine(in, k, coef, nonzero, scan);
    }

    // ---- output ----

    // One block's samples at a block side of `side` (a constant, so that the passes unroll).
    template <uint32_t side>
    void InverseTransformOf(const int16_t* coef, const uint16_t* q, uint8_t* out, size_t stride) const {
        const float(*weights)[8] = cosines[side == 1 ? 0 : side == 2 ? 1 : side == 4 ? 2 : 3];
        // Most blocks hold a few coefficients in their first rows: the passes work through the rows that
        // hold any, and through their columns up to the last one that does.
        float scaled[64];
        uint32_t rowsUsed[8], used = 0, columns = 0;
        for (uint32_t v = 0; v < side; ++v) {
            uint32_t last = 0;
            for (uint32_t u = 0; u < side; ++u) {
                const int32_t c = coef[v * side + u];
                scaled[v * side + u] = float(c * int32_t(q[v * 8 + u]));
                if (c) last = u + 1;
            }
            if (last || v == 0) rowsUsed[used++] = v;
            columns = std::max(columns, last);
        }
        if (used == 1 && columns <= 1) {
            const int sample = int(std::lround(scaled[0] / 8 + 128));
            const uint8_t s = uint8_t(std::min(255, std::max(0, sample)));
            for (uint32_t y = 0; y < side; ++y) std::memset(out + y * stride, s, side);
            return;
        }
        float rows[64];  // [v][x]: the horizontal pass of the rows used
        for (uint32_t i = 0; i < used; ++i) {
            const float* in = scaled + rowsUsed[i] * side;
            for (uint32_t x = 0; x < side; ++x) {
                float sum = 0;
                for (uint32_t u = 0; u < columns; ++u) sum += weights[x][u] * in[u];
                rows[i * side + x] = sum;
            }
        }
        for (uint32_t y = 0; y < side; ++y) {
            float line[8];
            for (uint32_t x = 0; x < side; ++x) line[x] = 128.5f;
            for (uint32_t i = 0; i < used; ++i) {
                const float w = weights[y][rowsUsed[i]];
                for (uint32_t x = 0; x < side; ++x) line[x] += w * rows[i * side + x];
            }
            for (uint32_t x = 0; x < side; ++x) {
                const float sum = line[x];
                out[y * stride + x] = uint8_t(sum <= 0 ? 0 : sum >= 255 ? 255 : int(sum));
            }
        }
    }

    void InverseTransform(const int16_t* coef, uint32_t side, const uint16_t* q, uint8_t* out, size_t stride) const {
        switch (side) {
            case 1: return InverseTransformOf<1>(coef, q, out, stride);
            case 2: return InverseTransformOf<2>(coef, q, out, stride);
            case 4: return InverseTransformOf<4>(coef, q, out, stride);
            default: return InverseTransformOf<8>(coef, q, out, stride);
        }
    }

    void ColourRow(const uint8_t* const* samples, uint8_t* bgr) const {
        const uint32_t w = plan.reducedWidth;
        const uint32_t* col[kMaxComponents] = {};
        for (uint32_t c = 0; c < frame.count; ++c) col[c] = comp[c].columnOf.data();
        auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
        const bool rgb = frame.count == 3 && ((frame.adobe && frame.transform == 0) ||
                                              (frame.comp[0].id == 'R' && frame.comp[1].id == 'G' && frame.comp[2].id == 'B'));
        for (uint32_t x = 0; x < w; ++x, bgr += 3) {
            if (frame.count == 1) {
                bgr[0] = bgr[1] = bgr[2] = samples[0][x];
                continue;
            }
            int c0 = samples[0][col[0][x]], c1 = samples[1][col[1][x]], c2 = samples[2][col[2][x]];
            int r = c0, g = c1, b = c2;
            if (!rgb && !(frame.count == 4 && frame.transform != 2)) {
                // YCbCr (and the YCC of YCCK) to RGB, in 16-bit fixed point.
                const int cb = c1 - 128, cr = c2 - 128;
                r = c0 + ((91881 * cr + 32768) >> 16);
                g = c0 - ((22554 * cb + 46802 * cr - 32768) >> 16);
                b = c0 + ((116130 * cb + 32768) >> 16);
                r = clamp(r), g = clamp(g), b = clamp(b);
            }
            if (frame.count == 4) {
                const int k = samples[3][col[3][x]];
                // YCCK carries the colours inverted; Adobe's CMYK stores its inks inverted as well.
                if (frame.transform == 2) r = 255 - r, g = 255 - g, b = 255 - b;
                if (!frame.adobe) {
                    r = (255 - r) * (255 - k), g = (255 - g) * (255 - k), b = (255 - b) * (255 - k);
                } else {
                    r = r * k, g = g * k, b = b * k;
                }
                r = (r + 127) / 255, g = (g + 127) / 255, b = (b + 127) / 255;
            }
            bgr[0] = clamp(b), bgr[1] = clamp(g), bgr[2] = clamp(r);
        }
    }

    // Turns the band of MCU row `my` into pixel rows for the averager.
    void OutputBand(uint32_t my) {
        for (uint32_t c = 0; c < frame.count; ++c) {
            Component& k = comp[c];
            const uint16_t* q = k.quant;
            const uint32_t cs = k.side;
            const size_t stride = size_t(k.blocksW) * cs;
            for (uint32_t vy = 0; vy < k.v; ++vy) {
                const uint32_t by = my * k.v + vy;
                for (uint32_t bx = 0; bx < k.blocksW; ++bx) {
                    const int16_t* coef = k.coefficients.data() + BlockIndex(k, bx, by) * cs * cs;
                    InverseTransform(coef, cs, q, k.band.data() + vy * cs * stride + bx * cs, stride);
                }
            }
        }
        const uint32_t bandRows = frame.vmax * side;
        const uint32_t first = my * bandRows;
        const uint32_t last = std::min(plan.reducedHeight, first + bandRows);
        const uint8_t* samples[kMaxComponents] = {};
        for (uint32_t y = first; y < last; ++y) {
            for (uint32_t c = 0; c < frame.count; ++c) {
                const Component& k = comp[c];
                const uint32_t row = (y - first) * k.v * k.side / (frame.vmax * side);
                samples[c] = k.band.data() + size_t(row) * k.blocksW * k.side;
            }
            ColourRow(samples, rowBgr.data());
            averager.Row(rowBgr.data());
        }
    }

    // ---- scans ----

    void RestartIfDue(BitReader& in, uint64_t& units, uint64_t total) {
        ++units;
        if (restartInterval == 0 || units % restartInterval != 0 || units == total) return;
        in.Restart();
        eobRun = 0;
        for (uint32_t c = 0; c < frame.count; ++c) comp[c].dcPrediction = 0;
    }

    // Decodes one scan from `at`; returns where its data stopped.
    size_t DecodeScan(const ScanInfo& scan, size_t at) {
        BitReader in;
        in.p = data + at;
        in.end = data + count;
        eobRun = 0;
        for (uint32_t c = 0; c < frame.count; ++c) comp[c].dcPrediction = 0;
        uint64_t units = 0;
        if (scan.count == 1) {
            Component& k = comp[scan.comp[0]];
            const uint64_t total = uint64_t(k.usedW) * k.usedH;
            for (uint32_t by = 0; by < k.usedH; ++by) {
                for (uint32_t bx = 0; bx < k.usedW; ++bx) {
                    DecodeBlock(in, scan, k, bx, by);
                    RestartIfDue(in, units, total);
                }
                if (banded) OutputBand(by);  // a frame of one component: its blocks are its MCUs
            }
            if (banded) bandsOut = frame.mcusY;
        } else {
            const uint64_t total = uint64_t(frame.mcusX) * frame.mcusY;
            for (uint32_t my = 0; my < frame.mcusY; ++my) {
                for (uint32_t mx = 0; mx < frame.mcusX; ++mx) {
                    for (uint32_t i = 0; i < scan.count; ++i) {
                        Component& k = comp[scan.comp[i]];
                        for (uint32_t vy = 0; vy < k.v; ++vy)
                            for (uint32_t hx = 0; hx < k.h; ++hx)
                                DecodeBlock(in, scan, k, mx * k.h + hx, my * k.v + vy);
                    }
                    RestartIfDue(in, units, total);
                }
                if (banded) OutputBand(my);
            }
            if (banded) bandsOut = frame.mcusY;
        }
        return size_t(in.p - data);
    }

    bool ReadTables(uint32_t marker, const uint8_t* s, uint32_t body) {
        if (marker == 0xDB) {
            while (body > 0) {
                const uint32_t precision = s[0] >> 4, id = s[0] & 15;
                const uint32_t size = 1 + 64 * (precision ? 2 : 1);
                if (id > 3 || precision > 1 || body < size) return false;
                for (uint32_t z = 0; z < 64; ++z)
                    quant[id][kNatural[z]] = uint16_t(precision ? Be16(s + 1 + 2 * z) : s[1 + z]);
                quantDefined[id] = true;
                s += size, body -= size;
            }
        } else if (marker == 0xC4) {
            while (body > 0) {
                if (body < 17) return false;
                const uint32_t tableClass = s[0] >> 4, id = s[0] & 15;
                uint32_t total = 0;
                for (int i = 0; i < 16; ++i) total += s[1 + i];
                if (tableClass > 1 || id > 3 || total > 256 || body < 17 + total) return false;
                if (!BuildHuffTable(s + 1, s + 17, total, tableClass ? ac[id] : dc[id])) return false;
                s += 17 + total, body -= 17 + total;
            }
        } else if (marker == 0xDD) {
            if (body < 2) return false;
            restartInterval = Be16(s);
        }
        return true;
    }

    bool Run() {
        size_t scanIndex = 0;
        bool ok = true;
        WalkMarkers(data, count, [&](uint32_t marker, size_t at, uint32_t length, size_t& next) {
            const uint8_t* s = data + at + 4;
            if (marker == 0xDB || marker == 0xC4 || marker == 0xDD) return ok = ReadTables(marker, s, length - 2);
            if (marker != 0xDA) return true;
            if (scanIndex >= frame.scans.size()) return false;
            const ScanInfo& scan = frame.scans[scanIndex++];
            if (!scan.decoded) return true;
            for (uint32_t i = 0; i < scan.count; ++i) {
                Component& k = comp[scan.comp[i]];
                const uint32_t tq = frame.comp[scan.comp[i]].tq;
                if (!k.quantLatched) {
                    if (!quantDefined[tq]) return ok = false;
                    std::memcpy(k.quant, quant[tq], sizeof k.quant);
                    k.quantLatched = true;
                }
                const uint8_t tables = s[2 + 2 * i];
                k.dcTable = tables >> 4 & 3;
                k.acTable = tables & 3;
                const bool needsDc = scan.ss == 0 && scan.ah == 0;
                const bool needsAc = !frame.progressive || scan.ss > 0;
                if ((needsDc && !dc[k.dcTable].defined) || (needsAc && !ac[k.acTable].defined)) return ok = false;
            }
            next = DecodeScan(scan, next);
            return true;
        });
        if (!ok) return false;
        // Components no scan reached stay at their grey.
        for (uint32_t c = 0; c < frame.count; ++c)
            if (!comp[c].quantLatched) std::fill(comp[c].quant, comp[c].quant + 64, uint16_t(1));
        for (uint32_t my = bandsOut; my < frame.mcusY; ++my) {
            if (banded)  // the data ended before these bands: they stay grey
                for (uint32_t c = 0; c < frame.count; ++c)
                    std::fill(comp[c].coefficients.begin(), comp[c].coefficients.end(), int16_t(0));
            OutputBand(my);
        }
        return true;
    }
};

}  // namespace

bool PlanJpeg(const uint8_t* bytes, size_t count, uint64_t maxStoredBytes, JpegPlan& plan) {
    if (!bytes) return false;
    Frame frame;
    plan = JpegPlan();
    return ReadStructure(bytes, count, frame) && Plan(frame, maxStoredBytes, plan);
}

bool DecodeJpeg(const uint8_t* bytes, size_t count, uint64_t maxStoredBytes, DecodedJpeg& out) {
    out = DecodedJpeg();
    if (!bytes) return false;
    Decoder decoder;
    decoder.data = bytes;
    decoder.count = count;
    const bool planned = ReadStructure(bytes, count, decoder.frame) && Plan(decoder.frame, maxStoredBytes, decoder.plan);
    out.plan = decoder.plan;
    if (!planned) return false;
    decoder.Setup(out.pixels);
    if (!decoder.Run()) {
        // Tables missing or damaged: nothing this decoder can show.
        out.pixels = std::vector<uint8_t>();
        out.plan.readable = false;
        return false;
    }
    return true;
}
