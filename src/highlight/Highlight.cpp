/*
 * Turns space-separated word lists into the keyword sets when the program starts, maps a code
 * block's language name to a LanguageSpec, and hands the text to the tokenizer of that family.
 * Every HighlightCode overload ends in HighlightCodeInto, which puts this call's span bound and
 * progress hook into thread-local state for exactly the length of the call. Each tokenizer appends
 * only through AddHighlightSpan, so that single function applies the bound and calls the hook for
 * every family alike. FindStringEnd is the string scanner the tokenizers share.
 */
#include "highlight/Highlight.h"


#include "highlight/CodeTokenizer.h"
#include "highlight/HighlightInternal.h"
#include "highlight/MarkdownTokenizers.h"
#include "highlight/MarkupTokenizers.h"

namespace {

// Splits only on spaces: runs of spaces are skipped, so "a  b" gives {a, b}, and a word repeated
// in a list is kept once. A word is any run of other units, so entries such as "#include" or
// "Write-Host" stay whole.
KeywordSet MakeKeywordSet(const wchar_t* words) {
    KeywordSet set;
    const wchar_t* p = words;
    while (*p) {
        while (*p == L' ')
            ++p;
        const wchar_t* begin = p;
        while (*p && *p != L' ')
            ++p;
        if (p > begin) set.emplace(begin, p);
    }
    return set;
}

// The name is lowered before it is compared with these lists, so every entry is written in lower
// case. An entry in upper case could never match.
const wchar_t* const kCLikeLanguages[] = {
    L"c",          L"h",      L"cpp",   L"c++",    L"cc",         L"cxx",   L"hpp",         L"cs",
    L"csharp",     L"c#",     L"java",  L"js",     L"javascript", L"jsx",   L"mjs",         L"ts",
    L"typescript", L"tsx",    L"go",    L"golang", L"rust",       L"rs",    L"swift",       L"kotlin",
    L"kt",         L"php",    L"scala", L"dart",   L"groovy",     L"objc",  L"objective-c", L"css",
    L"scss",       L"less",   L"json5", L"jsonc",  L"glsl",       L"hlsl",  L"zig",         L"v",
    L"d",          L"fsharp", L"f#",    L"vb",     L"solidity",   L"proto", L"protobuf",
};

// These get the script keywords and # line comments; only python and py also get triple-quoted
// strings.
const wchar_t* const kHashCommentLanguages[] = {
    L"python", L"py",    L"ruby",     L"rb",     L"r",          L"perl",      L"pl",           L"toml",  L"ini",
    L"cfg",    L"conf",  L"makefile", L"make",   L"dockerfile", L"docker",    L"cmake",        L"nim",   L"elixir",
    L"ex",     L"julia", L"jl",       L"coffee", L"properties", L"gitignore", L"editorconfig", L"nginx", L"tcl",
};

// LookupLanguage splits these three ways: batch names, PowerShell names, and the Unix shells.
const wchar_t* const kShellLanguages[] = {
    L"sh",         L"bash", L"shell", L"zsh", L"fish", L"console", L"shellsession",
    L"powershell", L"ps1",  L"pwsh",  L"ps",  L"bat",  L"cmd",     L"batch",
};

const wchar_t* const kMarkupLanguages[] = {
    L"xml",    L"html", L"htm",  L"xhtml", L"svg",    L"xaml",    L"vue",
    L"svelte", L"xsl",  L"xslt", L"plist", L"csproj", L"msbuild",
};

// Exact, case-sensitive comparison over the whole array; the array size comes from the reference,
// so the lists need no terminating entry.
template <size_t N>
bool IsOneOf(const std::wstring& name, const wchar_t* const (&names)[N]) {
    for (const wchar_t* candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

// Each Code-family language starts with single-quoted strings and no comment markers. The caller
// adds its own markers, and types may stay null.
LanguageSpec CodeSpec(const KeywordSet* keywords, const KeywordSet* types) {
    LanguageSpec spec;
    spec.family = HighlightFamily::Code;
    spec.singleQuoteStrings = 1;
    spec.keywords = keywords;
    spec.types = types;
    return spec;
}

// Sets only the family; the other tokenizers read nothing else.
LanguageSpec FamilySpec(HighlightFamily family) {
    LanguageSpec spec;
    spec.family = family;
    return spec;
}

}  // namespace

// The "#" entries can only match because TokenizeCode starts a word at "#" followed by a letter
// just for this set. "var" is also in kCLikeTypes, but ScanWord tests keywords first, so it is
// coloured as a keyword.
const KeywordSet kCLikeKeywords = MakeKeywordSet(
    L"if else for while do return switch case break continue default goto class struct union enum interface "
    L"namespace using import export from package public private protected internal static const constexpr "
    L"readonly final sealed abstract virtual override extern inline volatile mutable template typename new "
    L"delete try catch finally throw throws var let function func fn async await yield true false null nullptr "
    L"nil undefined this self super typeof instanceof sizeof in of is as match impl trait pub mut where go defer "
    L"chan select type extends implements get set lock when val operator friend explicit noexcept static_cast "
    L"dynamic_cast reinterpret_cast const_cast crate mod use loop unsafe ref out params base event delegate "
    L"checked fallthrough range guard repeat elif #include #define #if #ifdef #ifndef #endif #else #pragma "
    L"#region #endregion");

// C-like specs are case-sensitive, so String and string are separate entries, each matching only
// as written.
const KeywordSet kCLikeTypes = MakeKeywordSet(
    L"void int char bool boolean float double long short unsigned signed byte string String auto object Object "
    L"decimal uint ulong ushort sbyte size_t wchar_t i8 i16 i32 i64 u8 u16 u32 u64 usize isize f32 f64 str "
    L"number any never unknown Vec Option Result Box List Map dynamic var");

// The hash-comment specs are case-sensitive, which is why True, TRUE and true are each listed.
const KeywordSet kScriptKeywords = MakeKeywordSet(
    L"def class if elif else for while return import from as with try except finally raise pass break continue "
    L"lambda yield global nonlocal assert del in is not and or True False None async await self match case "
    L"print function local then end elsif unless until do begin rescue ensure module require nil true false "
    L"null NULL TRUE FALSE next");

// The dashed entries match only because ScanWord lets words run on over "-" for this set.
const KeywordSet kShellKeywords = MakeKeywordSet(
    L"if then else elif fi for while until do done case esac in function return export local readonly echo "
    L"exit set unset source alias cd param foreach begin process end switch try catch finally throw true false "
    L"sudo Write-Host Get-ChildItem Set-Location");

// All lower case: SQL specs are case-insensitive, and ScanWord tries the lowered word after the
// word as written.
const KeywordSet kSqlKeywords = MakeKeywordSet(
    L"select from where insert into values update set delete create table drop alter join left right inner "
    L"outer full cross on group by order having limit offset as and or not null is in like between distinct "
    L"union all primary key foreign references index view with case when then else end exists default "
    L"constraint unique asc desc count sum avg min max begin commit rollback transaction top returning true "
    L"false");

const KeywordSet kSqlTypes = MakeKeywordSet(
    L"int integer bigint smallint varchar nvarchar char text date datetime timestamp boolean bool decimal "
    L"numeric float real double blob uuid json");

// Lua is case-sensitive, so these match only in exactly this spelling.
const KeywordSet kLuaKeywords = MakeKeywordSet(
    L"and break do else elseif end false for function goto if in local nil not or repeat return then true until "
    L"while self require");

// Returns the index just past the closing quote, or the LF of an unterminated single-line string,
// or n. A backslash skips the unit after it, even an LF. For the text "a\"b" with the quote at 0,
// the backslash at 2 jumps to 4, and the quote at 5 returns 6.
size_t FindStringEnd(const std::wstring& text, size_t quotePos, wchar_t quote, bool multiLine) {
    size_t n = text.size();
    size_t i = quotePos + 1;
    while (i < n) {
        wchar_t c = text[i];
        if (c == L'\\') {
            i += 2;
            continue;
        }
        if (c == quote) return i + 1;
        // The string stops before the LF, so the next line is tokenized afresh.
        if (c == L'\n' && !multiLine) return i;
        ++i;
    }
    return n;
}

namespace {
// The most spans the HighlightCode call running on this thread records; the tokenizers append through
// AddHighlightSpan only, so the bound holds for every family without their knowing it.
thread_local size_t tSpanLimit = static_cast<size_t>(-1);
// The hook of that call, if any.
thread_local HighlightProgress tProgress;
}  // namespace

// An empty or reversed range is dropped, which keeps each span's length above 0. Once the bound is
// reached, calls return at once while the tokenizer keeps scanning. The hook runs when the count
// reaches 4096, 8192 and so on. A false answer lowers the bound to the current count, so the early
// return stops every later span.
void AddHighlightSpan(std::vector<HighlightSpan>& spans, size_t begin, size_t end, TokenClass tokenClass) {
    if (begin >= end || spans.size() >= tSpanLimit) return;
    spans.push_back(HighlightSpan{begin, end - begin, tokenClass});
    if (tProgress.step && spans.size() % kSpansPerHighlightStep == 0 && !tProgress.step(tProgress.context))
        tSpanLimit = spans.size();
}

// The name is taken by value so it can be lowered in place. A name in none of the lists gives
// family None, and nothing is highlighted.
LanguageSpec LookupLanguage(std::wstring name) {
    for (wchar_t& c : name)
        c = LowerUnit(c);
    // R Markdown and Quarto chunk headers: {r, echo=FALSE} names the language r.
    if (!name.empty() && name[0] == L'{') {
        // For "{r, echo=FALSE}", stop is 2, at the comma, and the substring from 1 of length 1 is
        // "r". "{python}" stops at the brace and gives "python"; with no stop the rest of the name
        // is kept.
        size_t stop = name.find_first_of(L" ,}", 1);
        name = name.substr(1, stop == std::wstring::npos ? std::wstring::npos : stop - 1);
    }

    if (IsOneOf(name, kCLikeLanguages)) {
        LanguageSpec spec = CodeSpec(&kCLikeKeywords, &kCLikeTypes);
        spec.lineComment = L"//";
        spec.blockCommentStart = L"/*";
        spec.blockCommentEnd = L"*/";
        spec.backtickStrings = 1;
        // PHP also takes # line comments.
        spec.hashComments = name == L"php";
        return spec;
    }
    if (name == L"yaml" || name == L"yml") return FamilySpec(HighlightFamily::Yaml);
    if (IsOneOf(name, kHashCommentLanguages)) {
        LanguageSpec spec = CodeSpec(&kScriptKeywords, nullptr);
        spec.hashComments = 1;
        spec.tripleQuotes = name == L"python" || name == L"py";
        return spec;
    }
    if (IsOneOf(name, kShellLanguages)) {
        LanguageSpec spec = CodeSpec(&kShellKeywords, nullptr);
        // The trailing space in "REM " keeps a word such as REMOVE from opening a comment.
        if (name == L"bat" || name == L"cmd" || name == L"batch") {
            spec.lineComment = L"::";
            spec.lineComment2 = L"REM ";
        } else if (name == L"powershell" || name == L"ps1" || name == L"pwsh" || name == L"ps") {
            // PowerShell words compare case-insensitively, so write-host and WRITE-HOST both fall
            // back to the lowered look-up.
            spec.blockCommentStart = L"<#";
            spec.blockCommentEnd = L"#>";
            spec.hashComments = 1;
            spec.caseInsensitive = 1;
        } else {
            spec.hashComments = 1;
        }
        return spec;
    }
    if (name == L"sql" || name == L"mysql" || name == L"postgresql" || name == L"psql" || name == L"tsql" ||
        name == L"sqlite") {
        LanguageSpec spec = CodeSpec(&kSqlKeywords, &kSqlTypes);
        spec.lineComment = L"--";
        spec.blockCommentStart = L"/*";
        spec.blockCommentEnd = L"*/";
        // SELECT matches the lowered entry "select".
        spec.caseInsensitive = 1;
        return spec;
    }
    if (name == L"lua") {
        LanguageSpec spec = CodeSpec(&kLuaKeywords, nullptr);
        spec.lineComment = L"--";
        // TokenizeCode tests the block start before the line comment, so "--[[" opens a block and
        // is not taken as "--".
        spec.blockCommentStart = L"--[[";
        spec.blockCommentEnd = L"]]";
        return spec;
    }
    if (IsOneOf(name, kMarkupLanguages)) return FamilySpec(HighlightFamily::Markup);
    if (name == L"json" || name == L"geojson" || name == L"ipynb") return FamilySpec(HighlightFamily::Json);
    if (name == L"diff" || name == L"patch") return FamilySpec(HighlightFamily::Diff);
    if (name == L"markdown" || name == L"md" || name == L"rmd" || name == L"qmd" || name == L"mdx" ||
        name == L"gemtext" || name == L"gmi") {
        return FamilySpec(HighlightFamily::Markdown);
    }
    // The default spec has family None.
    return LanguageSpec{};
}

std::vector<HighlightSpan> HighlightCode(const std::wstring& code, const std::wstring& language) {
    // size_t(-1) as the bound means no limit.
    return HighlightCode(code, language, static_cast<size_t>(-1));
}

std::vector<HighlightSpan> HighlightCode(const std::wstring& code, const std::wstring& language, size_t maxSpans) {
    std::vector<HighlightSpan> spans;
    HighlightCodeInto(code, language, maxSpans, spans);
    return spans;
}

void HighlightCodeInto(const std::wstring& code, const std::wstring& language, size_t maxSpans,
                       std::vector<HighlightSpan>& spans, HighlightProgress progress) {
    // The members take their values before the assignments below overwrite the thread state. The
    // destructor puts them back however the function leaves, so a later call on the thread never
    // inherits this call's bound or hook.
    struct LimitScope {
        size_t saved = tSpanLimit;
        HighlightProgress savedProgress = tProgress;
        ~LimitScope() {
            tSpanLimit = saved;
            tProgress = savedProgress;
        }
    } scope;
    tSpanLimit = maxSpans;
    tProgress = progress;
    // AddHighlightSpan compares spans.size() with the bound, so a reused buffer must be emptied or
    // its old spans would count against it.
    spans.clear();
    LanguageSpec spec = LookupLanguage(language);
    switch (spec.family) {
        case HighlightFamily::Code: TokenizeCode(code, spec, spans); break;
        case HighlightFamily::Markup: TokenizeMarkup(code, spans); break;
        case HighlightFamily::Json: TokenizeJson(code, spans); break;
        case HighlightFamily::Diff: TokenizeDiff(code, spans); break;
        case HighlightFamily::Markdown: TokenizeMarkdown(code, spans); break;
        // The whole text: TokenizeYaml clamps the last index to the text's size.
        case HighlightFamily::Yaml: TokenizeYaml(code, spans, 0, static_cast<size_t>(-1)); break;
        case HighlightFamily::None: break;
    }
}
