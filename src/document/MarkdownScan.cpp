/*
 * Implements the shared link-syntax scanners and the link reference map.
 * ReadLinkReferenceDefinitions drives InlineCursor::ParseLinkReferenceDefinition, which chains
 * ScanLinkLabel, SkipBlanks, ParseLinkDestination and ParseLinkTitle, then normalises the label
 * and enters it with LinkReferenceMap::Add. Label normalisation streams units through
 * NormalizedLabelUnits, so CompareLinkLabel lets Find look up a label as written without building
 * its normalised copy. ScanHtmlTag recognises one raw HTML construct. Searches that can run far
 * report the units they pass to CountReaderWork.
 */
#include "MarkdownScan.h"

#include <algorithm>

#include "Entities.h"
#include "ReaderWork.h"

namespace {

// A link label's ']' may stand at most this many units after its '[' (999 units of label text).
constexpr size_t kMaxLinkLabelSpan = 1000;
// Nesting of unescaped parentheses in a raw link destination; deeper nesting is not a destination.
constexpr int kMaxDestinationParens = 32;

// A backslash before ASCII punctuation escapes it; the scanners step over both units, so an
// escaped ']', '>' or quote never ends a construct.
bool IsEscapePair(std::wstring_view t, size_t i) {
    return t[i] == L'\\' && i + 1 < t.size() && IsAsciiPunctuation(t[i + 1]);
}

// Position after the first occurrence of the terminator at or after start, or npos.
size_t EndAfter(std::wstring_view t, const wchar_t* terminator, size_t start) {
    // Returns the position just past the terminator: for "<?x?>" scanned from 2, "?>" is found at
    // 3 and 5 is returned.
    if (start > t.size()) return std::wstring::npos;
    size_t found = t.find(terminator, start);
    CountReaderWork((found == std::wstring::npos ? t.size() : found) - start);
    return found == std::wstring::npos ? found : found + std::char_traits<wchar_t>::length(terminator);
}

bool AtLineEnd(const InlineCursor& c) { return c.pos >= c.text.size() || c.text[c.pos] == L'\n'; }

void SkipSpacesAndTabs(InlineCursor& c) {
    while (c.pos < c.text.size() && (c.text[c.pos] == L' ' || c.text[c.pos] == L'\t')) ++c.pos;
}

// The units of a label's normalised form, one at a time.
struct NormalizedLabelUnits {
    std::wstring_view label;
    size_t pos = 0;
    bool started = false;       // a unit has been given
    bool pendingSpace = false;  // white space after it, given as one space before the next other unit

    // Leading white space is dropped because started is still false, and trailing white space is
    // dropped because a pending space is only given before a later non-space unit: "  Foo \n Bar "
    // gives "foo bar".
    bool Next(wchar_t& unit) {
        while (pos < label.size()) {
            const wchar_t c = label[pos];
            if (IsAsciiSpace(c)) {
                pendingSpace = started;
                ++pos;
                continue;
            }
            if (pendingSpace) {
                pendingSpace = false;
                unit = L' ';
                return true;
            }
            ++pos;
            started = true;
            unit = FoldAscii(c);
            return true;
        }
        return false;
    }
};

}  // namespace

void NormalizeLinkLabelInto(std::wstring_view label, std::wstring& out) {
    out.clear();
    NormalizedLabelUnits units{label};
    for (wchar_t unit; units.Next(unit);) out.push_back(unit);
}

std::wstring NormalizeLinkLabel(std::wstring_view label) {
    std::wstring out;
    out.reserve(label.size());
    NormalizeLinkLabelInto(label, out);
    return out;
}

// Walks key and the label's units in step. When the label runs out, a longer key is greater; when
// the key runs out first it is a prefix and so less. Key "ab" against "A B" meets 'b' against ' '
// and returns 1.
int CompareLinkLabel(std::wstring_view key, std::wstring_view label) {
    NormalizedLabelUnits units{label};
    for (size_t k = 0;; ++k) {
        wchar_t unit;
        if (!units.Next(unit)) return k < key.size() ? 1 : 0;
        if (k == key.size()) return -1;
        if (key[k] != unit) return std::char_traits<wchar_t>::lt(key[k], unit) ? -1 : 1;
    }
}

// The transparent comparator compares the written label against each stored key through
// CompareLinkLabel, so nothing is normalised into a buffer.
const LinkReference* LinkReferenceMap::Find(std::wstring_view label) const {
    const auto found = entries.find(WrittenLinkLabel{label});
    return found == entries.end() ? nullptr : &found->second;
}

bool LinkReferenceMap::Add(std::wstring_view key, std::wstring_view destination, std::wstring_view title) {
    // One lower_bound serves both as the duplicate check and as the insertion hint; a duplicate
    // returns false without setting full.
    const auto at = entries.lower_bound(key);
    if (at != entries.end() && at->first == key) return false;
    // The ceiling is checked before the entry is added, so bytes may end up past it by one entry's
    // size.
    if (bytes > ceiling) {
        full = true;
        return false;
    }
    // Copies live in the pool until clear; an empty part takes no allocation.
    const auto keep = [this](std::wstring_view text) {
        if (text.empty()) return std::wstring_view();
        auto* units = static_cast<wchar_t*>(pool.allocate(text.size() * sizeof(wchar_t), alignof(wchar_t)));
        std::copy(text.begin(), text.end(), units);
        return std::wstring_view(units, text.size());
    };
    entries.emplace_hint(at, keep(key), LinkReference{keep(destination), keep(title)});
    // A tree node of the map holds its entry and three links and a colour beside it.
    bytes += sizeof(*entries.begin()) + 4 * sizeof(void*) +
             (key.size() + destination.size() + title.size()) * sizeof(wchar_t);
    return true;
}

void LinkReferenceMap::clear() {
    // The entries' nodes live in the pool, so the map is emptied before the pool's memory is
    // released.
    entries.clear();
    pool.release();
    bytes = 0;
    full = false;
}

void InlineCursor::SkipBlanks() {
    SkipSpacesAndTabs(*this);
    if (pos < text.size() && text[pos] == L'\n') {
        ++pos;
        SkipSpacesAndTabs(*this);
    }
}

// Fails with 0, pos unchanged, on an unescaped '[' inside or when no ']' comes within
// kMaxLinkLabelSpan units. At pos 0 of "[ab]" the ']' is at 3: length 4 is returned and pos
// becomes 4.
size_t InlineCursor::ScanLinkLabel() {
    if (pos >= text.size() || text[pos] != L'[') return 0;
    CountReaderWork(1);
    for (size_t i = pos + 1; i < text.size() && i - pos <= kMaxLinkLabelSpan; ++i) {
        CountReaderWork(1);
        if (IsEscapePair(text, i)) {
            ++i;
            continue;
        }
        if (text[i] == L'[') return 0;
        if (text[i] == L']') {
            size_t length = i - pos + 1;
            pos = i + 1;
            return length;
        }
    }
    return 0;
}

bool InlineCursor::ParseLinkDestination(std::wstring& out) {
    // The angle form may be empty ("<>") but may hold no LF and no unescaped '<'.
    if (pos < text.size() && text[pos] == L'<') {
        for (size_t i = pos + 1; i < text.size(); ++i) {
            CountReaderWork(1);
            if (IsEscapePair(text, i)) {
                ++i;
                continue;
            }
            wchar_t c = text[i];
            if (c == L'\n' || c == L'<') return false;
            if (c == L'>') {
                AssignUnescapedMarkdown(text.substr(pos + 1, i - pos - 1), out);
                pos = i + 1;
                return true;
            }
        }
        return false;
    }
    // One pass finds the end and whether anything needs unescaping, which nearly no destination does.
    const wchar_t* const s = text.data();
    const size_t n = text.size();
    int depth = 0;
    bool special = false;
    size_t i = pos;
    while (i < n) {
        const wchar_t c = s[i];
        // Space and every control unit end a raw destination.
        if (c <= 0x20) break;
        // A backslash not before punctuation still calls for the unescaping pass but stays in the
        // destination as a unit.
        if (c == L'\\') {
            special = true;
            if (i + 1 < n && IsAsciiPunctuation(s[i + 1])) {
                i += 2;
                continue;
            }
        } else if (c == L'&') {
            special = true;
        } else if (c == L'(') {
            if (++depth > kMaxDestinationParens) {
                CountReaderWork(i - pos + 1);
                return false;
            }
        } else if (c == L')') {
            // An unbalanced ')' ends the destination and is left for the link's closing
            // parenthesis.
            if (depth == 0) break;
            --depth;
        }
        ++i;
    }
    CountReaderWork(i - pos + 1);
    // An empty raw destination is accepted only when a ')' follows, as in "()".
    if (i == pos && (i >= n || s[i] != L')')) return false;
    // Unbalanced '(' make the whole destination fail.
    if (depth != 0) return false;
    const std::wstring_view destination(s + pos, i - pos);
    if (special) {
        AssignUnescapedMarkdown(destination, out);
    } else {
        out.assign(destination);
    }
    pos = i;
    return true;
}

// A title may be in double quotes, single quotes or parentheses and may run across lines; in the
// parenthesised form an unescaped '(' fails it.
bool InlineCursor::ParseLinkTitle(std::wstring& out) {
    if (pos >= text.size()) return false;
    wchar_t open = text[pos];
    wchar_t close;
    if (open == L'"' || open == L'\'') {
        close = open;
    } else if (open == L'(') {
        close = L')';
    } else {
        return false;
    }
    for (size_t i = pos + 1; i < text.size(); ++i) {
        CountReaderWork(1);
        if (IsEscapePair(text, i)) {
            ++i;
            continue;
        }
        if (text[i] == close) {
            AssignUnescapedMarkdown(text.substr(pos + 1, i - pos - 1), out);
            pos = i + 1;
            return true;
        }
        if (open == L'(' && text[i] == L'(') return false;
    }
    return false;
}

// Every failure restores pos to the definition's '[', so the caller can treat the text as a
// paragraph.
bool InlineCursor::ParseLinkReferenceDefinition(LinkReferenceMap& map) {
    size_t start = pos;
    size_t labelLength = ScanLinkLabel();
    if (labelLength == 0 || pos >= text.size() || text[pos] != L':') {
        pos = start;
        return false;
    }
    const std::wstring_view label = text.substr(start + 1, labelLength - 2);
    ++pos;
    SkipBlanks();

    std::wstring& destination = map.readDestination;
    if (!ParseLinkDestination(destination)) {
        pos = start;
        return false;
    }
    size_t afterDestination = pos;
    SkipBlanks();
    std::wstring& title = map.readTitle;
    title.clear();
    bool hasTitle = false;
    // A title must be separated from the destination by white space; without a title pos returns
    // to the destination's end.
    if (pos != afterDestination) {
        hasTitle = ParseLinkTitle(title);
        if (!hasTitle) pos = afterDestination;
    }

    SkipSpacesAndTabs(*this);
    // Text after a title on its line drops the title and retries with the definition ending at the
    // destination: in "[a]: /u\n\"t\" x" the definition is "[a]: /u" and the next line stays text.
    if (!AtLineEnd(*this)) {
        if (!hasTitle) {
            pos = start;
            return false;
        }
        title.clear();
        pos = afterDestination;
        SkipSpacesAndTabs(*this);
        if (!AtLineEnd(*this)) {
            pos = start;
            return false;
        }
    }
    // Consumes the LF ending the definition.
    if (pos < text.size()) ++pos;

    std::wstring& key = map.readKey;
    NormalizeLinkLabelInto(label, key);
    // An empty normalised label, or one beginning with '^' (a footnote label), is no definition.
    if (key.empty() || key[0] == L'^') {
        pos = start;
        return false;
    }
    // A duplicate or a refused entry still counts as a definition read, so its text is consumed.
    map.Add(key, destination, title);
    return true;
}

size_t ReadLinkReferenceDefinitions(std::wstring_view text, LinkReferenceMap& map) {
    InlineCursor cursor(text);
    // Stops at the first line that does not begin with '[' or does not parse; the result is the
    // offset where the paragraph's own text begins.
    while (cursor.pos < text.size() && text[cursor.pos] == L'[') {
        if (!cursor.ParseLinkReferenceDefinition(map)) break;
    }
    return cursor.pos;
}

std::wstring StripLinkReferenceDefinitions(const std::wstring& text, LinkReferenceMap& map) {
    const size_t end = ReadLinkReferenceDefinitions(text, map);
    // With no definitions read the whole text is copied unchanged.
    return end == 0 ? text : text.substr(end);
}

size_t ScanHtmlTag(std::wstring_view t, size_t i) {
    const size_t npos = std::wstring::npos;
    if (i >= t.size() || t[i] != L'<') return npos;
    // The comment forms come first, the empty comments "<!-->" and "<!--->" being complete at
    // once; the other comments, processing instructions, CDATA and declarations end at the first
    // terminator after them.
    if (StartsWithAt(t, i, L"<!--")) {
        if (StartsWithAt(t, i, L"<!-->")) return i + 5;
        if (StartsWithAt(t, i, L"<!--->")) return i + 6;
        return EndAfter(t, L"-->", i + 4);
    }
    if (StartsWithAt(t, i, L"<?")) return EndAfter(t, L"?>", i + 2);
    if (StartsWithAt(t, i, L"<![CDATA[")) return EndAfter(t, L"]]>", i + 9);
    if (i + 2 < t.size() && t[i + 1] == L'!' && IsAsciiLetter(t[i + 2])) return EndAfter(t, L">", i + 2);

    // Otherwise an open or closing tag: a letter, then letters, digits and '-'.
    size_t p = i + 1;
    if (p >= t.size()) return npos;
    bool closing = t[p] == L'/';
    if (closing) ++p;
    if (p >= t.size() || !IsAsciiLetter(t[p])) return npos;
    while (p < t.size() && (IsAsciiLetter(t[p]) || IsAsciiDigit(t[p]) || t[p] == L'-')) ++p;

    if (closing) {
        while (p < t.size() && IsAsciiSpace(t[p])) ++p;
        return p < t.size() && t[p] == L'>' ? p + 1 : npos;
    }
    for (;;) {
        size_t before = p;
        while (p < t.size() && IsAsciiSpace(t[p])) ++p;
        if (p < t.size() && t[p] == L'>') return p + 1;
        if (p + 1 < t.size() && t[p] == L'/' && t[p + 1] == L'>') return p + 2;
        // Each attribute must be preceded by white space; reaching the end without '>' also fails.
        if (p == before || p >= t.size()) return npos;

        wchar_t c = t[p];
        if (!IsAsciiLetter(c) && c != L'_' && c != L':') return npos;
        ++p;
        while (p < t.size() && (IsAsciiLetter(t[p]) || IsAsciiDigit(t[p]) || t[p] == L'_' || t[p] == L'.' ||
                                t[p] == L':' || t[p] == L'-')) {
            ++p;
        }
        size_t afterName = p;
        while (p < t.size() && IsAsciiSpace(t[p])) ++p;
        if (p >= t.size() || t[p] != L'=') {
            // An attribute without a value: p returns to the end of the name so the white space is
            // read again before the next attribute.
            p = afterName;
            continue;
        }
        ++p;
        while (p < t.size() && IsAsciiSpace(t[p])) ++p;
        if (p >= t.size()) return npos;
        // A quoted value may contain anything, '>' and line breaks included, up to the matching
        // quote.
        if (t[p] == L'"' || t[p] == L'\'') {
            size_t end = t.find(t[p], p + 1);
            CountReaderWork((end == npos ? t.size() : end) - p);
            if (end == npos) return npos;
            p = end + 1;
            continue;
        }
        size_t valueStart = p;
        while (p < t.size()) {
            wchar_t v = t[p];
            if (IsAsciiSpace(v) || v == 0 || v == L'"' || v == L'\'' || v == L'=' || v == L'<' || v == L'>' ||
                v == L'`') {
                break;
            }
            ++p;
        }
        // An unquoted value needs at least one unit that is not white space, a quote, '=', '<',
        // '>', '`' or NUL.
        if (p == valueStart) return npos;
    }
}
