#include "highlight/CodeTokenizer.h"

#include <cwchar>
#include <cwctype>

namespace {

bool IsDigit(wchar_t c) {
    return std::iswdigit(static_cast<wint_t>(c)) != 0;
}
bool IsAlpha(wchar_t c) {
    return std::iswalpha(static_cast<wint_t>(c)) != 0;
}
bool IsAlnum(wchar_t c) {
    return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

size_t EndOfLine(const std::wstring& text, size_t from) {
    size_t lf = text.find(L'\n', from);
    return lf == std::wstring::npos ? text.size() : lf;
}

// Consumes the word at i whole and returns its end; colored tells whether it gets tokenClass.
size_t ScanWord(const std::wstring& text, size_t i, const LanguageSpec& spec, bool& colored, TokenClass& tokenClass) {
    size_t n = text.size();
    size_t e = i + 1;
    while (e < n && IsWordChar(text[e]) && text[e] != L'-')
        ++e;
    // Shell and PowerShell commands carry dashes: Write-Host, set-location, my-var.
    if (spec.keywords == &kShellKeywords) {
        while (e < n && IsWordChar(text[e]))
            ++e;
    }
    std::wstring word = text.substr(i, e - i);
    auto holds = [&](const KeywordSet* set) {
        if (!set) return false;
        if (set->count(word)) return true;
        if (!spec.caseInsensitive) return false;
        // The few capitalised entries (Write-Host) match as written; everything else matches lowered.
        std::wstring lowered = word;
        for (wchar_t& c : lowered)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        return set->count(lowered) != 0;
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
    return IsAlnum(c) || c == L'$' || c == L'-' || c == L'_' || static_cast<unsigned>(c) >= 128;
}

void TokenizeCode(const std::wstring& text, const LanguageSpec& spec, std::vector<HighlightSpan>& spans) {
    size_t n = text.size();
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
        } else if (StartsWithAt(text, i, spec.lineComment) || StartsWithAt(text, i, spec.lineComment2)) {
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
        } else if (IsDigit(c) && !wordBefore) {
            while (e < n && (IsAlnum(text[e]) || text[e] == L'.' || text[e] == L'_'))
                ++e;
            tokenClass = TokenClass::Number;
        } else if (IsAlpha(c) || c == L'$' || c == L'@' || c == L'_' || static_cast<unsigned>(c) >= 128 ||
                   (c == L'#' && spec.keywords == &kCLikeKeywords && i + 1 < n && IsAlpha(text[i + 1]))) {
            e = ScanWord(text, i, spec, colored, tokenClass);
        } else {
            colored = false;
        }
        if (colored) AddHighlightSpan(spans, i, e, tokenClass);
        i = e;
    }
}
