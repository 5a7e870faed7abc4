#include "layout/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "layout/LayoutInternal.h"


namespace {

// Texts up to this length (words, list numbers, glyphs) recur throughout a document and on every hit
// test, so their widths are cached; longer texts rarely repeat and would only fill the cache.
constexpr int kMaxCachedTextLength = 24;

// Past this many distinct short texts the cache stops growing and further texts are measured each time: a
// million words is more than any real document holds, and a hostile one cannot fill the memory with them.
constexpr size_t kMaxCachedWidths = size_t(1) << 20;

// The cache's first table; it doubles whenever it is half full.
constexpr size_t kFirstCacheSlots = 1024;

uint32_t HashText(int font, const wchar_t* chars, int length) {
    uint32_t h = 2166136261u ^ uint32_t(font);  // FNV-1a over the font and the UTF-16 units
    for (int i = 0; i < length; ++i) h = (h ^ uint32_t(uint16_t(chars[i]))) * 16777619u;
    return h;
}

// Characters whose widths GDI gives as the sum of their advances: Latin, Greek, Cyrillic and general
// punctuation, less controls, the soft hyphen, combining marks, zero-width and bidi controls and the line and
// paragraph separators. Scripts that are shaped and marks that combine are measured by GDI.
bool MayBeSummed(wchar_t c) {
    if (c < 0x20) return false;
    if (c < 0x7F) return true;
    if (c < 0xA0 || c == 0xAD) return false;
    if (c < 0x300) return true;
    if (c < 0x370) return false;
    if (c < 0x483) return true;
    if (c < 0x48A) return false;
    if (c < 0x530) return true;
    if (c < 0x2010) return false;
    return (c < 0x2028 || c > 0x202F) && c < kSummedChars;
}

// The advance of one character in the font selected into the DC, when measuring it once, twice and three
// times over gives its advance each time and nothing beside (no overhang, no glyph of another font).
int16_t MeasureAdvance(HDC dc, wchar_t c) {
    if (!MayBeSummed(c)) return kMeasuredByGdi;
    WORD glyph = 0;
    if (GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != 1 || glyph == 0xFFFF)
        return kMeasuredByGdi;
    const wchar_t three[3] = {c, c, c};
    SIZE one = {0, 0}, two = {0, 0}, all = {0, 0};
    if (!GetTextExtentPoint32W(dc, three, 1, &one) || !GetTextExtentPoint32W(dc, three, 2, &two) ||
        !GetTextExtentPoint32W(dc, three, 3, &all))
        return kMeasuredByGdi;
    if (one.cx < 0 || one.cx > 0x7FFF || two.cx != 2 * one.cx || all.cx != 3 * one.cx) return kMeasuredByGdi;
    return int16_t(one.cx);
}

// LOGFONT face names hold 31 characters and the terminator.
constexpr size_t kMaxFaceLength = 31;

}  // namespace

void WidthCache::clear() {
    std::fill(slots.begin(), slots.end(), Slot());
    chars.clear();
    count = 0;
}

WidthCache::Slot* WidthCache::Lookup(int font, const wchar_t* text, int length, bool add) {
    if (font < 0 || font >= 0xFFFF || length < 0 || length > 0xFFFF) return nullptr;
    const uint32_t hash = HashText(font, text, length);
    auto probe = [&]() -> size_t {  // the slot of the text, or the free slot where it would go
        const size_t mask = slots.size() - 1;
        size_t i = hash & mask;
        for (; slots[i].font != 0; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.hash == hash && slot.font == font + 1 && slot.length == length &&
                std::equal(text, text + length, chars.data() + slot.offset))
                break;
        }
        return i;
    };
    if (!slots.empty()) {
        const size_t i = probe();
        if (slots[i].font != 0) return &slots[i];
    }
    if (!add || count >= kMaxCachedWidths) return nullptr;
    if (2 * (count + 1) > slots.size()) {
        std::vector<Slot> old(std::max(kFirstCacheSlots, 2 * slots.size()));
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.font == 0) continue;
            size_t i = slot.hash & mask;
            while (slots[i].font != 0) i = (i + 1) & mask;
            slots[i] = slot;
        }
    }
    Slot& slot = slots[probe()];
    slot.hash = hash;
    slot.offset = uint32_t(chars.size());
    slot.width = 0;
    slot.font = uint16_t(font + 1);
    slot.length = uint16_t(length);
    chars.insert(chars.end(), text, text + length);
    ++count;
    return &slot;
}

bool WidthCache::Find(int font, const wchar_t* text, int length, int& width) const {
    const Slot* slot = const_cast<WidthCache*>(this)->Lookup(font, text, length, false);
    if (slot) width = slot->width;
    return slot != nullptr;
}

void WidthCache::Insert(int font, const wchar_t* text, int length, int width) {
    if (Slot* slot = Lookup(font, text, length, true)) slot->width = width;
}

int& WidthCache::operator[](const std::wstring& key) {
    Slot* slot = key.empty() ? nullptr : Lookup(int(uint16_t(key[0])) - 1, key.data() + 1, int(key.size()) - 1, true);
    static int unstored;
    if (!slot) return unstored = 0;
    return slot->width;
}

Layout::Layout() : memoryCeiling(kLayoutRecordCeiling), scratch(std::make_unique<LayoutScratch>()) {
    measureDC = CreateCompatibleDC(nullptr);
}

Layout::~Layout() {
    Clear();
    if (measureDC) DeleteDC(measureDC);
}

void Layout::Clear() {
    if (measureDC) SelectObject(measureDC, GetStockObject(SYSTEM_FONT));
    selectedFont = -1;
    for (const LayoutFont& f : fonts)
        if (f.font) DeleteObject(f.font);
    fonts.clear();
    widthCache.clear();
    work = LayoutWork();
    diagrams.clear();
    printedDiagrams.clear();
    truncated = false;
    cancelled = false;
    stringBytes = 0;
    // Buffers grown by one document are not kept for the next one, which may be far smaller.
    if (scratch) ReleaseScratch(*scratch);
    paintGroups.clear();
    paintTree.clear();
    lineReach.clear();
    runs.clear();
    titles.clear();
    textRunOrder.clear();
    lines.clear();
    text.clear();
    breakFeeds.clear();
    labelText.clear();
    headingY.clear();
    anchors.clear();
    width = 0;
    height = 0;
    wordCount = 0;
    lineCount = 0;
}

void Layout::SetFaces(const RenderStyle& style) {
    faces[FaceIndex::Text] = style.textFace;
    faces[FaceIndex::Code] = style.codeFace;
    faces[FaceIndex::Icon] = style.iconFace;
    faces[FaceIndex::Rtl] = style.rtlFace.empty() ? style.textFace : style.rtlFace;
}

namespace {

// The font of the list most like the one asked for: the same face, weight and slant before any other, then
// the nearest size. The list is not empty.
int NearestFont(const std::vector<LayoutFont>& fonts, int faceIndex, int pixelSize, bool bold, bool italic) {
    auto distance = [&](const LayoutFont& f) {
        const int64_t unlike =
            (f.faceIndex != faceIndex) * 4 + (f.bold != uint8_t(bold)) * 2 + (f.italic != uint8_t(italic));
        return unlike * (int64_t(1) << 32) + std::abs(int64_t(f.pixelSize) - pixelSize);
    };
    size_t best = 0;
    for (size_t i = 1; i < fonts.size(); ++i)
        if (distance(fonts[i]) < distance(fonts[best])) best = i;
    return int(best);
}

}  // namespace

int Layout::GetFont(int faceIndex, int pixelSize, bool bold, bool italic) {
    for (size_t i = 0; i < fonts.size(); ++i) {
        const LayoutFont& f = fonts[i];
        if (f.faceIndex == faceIndex && f.pixelSize == pixelSize && f.bold == uint8_t(bold) &&
            f.italic == uint8_t(italic))
            return int(i);
    }
    if (fonts.size() >= kMaxLayoutFonts) return NearestFont(fonts, faceIndex, pixelSize, bold, italic);
    LOGFONTW lf = {};
    lf.lfHeight = -pixelSize;
    lf.lfWeight = bold ? 600 : 400;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    const std::wstring& face = faces[std::clamp(faceIndex, 0, 3)];
    face.copy(lf.lfFaceName, std::min(face.size(), kMaxFaceLength));
    // The entry is stored before its font is made, so that a made font is always deleted with the others,
    // even when there is no memory left to store it.
    fonts.emplace_back();
    LayoutFont& entry = fonts.back();
    entry.faceIndex = faceIndex;
    entry.pixelSize = pixelSize;
    entry.bold = uint8_t(bold);
    entry.italic = uint8_t(italic);
    // A font that cannot be made is stored as it is; GDI then measures with the font already selected.
    entry.font = CreateFontIndirectW(&lf);
    TEXTMETRICW tm = {};
    HGDIOBJ previous = SelectObject(measureDC, entry.font);
    GetTextMetricsW(measureDC, &tm);
    if (previous) SelectObject(measureDC, previous);
    selectedFont = -1;
    entry.ascent = tm.tmAscent;
    entry.descent = tm.tmDescent;
    entry.height = tm.tmHeight;
    return int(fonts.size() - 1);
}

namespace {

// SumAdvances, measuring the advances not yet known.
int SumAdvancesLearning(Layout& layout, int fontIndex, const wchar_t* chars, int length, int maxExtent, int& width) {
    std::vector<int16_t>& advances = layout.fonts[size_t(fontIndex)].advances;
    int sum = 0;
    for (int i = 0; i < length; ++i) {
        const wchar_t c = chars[i];
        if (c >= kSummedChars) return -1;
        int16_t& advance = advances[c];
        if (advance == kUnknownAdvance) {
            if (fontIndex != layout.selectedFont) {
                SelectObject(layout.measureDC, layout.fonts[size_t(fontIndex)].font);
                layout.selectedFont = fontIndex;
            }
            advance = MeasureAdvance(layout.measureDC, c);
        }
        if (advance < 0) return -1;
        if (maxExtent >= 0 && sum + advance > maxExtent) {
            width = sum;
            return i;
        }
        sum += advance;
    }
    width = sum;
    return length;
}

}  // namespace

int Layout::SumAdvances(int fontIndex, const wchar_t* chars, int length, int maxExtent, int& width) {
    width = 0;
    if (!sumAdvances || fontIndex < 0 || size_t(fontIndex) >= fonts.size() || !fonts[size_t(fontIndex)].font)
        return -1;
    std::vector<int16_t>& advances = fonts[size_t(fontIndex)].advances;
    if (advances.empty()) advances.assign(kSummedChars, kUnknownAdvance);
    int sum = 0;
    if (maxExtent < 0) {
        // Without an extent only the characters' advances matter; learning one is rare.
        for (int i = 0; i < length; ++i) {
            const wchar_t c = chars[i];
            if (c >= kSummedChars) return -1;
            int advance = advances[c];
            if (advance == kUnknownAdvance)
                return SumAdvancesLearning(*this, fontIndex, chars, length, maxExtent, width);
            if (advance < 0) return -1;
            sum += advance;
        }
        width = sum;
        return length;
    }
    return SumAdvancesLearning(*this, fontIndex, chars, length, maxExtent, width);
}

int Layout::MeasureText(int fontIndex, const wchar_t* chars, int length) {
    if (length < 1) return 0;
    // Adding up advances found in a small table is cheaper than a look-up in the cache, so texts that can be
    // summed are never cached.
    int width = 0;
    if (SumAdvances(fontIndex, chars, length, -1, width) == length) {
        ++work.measurements;
        ++work.summedMeasurements;
        work.measuredChars += length;
        return width;
    }
    const bool cacheable = length <= kMaxCachedTextLength;
    if (cacheable && widthCache.Find(fontIndex, chars, length, width)) return width;
    ++work.measurements;
    work.measuredChars += length;
    if (fontIndex != selectedFont && fontIndex >= 0 && size_t(fontIndex) < fonts.size()) {
        SelectObject(measureDC, fonts[size_t(fontIndex)].font);
        selectedFont = fontIndex;
    }
    SIZE size = {0, 0};
    GetTextExtentPoint32W(measureDC, chars, length, &size);
    // The font leads the key, so the same word in two fonts is cached twice.
    if (cacheable) widthCache.Insert(fontIndex, chars, length, int(size.cx));
    return int(size.cx);
}

int Layout::XAtOffset(const Run& run, int offset) {
    int n = std::clamp(offset - run.textStart, 0, std::max(0, run.textLength));
    int w = 0;
    if (n > 0 && run.textStart >= 0 && size_t(run.textStart) + size_t(n) <= text.size())
        w = MeasureText(run.font, text.data() + run.textStart, n);
    return run.rtl ? run.rect.right - w : run.rect.left + w;
}

namespace {

// The room an array of a layout takes when it next grows, twice its room as push_back and GrowTowardCeiling
// grow it (never past its ceiling and headroom), once it has less than kNoticeRoom left or GrowTowardCeiling
// would grow it; 0 before, and once it is at its ceiling.
template <typename Array>
size_t NextGrowthBytes(const Array& array, size_t ceiling) {
    constexpr size_t kFirstRoom = 16;
    const size_t capacity = array.capacity();
    const bool towardCeiling = 2 * capacity >= ceiling && array.size() + kLayoutHeadroom > capacity;
    if (capacity >= ceiling + kLayoutHeadroom || (!towardCeiling && array.size() + kNoticeRoom <= capacity)) return 0;
    return std::min(std::max(2 * capacity, kFirstRoom), ceiling + kLayoutHeadroom) * sizeof(typename Array::value_type);
}

// The same for a chunked array: one more chunk once it has less than kNoticeRoom left.
template <typename T, size_t kShift>
size_t NextGrowthBytes(const ChunkedVector<T, kShift>& array, size_t ceiling) {
    if (array.capacity() >= ceiling + kLayoutHeadroom || array.size() + kNoticeRoom <= array.capacity()) return 0;
    return array.NextChunkSize() * sizeof(T);
}

}  // namespace

std::wstring_view Layout::LabelOf(const Run& run) const {
    if (!run.label.empty() || run.textLength <= 0 || run.textStart < 0 ||
        size_t(run.textStart) + size_t(run.textLength) > labelText.size())
        return run.label.view();
    return std::wstring_view(labelText).substr(size_t(run.textStart), size_t(run.textLength));
}

void Layout::SetLabel(Run& run, std::wstring_view label) {
    if (label.size() <= CompactWString::kInlineUnits) {
        run.label = label;
        run.textStart = run.textLength = 0;
        return;
    }
    const size_t start = labelText.size();
    labelText.append(label);
    run.label.clear();
    run.textStart = int(start);
    run.textLength = int(label.size());
}

size_t LayoutBytes(const Layout& layout) {
    const size_t held = layout.runs.capacity() * sizeof(Run) + layout.textRunOrder.capacity() * sizeof(int) +
                        layout.lines.capacity() * sizeof(LayoutLine) + layout.text.capacity() * sizeof(wchar_t) +
                        layout.labelText.capacity() * sizeof(wchar_t) + layout.breakFeeds.capacity() * sizeof(int) +
                        layout.titles.capacity() * sizeof(std::wstring) +
                        layout.anchors.capacity() * sizeof(LayoutAnchor) + layout.headingY.capacity() * sizeof(int) +
                        layout.stringBytes + layout.widthCache.slots.capacity() * sizeof(WidthCache::Slot) +
                        layout.widthCache.chars.capacity() * sizeof(wchar_t);
    // Made by the first paint and the first point or offset query.
    const size_t indexes = (layout.runs.size() / kPaintGroupSize + 1) * kPaintIndexBytesPerGroup +
                           layout.lines.size() * sizeof(LineReach);
    constexpr size_t kUnbounded = ~size_t(0) / 4;
    const WidthCache& cache = layout.widthCache;
    // The cache's table doubles when it is half full.
    const size_t slotGrowth = 2 * (cache.size() + kNoticeRoom) > cache.slots.size()
                                  ? 2 * std::max<size_t>(cache.slots.size(), 1024) * sizeof(WidthCache::Slot)
                                  : 0;
    // The largest, kept by value: std::max of the list, or of the results by reference, goes through memory
    // on every check.
    size_t growth = slotGrowth;
    auto atLeast = [&growth](size_t bytes) { growth = bytes > growth ? bytes : growth; };
    atLeast(NextGrowthBytes(layout.runs, kMaxLayoutRuns));
    atLeast(NextGrowthBytes(layout.textRunOrder, kMaxLayoutRuns));
    atLeast(NextGrowthBytes(layout.lines, kMaxLayoutLines));
    atLeast(NextGrowthBytes(layout.text, kUnbounded));
    atLeast(NextGrowthBytes(layout.labelText, kUnbounded));
    atLeast(NextGrowthBytes(layout.breakFeeds, kUnbounded));
    atLeast(NextGrowthBytes(cache.chars, kUnbounded));
    return held + indexes + growth;
}

void ReserveLayoutRoom(Layout& layout, size_t runs) {
    const size_t orderRoom = ReservedRoom(layout.textRunOrder, runs, kMaxLayoutRuns);
    if (orderRoom == layout.textRunOrder.capacity()) return;
    // The new room, and the old room while its elements move.
    const size_t added = orderRoom * sizeof(int);
    if (LayoutBytes(layout) + added > layout.memoryCeiling) return;
    layout.textRunOrder.reserve(orderRoom);
}

void SettlePartialLayout(Layout& layout) {
    layout.truncated = true;
    ReleaseScratch(*layout.scratch);
    size_t order = 0;
    size_t keptLines = 0;
    for (const LayoutLine& line : layout.lines) {
        const size_t end = size_t(line.firstRun) + size_t(std::max(0, line.runCount));
        bool whole = line.firstRun >= 0 && end <= layout.textRunOrder.size();
        for (size_t k = size_t(std::max(0, line.firstRun)); whole && k < end; ++k)
            whole = layout.textRunOrder[k] >= 0 && size_t(layout.textRunOrder[k]) < layout.runs.size();
        if (!whole) break;
        order = end;
        ++keptLines;
    }
    layout.lines.resize(keptLines);
    layout.textRunOrder.resize(order);
    int width = layout.width;
    int height = layout.height;
    for (const Run& run : layout.runs) {
        width = std::max(width, int(run.rect.right));
        height = std::max(height, int(run.rect.bottom));
    }
    for (const LayoutLine& line : layout.lines) height = std::max(height, line.bottom);
    layout.width = width;
    layout.height = height;
}

LayoutPass::LayoutPass(Layout& target, const RenderStyle& renderStyle, bool rtlDocument)
    : layout(target),
      style(renderStyle),
      baseFontPx(std::max(6, RoundHalfAway(renderStyle.fontPx))),
      documentRtl(rtlDocument) {}
