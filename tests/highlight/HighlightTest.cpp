/*
 * Tests the shared highlighting layer: the keyword sets, and LookupLanguage's mapping from a name
 * to a LanguageSpec. It also covers the FindStringEnd and AddHighlightSpan helpers, and
 * HighlightCode, which picks a tokenizer by the spec's family. Each test walks a static table of
 * cases under SCOPED_TRACE, so a failure names its case. The last two tests cut a run short in two
 * ways: a span bound, and a progress hook that HighlightCodeInto calls every
 * kSpansPerHighlightStep spans. Both tests finish by highlighting again without these limits and
 * comparing the count.
 */
#include "highlight/Highlight.h"

#include <gtest/gtest.h>

#include "SpanCheck.h"

using namespace tc;

// Each row pairs a set with its exact word count and one word it must hold, so adding or removing
// a word in a set means updating its size here.
TEST(KeywordSets, HoldTheirWords) {
    static const struct {
        const char* name;
        const KeywordSet& set;
        size_t size;
        const wchar_t* member;
    } kCases[] = {
        {"c-like keywords", kCLikeKeywords, 126, L"#include"}, {"c-like types", kCLikeTypes, 49, L"size_t"},
        {"script keywords", kScriptKeywords, 60, L"None"},     {"shell keywords", kShellKeywords, 41, L"Write-Host"},
        {"sql keywords", kSqlKeywords, 70, L"returning"},      {"sql types", kSqlTypes, 21, L"nvarchar"},
        {"lua keywords", kLuaKeywords, 24, L"elseif"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set.size(), c.size);
        EXPECT_EQ(c.set.count(c.member), 1u);
    }
    EXPECT_EQ(kCLikeKeywords.count(L"var") + kCLikeTypes.count(L"var"), 2u);  // keyword wins (tokenizer)
    EXPECT_EQ(kSqlKeywords.count(L"SELECT"), 0u);                             // exact, case-sensitive
}

TEST(LookupLanguage, NamesSelectFamilyAndRules) {
    // Bits for the five boolean rules of a LanguageSpec; each row's flags are tested bit by bit,
    // and the spec fields are compared as 1 or 0.
    enum Flags { Hash = 1, Ci = 2, Triple = 4, Backtick = 8, Single = 16 };
    // Names match regardless of case, as C++, YML and SQLite show. A braced name resolves by its
    // first word, so {r, echo=FALSE} gets the same rules as rb. Empty, unknown or space-padded
    // names such as "c " give HighlightFamily::None with no rules.
    static const struct {
        const wchar_t* name;
        HighlightFamily family;
        const wchar_t* line;
        const wchar_t* line2;
        const wchar_t* blockStart;
        const wchar_t* blockEnd;
        int flags;
        const KeywordSet* keywords;
        const KeywordSet* types;
    } kCases[] = {
        {L"C++", HighlightFamily::Code, L"//", nullptr, L"/*", L"*/", Backtick | Single, &kCLikeKeywords, &kCLikeTypes},
        {L"c#", HighlightFamily::Code, L"//", nullptr, L"/*", L"*/", Backtick | Single, &kCLikeKeywords, &kCLikeTypes},
        {L"php", HighlightFamily::Code, L"//", nullptr, L"/*", L"*/", Hash | Backtick | Single, &kCLikeKeywords,
         &kCLikeTypes},
        {L"jsonc", HighlightFamily::Code, L"//", nullptr, L"/*", L"*/", Backtick | Single, &kCLikeKeywords,
         &kCLikeTypes},
        {L"json5", HighlightFamily::Code, L"//", nullptr, L"/*", L"*/", Backtick | Single, &kCLikeKeywords,
         &kCLikeTypes},
        {L"YML", HighlightFamily::Yaml, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"Python", HighlightFamily::Code, nullptr, nullptr, nullptr, nullptr, Hash | Triple | Single, &kScriptKeywords,
         nullptr},
        {L"rb", HighlightFamily::Code, nullptr, nullptr, nullptr, nullptr, Hash | Single, &kScriptKeywords, nullptr},
        {L"bat", HighlightFamily::Code, L"::", L"REM ", nullptr, nullptr, Single, &kShellKeywords, nullptr},
        {L"ps1", HighlightFamily::Code, nullptr, nullptr, L"<#", L"#>", Hash | Ci | Single, &kShellKeywords, nullptr},
        {L"zsh", HighlightFamily::Code, nullptr, nullptr, nullptr, nullptr, Hash | Single, &kShellKeywords, nullptr},
        {L"SQLite", HighlightFamily::Code, L"--", nullptr, L"/*", L"*/", Ci | Single, &kSqlKeywords, &kSqlTypes},
        {L"lua", HighlightFamily::Code, L"--", nullptr, L"--[[", L"]]", Single, &kLuaKeywords, nullptr},
        {L"svg", HighlightFamily::Markup, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"json", HighlightFamily::Json, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"ipynb", HighlightFamily::Json, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"patch", HighlightFamily::Diff, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"qmd", HighlightFamily::Markdown, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"gmi", HighlightFamily::Markdown, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"{r, echo=FALSE}", HighlightFamily::Code, nullptr, nullptr, nullptr, nullptr, Hash | Single, &kScriptKeywords,
         nullptr},
        {L"{python}", HighlightFamily::Code, nullptr, nullptr, nullptr, nullptr, Hash | Triple | Single,
         &kScriptKeywords, nullptr},
        {L"{}", HighlightFamily::None, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"text", HighlightFamily::None, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"mermaid", HighlightFamily::None, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"", HighlightFamily::None, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {L"c ", HighlightFamily::None, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
    };
    // Compares two optional C strings: equal when the pointers match, which includes both null, or
    // when both are set and hold the same text; null against a set string is unequal.
    auto same = [](const wchar_t* a, const wchar_t* b) { return a == b || (a && b && std::wstring(a) == b); };
    for (const auto& c : kCases) {
        // Builds the trace label by casting each wchar_t to char, which reads correctly only for
        // ASCII names like these.
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        LanguageSpec spec = LookupLanguage(c.name);
        EXPECT_EQ(spec.family, c.family);
        EXPECT_TRUE(same(spec.lineComment, c.line));
        EXPECT_TRUE(same(spec.lineComment2, c.line2));
        EXPECT_TRUE(same(spec.blockCommentStart, c.blockStart));
        EXPECT_TRUE(same(spec.blockCommentEnd, c.blockEnd));
        EXPECT_EQ(spec.hashComments, (c.flags & Hash) ? 1 : 0);
        EXPECT_EQ(spec.caseInsensitive, (c.flags & Ci) ? 1 : 0);
        EXPECT_EQ(spec.tripleQuotes, (c.flags & Triple) ? 1 : 0);
        EXPECT_EQ(spec.backtickStrings, (c.flags & Backtick) ? 1 : 0);
        EXPECT_EQ(spec.singleQuoteStrings, (c.flags & Single) ? 1 : 0);
        EXPECT_EQ(spec.keywords, c.keywords);
        EXPECT_EQ(spec.types, c.types);
    }
}

// Each row gives the quote's position and character and whether line feeds may occur inside. end
// is the index just past the closing quote, or where scanning stopped. For "ab\ncd" a single-line
// search stops at the line feed, 3, and a multi-line one reaches 7. An unclosed string or a
// trailing backslash runs to the text's length.
TEST(HighlightHelpers, FindStringEnd) {
    static const struct {
        const wchar_t* text;
        size_t quotePos;
        wchar_t quote;
        bool multiLine;
        size_t end;
    } kCases[] = {
        {L"\"ab\" c", 0, L'"', false, 4},   {L"x 'a\\'b' c", 2, L'\'', false, 8},  // escaped quote
        {L"\"ab\ncd\"", 0, L'"', false, 3}, {L"\"ab\ncd\"", 0, L'"', true, 7},     // line feed
        {L"\"a\\\nb\"", 0, L'"', false, 6},                                        // escaped line feed
        {L"\"abc", 0, L'"', false, 4},      {L"\"ab\\", 0, L'"', false, 4},        // open to the end
        {L"\"", 0, L'"', false, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        EXPECT_EQ(FindStringEnd(c.text, c.quotePos, c.quote, c.multiLine), c.end);
    }
}

// AddHighlightSpan takes a start and an end position. (3, 3) is empty and (4, 2) is reversed, so
// both add nothing, and (2, 5) becomes start 2 with length 3.
TEST(HighlightHelpers, AddHighlightSpanSkipsEmptyRanges) {
    std::vector<HighlightSpan> spans;
    AddHighlightSpan(spans, 3, 3, TokenClass::Code);
    AddHighlightSpan(spans, 4, 2, TokenClass::Code);
    AddHighlightSpan(spans, 2, 5, TokenClass::Tag);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 2u);
    EXPECT_EQ(spans[0].length, 3u);
    EXPECT_EQ(spans[0].tokenClass, TokenClass::Tag);
}

// Unknown, empty or plain-text languages and empty code give no spans. Each other row is one small
// sample per family, so a wrong dispatch shows as a wrong class, such as Att for JSON keys or Del
// and Ins for diff lines.
TEST(HighlightCode, DispatchesByFamily) {
    static const struct {
        const wchar_t* language;
        const wchar_t* code;
        std::vector<ExpectedSpan> spans;
    } kCases[] = {
        {L"text", L"int x = 1;", {}},
        {L"mermaid", L"graph TD; A-->B", {}},
        {L"", L"int x = 1;", {}},
        {L"cpp", L"", {}},
        {L"C", L"int x = 1;", {{0, 3, Typ}, {8, 1, Num}}},
        {L"HTML", L"<b>&amp;</b>", {{0, 2, Tag}, {2, 1, Tag}, {3, 5, Num}, {8, 3, Tag}, {11, 1, Tag}}},
        {L"JSON", L"{\"a\": 1}", {{1, 3, Att}, {6, 1, Num}}},
        {L"diff", L"-a\n+b", {{0, 2, Del}, {3, 2, Ins}}},
        {L"yml", L"a: 1\nb: yes", {{0, 1, Att}, {1, 1, Pun}, {3, 1, Num}, {5, 1, Att}, {6, 1, Pun}, {8, 3, Kw}}},
        {L"markdown", L"# T\n**b**", {{0, 3, Hd}, {4, 5, Kw}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.language, c.language + wcslen(c.language)));
        ExpectSpans(c.code, HighlightCode(c.code, c.language), c.spans);
    }
}

TEST(HighlightCode, BoundKeepsTheFirstSpans) {
    static const struct {
        const wchar_t* language;
        const wchar_t* code;
    } kCases[] = {
        {L"json", L"[1,2,\"a\",true,{\"k\":3}]"},
        {L"cpp", L"int a = 1; // c\nreturn \"s\";"},
        {L"markdown", L"# T\n| a | `b` |\n**c** [d](e)"},
        {L"yaml", L"a: 1\nb: [x, 2]"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.language, c.language + wcslen(c.language)));
        const std::vector<HighlightSpan> all = HighlightCode(c.code, c.language);
        // At least three spans are needed so that the bounds 1 and all.size() - 1 differ and both
        // cut the list short.
        ASSERT_GE(all.size(), 3u);
        // The bounds cover none, one, one short, exact and past the end; each result must equal
        // the first min(bound, all.size()) spans of the unbounded call, field by field.
        for (size_t bound : {size_t(0), size_t(1), all.size() - 1, all.size(), all.size() + 5}) {
            const std::vector<HighlightSpan> some = HighlightCode(c.code, c.language, bound);
            ASSERT_EQ(some.size(), std::min(bound, all.size()));
            for (size_t i = 0; i < some.size(); ++i) {
                EXPECT_EQ(some[i].start, all[i].start);
                EXPECT_EQ(some[i].length, all[i].length);
                EXPECT_EQ(some[i].tokenClass, all[i].tokenClass);
            }
        }
        // The bound ends with its call.
        EXPECT_EQ(HighlightCode(c.code, c.language).size(), all.size());
    }
}

// The hook of a long highlighting is called every kSpansPerHighlightStep spans and changes nothing; its
// answer of false records no more spans, for this call only.
TEST(HighlightCode, HookIsCalledEveryFewThousandSpansAndCanStopIt) {
    std::wstring code;
    // Every line carries a type, a number and a comment, so 5000 lines give several full steps of
    // spans.
    for (int i = 0; i < 5000; ++i) code += L"int a" + std::to_wstring(i) + L" = 1; // note\n";
    const std::vector<HighlightSpan> all = HighlightCode(code, L"cpp");
    ASSERT_GT(all.size(), 3 * kSpansPerHighlightStep);
    struct Count {
        size_t calls = 0;
        size_t stopAt = 0;  // 0: never
    };
    // Counts calls and returns false on the call whose count equals stopAt; after the increment
    // the count is at least 1, so a stopAt of 0 never stops.
    auto step = [](void* context) {
        auto& count = *static_cast<Count*>(context);
        return ++count.calls != count.stopAt;
    };
    for (const size_t stopAt : {size_t(0), size_t(2)}) {
        Count count{0, stopAt};
        std::vector<HighlightSpan> spans;
        // size_t(-1) as the bound leaves the hook as the only limit on the run.
        HighlightCodeInto(code, L"cpp", size_t(-1), spans, HighlightProgress{step, &count});
        if (stopAt == 0) {
            // Without a stop the hook runs once per full step, so integer division gives the
            // count: 3500 spans with a step of 1000 would mean 3 calls.
            EXPECT_EQ(count.calls, all.size() / kSpansPerHighlightStep);
            ASSERT_EQ(spans.size(), all.size());
            for (size_t i = 0; i < spans.size(); ++i) ASSERT_EQ(spans[i].start, all[i].start) << i;
        } else {
            // Returning false on the second call keeps exactly the spans recorded before it, two
            // full steps' worth.
            EXPECT_EQ(count.calls, stopAt);
            EXPECT_EQ(spans.size(), stopAt * kSpansPerHighlightStep);
        }
    }
    EXPECT_EQ(HighlightCode(code, L"cpp").size(), all.size());
}
