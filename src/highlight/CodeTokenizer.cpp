#include "highlight/CodeTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string_view>
#include <vector>

#include "highlight/HighlightInternal.h"

namespace {

// A keyword set's words in an open-addressed table of views, searched with the word where it stands in the
// text: most words of code are names that no set holds, and the length alone or a probe or two says so
// without copying the word or hashing it as a string.
struct KeywordTable {
    const KeywordSet* set = nullptr;
    std::vector<std::wstring_view> slots;  // views of the set's strings; an empty view is a free slot
    size_t longest = 0;
};

uint32_t HashUnits(const wchar_t* units, size_t length) {
    uint32_t hash = 2166136261u;
    for (size_t k = 0; k < length; ++k) hash = (hash ^ uint32_t(uint16_t(units[k]))) * 16777619u;
    return hash;
}

KeywordTable MakeKeywordTable(const KeywordSet& set) {
    KeywordTable table;
    table.set = &set;
    size_t size = 16;
    while (size < 4 * set.size()) size *= 2;
    table.slots.assign(size, std::wstring_view());
    for (const std::wstring& word : set) {
        if (word.empty()) continue;  // no word of the text is empty
        table.longest = std::max(table.longest, word.size());
        size_t k = HashUnits(word.data(), word.size()) & (size - 1);
        while (!table.slots[k].empty()) k = (k + 1) & (size - 1);
        table.slots[k] = word;
    }
    return table;
}

// The table of one of the language sets; null for any other set.
const KeywordTable* TableOf(const KeywordSet* set) {
    static const std::vector<KeywordTable> tables = [] {
        std::vector<KeywordTable> made;
        for (const KeywordSet* known : {&kCLikeKeywords, &kCLikeTypes, &kScriptKeywords, &kShellKeywords,
                                        &kSqlKeywords, &kSqlTypes, &kLuaKeywords})
            made.push_back(MakeKeywordTable(*known));
        return made;
    }();
    for (const KeywordTable& table : tables)
        if (table.set == set) return &table;
    return nullptr;
}

bool TableHolds(const KeywordTable& table, const wchar_t* units, size_t length) {
    if (length == 0 || length > table.longest) return false;
    const size_t mask = table.slots.size() - 1;
    for (size_t k = HashUnits(units, length) & mask;; k = (k + 1) & mask) {
        const std::wstring_view slot = table.slots[k];
        if (slot.empty()) return false;
        if (slot.size() == length && std::wmemcmp(slot.data(), units, length) == 0) return true;
    }
}

// Consumes the word at i whole and returns its end; colored tells whether it gets tokenClass. A lowered copy,
// and for a set without a table the word itself, go into buffers kept for the whole text, so that look-ups
// allocate nothing.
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
    const wchar_t* const units = text.data() + i;
    const size_t length = e - i;
    bool loweredMade = false;
    auto makeLowered = [&] {
        if (loweredMade) return;
        lowered.assign(units, length);
        for (wchar_t& c : lowered)
            c = LowerUnit(c);
        loweredMade = true;
    };
    auto holds = [&](const KeywordSet* set) {
        if (!set) return false;
        // The few capitalised entries (Write-Host) match as written; everything else matches lowered.
        if (const KeywordTable* table = TableOf(set)) {
            if (TableHolds(*table, units, length)) return true;
            if (!spec.caseInsensitive || length > table->longest) return false;
            makeLowered();
            return TableHolds(*table, lowered.data(), lowered.size());
        }
        word.assign(units, length);
        if (set->count(word) != 0) return true;
        if (!spec.caseInsensitive) return false;
        makeLowered();
        return set->count(lowered) != 0;
    };
    colored = true;
    if (holds(spec.keywords)) {
        tokenClass = TokenClass::Keyword;
    } else if (holds(spec.types)) {
        tokenClass = TokenClass::Type;
    } else if (units[0] == L'@' || units[0] == L'$') {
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
