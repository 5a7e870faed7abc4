#include "layout/BlockLayout.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 2
#include <emmintrin.h>
#endif

#include "appearance/Localize.h"
#include "layout/CodeLayout.h"
#include "layout/Diagrams.h"
#include "layout/LayoutInternal.h"
#include "layout/LineBreak.h"
#include "layout/Tables.h"

namespace {

// Icon glyphs of the icon face.
constexpr wchar_t kChevronOpen = 0xE70D;
constexpr wchar_t kChevronClosed = 0xE76C;

// The icon of warning alerts, which the cut notice shows too.
constexpr wchar_t kWarningGlyph = 0xE7BA;

// Bullets by list depth, repeating every three levels.
constexpr wchar_t kBullets[3] = {0x2022, 0x25E6, 0x25AA};

// Units of the longest marker of an ordered list: a sign, 19 digits and the full stop.
constexpr size_t kMarkerUnits = 24;

// The marker of an ordered list's item, written at the end of buffer: its number in decimal, as
// std::to_wstring writes it, and a full stop.
std::wstring_view NumberMarker(int64_t number, wchar_t (&buffer)[kMarkerUnits]) {
    wchar_t* const end = buffer + kMarkerUnits;
    wchar_t* first = end;
    *--first = L'.';
    uint64_t magnitude = number < 0 ? 0 - uint64_t(number) : uint64_t(number);
    do {
        *--first = wchar_t(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) *--first = L'-';
    return std::wstring_view(first, size_t(end - first));
}

int Px(const LayoutPass& pass, double factor) { return RoundHalfAway(factor * pass.style.fontPx); }

// The width of a nested column, the box's width less the room taken beside it, but no narrower than
// kMinColumnFonts base font sizes (nor wider than the box).
int NarrowedWidth(const LayoutPass& pass, int width, int taken) {
    return std::max(width - taken, std::min(width, Px(pass, kMinColumnFonts)));
}

ParagraphStyle BodyStyle(const LayoutBox& box) {
    ParagraphStyle style;
    style.colour = box.colour;
    return style;
}

bool IsOpen(const LayoutPass& pass, int id) {
    return id >= 0 && size_t(id) < pass.style.expanded.size() && pass.style.expanded[size_t(id)] != 0;
}

// Blocks that would show nothing are left out of the flow altogether, gaps included.
bool ShowsNothing(const Block& block) {
    switch (block.kind) {
    case BlockKind::Paragraph:
    case BlockKind::Caption: return block.spans.empty();
    case BlockKind::Quote:
    case BlockKind::Division: return block.children.empty() && block.level == 0;
    case BlockKind::List:
    case BlockKind::Table: return block.children.empty();
    default: return false;
    }
}

int GapBefore(const LayoutPass& pass, const Block& block) {
    switch (block.kind) {
    case BlockKind::Heading:
    case BlockKind::Rule: return Px(pass, 1.5);
    case BlockKind::Caption: return Px(pass, 0.75);
    default: return 0;
    }
}

int GapAfter(const LayoutPass& pass, const Block& block, const LayoutBox& box) {
    switch (block.kind) {
    case BlockKind::Paragraph:
        if (box.tight) return 0;
        return block.compact ? Px(pass, 0.3) : Px(pass, 1.0);
    case BlockKind::List: return box.depth > 0 && box.tight ? 0 : Px(pass, 1.0);
    case BlockKind::Rule: return Px(pass, 1.5);
    case BlockKind::Caption: return Px(pass, 0.25);
    case BlockKind::Output: return Px(pass, 0.75);
    default: return Px(pass, 1.0);
    }
}

InlineSpan PlainSpan(std::wstring text, int32_t style) {
    InlineSpan span;
    span.kind = SpanKind::Text;
    span.style = style;
    span.text = std::move(text);
    return span;
}

// The icons of the alert levels 1 to 5: note, tip, important, warning, caution.
const wchar_t kAlertIcons[] = {0xE946, 0xE82F, 0xE8C9, kWarningGlyph, 0xE783};

// Each text stands as a literal pair at its call, where the check of the language files finds it.
const wchar_t* AlertTitle(int level) {
    switch (level) {
        case 1: return Localize(L"Hinweis", L"Note");
        case 2: return Localize(L"Tipp", L"Tip");
        case 3: return Localize(L"Wichtig", L"Important");
        case 4: return Localize(L"Warnung", L"Warning");
        default: return Localize(L"Vorsicht", L"Caution");
    }
}

void AddAnchor(Layout& layout, const std::wstring& id, int y) {
    layout.anchors.push_back(LayoutAnchor{id, y});
    layout.stringBytes += StringHeapBytes(layout.anchors.back().id);
}

bool ReadsRtl(const LayoutPass& pass, const Block& block) {
    return DirectionsOf(pass.layout, block).RightToLeft(pass.documentRtl);
}

int LayoutHeading(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    static const double kScales[6] = {2.0, 1.5, 1.25, 1.0, 0.875, 0.85};
    int index = std::clamp(int(block.level), 1, 6);
    ParagraphStyle style = BodyStyle(box);
    style.scale = kScales[index - 1];
    style.bold = 1;
    style.lineHeight = 1.25;
    if (index == 6) style.colour = pass.style.mutedText;
    if (block.id >= 0 && size_t(block.id) < pass.layout.headingY.size()) pass.layout.headingY[size_t(block.id)] = y;
    int bottom = LayoutInlines(pass, block.spans, style, box, y, block.align);
    if (index > 2) return bottom;
    int gap = RoundHalfAway(style.scale * 0.3 * pass.style.fontPx);
    int thickness = std::max(1, RoundHalfAway(pass.style.scale));
    Run rule;
    rule.kind = RunKind::Fill;
    rule.colour = pass.style.border;
    rule.rect = RECT{box.left, bottom + gap, box.left + box.width, bottom + gap + thickness};
    pass.layout.runs.push_back(std::move(rule));
    return bottom + gap + thickness;
}

int LayoutDetails(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    bool open = IsOpen(pass, block.id);
    ParagraphStyle style = BodyStyle(box);
    style.linkId = -(block.id + 2);
    style.iconGlyph = open ? kChevronOpen : kChevronClosed;
    style.iconColour = box.colour;
    int bottom;
    if (block.spans.empty()) {
        SpanList summary{PlainSpan(Localize(L"Details", L"Details"), 0)};
        bottom = LayoutInlines(pass, summary, style, box, y, Alignment::Left);
    } else {
        bottom = LayoutInlines(pass, block.spans, style, box, y, Alignment::Left);
    }
    if (open && !block.children.empty()) bottom = LayoutBlocks(pass, block.children, box, bottom + Px(pass, 0.5));
    return bottom;
}

int LayoutOutput(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    LayoutBox inner = box;
    int shift = Px(pass, 0.5);
    inner.left += shift;
    inner.width = NarrowedWidth(pass, box.width, shift);
    COLORREF colour = block.error ? pass.style.deletedColor : box.colour;
    return LayoutCodeBlock(pass, block.text, std::wstring(), inner, y, false, colour, true, pass.style.codeRatio,
                           Alignment::Default);
}

}  // namespace

int LayoutCutNotice(LayoutPass& pass, const LayoutBox& box, int y) {
    LayoutScratch& scratch = ScratchOf(pass.layout);
    scratch.pastBounds = true;
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{scratch.pastBounds};
    ParagraphStyle style = BodyStyle(box);
    style.colour = pass.style.alertColors[int(AlertKind::Warning)];
    style.iconGlyph = kWarningGlyph;
    style.iconColour = style.colour;
    const SpanList notice{PlainSpan(Localize(L"Das Dokument ist zu gro\x00DF, um es ganz anzuzeigen: Die Ansicht endet hier.",
                                             L"The document is too large to be shown whole: the view ends here."),
                                    0)};
    Borrowed<Paragraph> paragraph(scratch.paragraph);
    BuildParagraph(pass, notice, style, box, paragraph.value);
    // Its words are the viewer's, not the document's: they are not counted.
    return LayoutLines(pass, paragraph.value, box, Alignment::Default, y > 0 ? y + Px(pass, 1.5) : y, false);
}

void EndWithCutNotice(LayoutPass& pass, const LayoutBox& box, bool outOfMemory) {
    Layout& layout = pass.layout;
    // A layout its hook stopped is thrown away: it needs no notice.
    if (layout.cancelled || (!outOfMemory && !ScratchOf(layout).stopped)) return;
    try {
        layout.height = std::max(layout.height, LayoutCutNotice(pass, box, layout.height));
    } catch (const std::bad_alloc&) {
        SettlePartialLayout(layout);
    }
}

namespace {

// The tabs of a text, looked for eight units at a time: code holds few, and most groups of eight none.
size_t CountTabs(std::wstring_view text) {
    size_t tabs = 0;
    size_t i = 0;
#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 2
    const __m128i tab = _mm_set1_epi16(L'\t');
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Two bits for every tab.
        for (unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, tab))); found != 0;
             found &= found - 1)
            ++tabs;
    }
    tabs /= 2;
#endif
    for (; i < text.size(); ++i) tabs += text[i] == L'\t';
    return tabs;
}

// A little more than the plain text a layout of the tree makes: the text of every span and block, with
// room for the tabs of code to widen and for an LF or TAB and a few more units per block, so that
// Layout::text is written into room reserved once rather than doubling past what it needs.
size_t ShownTextEstimate(const Block& root) {
    size_t units = 0;
    std::vector<const Block*> pending{&root};
    while (!pending.empty()) {
        const Block* block = pending.back();
        pending.pop_back();
        units += 1 + block->text.size() + 3 * CountTabs(std::wstring_view(block->text.data(), block->text.size()));
        for (const InlineSpan& span : block->spans) units += span.text.size();
        for (const Block& child : block->children) pending.push_back(&child);
    }
    return units + units / 64 + 256;
}

// Reserves the layout's text for the document, at most an eighth of what the layout may hold (the rest
// grows as the text does), and gives back a far larger room an earlier layout left (the source view's).
void ReserveShownText(Layout& layout, const Document& document) {
    const size_t units = std::min(ShownTextEstimate(document.root), layout.memoryCeiling / 8 / sizeof(wchar_t));
    if (layout.text.capacity() > units + units / 4) std::wstring().swap(layout.text);
    layout.text.reserve(units);
}

}  // namespace

void LayoutDocument(Layout& layout, const Document& document, const RenderStyle& style) {
    // The pictures of the diagrams stay alive through the new layout, which takes those it can show again;
    // the rest are freed when it ends.
    std::vector<DiagramPicture> earlierDiagrams = std::move(layout.diagrams);
    layout.Clear();
    LayoutBox box;
    box.left = 0;
    box.width = std::max(50, style.contentWidth);
    box.colour = style.text;
    LayoutPass pass(layout, style, false);
    pass.earlierDiagrams = &earlierDiagrams;
    ScratchOf(layout).hook = style.progress;
    bool outOfMemory = false;
    try {
        layout.SetFaces(style);
        ReserveShownText(layout, document);
        layout.headingY.assign(document.headings.size(), 0);
        std::vector<BlockDirections>& directions = ScratchOf(layout).directions;
        CountTreeDirections(document.root, directions);
        const DirectionCounter counter = DirectionsOf(layout, document.root);
        pass.documentRtl = counter.rtlWords > counter.ltrWords;
        layout.height = LayoutBlocks(pass, document.root.children, box, 0);
    } catch (const std::bad_alloc&) {
        // The viewer shows what was laid out before the memory ran out.
        SettlePartialLayout(layout);
        outOfMemory = true;
    }
    // A document its reader cut at its ceiling ends with the same notice as a layout cut at its own.
    if (document.truncated) layout.truncated = true;
    EndWithCutNotice(pass, box, outOfMemory || document.truncated);
    ReleaseScratch(ScratchOf(layout));  // the buffers reused while laying out are not kept beside the result
    layout.runs.TrimWhenMostlyUnused();  // a far smaller document gives back the chunks of a large one
    layout.lines.TrimWhenMostlyUnused();
    const int width = std::max(layout.width, box.width);
    if (layout.cancelled) {
        layout.width = width;
        return;
    }
    // The first paint needs the index of the runs, and the width needs a walk over them all: one walk does both.
    try {
        layout.width = IndexRunGroupsFindingWidth(layout, width);
    } catch (const std::bad_alloc&) {
        // The paint makes the index when it can; the width needs no memory.
        layout.paintGroups.clear();
        layout.paintTree.clear();
        layout.width = width;
        for (const Run& run : layout.runs) layout.width = std::max(layout.width, int(run.rect.right));
    }
}

int LayoutBlocks(LayoutPass& pass, const BlockList& blocks, const LayoutBox& box, int y) {
    int gapAfter = 0;
    bool first = true;
    for (const Block& block : blocks) {
        if (LayoutFullAt(pass.layout, y)) break;
        if (ShowsNothing(block)) continue;
        if (!first) y += std::max(GapBefore(pass, block), gapAfter);
        first = false;
        y = LayoutBlock(pass, block, box, y);
        gapAfter = GapAfter(pass, block, box);
    }
    return y;
}

int LayoutSpansAndChildren(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    if (!block.spans.empty() && !LayoutFullAt(pass.layout, y))
        y = LayoutInlines(pass, block.spans, BodyStyle(box), box, y, Alignment::Default);
    return LayoutBlocks(pass, block.children, box, y);
}

int LayoutBlock(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    switch (block.kind) {
    case BlockKind::Paragraph: return LayoutInlines(pass, block.spans, BodyStyle(box), box, y, block.align);
    case BlockKind::Heading: return LayoutHeading(pass, block, box, y);
    case BlockKind::CodeBlock:
        if (IsDiagramLanguage(block.Language())) {
            const int below = LayoutDiagram(pass, block, box, y);
            if (below >= 0) return below;
        }
        return LayoutCodeBlock(pass, block.text, block.Language(), box, y, true, pass.style.codeText, true,
                               pass.style.codeRatio, Alignment::Default);
    case BlockKind::Quote: return LayoutQuote(pass, block, box, y);
    case BlockKind::List: return LayoutList(pass, block, box, y);
    case BlockKind::Table: return LayoutTable(pass, block, box, y);
    case BlockKind::FrontMatter: return LayoutFrontMatter(pass, block, box, y);
    case BlockKind::Rule: {
        int thickness = std::max(2, Px(pass, 0.25));
        Run rule;
        rule.kind = RunKind::Fill;
        rule.colour = pass.style.border;
        rule.rect = RECT{box.left, y, box.left + box.width, y + thickness};
        pass.layout.runs.push_back(std::move(rule));
        return y + thickness;
    }
    case BlockKind::Details: return LayoutDetails(pass, block, box, y);
    case BlockKind::Caption: {
        ParagraphStyle style = BodyStyle(box);
        style.scale = 0.8;
        style.colour = pass.style.mutedText;
        return LayoutInlines(pass, block.spans, style, box, y, block.align);
    }
    case BlockKind::Output: return LayoutOutput(pass, block, box, y);
    default: {
        LayoutBox inner = box;
        if (block.align != Alignment::Default) inner.align = block.align;
        if (!block.Anchor().empty()) AddAnchor(pass.layout, block.Anchor(), y);
        return LayoutBlocks(pass, block.children, inner, y);
    }
    }
}

int LayoutQuote(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    const bool rtl = ReadsRtl(pass, block);
    const int bar = std::max(2, Px(pass, 0.25));
    const int gap = Px(pass, 1.0);
    const size_t barRun = pass.layout.runs.size();
    pass.layout.runs.emplace_back();

    const int level = block.level;
    const bool alert = level >= 1 && level <= 5;
    LayoutBox inner = box;
    inner.left = rtl ? box.left : box.left + bar + gap;
    inner.width = NarrowedWidth(pass, box.width, bar + gap);
    inner.colour = alert ? box.colour : pass.style.mutedText;
    inner.tight = 0;

    int top = y;
    if (alert) {
        ParagraphStyle style = BodyStyle(inner);
        style.bold = 1;
        style.colour = pass.style.alertColors[level];
        style.iconGlyph = kAlertIcons[level - 1];
        style.iconColour = style.colour;
        SpanList title{PlainSpan(AlertTitle(level), 0)};
        top = LayoutInlines(pass, title, style, inner, y, Alignment::Default);
        if (!block.children.empty()) top += Px(pass, 0.5);
    }
    int bottom = LayoutBlocks(pass, block.children, inner, top);
    if (bottom == y) bottom = y + Px(pass, 1.5);

    Run& run = pass.layout.runs[barRun];
    run.kind = RunKind::Fill;
    run.colour = alert ? pass.style.alertColors[level] : pass.style.quoteBar;
    run.rect = rtl ? RECT{box.left + box.width - bar, y, box.left + box.width, bottom}
                   : RECT{box.left, y, box.left + bar, bottom};
    return bottom;
}

namespace {

// The width of the widest number marker of an ordered list, its numbers running from first to last: that
// of a marker with as many digits as the longer end, each as wide as the widest digit, and the sign when
// one end is negative.
int WidestNumberMarker(Layout& layout, int font, int64_t first, int64_t last) {
    int widestDigit = 0;
    wchar_t widest = L'0';
    for (wchar_t digit = L'0'; digit <= L'9'; ++digit) {
        const int w = layout.MeasureText(font, &digit, 1);
        if (w > widestDigit) {
            widestDigit = w;
            widest = digit;
        }
    }
    wchar_t firstDigits[kMarkerUnits];
    wchar_t lastDigits[kMarkerUnits];
    const std::wstring_view a = NumberMarker(first, firstDigits);
    const std::wstring_view b = NumberMarker(last, lastDigits);
    const bool negative = first < 0 || last < 0;
    const size_t digits = std::max(a.size() - (first < 0 ? 2 : 1), b.size() - (last < 0 ? 2 : 1));
    std::wstring marker;
    if (negative) marker.push_back(L'-');
    marker.append(digits, widest);
    marker.push_back(L'.');
    return layout.MeasureText(font, marker.data(), int(marker.size()));
}

}  // namespace

int LayoutList(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    Layout& layout = pass.layout;
    const bool rtl = ReadsRtl(pass, block);
    int64_t number = block.start;
    const double itemScale = block.compact ? box.scale * 0.85 : box.scale;
    const int markerFont = layout.GetFont(FaceIndex::Text, std::max(6, RoundHalfAway(itemScale * pass.style.fontPx)),
                                          false, false);
    const int markerAscent = layout.fonts[size_t(markerFont)].ascent;
    const int markerDescent = layout.fonts[size_t(markerFont)].descent;
    const int markerLine = RoundHalfAway(layout.fonts[size_t(markerFont)].pixelSize * 1.5);
    const int markerGap = Px(pass, 0.4);
    // The markers stand in the list's indent, never out of its box: where the widest number would not fit
    // in the usual indent, the indent grows to hold it.
    int indent = Px(pass, 2.0);
    if (block.ordered) {
        int64_t numbered = 0;
        for (const Block& item : block.children) numbered += item.task == TaskState::None;
        if (numbered > 0) {
            const int64_t last = block.start + (numbered - 1);
            indent = std::max(indent, WidestNumberMarker(layout, markerFont, block.start, last) + markerGap);
        }
    }
    const int markerEdge = rtl ? box.left + box.width - indent + markerGap : box.left + indent - markerGap;

    const int itemGap = block.tight ? Px(pass, 0.25) : Px(pass, 1.0);
    LayoutBox itemBox = box;
    itemBox.left = rtl ? box.left : box.left + indent;
    itemBox.width = NarrowedWidth(pass, box.width, indent);
    itemBox.align = Alignment::Default;
    itemBox.tight = block.tight;
    itemBox.depth = box.depth + 1;
    itemBox.scale = itemScale;

    int end = y;
    bool first = true;
    for (const Block& item : block.children) {
        if (LayoutFull(layout)) break;
        const int top = first ? y : end + itemGap;
        first = false;
        if (!item.Anchor().empty()) AddAnchor(layout, item.Anchor(), top);

        const size_t firstLine = layout.lines.size();
        end = LayoutSpansAndChildren(pass, item, itemBox, top);
        int baseline;
        if (layout.lines.size() > firstLine) {
            baseline = layout.lines[firstLine].baseline;
        } else {
            end = top + markerLine;
            baseline = top + markerAscent + (markerLine - markerAscent - markerDescent) / 2;
        }

        if (item.task == TaskState::None) {
            wchar_t digits[kMarkerUnits];
            const std::wstring_view label =
                block.ordered ? NumberMarker(number++, digits) : std::wstring_view(&kBullets[box.depth % 3], 1);
            const int w = layout.MeasureText(markerFont, label.data(), int(label.size()));
            // The label is made before the run, which is then made whole without failing.
            Run text;
            layout.SetLabel(text, label);
            Run& marker = layout.runs.emplace_back(std::move(text));
            marker.kind = RunKind::Label;
            marker.font = int16_t(markerFont);
            marker.colour = box.colour;
            marker.rect = rtl ? RECT{markerEdge, baseline - markerAscent, markerEdge + w, baseline + markerDescent}
                              : RECT{markerEdge - w, baseline - markerAscent, markerEdge, baseline + markerDescent};
            marker.baseline = baseline;
        } else {
            const int side = std::max(8, RoundHalfAway(itemScale * 0.9 * pass.style.fontPx));
            Run box0;
            box0.kind = RunKind::Checkbox;
            int boxTop = baseline - int(0.36 * markerAscent) - side / 2;
            box0.rect = rtl ? RECT{markerEdge, boxTop, markerEdge + side, boxTop + side}
                            : RECT{markerEdge - side, boxTop, markerEdge, boxTop + side};
            box0.checked = item.task == TaskState::Checked;
            box0.colour = pass.style.mutedText;
            box0.colour2 = pass.style.link;
            box0.colour3 = pass.style.background;
            box0.font = int16_t(layout.GetFont(FaceIndex::Icon, std::max(6, int(side * 0.75)), false, false));
            box0.radius = int16_t(std::max(2, Px(pass, 0.2)));
            layout.runs.push_back(std::move(box0));
        }
    }
    return end;
}

int LayoutFrontMatter(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    Layout& layout = pass.layout;
    const bool open = IsOpen(pass, block.id);
    const size_t panelRun = layout.runs.size();
    layout.runs.emplace_back();
    const int vertical = Px(pass, 0.55);
    const int horizontal = Px(pass, 0.8);
    LayoutBox inner = box;
    inner.left += horizontal;
    inner.width = NarrowedWidth(pass, box.width, 2 * horizontal);

    int lines = 0;
    if (!block.text.empty()) {
        lines = 1 + int(std::count(block.text.begin(), block.text.end(), L'\n'));
        if (block.text.back() == L'\n') --lines;
    }
    ParagraphStyle style = BodyStyle(box);
    style.scale = 0.9;
    style.colour = pass.style.link;
    style.linkId = -(block.id + 2);
    style.iconGlyph = open ? kChevronOpen : kChevronClosed;
    style.iconColour = pass.style.link;
    std::wstring count = L"  \u00B7  " + std::to_wstring(lines) +
                         (lines == 1 ? Localize(L" Zeile", L" line") : Localize(L" Zeilen", L" lines"));
    SpanList caption{PlainSpan(L"Front Matter", SpanStyle::Bold),
                                    PlainSpan(std::move(count), SpanStyle::Muted)};
    Paragraph paragraph;
    BuildParagraph(pass, caption, style, inner, paragraph);
    int bottom = LayoutLines(pass, paragraph, inner, Alignment::Left, y + vertical, false);
    if (open)
        bottom = LayoutCodeBlock(pass, block.text, L"yaml", inner, bottom + Px(pass, 0.3), false, pass.style.codeText,
                                 true, pass.style.codeRatio, Alignment::Default);

    Run& panel = layout.runs[panelRun];
    panel.kind = RunKind::RoundBox;
    panel.rect = RECT{box.left, y, box.left + box.width, bottom + vertical};
    panel.colour = pass.style.codeBackground;
    panel.colour2 = pass.style.border;
    panel.radius = int16_t(std::max(3, RoundHalfAway(6 * pass.style.scale)));
    return bottom + vertical;
}
