// Highlights 10 million characters of ordinary-looking code for each highlighter family, as a layout of
// a large file in the source view does, and reports the speed. Then compares strings and comments of the
// same size that are closed with ones left open, and lines built to make a careless scanner quadratic.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "highlight/Highlight.h"

namespace {

constexpr size_t kTarget = 10000000;  // characters per measurement

// Repeats a piece of code, numbering each copy so that words and numbers vary, up to kTarget characters.
std::wstring Repeat(const wchar_t* piece) {
    std::wstring text;
    // The loop below stops only after a whole copy has been appended, so the text can end up to
    // one copy past kTarget, with the copy number's digits included; the extra 4096 characters of
    // room cover that for shorter pieces, so the string is not regrown near the end.
    text.reserve(kTarget + 4096);
    // The size is checked only between copies, so every copy is complete. For example, the piece
    // "word #N " gives "word 0 word 1 word 2 " and so on until the text reaches kTarget.
    for (unsigned n = 0; text.size() < kTarget; ++n) {
        for (const wchar_t* p = piece; *p; ++p) {
            // Reading p[1] stays inside the piece, because *p is not the terminator. A '#' that is
            // not followed by 'N' is copied as it stands, as in "&#x2014;" or startswith('#').
            if (*p == L'#' && p[1] == L'N') {
                text += std::to_wstring(n);
                // Skips the 'N', so the loop's ++p moves past the whole "#N" marker.
                ++p;
            } else {
                text += *p;
            }
        }
    }
    return text;
}

// Each entry pairs the language name given to HighlightCode with a piece that Repeat expands into
// about kTarget characters.
const struct {
    const wchar_t* language;
    const wchar_t* piece;
} kFamilies[] = {
    {L"cpp",
     L"// Adds the weights of node #N.\n"
     L"static int SumWeights#N(const std::vector<Node>& nodes, size_t limit) {\n"
     L"    int total = 0; /* running sum */\n"
     L"    for (size_t i = 0; i < nodes.size() && i < limit; ++i) total += nodes[i].weight * 0x1F;\n"
     L"    const char* name = \"node-#N\\n\"; auto raw = R\"(C:\\dir)\";\n"
     L"    return total > #N ? total : -1;\n"
     L"}\n"},
    {L"python",
     L"@lru_cache(maxsize=#N)\n"
     L"def load_#N(path, mode='r'):\n"
     L"    \"\"\"Reads the file and returns its lines.\"\"\"\n"
     L"    with open(path, mode) as f:  # closed on exit\n"
     L"        return [line.strip() for line in f if line and not line.startswith('#')]\n"},
    {L"bash",
     L"# step #N\n"
     L"if [ -f \"$HOME/.config/app#N\" ]; then\n"
     L"    export APP_HOME=\"$HOME/app\"; echo \"found $APP_HOME\" | grep -v '^#'\n"
     L"fi\n"
     L"cat <<EOF > out#N.txt\nvalue=#N\nEOF\n"},
    {L"sql",
     L"SELECT u.id, u.name, COUNT(o.id) AS orders -- query #N\n"
     L"FROM users u LEFT JOIN orders o ON o.user_id = u.id\n"
     L"WHERE u.created > '2024-01-01' AND u.score >= #N /* recent */\n"
     L"GROUP BY u.id, u.name ORDER BY orders DESC LIMIT 10;\n"},
    {L"lua",
     L"--[[ module #N\n  helpers ]]\n"
     L"local function step#N(t, n)\n"
     L"  if n == nil then return t end -- default\n"
     L"  for i = 1, n do t[i] = (t[i] or 0) + #N end\n"
     L"  return t\n"
     L"end\n"},
    {L"html",
     L"<div class=\"card\" id=\"c#N\" data-index='#N'>\n"
     L"  <!-- card #N -->\n"
     L"  <a href=\"/items/#N\" title=\"Item &amp; more\">Item #N &#x2014; details</a><br/>\n"
     L"</div>\n"},
    {L"json",
     L"  {\"id\": #N, \"name\": \"item #N\", \"price\": -12.5e+2, \"tags\": [\"a\", \"b\"],\n"
     L"   \"active\": true, \"parent\": null, \"meta\": {\"created\": \"2024-01-31\", \"rank\": #N}},\n"},
    {L"diff",
     L"diff --git a/src/file#N.cpp b/src/file#N.cpp\n"
     L"index 1a2b3c..4d5e6f 100644\n"
     L"--- a/src/file#N.cpp\n"
     L"+++ b/src/file#N.cpp\n"
     L"@@ -#N,6 +#N,7 @@ int Main()\n"
     L" int x = 0;\n"
     L"-int y = #N;\n"
     L"+int y = #N + 1;\n"
     L"+int z = y * 2;\n"
     L" return x;\n"},
    {L"yaml",
     L"service#N:\n"
     L"  image: \"app:#N\" # pinned\n"
     L"  ports: [80, 443]\n"
     L"  defaults: &defaults#N\n"
     L"    retries: #N\n"
     L"    enabled: yes\n"
     L"  copy: *defaults#N\n"
     L"  script: |\n"
     L"    echo #N\n"
     L"- - item #N\n"},
    {L"markdown",
     L"## Section #N\n"
     L"Some **bold** and _soft_ text with `code|span` and a [link](https://example.com/#N).\n"
     L"- item #N with ![pic](img/#N.png)\n"
     L"1. first <b>tag</b>\n"
     L"> quoted line #N\n"
     L"| a | b |\n|---|---|\n| `x|y` | #N |\n"
     L"```js\nlet x = #N;\n```\n\n"},
};

// Best of a few rounds, in milliseconds; spans counts the spans of the last round.
double Time(const std::wstring& text, const wchar_t* language, size_t& spans) {
    // Starts above any real time, so the first round always sets best.
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        // result is destroyed at the end of each round, after t1 is taken, so freeing the spans is
        // not part of the time measured.
        std::vector<HighlightSpan> result = HighlightCode(text, language);
        auto t1 = std::chrono::steady_clock::now();
        spans = result.size();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

void Report(const char* what, const std::wstring& text, const wchar_t* language) {
    size_t spans = 0;
    double ms = Time(text, language, spans);
    // The speed column is millions of characters per second: for example, 10 M characters in 250
    // ms gives 10 / 0.25 = 40.
    std::printf("%-44s %-9ls %6.2f M chars %9zu spans %8.1f ms %8.1f MB/s\n", what, language, text.size() / 1e6,
                spans, ms, text.size() / 1e6 / (ms / 1000.0));
}

// Filler with no quotes, backticks, brackets or comment markers, so the only openers and closers
// in a long-token test are the ones wrapped around it.
std::wstring Body() {
    return Repeat(L"lorem ipsum #N dolor sit amet ");
}

// Turns every newline into a space, so the text is one line whatever the piece holds.
std::wstring OneLine(const wchar_t* piece) {
    std::wstring text = Repeat(piece);
    std::replace(text.begin(), text.end(), L'\n', L' ');
    return text;
}

}  // namespace

int main() {
    std::printf("== ordinary code, per family (MB/s = million characters per second)\n");
    for (const auto& family : kFamilies) Report("code", Repeat(family.piece), family.language);

    std::printf("== one string or comment of 10 M characters: closed, then left open\n");
    // Built once and shared by pointer in the table below, so each 10 M body is made only twice
    // rather than once per entry.
    const std::wstring body = Body();
    const std::wstring oneLine = OneLine(L"word #N ");
    const struct {
        const char* what;
        const wchar_t* language;
        const wchar_t* open;
        const wchar_t* close;
        const std::wstring* inside;
    } kLongTokens[] = {
        {"block comment", L"cpp", L"/*", L"*/", &body},
        {"template string", L"js", L"`", L"`", &body},
        {"double-quoted string on one line", L"cpp", L"\"", L"\"", &oneLine},
        {"triple-quoted string", L"python", L"\"\"\"", L"\"\"\"", &body},
        {"long comment", L"lua", L"--[[", L"]]", &body},
        {"markup comment", L"html", L"<!--", L"-->", &body},
        {"attribute value", L"html", L"<a href=\"", L"\">", &body},
        {"JSON string on one line", L"json", L"\"", L"\"", &oneLine},
        {"YAML quoted value on one line", L"yaml", L"key: \"", L"\"", &oneLine},
        {"Markdown code span on one line", L"markdown", L"`", L"`", &oneLine},
        {"Markdown link on one line", L"markdown", L"[", L"](x)", &oneLine},
        {"Markdown fence", L"markdown", L"```\n", L"\n```", &body},
    };
    for (const auto& t : kLongTokens) {
        // Each token is measured closed, as open + inside + close, and then without its closer.
        // Without the closer, the highlighter must scan to the end of the text without finding the
        // end of the token.
        Report(t.what, t.open + *t.inside + t.close, t.language);
        Report("  left open", t.open + *t.inside, t.language);
    }

    std::printf("== lines built against a careless scanner\n");
    // Ten million backticks on one line after "x ", with no other characters between them.
    Report("one line of backticks", L"x " + std::wstring(kTarget, L'`'), L"markdown");
    Report("backtick runs of falling length", [] {
        std::wstring text = L"x ";
        // Runs of 4000, 3999, and so on down to 1 backtick, separated by spaces, so no two runs
        // have the same length. Together they hold 4000·4001/2 = 8,002,000 backticks plus 4000
        // spaces and the two leading characters, 8,006,002 in all. The loop therefore ends when
        // run reaches 0, before kTarget.
        for (size_t run = 4000; text.size() < kTarget && run > 0; --run) text += std::wstring(run, L'`') + L' ';
        return text;
    }(), L"markdown");
    // Ten million '[' after "x " on one line, none of them closed.
    Report("one line of brackets", L"x " + std::wstring(kTarget, L'['), L"markdown");
    Report("one line of tag openers", OneLine(L"<a "), L"markdown");
    Report("one line of strong openers", OneLine(L"**a "), L"markdown");
    // Every line of this text ends in a backslash, after an escaped quote.
    Report("escaped line ends in YAML", Repeat(L"\\\"\\\n"), L"yaml");
    // Each '&' is followed by ten letters and a space, never by ';'.
    Report("unclosed character references", Repeat(L"&abcdefghij "), L"html");
    return 0;
}
