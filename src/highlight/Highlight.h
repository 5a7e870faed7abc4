// Highlight.h - code highlighting: the result types, the keyword sets, the table from a code block's
// language name to a highlighter family, and the entry that colours code.
//
// HighlightCode hands the text to one tokenizer (CodeTokenizer.h, MarkupTokenizers.h,
// MarkdownTokenizers.h). Spans come in the order the tokenizer finds them, ascending and without overlap,
// except that the Markdown tokenizer emits a table line's pipes before the line's other spans; callers
// sort by start. Nothing is kept between calls except the keyword sets, which are read-only after load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/TextClass.h"

enum class TokenClass : uint8_t {
    Keyword = 1,
    String = 2,
    Comment = 3,
    Number = 4,
    Type = 5,
    Tag = 6,
    Attribute = 7,
    Heading = 8,
    Emphasis = 9,
    Code = 10,
    Link = 11,
    Punctuation = 12,
    Inserted = 13,
    Deleted = 14,
};

struct HighlightSpan {
    size_t start = 0;   // UTF-16 index into the highlighted text
    size_t length = 0;  // never 0
    TokenClass tokenClass = TokenClass::Keyword;
};

enum class HighlightFamily : int { None = 0, Code = 1, Markup = 2, Json = 3, Diff = 4, Markdown = 5, Yaml = 6 };

using KeywordSet = std::unordered_set<std::wstring>;

extern const KeywordSet kCLikeKeywords;
extern const KeywordSet kCLikeTypes;
extern const KeywordSet kScriptKeywords;
extern const KeywordSet kShellKeywords;
extern const KeywordSet kSqlKeywords;
extern const KeywordSet kSqlTypes;
extern const KeywordSet kLuaKeywords;

// What the code tokenizer needs to know about one language. Only the Code family reads the fields after
// `family`; the texts point to string literals and the sets to the process-wide keyword sets.
struct LanguageSpec {
    HighlightFamily family = HighlightFamily::None;
    const wchar_t* lineComment = nullptr;
    const wchar_t* lineComment2 = nullptr;
    const wchar_t* blockCommentStart = nullptr;
    const wchar_t* blockCommentEnd = nullptr;
    uint8_t hashComments = 0;
    uint8_t caseInsensitive = 0;
    uint8_t tripleQuotes = 0;
    uint8_t backtickStrings = 0;
    uint8_t singleQuoteStrings = 0;
    const KeywordSet* keywords = nullptr;
    const KeywordSet* types = nullptr;
};

LanguageSpec LookupLanguage(std::wstring name);

std::vector<HighlightSpan> HighlightCode(const std::wstring& code, const std::wstring& language);
// The same with at most maxSpans spans: the first ones the tokenizer finds. The whole text is still
// scanned, so what is recorded does not depend on the bound.
std::vector<HighlightSpan> HighlightCode(const std::wstring& code, const std::wstring& language, size_t maxSpans);
// A hook called every kSpansPerHighlightStep spans recorded, so that a caller can keep its window
// answering through a long text; an answer of false records no more spans (the text is still scanned).
struct HighlightProgress {
    bool (*step)(void* context) = nullptr;
    void* context = nullptr;
};
constexpr size_t kSpansPerHighlightStep = 4096;
// The same into spans, emptied first: a caller that highlights many texts keeps one buffer for them all.
void HighlightCodeInto(const std::wstring& code, const std::wstring& language, size_t maxSpans,
                       std::vector<HighlightSpan>& spans, HighlightProgress progress = {});

// Helpers shared by the tokenizers (with StartsWithAt and the character classes of TextClass.h).
size_t FindStringEnd(const std::wstring& text, size_t quotePos, wchar_t quote, bool multiLine);
void AddHighlightSpan(std::vector<HighlightSpan>& spans, size_t begin, size_t end, TokenClass tokenClass);
