/*
 * Colours markup, JSON and unified diffs, each in one pass from left to right that appends spans
 * as it goes. TokenizeMarkup picks out comments, tags and character references, and hands each tag
 * to ScanTag. ScanTag colours the tag's name, quoted values and attribute names, and returns where
 * scanning resumes. TokenizeJson tells keys from string values by looking ahead for a colon.
 * TokenizeDiff colours whole lines by how they start.
 */
#include "highlight/MarkupTokenizers.h"

#include "highlight/HighlightInternal.h"

namespace {

// Longest name of a character reference that gets coloured: room for the common named references and
// every numeric one (&#x10FFFF; has 8), and it keeps the look-ahead of a stray '&' short.
constexpr size_t kMaxReferenceName = 11;

// Colours one tag from its '<' at a; returns the position after its '>', or the text's length when the
// text ends inside the tag.
size_t ScanTag(const std::wstring& text, size_t a, std::vector<HighlightSpan>& spans) {
    size_t n = text.size();
    size_t j = a + 1;
    // The name runs to a blank, a '>' or a slash, but a slash right after '<' stays in it: for
    // "</p>" the span is "</p".
    while (j < n && !IsSpaceUnit(text[j]) && text[j] != L'>' && !(text[j] == L'/' && j != a + 1))
        ++j;
    AddHighlightSpan(spans, a, j, TokenClass::Tag);
    size_t nameEnd = j;
    while (j < n) {
        wchar_t c = text[j];
        // Quoted values are skipped whole, so a '>' inside one does not end the tag. In "<br/>"
        // the name stopped at the slash, so the closing span covers "/>".
        if (c == L'>') {
            // In "</>" the slash already belongs to the name's span.
            size_t begin = text[j - 1] == L'/' && j - 1 >= nameEnd ? j - 1 : j;
            AddHighlightSpan(spans, begin, j + 1, TokenClass::Tag);
            return j + 1;
        }
        if (c == L'"' || c == L'\'') {
            size_t e = FindStringEnd(text, j, c, true);
            AddHighlightSpan(spans, j, e, TokenClass::String);
            j = e;
        } else if (IsAlphaUnit(c) || c == L'_' || c == L':') {
            size_t e = j + 1;
            while (e < n &&
                   (IsAlnumUnit(text[e]) || text[e] == L'-' || text[e] == L'_' || text[e] == L':' || text[e] == L'.')) {
                ++e;
            }
            AddHighlightSpan(spans, j, e, TokenClass::Attribute);
            j = e;
        } else {
            ++j;
        }
    }
    // The tag never closes, so the rest of the text was read as its content and the caller's loop
    // ends.
    return n;
}

}  // namespace

void TokenizeMarkup(const std::wstring& text, std::vector<HighlightSpan>& spans) {
    size_t n = text.size();
    size_t a = 0;
    while (a < n) {
        wchar_t c = text[a];
        if (StartsWithAt(text, a, L"<!--")) {
            // The search starts past "<!--", so "<!-->" does not close on its own dashes. A
            // comment that never closes runs to the end of the text.
            size_t close = text.find(L"-->", a + 4);
            size_t e = close == std::wstring::npos ? n : close + 3;
            AddHighlightSpan(spans, a, e, TokenClass::Comment);
            a = e;
        } else if (c == L'<' && a + 1 < n &&
                   (IsAlphaUnit(text[a + 1]) || text[a + 1] == L'/' || text[a + 1] == L'?' || text[a + 1] == L'!')) {
            // Only a letter, '/', '?' or '!' after '<' opens a tag, so "a < b" stays plain.
            a = ScanTag(text, a, spans);
        } else if (c == L'&' && a + 1 < n) {
            size_t j = a + 1;
            // For "&amp;", the scan stops at the ';' four units on and colours all five. A run
            // longer than kMaxReferenceName, or one with no ';', leaves the '&' plain and moves on
            // by one.
            while (j < n && j - (a + 1) < kMaxReferenceName && (IsAlnumUnit(text[j]) || text[j] == L'#'))
                ++j;
            if (j < n && text[j] == L';') {
                AddHighlightSpan(spans, a, j + 1, TokenClass::Number);
                a = j + 1;
            } else {
                ++a;
            }
        } else {
            ++a;
        }
    }
}

void TokenizeJson(const std::wstring& text, std::vector<HighlightSpan>& spans) {
    size_t n = text.size();
    size_t a = 0;
    while (a < n) {
        wchar_t c = text[a];
        // A step of one passes over punctuation and blanks without adding a span.
        size_t e = a + 1;
        if (c == L'"') {
            e = FindStringEnd(text, a, c, false);
            size_t k = e;
            while (k < n && IsSpaceUnit(text[k]))
                ++k;
            // A string followed, after blanks, by ':' is an object key: in "\"a\" : 1" the "\"a\""
            // is coloured as an Attribute.
            AddHighlightSpan(spans, a, e, k < n && text[k] == L':' ? TokenClass::Attribute : TokenClass::String);
        } else if (c == L'-' || IsDigitUnit(c)) {
            // The run is loose, so "-1.5e+3" makes one span.
            while (e < n && (IsAlnumUnit(text[e]) || text[e] == L'.' || text[e] == L'+' || text[e] == L'-'))
                ++e;
            AddHighlightSpan(spans, a, e, TokenClass::Number);
        } else if (IsAlphaUnit(c)) {
            // Any run of letters is a keyword, not only true, false and null.
            while (e < n && IsAlphaUnit(text[e]))
                ++e;
            AddHighlightSpan(spans, a, e, TokenClass::Keyword);
        } else if (StartsWithAt(text, a, L"//")) {
            e = EndOfLine(text, a);
            AddHighlightSpan(spans, a, e, TokenClass::Comment);
        }
        a = e;
    }
}

void TokenizeDiff(const std::wstring& text, std::vector<HighlightSpan>& spans) {
    size_t n = text.size();
    size_t s = 0;
    while (s < n) {
        size_t e = EndOfLine(text, s);
        // Header lines are tested first, because "+++" and "---" would otherwise match the single
        // '+' and '-' cases below.
        if (StartsWithAt(text, s, L"+++") || StartsWithAt(text, s, L"---") || StartsWithAt(text, s, L"diff ") ||
            StartsWithAt(text, s, L"index ")) {
            AddHighlightSpan(spans, s, e, TokenClass::Comment);
        } else if (text[s] == L'+') {
            AddHighlightSpan(spans, s, e, TokenClass::Inserted);
        } else if (text[s] == L'-') {
            AddHighlightSpan(spans, s, e, TokenClass::Deleted);
        } else if (StartsWithAt(text, s, L"@@")) {
            AddHighlightSpan(spans, s, e, TokenClass::Type);
        }
        s = e + 1;
    }
}
