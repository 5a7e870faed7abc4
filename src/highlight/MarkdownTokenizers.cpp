/*
 * Colours YAML and Markdown one line at a time. TokenizeMarkdown keeps two states across lines,
 * front matter and fenced block. Front-matter lines go to TokenizeYaml, fenced lines become Code,
 * and block markers colour whole lines. Other lines pass through TokenizeMarkdownText to
 * TokenizeMarkdownInline, whose per-call helpers, ForwardFinder and BacktickRuns, cache their
 * answers, so repeated openers on one line do not rescan it. Each span goes through
 * AddHighlightSpan; a table line's pipes are added before that line's inline spans.
 */
#include "highlight/MarkdownTokenizers.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "highlight/HighlightInternal.h"

namespace {

constexpr size_t kNone = std::wstring::npos;

struct Line {
    size_t start;  // first unit, leading blanks included
    size_t end;    // before the LF and a CR right before it
    size_t next;   // where the next line starts
};

// For "ab\r\ncd" from 0: lf is 3, end is 2 and next is 4. Without an LF before limit, next is
// limit + 1, and callers stop because they loop while s < limit.
Line LineAt(const std::wstring& text, size_t start, size_t limit) {
    size_t lf = start;
    while (lf < limit && text[lf] != L'\n')
        ++lf;
    size_t end = lf;
    if (end > start && text[end - 1] == L'\r') --end;
    return Line{start, end, lf + 1};
}

// Skips spaces only; tabs count as content.
size_t SkipBlanks(const std::wstring& text, size_t a, size_t e) {
    while (a < e && text[a] == L' ')
        ++a;
    return a;
}

// True when the literal lies wholly in [a, e) at a.
bool HasAt(const std::wstring& text, size_t a, size_t e, std::wstring_view literal) {
    // Needs a <= e. The length test comes first, so the compared slice never reaches past e.
    return e - a >= literal.size() && std::wstring_view(text).substr(a, literal.size()) == literal;
}

// Matches only the whole range, so "---" matches but "----" does not.
bool Equals(const std::wstring& text, size_t a, size_t e, std::wstring_view literal) {
    return e - a == literal.size() && HasAt(text, a, e, literal);
}

bool IsQuote(wchar_t c) {
    return c == L'"' || c == L'\'';
}

// FindStringEnd without the multi-line flag, cut at the line's end e. A backslash before the LF would
// let FindStringEnd run on into the next lines, and every line of a run of such lines would scan all
// the ones below it again.
size_t FindStringEndWithin(const std::wstring& text, size_t quotePos, size_t e) {
    // Returns the index past the closing quote, or e when the string is unterminated. A backslash
    // skips one unit; one at e - 1 ends the loop and gives e.
    wchar_t quote = text[quotePos];
    for (size_t i = quotePos + 1; i < e; ++i) {
        if (text[i] == L'\\') {
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return e;
}

// Exact and case-sensitive over the whole value: "True" is a keyword, "TRUE" is not.
bool IsYamlKeyword(const std::wstring& text, size_t a, size_t e) {
    static const wchar_t* const kWords[] = {L"true",  L"false", L"null", L"~",  L"True",
                                            L"False", L"yes",   L"no",   L"on", L"off"};
    for (const wchar_t* word : kWords) {
        if (Equals(text, a, e, word)) return true;
    }
    return false;
}

bool IsYamlNumber(const std::wstring& text, size_t a, size_t e) {
    wchar_t c = text[a];
    // The value opens with a digit, or with a sign or dot followed by a digit. After that, letters
    // and "+-.:_" are allowed, so "-1.5e3", "0x1F" and "12:30" count, while "-" alone or "v1" do
    // not.
    bool opens = IsAsciiDigit(c) || ((c == L'+' || c == L'-' || c == L'.') && e - a >= 2 && IsAsciiDigit(text[a + 1]));
    if (!opens) return false;
    for (size_t k = a; k < e; ++k) {
        wchar_t u = text[k];
        if (!IsAlnumUnit(u) && u != L'+' && u != L'-' && u != L'.' && u != L':' && u != L'_') return false;
    }
    return true;
}

void TokenizeYamlLine(const std::wstring& text, size_t a, size_t e, std::vector<HighlightSpan>& spans) {
    a = SkipBlanks(text, a, e);
    // A prefix test, so a line such as "--- !tag" is all Punctuation.
    if (HasAt(text, a, e, L"---") || HasAt(text, a, e, L"...")) {
        AddHighlightSpan(spans, a, e, TokenClass::Punctuation);
        return;
    }
    // Each dash of a nested "- - x" gets its own span.
    while (e - a >= 2 && text[a] == L'-' && text[a + 1] == L' ') {
        AddHighlightSpan(spans, a, a + 1, TokenClass::Punctuation);
        a = SkipBlanks(text, a + 2, e);
    }
    if (a < e && text[a] == L'#') {
        AddHighlightSpan(spans, a, e, TokenClass::Comment);
        return;
    }

    size_t k = a;
    if (a < e && IsQuote(text[a])) {
        k = FindStringEndWithin(text, a, e);
    } else {
        while (k < e && !(text[k] == L':' && (k + 1 == e || text[k + 1] == L' ')) &&
               !(text[k] == L' ' && k + 1 < e && text[k + 1] == L'#')) {
            ++k;
        }
    }
    // The colon must come right after the key, so a quoted key followed by " :" is not coloured,
    // and neither is an empty key in ": x".
    if (k < e && text[k] == L':' && k > a) {
        AddHighlightSpan(spans, a, k, TokenClass::Attribute);
        AddHighlightSpan(spans, k, k + 1, TokenClass::Punctuation);
        a = k + 1;
    }
    a = SkipBlanks(text, a, e);

    bool quoted = false;
    size_t comment = kNone;
    // Quoted parts are skipped whole, so a "#" inside quotes never starts a comment; a comment
    // also needs a space before its "#".
    for (size_t q = a; q < e;) {
        wchar_t c = text[q];
        if (IsQuote(c)) {
            q = FindStringEndWithin(text, q, e);
            quoted = true;
        } else if (c == L'#' && q != a && text[q - 1] == L' ') {
            comment = q;
            break;
        } else {
            ++q;
        }
    }
    size_t valueEnd = comment == kNone ? e : comment;
    while (valueEnd > a && text[valueEnd - 1] == L' ')
        --valueEnd;

    // Anchors, tags and aliases are coloured whole. A block scalar or flow opener colours only its
    // first unit. A value matching no rule stays plain.
    if (valueEnd > a) {
        wchar_t c = text[a];
        if (quoted && IsQuote(c)) {
            AddHighlightSpan(spans, a, valueEnd, TokenClass::String);
        } else if (c == L'!' || c == L'&' || c == L'*') {
            AddHighlightSpan(spans, a, valueEnd, TokenClass::Type);
        } else if (c == L'>' || c == L'|' || c == L'[' || c == L'{') {
            AddHighlightSpan(spans, a, a + 1, TokenClass::Punctuation);
        } else if (IsYamlKeyword(text, a, valueEnd)) {
            AddHighlightSpan(spans, a, valueEnd, TokenClass::Keyword);
        } else if (IsYamlNumber(text, a, valueEnd)) {
            AddHighlightSpan(spans, a, valueEnd, TokenClass::Number);
        }
    }
    // Added last, so this line's spans stay in ascending order.
    if (comment != kNone) AddHighlightSpan(spans, comment, e, TokenClass::Comment);
}

// The first place of a pattern at or after a position, remembered so that many openers on one line
// that look for the same closer scan the line once: a later question is answered from the last answer
// while that answer still lies ahead.
struct ForwardFinder {
    std::wstring_view pattern;
    size_t askedFrom = kNone;
    size_t found = kNone;

    // An earlier answer still holds when the new start lies at or after the old start and no later
    // than the found match, or when nothing was found. If 2 found 9, asking from 5 gives 9 without
    // scanning, but asking from 10 searches again.
    size_t Find(const std::wstring& text, size_t from, size_t end) {
        if (askedFrom != kNone && from >= askedFrom && (found == kNone || found >= from)) return found;
        askedFrom = from;
        // The view ends at end, so a match never crosses the part's end. One finder must always be
        // asked with the same end.
        found = std::wstring_view(text.data(), end).find(pattern, from);
        return found;
    }
};

// The backtick runs of one line part, with the longest run from each run on, so that an opener whose
// closer does not exist is recognised without scanning the rest of the line again.
struct BacktickRuns {
    std::vector<std::pair<size_t, size_t>> runs;  // start, length
    // longestFrom[j] is the longest run from j on. The extra last slot is 0, so reading current +
    // 1 is valid for the last run.
    std::vector<size_t> longestFrom;
    // The run holding the scan position; it only moves forward, because the scan does.
    size_t current = 0;

    // For "`a``b`", the runs are (0,1), (2,2) and (5,1), and longestFrom is [2, 2, 1, 0].
    void Build(const std::wstring& text, size_t from, size_t end) {
        for (size_t k = from; k < end;) {
            if (text[k] != L'`') {
                ++k;
                continue;
            }
            size_t r = k;
            while (r < end && text[r] == L'`')
                ++r;
            runs.emplace_back(k, r - k);
            k = r;
        }
        longestFrom.assign(runs.size() + 1, 0);
        for (size_t j = runs.size(); j-- > 0;)
            longestFrom[j] = std::max(runs[j].second, longestFrom[j + 1]);
    }
};

// Rule for a backtick at a: returns where scanning goes on; appends the Code span when the run at a is
// closed by as many backticks later in the range.
size_t ScanCodeSpan(const std::wstring& text, size_t a, size_t end, BacktickRuns& b,
                    std::vector<HighlightSpan>& spans) {
    // Built on the first backtick, from there to end, so the run list is never empty here and a
    // lies inside one of its runs.
    if (b.runs.empty()) b.Build(text, a, end);
    while (b.runs[b.current].first + b.runs[b.current].second <= a)
        ++b.current;
    size_t runEnd = b.runs[b.current].first + b.runs[b.current].second;
    // a can be partway into a run after earlier skips; count is only the rest of the run.
    size_t count = runEnd - a;
    size_t longest = b.longestFrom[b.current + 1];
    // For "``a```", count is 2 and the later run has 3, so the close is 3 + 2 = 5 and [0, 5) is
    // Code. At 5 the leftover backtick has count 1 and no later run, so scanning resumes at 6.
    if (longest >= count) {
        size_t k = b.current + 1;
        // Ends because longest >= count guarantees a later run at least count long.
        while (b.runs[k].second < count)
            ++k;
        size_t close = b.runs[k].first + count;
        AddHighlightSpan(spans, a, close, TokenClass::Code);
        return close;
    }
    // Each opener from a on is skipped one unit at a time until its run is no longer than the longest
    // later run; that one is closed.
    return runEnd - longest;
}

}  // namespace

// The range [first, last) is clamped to the text. Markdown passes one front-matter line;
// HighlightCodeInto passes the whole text.
void TokenizeYaml(const std::wstring& text, std::vector<HighlightSpan>& spans, size_t first, size_t last) {
    size_t limit = std::min(last, text.size());
    for (size_t s = first; s < limit;) {
        Line line = LineAt(text, s, limit);
        TokenizeYamlLine(text, line.start, line.end, spans);
        s = line.next;
    }
}

// The finders and runs belong to this call, so their cached answers always refer to the same end.
void TokenizeMarkdownInline(const std::wstring& text, size_t first, size_t end, std::vector<HighlightSpan>& spans) {
    end = std::min(end, text.size());
    BacktickRuns backticks;
    ForwardFinder linkMiddle{L"]("}, linkClose{L")"}, tagClose{L">"};
    ForwardFinder emphasis[2][2] = {{{L"*"}, {L"**"}}, {{L"_"}, {L"__"}}};
    size_t a = first;
    while (a < end) {
        wchar_t c = text[a];
        if (c == L'`') {
            a = ScanCodeSpan(text, a, end, backticks, spans);
            continue;
        }
        if ((c == L'*' || c == L'_') && a + 1 < end) {
            bool strong = text[a + 1] == c;
            size_t width = strong ? 2 : 1;
            // For "*a* b", the opener at 0 is followed by "a", the next "*" from 1 is at 2, and
            // [0, 3) becomes Emphasis. An opener followed by a space, or a marker at the range's
            // last unit, is skipped.
            if (a + width < end && !IsSpaceUnit(text[a + width])) {
                size_t close = emphasis[c == L'_'][strong].Find(text, a + width, end);
                // close > a + width keeps an empty pair such as "**" on its own from being
                // coloured.
                if (close != kNone && close > a + width) {
                    AddHighlightSpan(spans, a, close + width, strong ? TokenClass::Keyword : TokenClass::Emphasis);
                    a = close + width;
                    continue;
                }
            }
            ++a;
            continue;
        }
        if (c == L'[' || (c == L'!' && a + 1 < end && text[a + 1] == L'[')) {
            size_t middle = linkMiddle.Find(text, a, end);
            size_t close = middle == kNone ? kNone : linkClose.Find(text, middle + 2, end);
            if (close != kNone) {
                // For "[a](b)", middle is 2 and close is 5: Link covers [0, 3) and String covers
                // [3, 6). A leading "!" falls inside the Link span.
                AddHighlightSpan(spans, a, middle + 1, TokenClass::Link);
                AddHighlightSpan(spans, middle + 1, close + 1, TokenClass::String);
                a = close + 1;
                continue;
            }
            ++a;
            continue;
        }
        // A letter or "/" must follow "<", so "a < b" is not a tag; the tag runs to the next ">"
        // in the range.
        if (c == L'<' && a + 1 < end && (IsAlphaUnit(text[a + 1]) || text[a + 1] == L'/')) {
            size_t close = tagClose.Find(text, a, end);
            if (close != kNone) {
                AddHighlightSpan(spans, a, close + 1, TokenClass::Tag);
                a = close + 1;
                continue;
            }
        }
        ++a;
    }
}

namespace {

// Needs three or more units from t. They must be all dashes, stars and spaces, or all underscores
// and spaces, so "- - -" passes while "--" and "- item" do not.
bool IsThematicBreak(const std::wstring& text, size_t t, size_t e) {
    if (e - t < 3) return false;
    wchar_t first = text[t];
    if (first != L'-' && first != L'*' && first != L'_') return false;
    bool dashesOrStars = true;
    bool underscores = true;
    for (size_t k = t; k < e; ++k) {
        wchar_t c = text[k];
        dashesOrStars = dashesOrStars && (c == L'-' || c == L'*' || c == L' ');
        underscores = underscores && (c == L'_' || c == L' ');
    }
    return dashesOrStars || underscores;
}

// The inline part of an ordinary line: list markers and table pipes, then the inline rules.
void TokenizeMarkdownText(const std::wstring& text, const Line& line, size_t t, std::vector<HighlightSpan>& spans) {
    size_t e = line.end;
    size_t p = t;
    size_t digits = t;
    while (digits < e && IsAsciiDigit(text[digits]))
        ++digits;
    // Bullets need a space after them. For "12. x", digits stops at 2, [0, 3) is Punctuation, and
    // the inline rules start at 4.
    if (e - t >= 2 && (text[t] == L'-' || text[t] == L'*' || text[t] == L'+') && text[t + 1] == L' ') {
        AddHighlightSpan(spans, t, t + 1, TokenClass::Punctuation);
        p = t + 2;
    } else if (digits > t && e - digits >= 2 && (text[digits] == L'.' || text[digits] == L')') &&
               text[digits + 1] == L' ') {
        AddHighlightSpan(spans, t, digits + 1, TokenClass::Punctuation);
        p = digits + 2;
    } else if (t < e && text[t] == L'|') {
        for (size_t k = line.start; k < e; ++k) {
            if (text[k] == L'|') AddHighlightSpan(spans, k, k + 1, TokenClass::Punctuation);
        }
    }
    TokenizeMarkdownInline(text, p, e, spans);
}

}  // namespace

void TokenizeMarkdown(const std::wstring& text, std::vector<HighlightSpan>& spans) {
    bool frontMatter = false;
    bool fence = false;
    wchar_t fenceChar = 0;
    size_t fenceLength = 0;
    size_t n = text.size();
    for (size_t s = 0, index = 0; s < n; ++index) {
        Line line = LineAt(text, s, n);
        s = line.next;
        size_t e = line.end;
        size_t t = SkipBlanks(text, line.start, e);

        // Front matter opens only when the first line is exactly "---" after its leading blanks.
        if (index == 0 && Equals(text, t, e, L"---")) frontMatter = true;
        if (frontMatter) {
            if (Equals(text, t, e, L"---") || Equals(text, t, e, L"...")) {
                AddHighlightSpan(spans, line.start, e, TokenClass::Punctuation);
                // The test on index keeps the opening line itself from closing the block.
                if (index != 0) frontMatter = false;
            } else {
                // Each line goes separately up to e, so a CR before the LF is never coloured.
                TokenizeYaml(text, spans, line.start, e);
            }
            continue;
        }
        if (fence) {
            AddHighlightSpan(spans, line.start, e, TokenClass::Code);
            // Only a line made wholly of the fence unit, at least as long as the opener, closes
            // the block. A "````" fence stays open past a "```" line. With no closer, the rest of
            // the text is Code.
            if (e - t >= fenceLength &&
                std::all_of(text.begin() + t, text.begin() + e, [&](wchar_t c) { return c == fenceChar; })) {
                fence = false;
            }
            continue;
        }
        if (HasAt(text, t, e, L"```") || HasAt(text, t, e, L"~~~")) {
            fence = true;
            fenceChar = text[t];
            size_t r = t;
            while (r < e && text[r] == fenceChar)
                ++r;
            fenceLength = r - t;
            AddHighlightSpan(spans, line.start, e, TokenClass::Code);
            continue;
        }
        // A gemtext link line starts with "=>".
        if (HasAt(text, t, e, L"=>")) {
            AddHighlightSpan(spans, line.start, e, TokenClass::Link);
        } else if (t < e && text[t] == L'#') {
            AddHighlightSpan(spans, line.start, e, TokenClass::Heading);
        } else if (t < e && text[t] == L'>') {
            AddHighlightSpan(spans, line.start, e, TokenClass::Comment);
        } else if (IsThematicBreak(text, t, e)) {
            AddHighlightSpan(spans, line.start, e, TokenClass::Punctuation);
        } else {
            TokenizeMarkdownText(text, line, t, spans);
        }
    }
}
