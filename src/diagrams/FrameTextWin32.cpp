#include "diagrams/FrameText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/ScopedWin.h"
#include "diagrams/FrameGlyphs.h"

namespace {

// Text taller than this in device pixels is left to GDI+: its glyphs would crowd the cache, and such text
// is rare enough not to matter for speed.
constexpr int kMaxEmPixels = 160;
// The format flags the fast path places a line for: the others change direction, measure or draw
// differently.
constexpr INT kPlainFormatFlags = Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip |
                                  Gdiplus::StringFormatFlagsLineLimit | Gdiplus::StringFormatFlagsNoFitBlackBox;
// A glyph index that marks a character the font lacks (GGI_MARK_NONEXISTING_GLYPHS).
constexpr WORD kMissingGlyph = 0xFFFF;

struct Glyph {
    int left = 0, top = 0;  // of the coverage, from the pen position on the baseline; y grows downwards
    int width = 0, height = 0;
    int advance = 0;
    std::vector<uint8_t> levels;  // rows of `width` bytes, 0 to 64
};

struct CachedFont {
    LOGFONTW logFont{};
    AutoDeleteObject<HFONT> font;
    bool usable = false;  // GDI made the face the GDI+ font draws with
    int ascent = 0, height = 0;
    std::unordered_map<wchar_t, WORD> glyphIndex;
    std::unordered_map<WORD, Glyph> glyphs;
};

struct GlyphCache {
    std::mutex mutex;
    std::unique_ptr<AutoDeleteDC> dc;
    std::vector<std::unique_ptr<CachedFont>> fonts;
    size_t bytes = 0;
    size_t glyphs = 0;
    // Reused from one string to the next.
    std::vector<WORD> indices;
    std::vector<const Glyph*> line;
    CoverageMask mask;
    ~GlyphCache();
};

bool g_cacheClosed = false;
GlyphCache g_cache;

GlyphCache::~GlyphCache() { g_cacheClosed = true; }

// Frees every glyph and font; the memory context stays for the next string.
void EmptyCache(GlyphCache& cache) {
    cache.fonts.clear();
    cache.bytes = cache.glyphs = 0;
    cache.indices = std::vector<WORD>();
    cache.line = std::vector<const Glyph*>();
    cache.mask = CoverageMask();
}

bool SameFont(const LOGFONTW& a, const LOGFONTW& b) {
    return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfCharSet == b.lfCharSet && std::wcscmp(a.lfFaceName, b.lfFaceName) == 0;
}

// True when GDI found the face GDI+ draws with: the same em square, and an ascent within a pixel of the one
// GDI+'s design metrics give at this size. A name GDI does not know would quietly give another face.
bool SameFace(HDC dc, const Gdiplus::Font& font, const LOGFONTW& logFont) {
    Gdiplus::FontFamily family;
    if (font.GetFamily(&family) != Gdiplus::Ok) return false;
    const INT style = font.GetStyle();
    const double em = family.GetEmHeight(style), cellAscent = family.GetCellAscent(style);
    OUTLINETEXTMETRICW metrics{};
    metrics.otmSize = sizeof metrics;
    if (!(em > 0) || !GetOutlineTextMetricsW(dc, sizeof metrics, &metrics)) return false;
    const double ascent = cellAscent * -logFont.lfHeight / em;
    return metrics.otmEMSquare == UINT(em) && std::fabs(metrics.otmTextMetrics.tmAscent - ascent) <= 1.5;
}

// The cached font for the logical font, made when there is none; null when GDI cannot make it, or makes
// another face than the GDI+ font's (remembered, so that the font is not tried again).
CachedFont* FindFont(GlyphCache& cache, const Gdiplus::Font& font, const LOGFONTW& logFont) {
    for (const auto& f : cache.fonts)
        if (SameFont(f->logFont, logFont)) return f->usable ? f.get() : nullptr;
    if (cache.fonts.size() >= kMaxFrameTextFonts) EmptyCache(cache);
    auto entry = std::make_unique<CachedFont>();
    entry->logFont = logFont;
    entry->font.handle = CreateFontIndirectW(&logFont);
    if (!entry->font) return nullptr;
    {
        ScopedSelectObject select(*cache.dc, entry->font);
        TEXTMETRICW metrics{};
        entry->usable = GetTextMetricsW(*cache.dc, &metrics) && SameFace(*cache.dc, font, logFont);
        entry->ascent = metrics.tmAscent;
        entry->height = metrics.tmHeight;
    }
    cache.fonts.push_back(std::move(entry));
    return cache.fonts.back()->usable ? cache.fonts.back().get() : nullptr;
}

// Looks up the glyph of every character, asking GDI once for all the characters not yet known; false when
// the font lacks one of them (GDI+ would draw it from another font).
bool GlyphIndices(GlyphCache& cache, CachedFont& font, const std::wstring& text, std::vector<WORD>& indices) {
    indices.resize(text.size());
    std::wstring unknown;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto known = font.glyphIndex.find(text[i]);
        if (known == font.glyphIndex.end()) {
            unknown += text[i];
            indices[i] = kMissingGlyph;
        } else if ((indices[i] = known->second) == kMissingGlyph) {
            return false;
        }
    }
    if (!unknown.empty()) {
        std::vector<WORD> found(unknown.size());
        ScopedSelectObject select(*cache.dc, font.font);
        if (GetGlyphIndicesW(*cache.dc, unknown.c_str(), int(unknown.size()), found.data(),
                             GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return false;
        for (size_t i = 0; i < unknown.size(); ++i) font.glyphIndex[unknown[i]] = found[i];
        for (size_t i = 0; i < text.size(); ++i)
            if (indices[i] == kMissingGlyph) indices[i] = font.glyphIndex[text[i]];
    }
    return std::find(indices.begin(), indices.end(), kMissingGlyph) == indices.end();
}

// The glyph's coverage and advance, rendered on first use; null when GDI cannot render it.
const Glyph* FindGlyph(GlyphCache& cache, CachedFont& font, WORD index) {
    const auto known = font.glyphs.find(index);
    if (known != font.glyphs.end()) return &known->second;
    ScopedSelectObject select(*cache.dc, font.font);
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    const UINT format = GGO_GRAY8_BITMAP | GGO_GLYPH_INDEX;
    const DWORD size = GetGlyphOutlineW(*cache.dc, index, format, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) return nullptr;
    Glyph glyph;
    glyph.advance = metrics.gmCellIncX;
    if (size > 0) {
        const int stride = int((metrics.gmBlackBoxX + 3) & ~3u);
        if (size_t(stride) * metrics.gmBlackBoxY > size) return nullptr;
        std::vector<uint8_t> rows(size);
        if (GetGlyphOutlineW(*cache.dc, index, format, &metrics, size, rows.data(), &identity) == GDI_ERROR)
            return nullptr;
        glyph.left = metrics.gmptGlyphOrigin.x;
        glyph.top = -metrics.gmptGlyphOrigin.y;
        glyph.width = int(metrics.gmBlackBoxX);
        glyph.height = int(metrics.gmBlackBoxY);
        glyph.levels.resize(size_t(glyph.width) * size_t(glyph.height));
        for (int y = 0; y < glyph.height; ++y)
            std::memcpy(glyph.levels.data() + size_t(y) * glyph.width, rows.data() + size_t(y) * stride,
                        size_t(glyph.width));
    }
    cache.bytes += glyph.levels.size() + sizeof(Glyph);
    ++cache.glyphs;
    return &font.glyphs.emplace(index, std::move(glyph)).first->second;
}

// The GDI font of a GDI+ font at the device scale; false for what the fast path does not draw.
bool DeviceFont(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, double scale, LOGFONTW& logFont) {
    if (font.GetUnit() != Gdiplus::UnitPixel) return false;
    if (font.GetStyle() & (Gdiplus::FontStyleUnderline | Gdiplus::FontStyleStrikeout)) return false;
    const double em = double(font.GetSize()) * scale;
    if (!(em >= 1 && em <= kMaxEmPixels)) return false;
    if (font.GetLogFontW(&graphics, &logFont) != Gdiplus::Ok || !logFont.lfFaceName[0]) return false;
    logFont.lfHeight = -int(std::floor(em + 0.5));
    logFont.lfWidth = 0;
    logFont.lfEscapement = logFont.lfOrientation = 0;
    logFont.lfUnderline = logFont.lfStrikeOut = FALSE;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = ANTIALIASED_QUALITY;
    return true;
}

bool Unclipped(Gdiplus::Graphics& graphics) {
    Gdiplus::Region clip;
    return graphics.GetClip(&clip) == Gdiplus::Ok && clip.IsInfinite(&graphics);
}

}  // namespace

bool DrawFrameText(Gdiplus::Graphics& graphics, const std::wstring& text, const Gdiplus::Font& font,
                   const Gdiplus::RectF& rect, const Gdiplus::StringFormat& format, bool typographic, uint32_t colour) {
    if (text.empty()) return true;
    const FramePixels* frame = FrameOf(graphics);
    if (!frame || !frame->bits || !IsSimpleText(text.data(), text.size())) return false;
    DeviceMapping device;
    if (!MapToDevice(graphics, device) || device.sx != device.sy) return false;
    const Gdiplus::TextRenderingHint hint = graphics.GetTextRenderingHint();
    if (hint != Gdiplus::TextRenderingHintAntiAliasGridFit && hint != Gdiplus::TextRenderingHintAntiAlias) return false;
    if (graphics.GetCompositingMode() != Gdiplus::CompositingModeSourceOver || !Unclipped(graphics)) return false;
    const INT flags = format.GetFormatFlags();
    if ((flags & ~kPlainFormatFlags) || !(flags & Gdiplus::StringFormatFlagsNoClip)) return false;
    if (format.GetHotkeyPrefix() != Gdiplus::HotkeyPrefixNone && text.find(L'&') != std::wstring::npos) return false;
    LOGFONTW logFont{};
    if (!DeviceFont(graphics, font, device.sx, logFont)) return false;

    std::lock_guard<std::mutex> lock(g_cache.mutex);
    if (g_cacheClosed) return false;
    if (!g_cache.dc) {
        auto dc = std::make_unique<AutoDeleteDC>(nullptr);
        if (!dc->hdc) return false;
        g_cache.dc = std::move(dc);
    }
    if (g_cache.bytes > kMaxFrameTextBytes || g_cache.glyphs > kMaxFrameTextGlyphs) EmptyCache(g_cache);
    CachedFont* cached = FindFont(g_cache, font, logFont);
    if (!cached) return false;
    std::vector<WORD>& indices = g_cache.indices;
    std::vector<const Glyph*>& glyphs = g_cache.line;
    if (!GlyphIndices(g_cache, *cached, text, indices)) return false;
    glyphs.clear();
    // A line that outgrows its box goes to GDI+ (which breaks or cuts it) before more of its glyphs are made.
    const double padding = typographic ? 0 : double(font.GetSize()) / 6;
    const double room = (double(rect.Width) - 2 * padding) * device.sx;
    int lineWidth = 0;
    for (const WORD index : indices) {
        const Glyph* glyph = FindGlyph(g_cache, *cached, index);
        if (!glyph || g_cache.bytes > 2 * kMaxFrameTextBytes || g_cache.glyphs > 2 * kMaxFrameTextGlyphs) return false;
        glyphs.push_back(glyph);
        lineWidth += glyph->advance;
        if (lineWidth > room) return false;
    }

    TextLineBox box;
    box.x = rect.X;
    box.y = rect.Y;
    box.width = rect.Width;
    box.height = rect.Height;
    box.scaleX = device.sx;
    box.scaleY = device.sy;
    box.offsetX = device.dx;
    box.offsetY = device.dy;
    box.padding = padding;
    box.alignment = int(format.GetAlignment());
    box.lineAlignment = int(format.GetLineAlignment());
    box.lineLimit = (flags & Gdiplus::StringFormatFlagsLineLimit) != 0;
    int x = 0, y = 0;
    if (!PlaceTextLine(box, lineWidth, cached->height, cached->ascent, x, y)) return false;

    // Glyphs whose boxes keep apart are blended one by one. Where boxes overlap, GDI+ adds up the glyphs'
    // coverage first and blends the sum, and so does this, in a mask over the ink's extent in the frame.
    int left = frame->width, top = frame->height, right = 0, bottom = 0;
    bool overlapping = false;
    int pen = x;
    for (const Glyph* glyph : glyphs) {
        if (glyph->width > 0) {
            overlapping = overlapping || pen + glyph->left < right;
            left = std::min(left, std::max(pen + glyph->left, 0));
            top = std::min(top, std::max(y + glyph->top, 0));
            right = std::max(right, std::min(pen + glyph->left + glyph->width, frame->width));
            bottom = std::max(bottom, std::min(y + glyph->top + glyph->height, frame->height));
        }
        pen += glyph->advance;
    }
    if (left >= right || top >= bottom) return true;  // nothing within the frame
    ClaimFramePixels(*frame, left, top, right, bottom, false);
    if (!overlapping) {
        pen = x;
        for (const Glyph* glyph : glyphs) {
            BlendLevels(frame->bits, frame->width, frame->height, pen + glyph->left, y + glyph->top, glyph->width,
                        glyph->height, glyph->width, glyph->levels.data(), colour);
            pen += glyph->advance;
        }
        return true;
    }
    CoverageMask& mask = g_cache.mask;
    ResetCoverage(mask, left, top, right, bottom);
    pen = x;
    for (const Glyph* glyph : glyphs) {
        if (glyph->width > 0)
            AddCoverage(mask, pen + glyph->left, y + glyph->top, glyph->width, glyph->height, glyph->width,
                        glyph->levels.data());
        pen += glyph->advance;
    }
    BlendCoverage(frame->bits, frame->width, frame->height, mask, colour);
    return true;
}

void DrawDiagramString(Gdiplus::Graphics& graphics, const std::wstring& text, const Gdiplus::Font& font,
                       const Gdiplus::RectF& rect, const Gdiplus::StringFormat& format, bool typographic,
                       uint32_t colour) {
    if (DrawFrameText(graphics, text, font, rect, format, typographic, colour)) return;
    SettleFrame(graphics);
    Gdiplus::SolidBrush brush(GdiplusColor(colour));
    graphics.DrawString(text.c_str(), INT(text.size()), &font, rect, &format, &brush);
}

FrameTextCacheSize FrameTextCacheUse() {
    FrameTextCacheSize use;
    if (g_cacheClosed) return use;
    std::lock_guard<std::mutex> lock(g_cache.mutex);
    use.bytes = g_cache.bytes;
    use.glyphs = g_cache.glyphs;
    use.fonts = g_cache.fonts.size();
    return use;
}

void ReleaseFrameText() {
    if (g_cacheClosed) return;
    std::lock_guard<std::mutex> lock(g_cache.mutex);
    EmptyCache(g_cache);
    g_cache.dc.reset();
}
