// TextClass.h - character classes, ASCII case folding and the small text utilities that the readers and
// the tokenizers share.
//
// The classes of the ASCII units come from one table (one byte of class bits per unit, as cmark's ctype
// table); every unit from U+0080 up belongs to none of them. The wide classification of the C library,
// where a reader needs it beyond ASCII, stays with that reader. Everything works on UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text_class {

constexpr uint8_t kSpace = 0x01;   // U+0020 and U+0009 to U+000D
constexpr uint8_t kPunct = 0x02;   // U+0021-U+002F, U+003A-U+0040, U+005B-U+0060, U+007B-U+007E
constexpr uint8_t kDigit = 0x04;   // 0-9
constexpr uint8_t kLetter = 0x08;  // A-Z, a-z
constexpr uint8_t kHex = 0x10;     // 0-9, A-F, a-f

struct Table {
    uint8_t bits[128] = {};
    constexpr Table() {
        for (int c = 0; c < 128; ++c) {
            uint8_t b = 0;
            if (c == ' ' || (c >= '\t' && c <= '\r')) b |= kSpace;
            if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                (c >= 0x7B && c <= 0x7E)) {
                b |= kPunct;
            }
            if (c >= '0' && c <= '9') b |= kDigit | kHex;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) b |= kLetter;
            if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) b |= kHex;
            bits[c] = b;
        }
    }
};

inline constexpr Table kTable;

constexpr bool Has(wchar_t c, uint8_t classes) {
    return static_cast<uint32_t>(c) < 128 && (kTable.bits[static_cast<uint32_t>(c)] & classes) != 0;
}

}  // namespace text_class

// U+0020 and U+0009 to U+000D: the white space of the Markdown and HTML scanners.
constexpr bool IsAsciiSpace(wchar_t c) { return text_class::Has(c, text_class::kSpace); }
constexpr bool IsAsciiPunctuation(wchar_t c) { return text_class::Has(c, text_class::kPunct); }
constexpr bool IsAsciiDigit(wchar_t c) { return text_class::Has(c, text_class::kDigit); }
constexpr bool IsAsciiLetter(wchar_t c) { return text_class::Has(c, text_class::kLetter); }
constexpr bool IsAsciiAlnum(wchar_t c) { return text_class::Has(c, text_class::kLetter | text_class::kDigit); }
constexpr bool IsAsciiHexDigit(wchar_t c) { return text_class::Has(c, text_class::kHex); }
// ASCII letters, digits and '_': the word units of identifiers and autolink schemes.
constexpr bool IsAsciiWordUnit(wchar_t c) { return c == L'_' || IsAsciiAlnum(c); }

// Lower-cases an ASCII capital; every other unit is unchanged.
constexpr wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// True when the text at pos starts with the literal, unit for unit.
inline bool StartsWithAt(std::wstring_view text, size_t pos, std::wstring_view literal) {
    return pos <= text.size() && text.size() - pos >= literal.size() && text.compare(pos, literal.size(), literal) == 0;
}

// True when the text at pos starts with the lower-case ASCII literal, ignoring ASCII case in the text.
bool StartsWithFoldedAt(std::wstring_view text, size_t pos, std::wstring_view literal);

// First position from start where StartsWithFoldedAt holds, or npos.
size_t FindFolded(std::wstring_view text, std::wstring_view literal, size_t start);

// The part of s without leading and trailing U+0020 and U+0009-U+000D.
std::wstring_view TrimmedAsciiSpace(std::wstring_view s);

// The lines joined with one LF between them.
std::wstring JoinLines(const std::vector<std::wstring>& lines);

// Appends a code point as UTF-16; 0, surrogates and values above U+10FFFF become U+FFFD.
void AppendCodePoint(std::wstring& out, uint32_t codePoint);

// Appends n in decimal digits.
void AppendDecimal(uint64_t n, std::wstring& out);
