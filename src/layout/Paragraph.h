// Paragraph.h - turns the inline spans of one paragraph-like block into a paragraph: the collapsed plain
// text and the measured items that line breaking works on, each with its font, colour, link, bidi level
// and break opportunity. Also decides text direction from counts of right-to-left and left-to-right words.
//
// Bidi levels come from Uniscribe's itemisation (the Unicode Bidirectional Algorithm, UAX #9).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"
#include "layout/Layout.h"

// Hebrew, Arabic, Syriac, Thaana, N'Ko and the rest of U+0590..U+08FF, and their presentation forms.
// Inline: every character of a paragraph is asked, most of them below every range, which one test settles.
inline bool IsRtlChar(wchar_t c) {
    return c >= 0x0590 && (c <= 0x08FF || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF));
}
// CJK ideographs, kana, Hangul and fullwidth forms: each is a line-breaking unit of its own.
inline bool IsCjkChar(wchar_t c) {
    return c >= 0x2E80 && (c <= 0x9FFF || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
                           (c >= 0xFF00 && c <= 0xFFEF));
}

// Style bits that make a span code-like: laid out in the code face and always left to right.
constexpr int32_t kCodeLikeStyles = SpanStyle::Code | SpanStyle::Kbd | SpanStyle::Monospace;

struct DirectionCounter {
    int rtlWords = 0;
    int ltrWords = 0;
    int firstStrong = -1;  // -1 none yet, 0 left to right, 1 right to left

    void CountText(const wchar_t* chars, size_t length);
    void CountText(std::wstring_view s) { CountText(s.data(), s.size()); }
    // Adds the words of a block tree, leaving out code, front matter, outputs and code-like spans.
    void CountBlock(const Block& block);
    // The direction rule for paragraphs, quotes, lists and tables; fallback when no word was counted.
    bool RightToLeft(bool fallback) const;
};

struct ParagraphStyle {
    double scale = 1.0;
    uint8_t bold = 0;
    COLORREF colour = 0;    // text colour of plain spans
    double lineHeight = 1.5;  // multiple of the base font's pixel size
    int linkId = -1;        // -1: spans keep their own links; anything else is forced on every span
    int32_t extraFlags = 0;  // SpanStyle bits or-ed into every span
    wchar_t iconGlyph = 0;   // drawn before the text; 0 none
    COLORREF iconColour = 0;  // 0: colour
};

struct TextSpan {
    int start = 0;
    int length = 0;
    int32_t style = 0;
    int linkId = -1;
    int titleIndex = -1;
    bool lineBreak = false;
    const InlineSpan* source = nullptr;  // the image span of a picture
    std::shared_ptr<Picture> picture;
    std::wstring glyph;  // an icon character shown instead of text
    COLORREF glyphColour = 0;
};

struct LayoutItem {
    int fontIndex = 0;
    COLORREF colour = 0;
    int32_t style = 0;
    int linkId = -1;
    int titleIndex = -1;
    int start = 0;
    int length = 0;  // trailing spaces included
    int widthWithSpaces = 0;
    int widthWithoutSpaces = 0;
    int bidiLevel = 0;
    uint8_t breakAfter = 0;
    uint8_t forcedBreak = 0;
    // Both widths (less the pads) were added up from the font's advances, and the item ends in a word: a
    // piece of such items measures as the sum of their widths.
    uint8_t summed = 0;
    int padLeft = 0;
    int padRight = 0;
    int baselineShift = 0;  // positive is down
    // Only picture and icon items have these: each holds nothing while it is empty, in one pointer's room.
    CompactShared<Picture> picture;
    int picWidth = 0;
    int picHeight = 0;
    int percentWidth = 0;
    CompactWString glyph;
};

struct Paragraph {
    std::wstring text;
    std::vector<LayoutItem> items;
    int lineBreaks = 0;  // hard breaks, each a line feed of the text and an item with forcedBreak
    uint8_t rtl = 0;
    int baseFontIndex = 0;  // its size and metrics set the line height
    double lineHeight = 1.5;
};

// Appends span text to a paragraph, collapsing white space outside code.
struct SpanCollector {
    Paragraph& paragraph;
    int titleIndex = -1;
    bool lastWasSpace = true;  // so a paragraph's leading white space disappears
    // The text appended has a right-to-left character (IsRtlChar), a CJK one (IsCjkChar): noted while it
    // is copied, so that a paragraph without either is not read again to find out.
    bool anyRtl = false;
    bool anyCjk = false;
    size_t spaces = 0;  // the spaces appended
    std::vector<TextSpan> spans;

    explicit SpanCollector(Paragraph& target) : paragraph(target) {}
    void AddText(std::wstring_view s, int32_t style, int linkId);
};

int PickFont(LayoutPass& pass, int32_t style, const ParagraphStyle& paragraphStyle, const LayoutBox& box,
             int& baselineShift, bool rightToLeft);

void BuildParagraph(LayoutPass& pass, const SpanList& spans, const ParagraphStyle& paragraphStyle,
                    const LayoutBox& box, Paragraph& paragraph);
