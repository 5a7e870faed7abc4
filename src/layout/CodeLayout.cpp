#include "layout/CodeLayout.h"

#include <usp10.h>

#include <algorithm>
#include <new>
#include <vector>

#include "highlight/Highlight.h"
#include "layout/LayoutInternal.h"
#include "layout/Paragraph.h"

namespace {

// The text and highlight buffers one code block leaves for the next hold at most this much; a larger
// block's are given back.
constexpr size_t kKeptCodeUnits = 64 * 1024;
constexpr size_t kKeptCodeSpans = 8 * 1024;

// Code lines are as tall as this multiple of the code font's pixel size.
constexpr double kCodeLineHeight = 1.45;

// A segment longer than this is placed in pieces of at most this many characters, each continuing the
// same visual line. Wrapping then never measures a huge line (a minified file) in full again for each
// visual line it wraps into, and an unwrapped huge line is drawn and hit-tested piece by piece instead of
// as one run of millions of characters. It is far more than a screen shows.
constexpr int kMaxPieceLength = 4096;

// The first prefix of a piece measured to see how much of it fits on a line, before any line has told how
// many characters a line holds.
constexpr int kFirstFitProbe = 64;

// How many characters of the text fit in the extent, measured with the font on the layout's DC. Only a
// prefix is measured, widened until it no longer fits or is the whole text, so a long piece costs about
// what one line can hold rather than its whole length. The probe starts at the hint.
int FitCount(Layout& layout, int font, const wchar_t* chars, int count, int maxExtent, int hint) {
    // Adding up advances stops at the first character that does not fit.
    const int summed = count > 0 && maxExtent >= 0 ? SummedFit(layout, font, chars, count, maxExtent) : -1;
    if (summed >= 0) return summed;
    if (font >= 0 && size_t(font) < layout.fonts.size() && font != layout.selectedFont) {
        SelectObject(layout.measureDC, layout.fonts[size_t(font)].font);
        layout.selectedFont = font;
    }
    int measured = std::clamp(hint, 1, std::max(1, count));
    for (;;) {
        int fit = 0;
        SIZE size = {0, 0};
        ++layout.work.measurements;
        layout.work.measuredChars += measured;
        if (!GetTextExtentExPointW(layout.measureDC, chars, measured, maxExtent, &fit, nullptr, &size)) return 0;
        fit = std::clamp(fit, 0, measured);
        if (fit < measured || measured >= count) return fit;
        measured = int(std::min<int64_t>(count, 2 * int64_t(measured)));
    }
}

// Collects the pieces of one visual line and emits them as Text runs in visual order.
struct CodeLineEmitter {
    Layout& layout;
    const wchar_t* code;  // the code where it stands in Layout::text
    int textBase;
    int available;
    int x0;
    Alignment alignment;
    bool rtl = false;
    std::vector<CodePiece>& pieces;
    LayoutLine line;

    void Flush();
};

void CodeLineEmitter::Flush() {
    if (pieces.empty()) return;
    LayoutScratch& scratch = ScratchOf(layout);
    const int from = pieces.front().start;
    const int to = pieces.back().start + pieces.back().length;
    bool anyRtl = rtl;
    for (int i = from; i < to && !anyRtl; ++i) anyRtl = IsRtlChar(code[size_t(i)]);

    Borrowed<std::vector<CodePiece>> partBuffer(scratch.codeParts);
    std::vector<CodePiece>& parts = partBuffer.value;
    if (!anyRtl) {
        // Left to right throughout: every level is 0 and each piece is one part as it was measured.
        for (const CodePiece& piece : pieces) {
            if (piece.length <= 0) continue;
            parts.push_back(piece);
            parts.back().level = 0;
        }
    } else {
        Borrowed<std::vector<uint8_t>> levelBuffer(scratch.levels);
        std::vector<uint8_t>& levels = levelBuffer.value;
        levels.assign(size_t(to - from), uint8_t(rtl ? 1 : 0));
        Borrowed<std::vector<SCRIPT_ITEM>> scriptItems(scratch.scriptItems);
        ItemizeBidiLevels(code + from, to - from, rtl, levels, scriptItems.value);
        for (const CodePiece& piece : pieces) {
            int p = piece.start;
            const int end = piece.start + piece.length;
            while (p < end) {
                int level = levels[size_t(p - from)];
                int q = p + 1;
                while (q < end && levels[size_t(q - from)] == level) ++q;
                CodePiece part = piece;
                part.start = p;
                part.length = q - p;
                part.level = level;
                if (part.length != piece.length)
                    part.width = layout.MeasureText(part.font, code + part.start, part.length);
                parts.push_back(part);
                p = q;
            }
        }
    }

    Borrowed<std::vector<int>> orderBuffer(scratch.visualToLogical);
    std::vector<int>& order = orderBuffer.value;
    order.resize(parts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    bool anyOdd = std::any_of(parts.begin(), parts.end(), [](const CodePiece& p) { return p.level & 1; });
    if (anyOdd && parts.size() >= 2) {
        Borrowed<std::vector<BYTE>> levelBytes(scratch.byteLevels);
        std::vector<BYTE>& partLevels = levelBytes.value;
        partLevels.resize(parts.size());
        for (size_t i = 0; i < parts.size(); ++i) partLevels[i] = BYTE(parts[i].level);
        Borrowed<std::vector<int>> visualBuffer(scratch.logicalToVisual);
        std::vector<int>& visualToLogical = visualBuffer.value;
        visualToLogical.resize(parts.size());
        if (SUCCEEDED(ScriptLayout(int(parts.size()), partLevels.data(), visualToLogical.data(), nullptr)))
            order.swap(visualToLogical);
    }

    int total = 0;
    for (const CodePiece& part : parts) total += part.width;
    int visible = total;
    const CodePiece& last = parts.back();
    if ((last.level & 1) == 0) {
        int trimmed = last.length;
        while (trimmed > 0 && code[size_t(last.start + trimmed - 1)] == L' ') --trimmed;
        if (trimmed != last.length)
            visible = total - last.width + layout.MeasureText(last.font, code + last.start, trimmed);
    }
    int x = x0;
    if (alignment == Alignment::Right && visible < available) x = x0 + (available - visible);
    line.left = x;
    line.right = x + total;
    for (int index : order) {
        const CodePiece& part = parts[size_t(index)];
        layout.textRunOrder.push_back(int(layout.runs.size()));
        Run& run = layout.runs.emplace_back();
        run.kind = RunKind::Text;
        run.font = int16_t(part.font);
        run.colour = part.colour;
        run.rect = RECT{x, line.top, x + part.width, line.bottom};
        run.baseline = line.baseline;
        run.textStart = textBase + part.start;
        run.textLength = part.length;
        run.rtl = uint8_t(part.level & 1);
        ++line.runCount;
        x += part.width;
    }
    pieces.clear();
}

COLORREF TokenColour(const RenderStyle& style, TokenClass tokenClass, COLORREF textColour) {
    switch (tokenClass) {
    case TokenClass::Keyword: return style.keywordColor;
    case TokenClass::String: return style.stringColor;
    case TokenClass::Comment: return style.commentColor;
    case TokenClass::Number: return style.numberColor;
    case TokenClass::Type: return style.typeColor;
    case TokenClass::Tag: return style.tagColor;
    case TokenClass::Attribute: return style.attributeColor;
    case TokenClass::Heading: return style.headingColor;
    case TokenClass::Emphasis: return style.emphasisColor;
    case TokenClass::Code: return style.stringColor;
    case TokenClass::Link: return style.link;
    case TokenClass::Punctuation: return style.mutedText;
    case TokenClass::Inserted: return style.insertedColor;
    case TokenClass::Deleted: return style.deletedColor;
    }
    return textColour;
}

// Takes off the pending pieces of a visual line what lies at or after cut (which lies after the first
// piece's start), the piece cut through keeping what lies before it, and appends it to carried as segments
// in the pieces' fonts and colours.
void CarryPiecesFrom(Layout& layout, const wchar_t* code, int cut, std::vector<CodePiece>& pieces,
                     std::vector<CodeSegment>& carried) {
    size_t keep = pieces.size();
    while (keep > 0 && pieces[keep - 1].start >= cut) --keep;
    if (keep > 0) {
        CodePiece& piece = pieces[keep - 1];
        const int end = piece.start + piece.length;
        if (end > cut) {
            carried.push_back({cut, end, piece.font, piece.colour});
            piece.length = cut - piece.start;
            piece.width = layout.MeasureText(piece.font, code + piece.start, piece.length);
        }
    }
    for (size_t i = keep; i < pieces.size(); ++i)
        carried.push_back({pieces[i].start, pieces[i].start + pieces[i].length, pieces[i].font, pieces[i].colour});
    pieces.resize(keep);
}

// The line reads right to left only when it holds right-to-left characters and its words say so.
bool CodeLineIsRtl(const wchar_t* code, int s, int e) {
    bool any = false;
    for (int i = s; i < e && !any; ++i) any = IsRtlChar(code[size_t(i)]);
    if (!any) return false;
    DirectionCounter counter;
    counter.CountText(code + s, size_t(e - s));
    if (counter.firstStrong == 1) return 2 * counter.rtlWords >= counter.ltrWords;
    if (counter.firstStrong == 0) return counter.rtlWords > 2 * counter.ltrWords;
    return false;
}

// Room in the run order for the runs the code will most likely make: a big file makes millions of runs, and
// growing it step by step would move every entry made so far again and again. Capacity still grows
// geometrically, so many small code blocks in one document cost no more than without it.
void ReserveForCode(Layout& layout, std::wstring_view code, size_t spanCount) {
    const size_t lines = size_t(std::count(code.begin(), code.end(), L'\n')) + 1;
    ReserveLayoutRoom(layout, 2 * spanCount + lines + 1);
}

}  // namespace

std::wstring ExpandCodeTabs(std::wstring_view text) {
    std::wstring out;
    ExpandCodeTabsInto(text, out);
    return out;
}

void ExpandCodeTabsInto(std::wstring_view text, std::wstring& out) {
    out.clear();
    // Room for the expanded text and the LF a code block's text is given when it is laid out, counted
    // ahead when tabs widen it: the whole file of the source view would otherwise grow to twice its size.
    size_t expandedSize = text.size();
    if (text.find(L'\t') != std::wstring_view::npos) {
        expandedSize = 0;
        size_t column = 0;
        for (wchar_t c : text) {
            if (c == L'\r') continue;
            const size_t width = c == L'\t' ? 4 - column % 4 : 1;
            expandedSize += width;
            column = c == L'\n' ? 0 : column + width;
        }
    }
    out.reserve(expandedSize + 1);
    // What lies between CRs and TABs is appended at once; a TAB's column counts from the last LF written.
    size_t lineStart = 0;
    const wchar_t* p = text.data();
    const wchar_t* const end = p + text.size();
    while (p < end) {
        const wchar_t* const stretch = p;
        const wchar_t* afterLf = nullptr;
        for (; p < end && *p != L'\r' && *p != L'\t'; ++p)
            if (*p == L'\n') afterLf = p + 1;
        if (afterLf) lineStart = out.size() + size_t(afterLf - stretch);
        out.append(stretch, size_t(p - stretch));
        if (p == end) break;
        if (*p++ == L'\t') out.append(4 - (out.size() - lineStart) % 4, L' ');
    }
}

int LayoutCodeBlock(LayoutPass& pass, std::wstring_view text, const std::wstring& language, const LayoutBox& box,
                    int y, bool panel, COLORREF textColour, bool wrap, double ratio, Alignment alignment) {
    Layout& layout = pass.layout;
    if (LayoutFull(layout)) return y;
    const RenderStyle& style = pass.style;
    LayoutScratch& scratch = ScratchOf(layout);
    Borrowed<std::wstring> expandedBuffer(scratch.codeText);
    std::wstring& expanded = expandedBuffer.value;
    ExpandCodeTabsInto(text, expanded);
    while (!expanded.empty() && expanded.back() == L'\n') expanded.pop_back();

    const int padding = panel ? RoundHalfAway(style.fontPx) : 0;
    if (ratio <= 0) ratio = style.codeRatio;
    const int size = std::max(6, RoundHalfAway(ratio * box.scale * style.fontPx));
    const int regular = layout.GetFont(FaceIndex::Code, size, false, false);
    int boldFont = -1;
    int italicFont = -1;
    const int lineHeight = RoundHalfAway(size * kCodeLineHeight);
    const int ascent = layout.fonts[size_t(regular)].ascent;
    const int descent = layout.fonts[size_t(regular)].descent;
    const int baselineOffset = ascent + (lineHeight - descent - ascent) / 2;

    size_t panelRun = layout.runs.size();
    if (panel) layout.runs.emplace_back();

    // Every span the layout reaches makes at least one run, so spans past the runs the layout may still
    // make are never shown; a file of millions of tokens does not keep them all.
    const size_t runsLeft = kMaxLayoutRuns - std::min(layout.runs.size(), kMaxLayoutRuns);
    Borrowed<std::vector<HighlightSpan>> spanBuffer(scratch.codeSpans);
    std::vector<HighlightSpan>& spans = spanBuffer.value;
    // Highlighting a long text takes as long as laying much of it out: the layout's hook is called meanwhile.
    HighlightProgress progress;
    if (scratch.hook.step) {
        progress.step = [](void* context) { return ContinueLayout(*static_cast<Layout*>(context), true); };
        progress.context = &layout;
    }
    HighlightCodeInto(expanded, language, runsLeft + 1, spans, progress);
    std::sort(spans.begin(), spans.end(),
              [](const HighlightSpan& a, const HighlightSpan& b) { return a.start < b.start; });
    const bool markdown = language == L"markdown";
    const size_t spanCount = spans.size();

    // The code is laid out where it stands in the layout's text; the whole file of the source view is moved
    // there rather than copied.
    const int textBase = int(layout.text.size());
    const int codeLength = int(expanded.size());
    if (layout.text.empty())
        layout.text = std::move(expanded);
    else
        layout.text += expanded;
    layout.text += L'\n';
    ReserveForCode(layout, std::wstring_view(layout.text).substr(size_t(textBase)), spanCount);
    // A large block's buffers are not kept for the blocks after it.
    if (expanded.capacity() > kKeptCodeUnits) std::wstring().swap(expanded);
    const wchar_t* const code = layout.text.data() + textBase;

    const int available = std::max(RoundHalfAway(2 * style.fontPx), box.width - 2 * padding);
    const int x0 = box.left + padding;
    const int top = y;
    y += padding;
    int widest = x0;

    Borrowed<std::vector<CodePiece>> pieceBuffer(ScratchOf(layout).codePieces);
    CodeLineEmitter emitter{layout, code, textBase, available, x0, alignment, false, pieceBuffer.value, {}};
    auto startLine = [&](int lineTop, int start) {
        emitter.line = LayoutLine{};
        emitter.line.top = lineTop;
        emitter.line.bottom = lineTop + lineHeight;
        emitter.line.left = emitter.line.right = x0;
        emitter.line.baseline = lineTop + baselineOffset;
        emitter.line.firstRun = int(layout.textRunOrder.size());
        emitter.line.textStart = textBase + start;
    };
    bool full = false;  // the layout reached its bounds: the rest of the code is not laid out
    int fitHint = kFirstFitProbe;
    auto finishLine = [&]() {
        emitter.Flush();
        widest = std::max(widest, emitter.line.right);
        layout.lines.push_back(emitter.line);
        full = full || LayoutFull(layout);
    };
    auto fontFor = [&](TokenClass tokenClass) {
        bool bold = tokenClass == TokenClass::Heading || (tokenClass == TokenClass::Keyword && markdown);
        bool italic = tokenClass == TokenClass::Emphasis;
        if (bold) {
            if (boldFont < 0) boldFont = layout.GetFont(FaceIndex::Code, size, true, false);
            return boldFont;
        }
        if (italic) {
            if (italicFont < 0) italicFont = layout.GetFont(FaceIndex::Code, size, false, true);
            return italicFont;
        }
        return regular;
    };

    // Pieces carried to the next visual line, and the list they are gathered in.
    Borrowed<std::vector<CodeSegment>> carriedBuffer(scratch.codeCarried);
    Borrowed<std::vector<CodeSegment>> spareBuffer(scratch.codeSpare);
    std::vector<CodeSegment>& carried = carriedBuffer.value;
    std::vector<CodeSegment>& spare = spareBuffer.value;
    size_t carriedNext = 0;
    size_t nextSpan = 0;
    int s = 0;
    while (true) {
        int e = s;
        while (e < codeLength && code[size_t(e)] != L'\n') ++e;

        // The line's segments are made one at a time as they are laid out, so a line of millions of tokens
        // (a minified file) holds no list of them, and those past the layout's bounds are never made.
        while (nextSpan < spans.size() && spans[nextSpan].start + spans[nextSpan].length <= size_t(s)) ++nextSpan;
        size_t k = nextSpan;
        int m = s;
        auto nextSegment = [&](CodeSegment& segment) {
            for (; k < spans.size() && spans[k].start < size_t(e); ++k) {
                const int from = std::max(int(spans[k].start), m);
                const int to = int(std::min(spans[k].start + spans[k].length, size_t(e)));
                if (from >= to) continue;
                if (m < from) {
                    segment = {m, from, regular, textColour};
                } else {
                    segment = {from, to, fontFor(spans[k].tokenClass),
                               TokenColour(style, spans[k].tokenClass, textColour)};
                    ++k;
                }
                m = segment.end;
                return true;
            }
            if (m >= e) return false;
            segment = {m, e, regular, textColour};
            m = e;
            return true;
        };

        emitter.rtl = CodeLineIsRtl(code, s, e);
        startLine(y, s);
        int lineWidth = 0;
        size_t rows = 1;  // visual lines of this source line
        auto newRow = [&](int start) {
            finishLine();
            if (++rows > kMaxParagraphLines) return false;
            y += lineHeight;
            startLine(y, start);
            lineWidth = 0;
            return true;
        };
        // Where a wrapped line ends does not depend on where colours change: the space it ends after is
        // looked for in the whole visual line, and the pieces placed after that space go to the next one,
        // in their own fonts and colours, before the segments still to come.
        auto takeSegment = [&](CodeSegment& segment) {
            if (carriedNext < carried.size()) {
                segment = carried[carriedNext++];
                return true;
            }
            carried.clear();
            carriedNext = 0;
            return nextSegment(segment);
        };
        CodeSegment segment;
        while (rows <= kMaxParagraphLines && !full && takeSegment(segment)) {
            int v = segment.start;
            const int u = segment.end;
            while (v < u && rows <= kMaxParagraphLines && !full) {
                int n = u - v;
                bool partial = false;
                if (n > kMaxPieceLength) {
                    n = kMaxPieceLength;
                    if (IsHighSurrogate(code[size_t(v + n - 1)])) --n;
                    partial = true;
                }
                int width;
                if (wrap) {
                    // How much fits is measured on a prefix no longer than the line can hold; only a piece
                    // that fits whole is measured whole.
                    int fit = FitCount(layout, segment.font, code + v, n, std::max(0, available - lineWidth),
                                       fitHint);
                    if (fit < n) {
                        const int lineStart = emitter.line.textStart - textBase;
                        if (fit == 0 && emitter.pieces.empty()) fit = 1;
                        // The line ends after its last space in the second half of what fits.
                        const int fits = v - lineStart + fit;
                        int cut = v + fit;
                        for (int k = fits; k >= fits / 2 + 1; --k) {
                            if (code[size_t(lineStart + k - 1)] == L' ') {
                                cut = lineStart + k;
                                break;
                            }
                        }
                        if (cut < v) {
                            // The space stands in a piece already placed: what follows it starts the next line.
                            CarryPiecesFrom(layout, code, cut, emitter.pieces, spare);
                            spare.push_back({v, u, segment.font, segment.colour});
                            spare.insert(spare.end(), carried.begin() + std::ptrdiff_t(carriedNext), carried.end());
                            carried.swap(spare);
                            spare.clear();
                            carriedNext = 0;
                            if (!newRow(cut)) break;
                            v = u;
                            continue;
                        }
                        if (cut == v) {
                            if (!newRow(v)) break;
                            continue;
                        }
                        fit = cut - v;
                        // A pair is one character: the line ends before it, or after it when it is all.
                        if (fit < n && IsHighSurrogate(code[size_t(v + fit - 1)]) &&
                            IsLowSurrogate(code[size_t(v + fit)])) {
                            if (fit > 1 || !emitter.pieces.empty()) {
                                --fit;
                                if (fit == 0) {
                                    if (!newRow(v)) break;
                                    continue;
                                }
                            } else {
                                ++fit;
                            }
                        }
                        n = fit;
                        partial = false;
                        fitHint = std::max(kFirstFitProbe, fit + fit / 4 + 8);
                    }
                }
                width = layout.MeasureText(segment.font, code + v, n);
                emitter.pieces.push_back({v, n, width, segment.font, segment.colour, 0});
                lineWidth += width;
                v += n;
                if (v < u && !partial && !newRow(v)) break;
            }
        }
        if (rows > kMaxParagraphLines) {
            // The rest of an endless line is cut, so the lines after it still show.
            layout.truncated = true;
        } else {
            finishLine();
        }
        y += lineHeight;
        if (full) {
            // What find reaches is what the layout shows: the lines after the one it stopped in are left out.
            if (size_t(textBase) + size_t(e) < layout.text.size()) {
                layout.text.resize(size_t(textBase) + size_t(e));
                layout.text.push_back(L'\n');
            }
            break;
        }
        if (e >= codeLength) break;
        s = e + 1;
    }

    if (panel) {
        Run& box0 = layout.runs[panelRun];
        box0.kind = RunKind::RoundBox;
        box0.rect = RECT{box.left, top, box.left + box.width, y + padding};
        box0.colour = style.codeBackground;
        box0.colour2 = style.border;
        box0.radius = int16_t(std::max(3, RoundHalfAway(6 * style.scale)));
    }
    layout.width = std::max(layout.width, widest + padding);
    if (spans.capacity() > kKeptCodeSpans) std::vector<HighlightSpan>().swap(spans);
    return y + padding;
}

void LayoutSource(Layout& layout, std::wstring_view text, const std::wstring& language, const RenderStyle& style) {
    layout.Clear();
    LayoutPass pass(layout, style, false);
    LayoutBox box;
    box.left = 0;
    box.width = std::max(50, style.contentWidth);
    box.colour = style.text;
    ScratchOf(layout).hook = style.progress;
    bool outOfMemory = false;
    try {
        layout.SetFaces(style);
        layout.height = LayoutCodeBlock(pass, text, language, box, 0, false, style.text, style.wrap, 0,
                                        Alignment(style.sourceAlign));
    } catch (const std::bad_alloc&) {
        // The viewer shows what was laid out before the memory ran out.
        SettlePartialLayout(layout);
        outOfMemory = true;
    }
    EndWithCutNotice(pass, box, outOfMemory);
    ReleaseScratch(ScratchOf(layout));  // the buffers reused while laying out are not kept beside the result
    layout.runs.TrimWhenMostlyUnused();  // a far smaller document gives back the chunks of a large one
    layout.lines.TrimWhenMostlyUnused();
    layout.width = std::max(layout.width, box.width);
    int lines = 1;
    for (wchar_t c : text)
        if (c == L'\n') ++lines;
    if (!text.empty() && text.back() == L'\n') --lines;
    layout.lineCount = lines;
}
