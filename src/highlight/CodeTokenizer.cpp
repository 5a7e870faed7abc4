#include "highlight/CodeTokenizer.h"

#include <cwchar>

#include "highlight/HighlightInternal.h"

namespace {

// Consumes the word at i whole and returns its end; colored tells whether it gets tokenClass. The word
// and its lowered copy go into buffers kept for the whole text, so that look-ups allocate nothing.
size_t ScanWord(const std::wstring& text, size_t i, const LanguageSpec& spec, std::wstring& word,
                std::wstring& lowered, bool& colored, TokenClass& tokenClass) {
    size_t n = text.size();
    size_t e = i + 1;
    while (e < n && IsWordChar(text[e]) && text[e] != L'-')
        ++e;
    // Shell and PowerShell commands carry dashes: Write-Host, set-location, my-var.
    if (spec.keywords == &kShellKeywords) {
        while (e < n && IsWordChar(text[e]))
            ++e;
    }
    word.assign(text, i, e - i);
    if (spec.caseInsensitive) {
        lowered = word;
        for (wchar_t& c : lowered)
            c = LowerUnit(c);
    }
    auto holds = [&](const KeywordSet* set) {
        if (!set) return false;
        // The few capitalised entries (Write-Host) match as written; everything else matches lowered.
        return set->count(word) != 0 || (spec.caseInsensitive && set->count(lowered) != 0);
    };
    colored = true;
    if (holds(spec.keywords)) {
        tokenClass = TokenClass::Keyword;
    } else if (holds(spec.types)) {
        tokenClass = TokenClass::Type;
    } else if (word[0] == L'@' || word[0] == L'$') {
        tokenClass = TokenClass::Attribute;
    } else {
        colored = false;
    }
    return e;
}

}  // namespace

bool IsWordChar(wchar_t c) {
    return static_cast<unsigned>(c) >= 128 || IsAlnumUnit(c) || c == L'$' || c == L'-' || c == L'_';
}

void TokenizeCode(const std::wstring& text, const LanguageSpec& spec, std::vector<HighlightSpan>& spans) {
    size_t n = text.size();
    std::wstring word;
    std::wstring lowered;
    size_t i = 0;
    while (i < n) {
        wchar_t c = text[i];
        bool wordBefore = i > 0 && IsWordChar(text[i - 1]);
        size_t e = i + 1;
        bool colored = true;
        TokenClass tokenClass = TokenClass::Comment;

        if (spec.blockCommentStart && StartsWithAt(text, i, spec.blockCommentStart)) {
            size_t close = text.find(spec.blockCommentEnd, i + std::wcslen(spec.blockCommentStart));
            e = close == std::wstring::npos ? n : close + std::wcslen(spec.blockCommentEnd);
        } else if ((spec.lineComment && StartsWithAt(text, i, spec.lineComment)) ||
                   (spec.lineComment2 && StartsWithAt(text, i, spec.lineComment2))) {
            e = EndOfLine(text, i);
        } else if (spec.hashComments && c == L'#' && !wordBefore && (i + 1 >= n || text[i + 1] != L'{')) {
            e = EndOfLine(text, i);
        } else if (spec.tripleQuotes && (StartsWithAt(text, i, L"\"\"\"") || StartsWithAt(text, i, L"'''"))) {
            size_t close = text.find(text.substr(i, 3), i + 3);
            e = close == std::wstring::npos ? n : close + 3;
            tokenClass = TokenClass::String;
        } else if (c == L'"' || (c == L'\'' && spec.singleQuoteStrings) || (c == L'`' && spec.backtickStrings)) {
            e = FindStringEnd(text, i, c, c == L'`');
            tokenClass = TokenClass::String;
        } else if (IsDigitUnit(c) && !wordBefore) {
            while (e < n && (IsAlnumUnit(text[e]) || text[e] == L'.' || text[e] == L'_'))
                ++e;
            tokenClass = TokenClass::Number;
        } else if (IsAlphaUnit(c) || c == L'$' || c == L'@' || c == L'_' || static_cast<unsigned>(c) >= 128 ||
                   (c == L'#' && spec.keywords == &kCLikeKeywords && i + 1 < n && IsAlphaUnit(text[i + 1]))) {
            e = ScanWord(text, i, spec, word, lowered, colored, tokenClass);
        } else {
            colored = false;
        }
        if (colored) AddHighlightSpan(spans, i, e, tokenClass);
        i = e;
    }
}
