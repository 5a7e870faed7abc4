#include "diagrams/DiagramText.h"

#include <cwctype>

#include "document/Document.h"

namespace {

struct NamedColor {
    const wchar_t* name;
    uint32_t rgb;  // 0xRRGGBB as written
};
constexpr NamedColor kNamedColors[] = {
    {L"white", 0xFFFFFF},     {L"black", 0x000000},     {L"red", 0xFF0000},        {L"green", 0x008000},
    {L"blue", 0x0000FF},      {L"yellow", 0xFFFF00},    {L"orange", 0xFFA500},     {L"gray", 0x808080},
    {L"grey", 0x808080},      {L"pink", 0xFFC0CB},      {L"purple", 0x800080},     {L"lightgray", 0xD3D3D3},
    {L"lightgrey", 0xD3D3D3}, {L"lightblue", 0xADD8E6}, {L"lightgreen", 0x90EE90}, {L"brown", 0xA52A2A},
    {L"cyan", 0x00FFFF},      {L"teal", 0x008080},      {L"navy", 0x000080},       {L"gold", 0xFFD700},
};

uint32_t FromRgb(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// The names of the HTML elements a label may be written with. A text in angle brackets that names none of
// them (‘<remote KEK ID>’, ‘<cell-N>’, ‘List<T>’) is text, not a tag, and is shown as written.
constexpr const wchar_t* kHtmlElementNames[] = {
    L"a",        L"abbr",     L"address", L"area",     L"article",  L"aside",   L"audio",    L"b",
    L"base",     L"bdi",      L"bdo",     L"big",      L"blink",    L"blockquote", L"body",  L"br",
    L"button",   L"canvas",   L"caption", L"center",   L"cite",     L"code",    L"col",      L"colgroup",
    L"data",     L"dd",       L"del",     L"details",  L"dfn",      L"dialog",  L"div",      L"dl",
    L"dt",       L"em",       L"embed",   L"fieldset", L"figcaption", L"figure", L"font",    L"footer",
    L"form",     L"h1",       L"h2",      L"h3",       L"h4",       L"h5",      L"h6",       L"head",
    L"header",   L"hgroup",   L"hr",      L"html",     L"i",        L"iframe",  L"img",      L"input",
    L"ins",      L"kbd",      L"label",   L"legend",   L"li",       L"link",    L"main",     L"map",
    L"mark",     L"marquee",  L"menu",    L"meta",     L"meter",    L"nav",     L"nobr",     L"noscript",
    L"object",   L"ol",       L"optgroup", L"option",  L"output",   L"p",       L"param",    L"picture",
    L"pre",      L"progress", L"q",       L"rp",       L"rt",       L"ruby",    L"s",        L"samp",
    L"script",   L"search",   L"section", L"select",   L"slot",     L"small",   L"source",   L"span",
    L"strike",   L"strong",   L"style",   L"sub",      L"summary",  L"sup",     L"svg",      L"table",
    L"tbody",    L"td",       L"template", L"textarea", L"tfoot",   L"th",      L"thead",    L"time",
    L"title",    L"tr",       L"track",   L"tt",       L"u",        L"ul",      L"var",      L"video",
    L"wbr",
};

// The element named by the tag that begins at text[open] ('<') and ends at text[close] ('>'): an optional
// '/', then a name of letters and digits ended by the '>', white space or '/'. Empty when the name is no HTML
// element's. Only the name is looked at, so a long text between the brackets costs nothing here.
std::wstring HtmlTagName(const std::wstring& text, size_t open, size_t close, bool& closing) {
    constexpr size_t kLongestName = 10;  // "blockquote", "figcaption"
    size_t p = open + 1;
    closing = p < close && text[p] == L'/';
    if (closing) ++p;
    std::wstring name;
    while (p < close && name.size() <= kLongestName && std::iswalnum(text[p]) && text[p] < 0x80)
        name.push_back(wchar_t(std::towlower(text[p++])));
    if (name.empty() || (p < close && !std::iswspace(text[p]) && text[p] != L'/')) return std::wstring();
    for (const wchar_t* known : kHtmlElementNames)
        if (name == known) return name;
    return std::wstring();
}

// Copies text, turning br tags into line feeds and dropping every other HTML tag; angle brackets around
// anything else stay. The position of the next '>' is remembered, so a text full of '<' without a closing
// '>' is walked once, not once per '<'.
std::wstring DropTags(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t nextClose = 0;  // the first '>' at or after the search start; npos: none left
    bool closeKnown = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool opensTag = c == L'<' && i + 1 < text.size() && (std::iswalpha(text[i + 1]) || text[i + 1] == L'/');
        if (opensTag && (!closeKnown || (nextClose != std::wstring::npos && nextClose <= i))) {
            nextClose = text.find(L'>', i + 1);
            closeKnown = true;
        }
        bool closing = false;
        const std::wstring name =
            opensTag && nextClose != std::wstring::npos ? HtmlTagName(text, i, nextClose, closing) : std::wstring();
        if (name.empty()) {
            out.push_back(c);
            continue;
        }
        if (name == L"br" && !closing) out.push_back(L'\n');
        i = nextClose;
    }
    return out;
}

}  // namespace

std::wstring TrimWhitespace(const std::wstring& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::iswspace(text[first])) ++first;
    while (last > first && std::iswspace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

int IdentifierCharClass(wchar_t c) { return (c >= 0x80 || c == L'_' || std::iswalnum(c)) ? 1 : 0; }

// Builds the result in one pass: replacing in place would move the tail once per occurrence.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return;
    size_t found = text.find(from);
    if (found == std::wstring::npos) return;
    std::wstring out;
    out.reserve(text.size());
    size_t start = 0;
    while (found != std::wstring::npos) {
        out.append(text, start, found - start);
        out.append(to);
        start = found + from.size();
        found = text.find(from, start);
    }
    out.append(text, start, std::wstring::npos);
    text.swap(out);
}

bool StartsWithKeyword(const std::wstring& text, const std::wstring& keyword) {
    if (text.compare(0, keyword.size(), keyword) != 0) return false;
    return text.size() == keyword.size() || std::iswspace(text[keyword.size()]);
}

bool IsAccessibilityStatement(const std::wstring& text) {
    constexpr size_t kKeywordLength = 8;  // "acctitle" and "accdescr"
    if (text.size() < kKeywordLength) return false;
    const std::wstring word = ToLowerCopy(text.substr(0, kKeywordLength));
    if (word != L"acctitle" && word != L"accdescr") return false;
    if (text.size() == kKeywordLength) return true;
    const wchar_t next = text[kKeywordLength];
    return std::iswspace(next) || next == L':' || next == L'{';
}

size_t AccessibilityBlockBrace(const std::wstring& text) {
    if (!IsAccessibilityStatement(text) || ToLowerCopy(text.substr(0, 8)) != L"accdescr") return std::wstring::npos;
    size_t brace = 8;
    while (brace < text.size() && std::iswspace(text[brace])) ++brace;
    return brace < text.size() && text[brace] == L'{' ? brace : std::wstring::npos;
}

bool SkipAccessibilityStatement(const std::vector<std::wstring>& lines, size_t& n) {
    if (!IsAccessibilityStatement(lines[n])) return false;
    const size_t brace = AccessibilityBlockBrace(lines[n]);
    if (brace == std::wstring::npos || lines[n].find(L'}', brace) != std::wstring::npos) return true;
    while (n + 1 < lines.size() && lines[n].find(L'}') == std::wstring::npos) ++n;
    return true;
}

size_t DirectiveLineEnd(const std::wstring& text, size_t at, size_t lastClose) {
    if (text.compare(at, 3, L"%%{") != 0 || lastClose == std::wstring::npos || lastClose < at + 2)
        return std::wstring::npos;
    // The closer may share the opener's braces ("%%{}%%"), so it is looked for from the opener's brace on.
    const size_t close = text.find(L"}%%", at + 2);
    const size_t lineEnd = text.find(L'\n', close + 3);
    return lineEnd == std::wstring::npos ? text.size() : lineEnd;
}

size_t FindLabelColon(const std::wstring& text, size_t from) {
    size_t colon = text.find(L':', from);
    while (colon != std::wstring::npos) {
        size_t run = colon;
        while (run < text.size() && text[run] == L':') ++run;
        if (run - colon < 3) return colon;
        colon = text.find(L':', run);
    }
    return colon;
}

std::wstring StripCssClassSuffix(const std::wstring& text) {
    const size_t bracket = text.rfind(L']');
    const size_t cut = text.find(L":::", bracket == std::wstring::npos ? 0 : bracket);
    return TrimWhitespace(cut == std::wstring::npos ? text : text.substr(0, cut));
}

std::wstring MarkdownStringText(const std::wstring& text) {
    // The quotes stay on a string that is not closed, which then runs to the end of the text.
    size_t from = text.compare(0, 2, L"\"`") == 0 ? 2 : text.compare(0, 1, L"`") == 0 ? 1 : 0;
    if (from == 0) return text;
    size_t to = text.size();
    if (to >= from + 2 && text.compare(to - 2, 2, L"`\"") == 0) to -= 2;
    else if (to >= from + 1 && text[to - 1] == L'`') to -= 1;
    const std::wstring inner = text.substr(from, to - from);
    std::wstring plain;
    for (size_t i = 0; i < inner.size();) {
        if (inner[i] != L'*') {
            plain += inner[i++];
            continue;
        }
        size_t end = i;
        while (end < inner.size() && inner[end] == L'*') ++end;
        const bool wordBefore = i > 0 && !iswspace(inner[i - 1]);
        const bool wordAfter = end < inner.size() && !iswspace(inner[end]);
        if (!wordBefore && !wordAfter) plain.append(inner, i, end - i);
        i = end;
    }
    return TrimWhitespace(plain);
}

void TabsToBlanks(std::wstring& text) {
    for (wchar_t& c : text)
        if (c == L'\t') c = L' ';
}

std::wstring CleanLabelText(const std::wstring& text) {
    std::wstring label = TrimWhitespace(text);
    bool quoted = false;
    if (label.size() >= 2 && label.front() == L'"' && label.back() == L'"') {
        label = label.substr(1, label.size() - 2);
        quoted = true;
    }
    // A Markdown string: "`...`" with its backticks inside the quotes.
    const bool markdown = quoted && label.size() >= 2 && label.front() == L'`' && label.back() == L'`';
    label = DropTags(label);
    ReplaceAll(label, L"&lt;", L"<");
    ReplaceAll(label, L"&gt;", L">");
    ReplaceAll(label, L"&quot;", L"\"");
    ReplaceAll(label, L"#quot;", L"\"");
    ReplaceAll(label, L"&amp;", L"&");
    ReplaceAll(label, L"\\n", L"\n");
    TabsToBlanks(label);
    if (markdown) label = MarkdownStringText(label);
    return TrimWhitespace(label);
}

bool ParseColor(const std::wstring& text, uint32_t& colour) {
    const std::wstring value = ToLowerCopy(TrimWhitespace(text));
    if (!value.empty() && value[0] == L'#') {
        std::wstring digits = value.substr(1);
        for (wchar_t c : digits)
            if (HexValue(c) < 0) return false;
        if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
        if (digits.size() != 6) return false;
        uint32_t rgb = 0;
        for (wchar_t c : digits) rgb = rgb * 16 + uint32_t(HexValue(c));
        colour = FromRgb(rgb);
        return true;
    }
    for (const NamedColor& named : kNamedColors) {
        if (value == named.name) {
            colour = FromRgb(named.rgb);
            return true;
        }
    }
    return false;
}
