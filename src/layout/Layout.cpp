#include "layout/Layout.h"

#include <algorithm>
#include <cmath>


namespace {

// Texts up to this length (words, list numbers, glyphs) recur throughout a document and on every hit
// test, so their widths are cached; longer texts rarely repeat and would only fill the cache.
constexpr int kMaxCachedTextLength = 24;

// LOGFONT face names hold 31 characters and the terminator.
constexpr size_t kMaxFaceLength = 31;

}  // namespace

int RoundHalfAway(double value) { return int(std::lround(value)); }

Layout::Layout() { measureDC = CreateCompatibleDC(nullptr); }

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
    paintGroups.clear();
    runs.clear();
    titles.clear();
    textRunOrder.clear();
    lines.clear();
    text.clear();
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

int Layout::GetFont(int faceIndex, int pixelSize, bool bold, bool italic) {
    for (size_t i = 0; i < fonts.size(); ++i) {
        const LayoutFont& f = fonts[i];
        if (f.faceIndex == faceIndex && f.pixelSize == pixelSize && f.bold == uint8_t(bold) &&
            f.italic == uint8_t(italic))
            return int(i);
    }
    LOGFONTW lf = {};
    lf.lfHeight = -pixelSize;
    lf.lfWeight = bold ? 600 : 400;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    const std::wstring& face = faces[std::clamp(faceIndex, 0, 3)];
    face.copy(lf.lfFaceName, std::min(face.size(), kMaxFaceLength));
    LayoutFont entry;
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
    fonts.push_back(entry);
    return int(fonts.size() - 1);
}

int Layout::MeasureText(int fontIndex, const wchar_t* chars, int length) {
    if (length < 1) return 0;
    const bool cacheable = length <= kMaxCachedTextLength;
    std::wstring key;
    if (cacheable) {
        // The font leads the key, so the same word in two fonts is cached twice.
        key.reserve(size_t(length) + 1);
        key.push_back(wchar_t(fontIndex + 1));
        key.append(chars, size_t(length));
        auto hit = widthCache.find(key);
        if (hit != widthCache.end()) return hit->second;
    }
    if (fontIndex != selectedFont && fontIndex >= 0 && size_t(fontIndex) < fonts.size()) {
        SelectObject(measureDC, fonts[size_t(fontIndex)].font);
        selectedFont = fontIndex;
    }
    SIZE size = {0, 0};
    GetTextExtentPoint32W(measureDC, chars, length, &size);
    if (cacheable) widthCache.emplace(std::move(key), int(size.cx));
    return int(size.cx);
}

int Layout::XAtOffset(const Run& run, int offset) {
    int n = std::clamp(offset - run.textStart, 0, std::max(0, run.textLength));
    int w = 0;
    if (n > 0 && run.textStart >= 0 && size_t(run.textStart) + size_t(n) <= text.size())
        w = MeasureText(run.font, text.data() + run.textStart, n);
    return run.rtl ? run.rect.right - w : run.rect.left + w;
}

LayoutPass::LayoutPass(Layout& target, const RenderStyle& renderStyle, bool rtlDocument)
    : layout(target),
      style(renderStyle),
      baseFontPx(std::max(6, RoundHalfAway(renderStyle.fontPx))),
      documentRtl(rtlDocument) {}
