/*
 * Recognises single lines for the Markdown block parser: which HTML block start condition a line
 * beginning with '<' meets, and the shape of table rows. IsHtmlBlockStart dispatches on the kind
 * to helpers that fold case and check that a tag name ends properly. ParseTableDelimiterRow turns
 * a delimiter row into one alignment per column. SplitTableRow and CountTableCells walk a row with
 * the same rules for outer pipes and escaped "\|", so the count always matches the split.
 */
#include "MarkdownTable.h"

#include <algorithm>
#include <iterator>

#include "MarkdownScan.h"

namespace {

// Compared case-insensitively by StartsBlockName; the order of entries does not matter, since
// every entry is tried.
const wchar_t* const kHtmlBlockNames[] = {
    L"address",  L"article",  L"aside",    L"base",     L"basefont", L"blockquote", L"body",     L"caption",
    L"center",   L"col",      L"colgroup", L"dd",       L"details",  L"dialog",     L"dir",      L"div",
    L"dl",       L"dt",       L"fieldset", L"figcaption", L"figure", L"footer",     L"form",     L"frame",
    L"frameset", L"h1",       L"h2",       L"h3",       L"h4",       L"h5",         L"h6",       L"head",
    L"header",   L"hr",       L"html",     L"iframe",   L"legend",   L"li",         L"link",     L"main",
    L"menu",     L"menuitem", L"nav",      L"noframes", L"ol",       L"optgroup",   L"option",   L"p",
    L"param",    L"search",   L"section",  L"summary",  L"table",    L"tbody",      L"td",       L"tfoot",
    L"th",       L"thead",    L"title",    L"tr",       L"track",    L"ul",
};
static_assert(std::size(kHtmlBlockNames) == 62, "CommonMark 0.31.2 lists 62 HTML block names");

// No block name is longer; a longer run of letters and digits cannot match.
constexpr size_t kMaxBlockNameLength = 10;

// After a tag name: the end, U+0000, white space or '>'.
bool EndsName(std::wstring_view s, size_t p) {
    // The size check comes first, so p may safely be one past the end.
    return p >= s.size() || s[p] == 0 || IsAsciiSpace(s[p]) || s[p] == L'>';
}

bool StartsRawTextElement(std::wstring_view s) {
    for (const wchar_t* name : {L"<script", L"<pre", L"<textarea", L"<style"}) {
        // Checking EndsName at the prefix's length keeps "<preview" from counting as "<pre", while
        // folding lets "<SCRIPT" match.
        if (StartsWithFoldedAt(s, 0, name) && EndsName(s, std::char_traits<wchar_t>::length(name))) return true;
    }
    return false;
}

bool StartsBlockName(std::wstring_view s) {
    // Index 0 is the '<' the caller guarantees; an optional '/' admits closing tags such as
    // "</div>".
    size_t p = 1;
    if (p < s.size() && s[p] == L'/') ++p;
    size_t nameStart = p;
    while (p < s.size() && IsAsciiAlnum(s[p])) ++p;
    size_t length = p - nameStart;
    // An empty name, as in "<>" or "</ ", or one longer than ten units cannot be a block name,
    // which also bounds the comparisons below.
    if (length == 0 || length > kMaxBlockNameLength) return false;
    const std::wstring_view name = s.substr(nameStart, length);
    bool known = std::any_of(std::begin(kHtmlBlockNames), std::end(kHtmlBlockNames), [&](const wchar_t* n) {
        // Equal lengths plus a folded match make a whole-name match, so "head" does not match
        // "header".
        return std::char_traits<wchar_t>::length(n) == length && StartsWithFoldedAt(name, 0, n);
    });
    if (!known) return false;
    // When EndsName is false, p is below s.size(), so reading s[p] is in range; "<div/>" passes
    // through the "/>" branch.
    return EndsName(s, p) || (s[p] == L'/' && p + 1 < s.size() && s[p + 1] == L'>');
}

bool IsLoneTag(std::wstring_view s) {
    // Openers with '!' or '?' belong to kinds 2 to 5 and never make a lone tag.
    if (s.size() >= 2 && (s[1] == L'!' || s[1] == L'?')) return false;
    size_t end = ScanHtmlTag(s, 0);
    if (end == std::wstring::npos) return false;
    // Only spaces and tabs may follow the tag, so "<span> text" is not a lone tag.
    for (size_t p = end; p < s.size(); ++p) {
        if (s[p] != L' ' && s[p] != L'\t') return false;
    }
    // This keeps kind 1 and kind 7 from both holding for a raw-text opener.
    return !StartsRawTextElement(s);
}

}  // namespace

bool IsHtmlBlockStart(HtmlBlockKind kind, std::wstring_view s) {
    switch (kind) {
        case HtmlBlockKind::RawText: return StartsRawTextElement(s);
        case HtmlBlockKind::Comment: return StartsWithAt(s, 0, L"<!--");
        case HtmlBlockKind::ProcessingInstruction: return StartsWithAt(s, 0, L"<?");
        // This needs at least three units; "<!--" fails the letter test and is left to Comment.
        case HtmlBlockKind::Declaration: return s.size() > 2 && s[1] == L'!' && IsAsciiLetter(s[2]);
        case HtmlBlockKind::Cdata: return StartsWithAt(s, 0, L"<![CDATA[");
        case HtmlBlockKind::BlockName: return StartsBlockName(s);
        case HtmlBlockKind::LoneTag: return IsLoneTag(s);
        case HtmlBlockKind::None: return false;
    }
    return false;
}

bool ParseTableDelimiterRow(std::wstring_view line, std::vector<Alignment>& alignments) {
    alignments.clear();
    const std::wstring_view s = TrimmedAsciiSpace(line);
    // A row without any pipe, such as a lone "---", is rejected.
    if (s.empty() || s.find(L'|') == std::wstring_view::npos) return false;
    size_t b = 0, e = s.size();
    if (s[b] == L'|') ++b;
    // At most one pipe is cut from each end; e > b stops a row of just "|" from losing it twice.
    if (e > b && s[e - 1] == L'|') --e;
    size_t p = b;
    for (;;) {
        size_t bar = s.find(L'|', p);
        size_t pieceEnd = (bar == std::wstring_view::npos || bar > e) ? e : bar;
        const std::wstring_view piece = TrimmedAsciiSpace(s.substr(p, pieceEnd - p));
        // An empty piece, as in "|---||---|", fails the whole row, and clearing means the caller
        // never sees a partial list.
        if (piece.empty()) {
            alignments.clear();
            return false;
        }
        size_t i = 0, j = piece.size();
        bool left = piece[0] == L':';
        if (left) ++i;
        bool right = j > i && piece[j - 1] == L':';
        if (right) --j;
        // Between the optional colons there must be at least one '-' and nothing else, so ":" and
        // ":-x" both fail.
        if (j <= i || piece.find_first_not_of(L'-', i) < j) {
            alignments.clear();
            return false;
        }
        // For example, ":-:" gives Center, "--:" gives Right, ":--" gives Left and "---" gives
        // Default.
        alignments.push_back(left && right ? Alignment::Center
                             : right       ? Alignment::Right
                             : left        ? Alignment::Left
                                           : Alignment::Default);
        // pieceEnd reaches e only on the last piece; otherwise scanning resumes after the bar.
        if (pieceEnd >= e) break;
        p = pieceEnd + 1;
    }
    return true;
}

void SplitTableRow(std::wstring_view line, std::vector<std::wstring_view>& cells) {
    cells.clear();
    const std::wstring_view s = TrimmedAsciiSpace(line);
    size_t b = 0, e = s.size();
    if (b < e && s[b] == L'|') ++b;
    // A closing pipe is dropped unless it is escaped, so in "a \|" the "\|" stays in the last
    // cell.
    if (e > b && s[e - 1] == L'|' && !(e - 1 > b && s[e - 2] == L'\\')) --e;
    size_t cellStart = b;
    for (size_t i = b; i < e; ++i) {
        // An escaped pipe is stepped over and stays in the cell text as two units.
        if (s[i] == L'\\' && i + 1 < e && s[i + 1] == L'|') {
            ++i;
        } else if (s[i] == L'|') {
            cells.push_back(TrimmedAsciiSpace(s.substr(cellStart, i - cellStart)));
            cellStart = i + 1;
        }
    }
    // The last cell is always pushed, so an empty line gives one empty cell.
    cells.push_back(TrimmedAsciiSpace(s.substr(cellStart, e - cellStart)));
}

size_t CountTableCells(std::wstring_view line, size_t from) {
    // A from past the end clamps to an empty range, which still counts as one cell.
    size_t b = std::min(from, line.size()), e = line.size();
    while (b < e && IsAsciiSpace(line[b])) ++b;
    while (e > b && IsAsciiSpace(line[e - 1])) --e;
    // These are the same outer-pipe and escape rules as in SplitTableRow, applied to indices
    // instead of a trimmed view.
    if (b < e && line[b] == L'|') ++b;
    if (e > b && line[e - 1] == L'|' && !(e - 1 > b && line[e - 2] == L'\\')) --e;
    // Starting at one, n unescaped inner pipes make n + 1 cells; "|a|b|" gives 2.
    size_t cells = 1;
    for (size_t i = b; i < e; ++i) {
        if (line[i] == L'\\' && i + 1 < e && line[i + 1] == L'|') {
            ++i;
        } else if (line[i] == L'|') {
            ++cells;
        }
    }
    return cells;
}
