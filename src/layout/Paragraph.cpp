#include "layout/Paragraph.h"

#include <usp10.h>

#include <algorithm>
#include <cwctype>
#include <functional>

#include "layout/LayoutInternal.h"
#include "layout/Pictures.h"

namespace {

constexpr int32_t kBoxedStyles = SpanStyle::Code | SpanStyle::Kbd;

// Spans of a paragraph whose room is kept for the next paragraph; a longer list's room is given back.
constexpr size_t kKeptSpanRoom = 4096;

bool IsCodeLike(int32_t style) { return (style & kCodeLikeStyles) != 0; }

// A side of a picture item, truncated, from 1 to kMaxPictureItemSide: whatever the sizes a document or a
// picture gives, the sums of the layout stay inside int.
int ItemSide(double side) {
    return side >= double(kMaxPictureItemSide) ? kMaxPictureItemSide : std::max(1, int(side));
}

// The side made from the given one by the picture's aspect ratio; when it would pass kMaxPictureItemSide,
// the given side shrinks with it, so the ratio holds.
int DerivedSide(int& given, double ratio) {
    const double derived = given * ratio;
    if (derived <= double(kMaxPictureItemSide)) return ItemSide(derived);
    given = ItemSide(given * double(kMaxPictureItemSide) / derived);
    return kMaxPictureItemSide;
}

// Sizes a picture item from the span's width and height, keeping the aspect ratio where one is missing.
void SizePictureItem(const Picture& picture, const InlineSpan& span, double s, LayoutItem& item) {
    const int w0 = ItemSide(picture.width * s);
    const int h0 = ItemSide(picture.height * s);
    int width = w0;
    int height = h0;
    const SpanImage& shown = span.Image();
    if (shown.width >= 1) {
        width = ItemSide(shown.width * s);
        height = shown.height >= 1 ? ItemSide(shown.height * s) : DerivedSide(width, double(h0) / w0);
    } else if (shown.width < 0) {
        item.percentWidth = int(std::min<int64_t>(100, -int64_t(shown.width)));
    } else if (shown.height >= 1) {
        height = ItemSide(shown.height * s);
        width = DerivedSide(height, double(w0) / h0);
    }
    item.picWidth = width;
    item.picHeight = height;
    item.widthWithSpaces = item.widthWithoutSpaces = item.picWidth;
}

// The name a placeholder shows: the alternative text, else the file name of the source, shortened.
std::wstring PlaceholderName(const InlineSpan& span) {
    // Long generated file names would crowd the line; alternative text is the author's and stays whole.
    constexpr size_t kMaxPlaceholderFileName = 40;
    if (!span.text.empty()) return span.text.str();
    const std::wstring& source = span.Image().source;
    size_t slash = source.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? source : source.substr(slash + 1);
    if (name.size() > kMaxPlaceholderFileName) name = name.substr(0, kMaxPlaceholderFileName) + L"\u2026";
    return name;
}

// The advance of a space in one font, looked up once for the words of a paragraph that end in spaces.
struct SpaceAdvance {
    int font = -1;
    int advance = -1;  // -1 when a space's width does not add up from advances
};

// The advances of a font as Layout::SumAdvances adds them up, for a word to be summed while it is scanned;
// nullptr when the layout does not sum this font's advances or has not made its table yet.
const int16_t* SummedAdvances(const Layout& layout, int font) {
    if (!layout.sumAdvances || font < 0 || size_t(font) >= layout.fonts.size()) return nullptr;
    const LayoutFont& entry = layout.fonts[size_t(font)];
    return entry.font && !entry.advances.empty() ? entry.advances.data() : nullptr;
}

// The widths of an item made of a word and the spaces after it. When the whole item adds up from the
// font's advances, the word is gone over once and its spaces are as many space advances: without the spaces
// is the word's sum, with them the sum of the whole, which is what measuring the two texts apart would give.
// Counted as the two measurements it stands for. wordSum is the word's sum when the caller has it already
// (SummedAdvances), else -1.
void MeasureWord(Layout& layout, const wchar_t* chars, int wordLength, int spaceCount, int wordSum,
                 SpaceAdvance& space, LayoutItem& item) {
    const int length = wordLength + spaceCount;
    int word = wordSum;
    if (wordLength > 0 &&
        (word >= 0 || layout.SumAdvances(item.fontIndex, chars, wordLength, -1, word) == wordLength)) {
        if (spaceCount > 0 && space.font != item.fontIndex) {
            int width = 0;
            space.font = item.fontIndex;
            space.advance = layout.SumAdvances(item.fontIndex, L" ", 1, -1, width) == 1 ? width : -1;
        }
        if (spaceCount == 0 || space.advance >= 0) {
            const int measured = spaceCount > 0 ? 2 : 1;
            layout.work.measurements += measured;
            layout.work.summedMeasurements += measured;
            layout.work.measuredChars += wordLength + (spaceCount > 0 ? length : 0);
            item.widthWithSpaces = word + (spaceCount > 0 ? spaceCount * space.advance : 0);
            item.widthWithoutSpaces = word;
            item.summed = 1;
            return;
        }
    }
    item.summed = 0;
    item.widthWithoutSpaces = wordLength > 0 ? layout.MeasureText(item.fontIndex, chars, wordLength) : 0;
    item.widthWithSpaces = spaceCount > 0 ? layout.MeasureText(item.fontIndex, chars, length) : item.widthWithoutSpaces;
}

void AddImageSpan(LayoutPass& pass, SpanCollector& collector, const InlineSpan& span, int32_t style, int link) {
    if (!span.Image().title.empty()) {
        collector.titleIndex = int(pass.layout.titles.size());
        pass.layout.titles.push_back(span.Image().title);
        pass.layout.stringBytes += StringHeapBytes(pass.layout.titles.back());
    }
    std::shared_ptr<Picture> picture = ResolveImage(pass, span);
    if (picture) {
        TextSpan ts;
        ts.start = int(collector.paragraph.text.size());
        ts.style = style;
        ts.linkId = link;
        ts.titleIndex = collector.titleIndex;
        ts.source = &span;
        ts.picture = std::move(picture);
        collector.spans.push_back(std::move(ts));
        collector.lastWasSpace = false;
    } else {
        constexpr wchar_t kPictureGlyph = 0xEB9F;
        TextSpan glyph;
        glyph.start = int(collector.paragraph.text.size());
        glyph.linkId = link;
        glyph.titleIndex = collector.titleIndex;
        glyph.glyph.assign(1, kPictureGlyph);
        glyph.glyphColour = pass.style.mutedText;
        collector.spans.push_back(std::move(glyph));
        TextSpan space;
        space.start = int(collector.paragraph.text.size());
        space.length = 1;
        space.linkId = link;
        space.titleIndex = collector.titleIndex;
        collector.paragraph.text.push_back(L' ');
        collector.spans.push_back(std::move(space));
        collector.lastWasSpace = true;
        collector.AddText(PlaceholderName(span), style | SpanStyle::Muted, link);
        if (!collector.lastWasSpace) collector.AddText(L" ", style, -1);
    }
    collector.titleIndex = -1;
}

}  // namespace

std::atomic<uint8_t> g_wideClasses[0x10000];

uint8_t LearnWideClasses(wchar_t c) {
    const wint_t w = wint_t(c);
    const uint8_t classes = uint8_t(
        WideClass::Known | (std::iswalpha(w) ? WideClass::Alpha : 0) | (std::iswspace(w) ? WideClass::Space : 0) |
        (std::iswpunct(w) ? WideClass::Punct : 0) | (std::iswalnum(w) || c > 0x058F ? WideClass::WordUnit : 0));
    g_wideClasses[uint16_t(c)].store(classes, std::memory_order_relaxed);
    return classes;
}

void DirectionCounter::CountText(const wchar_t* chars, size_t length) {
    // A word starts at a letter and goes on up to a space or a punctuation mark: what is neither (a digit,
    // a mark) neither starts nor ends one.
    bool inWord = false;
    size_t i = 0;
    // Up to the first word of all, whose direction is the first strong one.
    for (; i < length && firstStrong == -1; ++i) {
        const wchar_t c = chars[i];
        const uint8_t classes = WideClassesOf(c);
        if (classes & WideClass::Alpha) {
            const int direction = IsRtlChar(c) ? 1 : 0;
            (direction ? rtlWords : ltrWords)++;
            firstStrong = direction;
            inWord = true;
        } else if (classes & (WideClass::Space | WideClass::Punct)) {
            inWord = false;
        }
    }
    // The rest is counted without a branch on the letters and word starts, which follow no pattern (the
    // operators are bitwise for that); only a character that may be right to left is tested further.
    int words = 0;
    int rtl = 0;
    for (; i < length; ++i) {
        const wchar_t c = chars[i];
        const uint8_t classes = WideClassesOf(c);
        const bool letter = (classes & WideClass::Alpha) != 0;
        const bool starts = letter & !inWord;
        words += starts;
        if (c >= 0x0590) rtl += starts && IsRtlChar(c);
        inWord = letter | (inWord & !(classes & (WideClass::Space | WideClass::Punct)));
    }
    rtlWords += rtl;
    ltrWords += words - rtl;
}

void DirectionCounter::CountBlock(const Block& root) {
    // An explicit stack: documents may nest quotes and lists arbitrarily deep.
    std::vector<const Block*> stack{&root};
    while (!stack.empty()) {
        const Block* block = stack.back();
        stack.pop_back();
        if (block->kind == BlockKind::CodeBlock || block->kind == BlockKind::FrontMatter ||
            block->kind == BlockKind::Output)
            continue;
        for (const InlineSpan& span : block->spans)
            if (span.kind == SpanKind::Text && !IsCodeLike(span.style)) CountText(span.text);
        for (auto child = block->children.rbegin(); child != block->children.rend(); ++child) stack.push_back(&*child);
    }
}

namespace {

bool CountsNoWords(BlockKind kind) {
    return kind == BlockKind::CodeBlock || kind == BlockKind::FrontMatter || kind == BlockKind::Output;
}

}  // namespace

bool ItemizeBidiLevels(const wchar_t* chars, int count, bool rtl, std::vector<uint8_t>& levels,
                       std::vector<SCRIPT_ITEM>& items) {
    levels.assign(size_t(std::max(0, count)), uint8_t(rtl ? 1 : 0));
    if (count <= 0) return true;
    SCRIPT_CONTROL control = {};
    SCRIPT_STATE state = {};
    state.uBidiLevel = rtl ? 1 : 0;
    // Room for far fewer items than characters at first, grown while Uniscribe asks for more: a text of
    // megabytes would otherwise take an item's room for every character.
    size_t room = std::min(size_t(count) + 1, size_t(64) + size_t(count) / 8);
    int itemCount = 0;
    for (;;) {
        items.resize(room);
        const HRESULT hr = ScriptItemize(chars, count, int(room), &control, &state, items.data(), &itemCount);
        if (SUCCEEDED(hr) && itemCount >= 1) break;
        if (hr != E_OUTOFMEMORY || room > size_t(count)) return false;
        room = std::min(size_t(count) + 1, 2 * room);
    }
    for (int i = 0; i < itemCount; ++i) {
        const int from = items[size_t(i)].iCharPos;
        const int to = i + 1 < itemCount ? items[size_t(i) + 1].iCharPos : count;
        const uint8_t level = uint8_t(items[size_t(i)].a.s.uBidiLevel & 0x1F);
        for (int c = std::max(0, from); c < std::min(to, count); ++c) levels[size_t(c)] = level;
    }
    return true;
}

void CountTreeDirections(const Block& root, std::vector<BlockDirections>& out) {
    out.clear();
    struct Frame {
        const Block* block;
        size_t next;  // the next child to count
        DirectionCounter counter;
    };
    // An explicit stack: documents may nest quotes and lists arbitrarily deep.
    std::vector<Frame> stack;
    auto open = [&](const Block& block) {
        Frame frame{&block, 0, DirectionCounter()};
        if (CountsNoWords(block.kind)) {
            frame.next = block.children.size();
        } else {
            for (const InlineSpan& span : block.spans)
                if (span.kind == SpanKind::Text && !IsCodeLike(span.style)) frame.counter.CountText(span.text);
        }
        stack.push_back(frame);
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.block->children.size()) {
            const Block& child = top.block->children[top.next++];
            open(child);
            continue;
        }
        const Frame done = top;
        stack.pop_back();
        const BlockKind kind = done.block->kind;
        if (kind == BlockKind::Quote || kind == BlockKind::List || kind == BlockKind::Table || done.block == &root)
            out.push_back({done.block, done.counter});
        if (stack.empty()) break;
        // Words are counted span by span, so the counts of a tree are the sums of its parts in order.
        DirectionCounter& parent = stack.back().counter;
        parent.rtlWords += done.counter.rtlWords;
        parent.ltrWords += done.counter.ltrWords;
        if (parent.firstStrong == -1) parent.firstStrong = done.counter.firstStrong;
    }
    std::sort(out.begin(), out.end(),
              [](const BlockDirections& a, const BlockDirections& b) { return std::less<const Block*>()(a.block, b.block); });
}

DirectionCounter DirectionsOf(Layout& layout, const Block& block) {
    const std::vector<BlockDirections>& table = ScratchOf(layout).directions;
    auto found = std::lower_bound(table.begin(), table.end(), &block, [](const BlockDirections& entry, const Block* b) {
        return std::less<const Block*>()(entry.block, b);
    });
    if (found != table.end() && found->block == &block) return found->counter;
    DirectionCounter counter;
    counter.CountBlock(block);
    return counter;
}

bool DirectionCounter::RightToLeft(bool fallback) const {
    if (firstStrong == -1) return fallback;
    if (firstStrong == 1) return 2 * int64_t(rtlWords) >= ltrWords;
    return 2 * int64_t(ltrWords) < rtlWords;
}

void SpanCollector::AddText(std::wstring_view s, int32_t style, int linkId) {
    TextSpan span;
    span.start = int(paragraph.text.size());
    span.style = style;
    span.linkId = linkId;
    span.titleIndex = titleIndex;
    const bool keepSpaces = IsCodeLike(style);
    // Most characters are copied as they are, a space after a word too: only CR, TAB, LF and a space that
    // white space before it collapses are handled one by one, and what lies between is appended at once.
    // All four are at most a space, so a character above it, the usual one, is settled by one test.
    std::wstring& text = paragraph.text;
    const wchar_t* p = s.data();
    const wchar_t* const end = p + s.size();
    bool space = lastWasSpace;
    while (p < end) {
        const wchar_t* const copied = p;
        for (; p < end; ++p) {
            const wchar_t c = *p;
            if (c > L' ') {
                space = false;
                // Latin, Greek and Cyrillic lie below every right-to-left and CJK range.
                if (c >= 0x0590) {
                    anyRtl = anyRtl || IsRtlChar(c);
                    anyCjk = anyCjk || IsCjkChar(c);
                }
            } else if (c == L' ') {
                if (space && !keepSpaces) break;
                space = true;
                ++spaces;
            } else if (c == L'\r' || c == L'\t' || c == L'\n') {
                break;
            } else {
                space = false;
            }
        }
        text.append(copied, size_t(p - copied));
        if (p == end) break;
        const wchar_t c = *p++;
        if (c == L'\r') continue;
        if (keepSpaces || !space) {
            text.push_back(L' ');
            ++spaces;
        }
        space = true;
    }
    lastWasSpace = space;
    span.length = int(paragraph.text.size()) - span.start;
    if (span.length > 0) spans.push_back(std::move(span));
}

int PickFont(LayoutPass& pass, int32_t style, const ParagraphStyle& paragraphStyle, const LayoutBox& box,
             int& baselineShift, bool rightToLeft) {
    int face = FaceIndex::Text;
    double ratio = 1.0;
    if (IsCodeLike(style)) {
        face = FaceIndex::Code;
        ratio = pass.style.codeRatio;
    } else if (rightToLeft) {
        face = FaceIndex::Rtl;
        ratio = pass.style.rtlRatio;
    }
    const double levelScale = box.scale * paragraphStyle.scale;
    double factor = ratio * levelScale;
    if (style & (SpanStyle::Superscript | SpanStyle::Subscript))
        factor *= 0.75;
    else if (style & SpanStyle::Small)
        factor *= 0.85;
    baselineShift = 0;
    if (style & SpanStyle::Superscript)
        baselineShift = -RoundHalfAway(levelScale * 0.35 * pass.style.fontPx);
    else if (style & SpanStyle::Subscript)
        baselineShift = RoundHalfAway(levelScale * 0.2 * pass.style.fontPx);
    const bool bold = paragraphStyle.bold || box.bold || (style & SpanStyle::Bold);
    const bool italic = (style & SpanStyle::Italic) != 0;
    return pass.layout.GetFont(face, std::max(6, RoundHalfAway(factor * pass.style.fontPx)), bold, italic);
}

void BuildParagraph(LayoutPass& pass, const SpanList& spans, const ParagraphStyle& paragraphStyle,
                    const LayoutBox& box, Paragraph& paragraph) {
    Layout& layout = pass.layout;
    const double fontPx = pass.style.fontPx;
    const double levelScale = box.scale * paragraphStyle.scale;
    paragraph.text.clear();
    paragraph.items.clear();
    paragraph.lineBreaks = 0;
    paragraph.rtl = 0;
    paragraph.lineHeight = paragraphStyle.lineHeight;
    const bool bold = paragraphStyle.bold || box.bold;
    paragraph.baseFontIndex = layout.GetFont(FaceIndex::Text, std::max(6, RoundHalfAway(levelScale * fontPx)), bold,
                                             false);

    LayoutScratch& scratch = ScratchOf(layout);
    Borrowed<std::vector<TextSpan>> spanBuffer(scratch.spans);
    SpanCollector collector(paragraph);
    collector.spans.swap(spanBuffer.value);
    if (paragraphStyle.iconGlyph) {
        TextSpan icon;
        icon.linkId = paragraphStyle.linkId;
        icon.glyph.assign(1, paragraphStyle.iconGlyph);
        icon.glyphColour = paragraphStyle.iconColour ? paragraphStyle.iconColour : paragraphStyle.colour;
        collector.spans.push_back(std::move(icon));
        TextSpan space;
        space.start = int(paragraph.text.size());
        space.length = 1;
        paragraph.text.push_back(L' ');
        collector.spans.push_back(std::move(space));
    }
    // The collapsed text is at most as long as the spans' texts and a line feed for each break: its room is
    // taken once, not grown.
    size_t textRoom = paragraph.text.size();
    for (const InlineSpan& span : spans) textRoom += span.kind == SpanKind::LineBreak ? 1 : span.text.size();
    paragraph.text.reserve(textRoom);
    for (const InlineSpan& span : spans) {
        // Every span makes at least one item, so spans past the item bound could never show.
        if (collector.spans.size() >= kMaxParagraphItems) break;
        const int32_t style = span.style | paragraphStyle.extraFlags;
        const int link = paragraphStyle.linkId != -1 ? paragraphStyle.linkId : span.link;
        switch (span.kind) {
            case SpanKind::LineBreak: {
                // A collapsed space before the break would end its line showing nothing: the line feed takes
                // its place, so that the two words read one space apart (a space after it is dropped anyway).
                if (!collector.spans.empty() && !(paragraphStyle.iconGlyph && collector.spans.size() == 2)) {
                    TextSpan& last = collector.spans.back();
                    if (!last.lineBreak && last.glyph.empty() && !last.picture && !IsCodeLike(last.style) &&
                        last.length > 0 && size_t(last.start + last.length) == paragraph.text.size() &&
                        paragraph.text.back() == L' ') {
                        paragraph.text.pop_back();
                        --collector.spaces;
                        if (--last.length == 0) collector.spans.pop_back();
                    }
                }
                TextSpan brk;
                brk.start = int(paragraph.text.size());
                brk.lineBreak = true;
                collector.spans.push_back(std::move(brk));
                // The break is a line feed of the text, so that copy and find see the two lines apart.
                paragraph.text.push_back(L'\n');
                ++paragraph.lineBreaks;
                collector.lastWasSpace = true;
                break;
            }
            case SpanKind::Text:
                collector.AddText(span.text, style, link);
                break;
            case SpanKind::Image:
                AddImageSpan(pass, collector, span, style, link);
                break;
        }
    }
    const std::wstring& text = paragraph.text;

    const bool anyRtl = collector.anyRtl;
    if (anyRtl) {
        DirectionCounter counter;
        for (const TextSpan& ts : collector.spans)
            if (ts.length > 0 && !IsCodeLike(ts.style)) counter.CountText(text.data() + ts.start, size_t(ts.length));
        paragraph.rtl = counter.RightToLeft(pass.documentRtl);
    } else {
        // Without a right-to-left character every word counted would be left to right, and one is enough to
        // decide: the paragraph reads left to right once it has a word, in the document's direction when not.
        bool anyWord = false;
        for (size_t k = 0; k < collector.spans.size() && !anyWord; ++k) {
            const TextSpan& ts = collector.spans[k];
            if (IsCodeLike(ts.style)) continue;
            for (int p = ts.start; p < ts.start + ts.length && !anyWord; ++p)
                anyWord = (WideClassesOf(text[size_t(p)]) & WideClass::Alpha) != 0;
        }
        paragraph.rtl = !anyWord && pass.documentRtl;
    }
    if (paragraph.rtl)
        paragraph.baseFontIndex = layout.GetFont(
            FaceIndex::Rtl, std::max(6, RoundHalfAway(levelScale * pass.style.rtlRatio * fontPx)), bold, false);

    const int paragraphLevel = paragraph.rtl ? 1 : 0;
    // A left-to-right paragraph without a right-to-left character is all of level 0; without a CJK
    // character too, its words run from space to space, and its levels are neither made nor read.
    const bool plain = !paragraph.rtl && !anyRtl && !collector.anyCjk;
    Borrowed<std::vector<uint8_t>> levelBuffer(scratch.levels);
    std::vector<uint8_t>& levels = levelBuffer.value;
    if (!plain) {
        levels.assign(text.size(), uint8_t(paragraphLevel));
        if (!text.empty() && (paragraph.rtl || anyRtl)) {
            Borrowed<std::vector<SCRIPT_ITEM>> scriptItems(scratch.scriptItems);
            ItemizeBidiLevels(text.data(), int(text.size()), paragraph.rtl, levels, scriptItems.value);
        }
        // Code reads left to right in either direction: level 2 keeps it so inside right-to-left text.
        for (const TextSpan& ts : collector.spans)
            if (IsCodeLike(ts.style))
                std::fill(levels.begin() + ts.start, levels.begin() + ts.start + ts.length,
                          uint8_t(paragraph.rtl ? 2 : 0));
    }

    const int pad = std::max(2, RoundHalfAway(box.scale * 0.3 * fontPx));
    std::vector<LayoutItem>& items = paragraph.items;
    // The items are counted before they are made (each span starts one, and so do a word, a CJK character
    // and a change of level inside it), so that a paragraph of a hundred thousand words takes their room in
    // one step instead of doubling it while the spans are still held.
    // A span makes one item, or at most one per character, in a plain paragraph one more for each space
    // inside it: when the room kept from the paragraphs before holds that many, there is nothing to count.
    const bool roomEnough = collector.spans.size() + (plain ? collector.spaces : text.size()) <= items.capacity();
    size_t itemsAhead = 0;
    for (size_t k = 0; k < (roomEnough ? 0 : collector.spans.size()); ++k) {
        const TextSpan& ts = collector.spans[k];
        ++itemsAhead;
        for (size_t p = size_t(ts.start) + 1; p < size_t(ts.start + ts.length); ++p)
            itemsAhead += plain ? text[p] != L' ' && text[p - 1] == L' '
                                : levels[p] != levels[p - 1] || (text[p] != L' ' && (text[p - 1] == L' ' ||
                                                                                      IsCjkChar(text[p]) ||
                                                                                      IsCjkChar(text[p - 1])));
    }
    if (itemsAhead > items.capacity())
        items.reserve(std::min(std::max(itemsAhead, 2 * items.capacity()), kMaxParagraphItems));
    // The fonts of the span styles met so far: a paragraph's spans take turns among a few styles (plain,
    // bold, a link), and picking a style's fonts again would find the same ones.
    struct StyleFonts {
        int32_t style;
        int ltrFont;
        int rtlFont;
        int shift;
    };
    constexpr size_t kKnownStyles = 8;
    StyleFonts known[kKnownStyles];
    size_t knownCount = 0;
    size_t current = 0;  // the entry of the span being itemized
    // What the words of the span being itemized share; each word's item starts as a copy of it, which is
    // cheaper than making one from nothing and setting them again.
    LayoutItem spanWord;
    SpaceAdvance space;
    for (const TextSpan& ts : collector.spans) {
        if (items.size() >= kMaxParagraphItems) break;
        if (ts.lineBreak) {
            LayoutItem item;
            item.forcedBreak = 1;
            item.start = ts.start;
            items.push_back(std::move(item));
            continue;
        }
        if (ts.picture) {
            LayoutItem item;
            item.start = ts.start;  // where it stands in the text, so a line it begins knows its offset
            item.picture = ts.picture;
            item.style = ts.style;
            item.linkId = ts.linkId;
            item.titleIndex = ts.titleIndex;
            item.bidiLevel = paragraphLevel;
            item.breakAfter = 1;
            SizePictureItem(*ts.picture, *ts.source, pass.style.scale, item);
            if (!items.empty()) items.back().breakAfter = 1;
            items.push_back(std::move(item));
            continue;
        }
        if (!ts.glyph.empty()) {
            LayoutItem item;
            item.fontIndex = layout.GetFont(FaceIndex::Icon, std::max(6, RoundHalfAway(levelScale * 0.9 * fontPx)),
                                            false, false);
            item.colour = ts.glyphColour;
            item.linkId = ts.linkId;
            item.titleIndex = ts.titleIndex;
            item.bidiLevel = paragraphLevel;
            item.glyph = ts.glyph;
            item.start = ts.start;
            item.widthWithSpaces = item.widthWithoutSpaces =
                layout.MeasureText(item.fontIndex, item.glyph.data(), int(item.glyph.size()));
            items.push_back(std::move(item));
            continue;
        }
        if (knownCount == 0 || known[current].style != ts.style) {
            current = 0;
            while (current < knownCount && known[current].style != ts.style) ++current;
            if (current == knownCount) {
                // A style past the ones kept takes the last entry's place.
                if (knownCount < kKnownStyles) ++knownCount;
                current = knownCount - 1;
                StyleFonts& fonts = known[current];
                fonts.style = ts.style;
                fonts.ltrFont = PickFont(pass, ts.style, paragraphStyle, box, fonts.shift, false);
                fonts.rtlFont = PickFont(pass, ts.style, paragraphStyle, box, fonts.shift, true);
            }
        }
        const int ltrFont = known[current].ltrFont;
        const int rtlFont = known[current].rtlFont;
        const int shift = known[current].shift;
        COLORREF colour = paragraphStyle.colour;
        if (ts.linkId >= 0)
            colour = pass.style.link;
        else if (ts.style & SpanStyle::Code)
            colour = pass.style.inlineCodeText;
        else if (ts.style & SpanStyle::Muted)
            colour = pass.style.mutedText;
        spanWord.colour = colour;
        spanWord.style = ts.style;
        spanWord.linkId = ts.linkId;
        spanWord.titleIndex = ts.titleIndex;
        spanWord.baselineShift = shift;
        const size_t firstItem = items.size();
        const int16_t* advances = nullptr;  // of ltrFont, the only font of a plain paragraph
        const int end = ts.start + ts.length;
        int p = ts.start;
        while (p < end && items.size() < kMaxParagraphItems) {
            int level = 0;
            int wordEnd = p;
            int itemEnd = p;
            bool breakAfter = false;
            int wordSum = -1;
            if (plain) {
                // The word is summed while it is scanned when its font's advances are at hand. An advance not
                // known or not to be summed is negative, and so is the or of all of them: such a word is left
                // to MeasureWord, which learns what is missing or measures on the DC.
                if (!advances) advances = SummedAdvances(layout, ltrFont);
                if (advances) {
                    int sum = 0;
                    int16_t all = 0;
                    for (; wordEnd < end && text[size_t(wordEnd)] != L' '; ++wordEnd) {
                        const wchar_t c = text[size_t(wordEnd)];
                        const int16_t advance = c < kSummedChars ? advances[c] : kMeasuredByGdi;
                        all = int16_t(all | advance);
                        sum += advance;
                    }
                    if (all >= 0) wordSum = sum;
                } else {
                    while (wordEnd < end && text[size_t(wordEnd)] != L' ') ++wordEnd;
                }
                itemEnd = wordEnd;
                while (itemEnd < end && text[size_t(itemEnd)] == L' ') ++itemEnd;
                breakAfter = itemEnd > wordEnd;
            } else {
                level = levels[size_t(p)];
                if (IsCjkChar(text[size_t(p)])) {
                    wordEnd = p + 1;
                } else {
                    while (wordEnd < end && text[size_t(wordEnd)] != L' ' && !IsCjkChar(text[size_t(wordEnd)]) &&
                           levels[size_t(wordEnd)] == level)
                        ++wordEnd;
                }
                itemEnd = wordEnd;
                while (itemEnd < end && text[size_t(itemEnd)] == L' ' && levels[size_t(itemEnd)] == level) ++itemEnd;
                breakAfter = itemEnd > wordEnd || (wordEnd > p && IsCjkChar(text[size_t(wordEnd) - 1])) ||
                             (itemEnd < end && IsCjkChar(text[size_t(itemEnd)]));
            }
            LayoutItem& item = items.emplace_back(spanWord);
            item.fontIndex = (level & 1) ? rtlFont : ltrFont;
            item.start = p;
            item.length = itemEnd - p;
            item.bidiLevel = level;
            MeasureWord(layout, text.data() + p, wordEnd - p, itemEnd - wordEnd, wordSum, space, item);
            item.breakAfter = uint8_t(breakAfter);
            p = itemEnd;
        }
        if ((ts.style & kBoxedStyles) && items.size() > firstItem) {
            LayoutItem& first = items[firstItem];
            first.padLeft = pad;
            first.widthWithSpaces += pad;
            first.widthWithoutSpaces += pad;
            LayoutItem& last = items.back();
            last.padRight = pad;
            last.widthWithSpaces += pad;
            last.widthWithoutSpaces += pad;
        }
    }
    if (items.size() >= kMaxParagraphItems) layout.truncated = true;
    // The spans are done with once the items are made: a paragraph of very many gives their room back
    // before its lines and runs are made instead of holding it beside them.
    if (collector.spans.capacity() > kKeptSpanRoom) std::vector<TextSpan>().swap(collector.spans);
    collector.spans.swap(spanBuffer.value);
}
