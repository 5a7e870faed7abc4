/*
 * Checks TokenizeCode against fixed snippets, where each case names a language and lists the spans
 * it expects as start, length and class. LookupLanguage turns that name into the rules passed to
 * the tokenizer. Snippets covers whole programs in C++, Python, shell, SQL and Lua, while
 * EdgeCases tests one rule per case: unclosed comments, whole-word keywords, number forms and
 * non-ASCII text. Offsets count wchar_t units from the start of the code. In the first snippet,
 * int starts at 10, just past the nine units of the block comment and its line feed.
 */
#include "highlight/CodeTokenizer.h"

#include <gtest/gtest.h>

#include "SpanCheck.h"

using namespace tc;

namespace {

// One table row: name labels failures, language is the name given to LookupLanguage, and spans
// lists what ExpectSpans must find in code.
struct CodeCase {
    const char* name;
    const wchar_t* language;
    std::wstring code;
    std::vector<ExpectedSpan> spans;
};

// Each case runs under SCOPED_TRACE with its name, so a failed comparison reports which case
// broke.
void RunCases(const std::vector<CodeCase>& cases) {
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The span list starts empty for every case, so no case sees another's output.
        std::vector<HighlightSpan> spans;
        TokenizeCode(c.code, LookupLanguage(c.language), spans);
        ExpectSpans(c.code, spans, c.spans);
    }
}

}  // namespace

// In the SQL snippet 'a''b' is expected as two Str spans, {70,3} and {73,3}, so a doubled quote
// does not join them into one string.
TEST(CodeTokenizer, Snippets) {
    RunCases({
        {"c++ function with a block comment and a raw string",
         L"cpp",
         L"/* sum */\n"
         L"int Add(int a) {\n"
         L"    auto s = R\"(C:\\dir)\";\n"
         L"    return a + 0x1F; // done\n"
         L"}\n",
         {{0, 9, Com}, {10, 3, Typ}, {18, 3, Typ}, {31, 4, Typ}, {41, 10, Str}, {57, 6, Kw}, {68, 4, Num},
          {74, 7, Com}}},
        {"python function with a decorator and triple quotes",
         L"python",
         L"@cache\n"
         L"def f(x):\n"
         L"    \"\"\"Doc\n"
         L"    more\"\"\"\n"
         L"    return 'it\\'s' # c\n",
         {{0, 6, Att}, {7, 3, Kw}, {21, 18, Str}, {44, 6, Kw}, {51, 7, Str}, {59, 3, Com}}},
        {"shell script with variables and a heredoc",
         L"bash",
         L"# setup\n"
         L"export PATH=\"$HOME/bin:$PATH\"\n"
         L"cat <<EOF\n"
         L"if $USER\n"
         L"EOF\n"
         L"echo-x a#b ${x} #{y}\n",
         {{0, 7, Com}, {8, 6, Kw}, {20, 17, Str}, {48, 2, Kw}, {51, 5, Att}, {72, 1, Att}}},
        {"sql with keywords in any case",
         L"sql",
         L"SELECT Count(*) FROM t -- all\n"
         L"/* many\n lines */ insert INTO t VALUES ('a''b', 2);\n",
         {{0, 6, Kw}, {7, 5, Kw}, {16, 4, Kw}, {23, 6, Com}, {30, 17, Com}, {48, 6, Kw}, {55, 4, Kw}, {62, 6, Kw},
          {70, 3, Str}, {73, 3, Str}, {78, 1, Num}}},
        {"lua with long comments",
         L"lua",
         L"--[[ long\ncomment ]]\n"
         L"local x = 1 -- c\n"
         L"if x then return nil end\n",
         {{0, 20, Com}, {21, 5, Kw}, {31, 1, Num}, {33, 4, Com}, {38, 2, Kw}, {43, 4, Kw}, {48, 6, Kw}, {55, 3, Kw},
          {59, 3, Kw}}},
    });
}

// "# 1" gives only the number: under the c rules, # starts a Kw span only when a word follows it
// directly, while php reads the same #include line as a hash comment.
TEST(CodeTokenizer, EdgeCases) {
    // In the whole-word case the only keyword is the final return at 52; returns, return_, Return
    // and the repeated run are rejected for a suffix, an underscore, a capital or extra letters.
    RunCases({
        {"block comment then word", L"c", L"/* a */ b", {{0, 7, Com}}},
        {"unclosed block comment", L"c", L"x /* a\nb", {{2, 6, Com}}},
        {"slash star slash does not close", L"c", L"/*/ x", {{0, 5, Com}}},
        {"preprocessor word", L"c", L"#include <x>", {{0, 8, Kw}}},
        {"php hash comment", L"php", L"#include <x>", {{0, 12, Com}}},
        {"hash not a preprocessor word", L"c", L"# 1", {{2, 1, Num}}},
        {"single quote with escaped quote", L"py", L"'a\\'b' c'", {{0, 6, Str}, {8, 1, Str}}},
        {"unterminated triple quote", L"python", L"x = '''abc\n\"\"\"", {{4, 10, Str}}},
        {"batch comments", L"bat", L"REM note\n:: note\nrem note\necho #x", {{0, 8, Com}, {9, 7, Com}, {26, 4, Kw}}},
        {"powershell block comment and lowered words",
         L"ps1",
         L"<# a\n#> ForEach Write-Host write-host # c",
         {{0, 7, Com}, {8, 7, Kw}, {16, 10, Kw}, {38, 3, Com}}},
        {"keywords only as whole words",
         L"c",
         L"returns return_ Return returnreturnreturnreturn ret return",
         {{52, 6, Kw}}},
        {"sql lowers words of any length", L"sql", L"SeLeCt selectx INTO", {{0, 6, Kw}, {15, 4, Kw}}},
        {"bash compares case-sensitively", L"bash", L"ForEach foreach Write-Host", {{8, 7, Kw}, {16, 10, Kw}}},
        {"hash comment rules", L"bash", L"a#b $HOME # note", {{4, 5, Att}, {10, 6, Com}}},
        {"template string over two lines", L"js", L"`a\nb` \"open\nx", {{0, 5, Str}, {6, 5, Str}}},
        {"numbers",
         L"c",
         L"0x1F 3.14f 1_000 1.2.3 1e-5",
         {{0, 4, Num}, {5, 5, Num}, {11, 5, Num}, {17, 5, Num}, {23, 2, Num}}},
        {"digits after words", L"c", L"x1 x - 1 x-1 -5 _2 $3", {{7, 1, Num}, {19, 2, Att}}},
        {"annotations and variables", L"java", L"@Override $x", {{0, 9, Att}, {10, 2, Att}}},
        {"non-ascii word", L"c", std::wstring{L'x', wchar_t(0xE9), L' ', wchar_t(0xD83D), wchar_t(0xDE00)}, {}},
        {"empty text", L"c", L"", {}},
        {"lone quote at the end", L"c", L"x \"", {{2, 1, Str}}},
        {"comment marker inside a string", L"c", L"\"// x\" /* \" */", {{0, 6, Str}, {7, 7, Com}}},
    });
}
