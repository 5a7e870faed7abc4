/*
 * Tests the HTML and XML, JSON and diff tokenizers directly through one table runner. Each case's
 * text is tokenized into an empty span list and compared with its expected start, length and class
 * triples. The cases fix how unclosed constructs end: a comment or tag runs to the end of the
 * text, while a JSON string stops before a line feed. Each table ends with empty text giving no
 * spans.
 */
#include "highlight/MarkupTokenizers.h"

#include <gtest/gtest.h>

#include "SpanCheck.h"

using namespace tc;

namespace {

struct TokenizerCase {
    const char* name;
    std::wstring text;
    std::vector<ExpectedSpan> spans;
};

void RunCases(void (*tokenize)(const std::wstring&, std::vector<HighlightSpan>&),
              const std::vector<TokenizerCase>& cases) {
    for (const TokenizerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HighlightSpan> spans;
        tokenize(c.text, spans);
        ExpectSpans(c.text, spans, c.spans);
    }
}

}  // namespace

// A character reference counts only with up to eleven characters between & and ;. So &abcdefghijk;
// at 24 is a Num span, while the twelve- and fourteen-letter names are not. The bare &; at 53
// still is.
TEST(MarkupTokenizer, Cases) {
    RunCases(
        TokenizeMarkup,
        {
            {"html with attributes and character references",
             L"<!DOCTYPE html>\n"
             L"<p class=\"note\" data-x='1\n2'>Fish &amp; chips &#x2014; &#160;</p>\n"
             L"<!-- done -->",
             {{0, 9, Tag}, {10, 4, Att}, {14, 1, Tag}, {16, 2, Tag}, {19, 5, Att}, {25, 6, Str}, {32, 6, Att},
              {39, 5, Str}, {44, 1, Tag}, {50, 5, Num}, {62, 8, Num}, {71, 6, Num}, {77, 3, Tag}, {80, 1, Tag},
              {82, 13, Com}}},
            {"link element",
             L"<a href=\"x\">link</a>",
             {{0, 2, Tag}, {3, 4, Att}, {8, 3, Str}, {11, 1, Tag}, {16, 3, Tag}, {19, 1, Tag}}},
            {"self-closing tag", L"<br/>", {{0, 3, Tag}, {3, 2, Tag}}},
            {"slash right after the opening bracket", L"</>", {{0, 2, Tag}, {2, 1, Tag}}},
            {"xml declaration", L"<?xml version=\"1.0\"?>", {{0, 5, Tag}, {6, 7, Att}, {14, 5, Str}, {20, 1, Tag}}},
            {"less-than in text", L"a < b", {}},
            {"unclosed comment", L"x <!-- y\nz", {{2, 8, Com}}},
            {"references and their bound",
             L"&nbsp; &verylongentity; &abcdefghijk; &abcdefghijkl; &; & x&",
             {{0, 6, Num}, {24, 13, Num}, {53, 2, Num}}},
            {"unclosed tag at the end", L"<div class=", {{0, 4, Tag}, {5, 5, Att}}},
            {"empty text", L"", {}},
        });
}

// A string followed by a colon, even on the next line, is a key and marked Att, while other
// strings are Str. true, null and the bare word nan are Kw, and a lone minus at 9 is still a Num
// span.
TEST(JsonTokenizer, Cases) {
    RunCases(TokenizeJson,
             {
                 {"nested keys",
                  L"{\"a\": 1, \"b\": [true, \"x\"],\n"
                  L" \"c\": {\"d\": -1.5e+10, \"e\": null}}",
                  {{1, 3, Att}, {6, 1, Num}, {9, 3, Att}, {15, 4, Kw}, {21, 3, Str}, {28, 3, Att}, {34, 3, Att},
                   {39, 8, Num}, {49, 3, Att}, {54, 4, Kw}}},
                 {"key with its colon on the next line", L"{\"a\"\n  : 2}", {{1, 3, Att}, {9, 1, Num}}},
                 {"unterminated string stops before the line feed",
                  L"\"abc\n\"k\": 1",
                  {{0, 4, Str}, {5, 3, Att}, {10, 1, Num}}},
                 {"comments, lone minus and bare words", L"// note\n[-, nan]", {{0, 7, Com}, {9, 1, Num}, {12, 3, Kw}}},
                 {"empty text", L"", {}},
             });
}

// Header lines (diff, index, --- and +++) are Com, and the --- span at 37 is 8 units long, so it
// covers the carriage return. The hunk header is Typ, context and empty lines get none, and a
// final - without a line feed is still Del.
TEST(DiffTokenizer, Cases) {
    RunCases(TokenizeDiff, {
                               {"unified diff",
                                L"diff --git a/f b/f\n"
                                L"index 1..2 100644\n"
                                L"--- a/f\r\n"
                                L"+++ b/f\n"
                                L"@@ -1,2 +1,2 @@\n"
                                L" context\n"
                                L"-removed\n"
                                L"+added\n"
                                L"\n"
                                L"-",
                                {{0, 18, Com}, {19, 17, Com}, {37, 8, Com}, {46, 7, Com}, {54, 15, Typ}, {79, 8, Del},
                                 {88, 6, Ins}, {96, 1, Del}}},
                               {"empty text", L"", {}},
                           });
}
