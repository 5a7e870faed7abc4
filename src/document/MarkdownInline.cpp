#include "document/MarkdownInline.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "document/Document.h"
#include "document/Entities.h"
#include "document/MarkdownInlineInternal.h"
#include "document/ReaderWork.h"

namespace {

// The body of a character reference is at most this long ("&" + 32 units + ";"), as for the block reader.
constexpr size_t kMaxEntityBody = 32;
// Up to this many backtick runs in a text, a closer is looked for by walking them; beyond, through an
// index by length, so that thousands of unclosed runs stay linear.
constexpr size_t kLinearBacktickRuns = 16;
// URI autolink schemes are 2 to 32 units long.
constexpr size_t kMinSchemeLength = 2;
constexpr size_t kMaxSchemeLength = 32;

bool IsControlSpace(wchar_t c) { return c >= 0x09 && c <= 0x0D; }

// White space and punctuation for the flanking rules, beyond ASCII as the runtime's wide classification
// sees them.
bool IsFlankSpace(wchar_t c) {
    if (c == L' ' || IsControlSpace(c) || c == 0xA0) return true;
    return c > 0x7F && std::iswspace(static_cast<wint_t>(c)) != 0;
}

bool IsFlankPunct(wchar_t c) {
    if (c < 0x80) return IsAsciiPunctuation(c);
    return std::iswpunct(static_cast<wint_t>(c)) != 0;
}

// Units that end a plain text run in ParseOne, as a table over ASCII: the test runs once per unit of text.
struct SpecialTable {
    bool special[128] = {};
    constexpr SpecialTable() {
        for (wchar_t c : std::wstring_view(L"\n\\`*_~[]!<&")) special[c] = true;
    }
};
constexpr SpecialTable kSpecials;

bool IsSpecial(wchar_t c) { return c < 128 && kSpecials.special[c]; }

bool IsEmailLocalUnit(wchar_t c) {
    if (IsAsciiAlnum(c)) return true;
    switch (c) {
        case L'.': case L'!': case L'#': case L'$': case L'%': case L'&': case L'\'': case L'*': case L'+':
        case L'/': case L'=': case L'?': case L'^': case L'_': case L'`': case L'{': case L'|': case L'}':
        case L'~': case L'-':
            return true;
        default:
            return false;
    }
}

bool IsAutolinkBoundary(wchar_t c) { return c == L' ' || IsControlSpace(c) || c == L'<'; }

bool IsAutolinkTrailer(wchar_t c) {
    switch (c) {
        case L'?': case L'!': case L'.': case L',': case L':': case L'*': case L'_': case L'~': case L'\'':
        case L'"':
            return true;
        default:
            return false;
    }
}

// Every extended autolink holds "://" or a "www." (in any case); most texts hold neither.
bool MayHoldAutolink(std::wstring_view s) {
    for (size_t i = s.find(L'.', 3); i != std::wstring_view::npos; i = s.find(L'.', i + 1)) {
        if ((s[i - 1] | 0x20) == L'w' && (s[i - 2] | 0x20) == L'w' && (s[i - 3] | 0x20) == L'w') return true;
    }
    return s.find(L"://") != std::wstring_view::npos;
}

int DelimiterIndex(wchar_t c) { return c == L'*' ? 0 : (c == L'_' ? 1 : 2); }

}  // namespace

InlineParser::InlineParser(std::wstring_view text, const LinkReferenceMap& refs, FootnoteNumbers& notes,
                           InlineHorizons* lent)
    : cursor(text), references(refs), footnotes(notes), horizons(lent) {
    if (!horizons) {
        ownHorizons = std::make_unique<InlineHorizons>();
        horizons = ownHorizons.get();
    }
    horizons->Reset();
}

InlineParser::~InlineParser() = default;

std::wstring_view InlineParser::Text(int32_t node) const {
    const InlineNode& n = nodes[node];
    if (n.textStart & kOwnedText) return std::wstring_view(owned).substr(n.textStart & ~kOwnedText, n.textLength);
    return std::wstring_view(cursor.text).substr(n.textStart, n.textLength);
}

int32_t InlineParser::AddTarget(std::wstring_view urlPrefix, std::wstring_view url, std::wstring_view title) {
    InlineTarget target;
    target.urlLength = static_cast<uint32_t>(urlPrefix.size() + url.size());
    if (urlPrefix.empty() && IsWithin(url, cursor.text)) {
        // A destination as written stays a view of the text, so that the document can keep it where the
        // text's own units are rather than copy it.
        target.urlInText = true;
        target.urlStart = static_cast<uint32_t>(url.data() - cursor.text.data());
    } else {
        target.urlStart = static_cast<uint32_t>(targetText.size());
        targetText.append(urlPrefix).append(url);
    }
    target.titleStart = static_cast<uint32_t>(targetText.size());
    target.titleLength = static_cast<uint32_t>(title.size());
    targetText.append(title);
    targets.push_back(target);
    return static_cast<int32_t>(targets.size()) - 1;
}

std::wstring_view InlineParser::TargetUrl(int32_t target) const {
    const InlineTarget& t = targets[target];
    return (t.urlInText ? cursor.text : std::wstring_view(targetText)).substr(t.urlStart, t.urlLength);
}

std::wstring_view InlineParser::TargetTitle(int32_t target) const {
    const InlineTarget& t = targets[target];
    return std::wstring_view(targetText).substr(t.titleStart, t.titleLength);
}

int32_t InlineParser::NewNode(InlineNodeKind kind, size_t start, size_t length) {
    nodes.emplace_back();
    InlineNode& n = nodes.back();
    n.kind = kind;
    n.textStart = static_cast<uint32_t>(start);
    n.textLength = static_cast<uint32_t>(length);
    return static_cast<int32_t>(nodes.size()) - 1;
}

int32_t InlineParser::NewOwnedNode(InlineNodeKind kind, std::wstring_view text) {
    int32_t node = NewNode(kind, owned.size(), text.size());
    nodes[node].textStart |= kOwnedText;
    owned.append(text.data(), text.size());
    return node;
}

void InlineParser::Unlink(int32_t node) {
    InlineNode& n = nodes[node];
    if (n.prev != -1) {
        nodes[n.prev].next = n.next;
    } else if (n.parent != -1) {
        nodes[n.parent].firstChild = n.next;
    }
    if (n.next != -1) {
        nodes[n.next].prev = n.prev;
    } else if (n.parent != -1) {
        nodes[n.parent].lastChild = n.prev;
    }
    n.parent = n.prev = n.next = -1;
}

void InlineParser::AppendChild(int32_t parent, int32_t child) {
    InlineNode& p = nodes[parent];
    InlineNode& c = nodes[child];
    c.parent = parent;
    c.next = -1;
    c.prev = p.lastChild;
    if (p.lastChild != -1) {
        nodes[p.lastChild].next = child;
    } else {
        p.firstChild = child;
    }
    p.lastChild = child;
}

void InlineParser::InsertAfter(int32_t node, int32_t newNode) {
    InlineNode& n = nodes[node];
    InlineNode& m = nodes[newNode];
    m.parent = n.parent;
    m.prev = node;
    m.next = n.next;
    if (n.next != -1) {
        nodes[n.next].prev = newNode;
    } else if (n.parent != -1) {
        nodes[n.parent].lastChild = newNode;
    }
    n.next = newNode;
}

int32_t InlineParser::AppendText(int32_t parent, size_t start, size_t length) {
    int32_t node = NewNode(InlineNodeKind::Text, start, length);
    AppendChild(parent, node);
    return node;
}

int32_t InlineParser::AppendOwnedText(int32_t parent, std::wstring_view text) {
    int32_t node = NewOwnedNode(InlineNodeKind::Text, text);
    AppendChild(parent, node);
    return node;
}

void InlineParser::Parse() {
    // The lists are handed from text to text, so they grow to the largest text once and are not reserved
    // here: counting their sizes first would cost a second pass over every text.
    nodes.clear();
    NewNode(InlineNodeKind::Root);
    cursor.pos = 0;
    while (cursor.pos < cursor.text.size()) {
        if (nodes.size() >= kMaxInlineNodes) {
            AppendText(0, cursor.pos, cursor.text.size() - cursor.pos);
            cursor.pos = cursor.text.size();
            break;
        }
        ParseOne(0);
    }
    ProcessEmphasis(-1);
    MergeTextNodes(0);
    LinkifyChildren(0);
}

void InlineParser::ParseOne(int32_t parent) {
    const std::wstring_view t = cursor.text;
    const size_t n = t.size();
    size_t& pos = cursor.pos;
    switch (t[pos]) {
        case L'\n':
            HandleNewline(parent);
            return;
        case L'!':
            if (pos + 1 < n && t[pos + 1] == L'[') {
                int32_t node = AppendText(parent, pos, 2);
                PushBracket(node, pos + 1, true);
                pos += 2;
            } else {
                AppendText(parent, pos, 1);
                ++pos;
            }
            return;
        case L'&':
            HandleEntity(parent);
            return;
        case L'*':
        case L'_':
        case L'~':
            HandleDelimiterRun(parent, t[pos]);
            return;
        case L'<':
            HandleLessThan(parent);
            return;
        case L'\\':
            HandleBackslash(parent);
            return;
        case L']':
            HandleCloseBracket(parent);
            return;
        case L'`':
            HandleBackticks(parent);
            return;
        case L'[':
            if (!HandleFootnoteReference(parent)) {
                int32_t node = AppendText(parent, pos, 1);
                PushBracket(node, pos, false);
                ++pos;
            }
            return;
        default: {
            size_t end = pos + 1;
            while (end < n && !IsSpecial(t[end])) ++end;
            AppendText(parent, pos, end - pos);
            pos = end;
            return;
        }
    }
}

void InlineParser::HandleNewline(int32_t parent) {
    ++cursor.pos;
    int32_t last = nodes[parent].lastChild;
    InlineNodeKind kind = InlineNodeKind::SoftBreak;
    if (last != -1 && nodes[last].kind == InlineNodeKind::Text) {
        const std::wstring_view s = Text(last);
        size_t keep = s.size();
        while (keep > 0 && s[keep - 1] == L' ') --keep;
        if (s.size() - keep >= 2) kind = InlineNodeKind::HardBreak;
        nodes[last].textLength = static_cast<uint32_t>(keep);
    }
    AppendChild(parent, NewNode(kind));
    const std::wstring_view t = cursor.text;
    while (cursor.pos < t.size() && (t[cursor.pos] == L' ' || t[cursor.pos] == L'\t')) ++cursor.pos;
}

void InlineParser::HandleBackslash(int32_t parent) {
    const std::wstring_view t = cursor.text;
    size_t& pos = cursor.pos;
    ++pos;
    if (pos < t.size() && t[pos] == L'\n') {
        ++pos;
        AppendChild(parent, NewNode(InlineNodeKind::HardBreak));
        while (pos < t.size() && (t[pos] == L' ' || t[pos] == L'\t')) ++pos;
    } else if (pos < t.size() && IsAsciiPunctuation(t[pos])) {
        AppendText(parent, pos, 1);
        ++pos;
    } else {
        AppendText(parent, pos - 1, 1);
    }
}

// The closing run of a code span is the first later run of exactly the same length. Every maximal run of
// the text is listed once, so that each opener finds its closer (or learns there is none) by binary
// search instead of scanning the rest of the text: thousands of unclosed runs would otherwise be
// quadratic.
size_t InlineParser::FindBacktickCloser(size_t after, size_t length) {
    const std::wstring_view t = cursor.text;
    using Run = InlineHorizons::BacktickRun;
    std::vector<Run>& runs = horizons->backtickRuns;
    std::vector<uint32_t>& byLength = horizons->backtickByLength;
    if (!horizons->backticksScanned) {
        // The cursor only moves forward, so the runs before the first opener's end are never asked for.
        horizons->backticksScanned = true;
        for (size_t i = t.find(L'`', after); i < t.size(); i = t.find(L'`', i)) {
            size_t start = i;
            while (i < t.size() && t[i] == L'`') ++i;
            runs.push_back({start, i - start});
        }
        if (runs.size() > kLinearBacktickRuns) {
            byLength.resize(runs.size());
            for (uint32_t k = 0; k < byLength.size(); ++k) byLength[k] = k;
            std::sort(byLength.begin(), byLength.end(), [&runs](uint32_t a, uint32_t b) {
                const size_t la = runs[a].length, lb = runs[b].length;
                return la != lb ? la < lb : a < b;
            });
        }
    }
    // First run starting at or after `after`.
    auto firstRun = std::lower_bound(runs.begin(), runs.end(), after,
                                     [](const Run& r, size_t p) { return r.start < p; });
    if (runs.size() <= kLinearBacktickRuns) {
        for (auto r = firstRun; r != runs.end(); ++r) {
            if (r->length == length) return r->start;
        }
        return std::wstring::npos;
    }
    uint32_t from = static_cast<uint32_t>(firstRun - runs.begin());
    auto it = std::lower_bound(byLength.begin(), byLength.end(), from, [&runs, length](uint32_t k, uint32_t first) {
        const Run& r = runs[k];
        if (r.length != length) return r.length < length;
        return k < first;
    });
    if (it == byLength.end() || runs[*it].length != length) return std::wstring::npos;
    return runs[*it].start;
}

void InlineParser::HandleBackticks(int32_t parent) {
    const std::wstring_view t = cursor.text;
    size_t start = cursor.pos;
    size_t after = start;
    while (after < t.size() && t[after] == L'`') ++after;
    size_t length = after - start;
    size_t closer = FindBacktickCloser(after, length);
    if (closer == std::wstring::npos) {
        AppendText(parent, start, length);
        cursor.pos = after;
        return;
    }
    // Line feeds become spaces; a content without them stays a range of the input.
    size_t from = after, to = closer;
    bool nonSpace = false, lineFeed = false;
    for (size_t i = from; i < to; ++i) {
        if (t[i] == L'\n') lineFeed = true;
        if (t[i] != L' ' && t[i] != L'\n') nonSpace = true;
    }
    auto isSpace = [](wchar_t c) { return c == L' ' || c == L'\n'; };
    if (to - from > 1 && isSpace(t[from]) && isSpace(t[to - 1]) && nonSpace) {
        ++from;
        --to;
    }
    int32_t node;
    if (lineFeed) {
        node = NewOwnedNode(InlineNodeKind::Code, t.substr(from, to - from));
        const size_t base = nodes[node].textStart & ~kOwnedText;
        for (size_t i = base; i < owned.size(); ++i) {
            if (owned[i] == L'\n') owned[i] = L' ';
        }
    } else {
        node = NewNode(InlineNodeKind::Code, from, to - from);
    }
    AppendChild(parent, node);
    cursor.pos = closer + length;
}

void InlineParser::HandleDelimiterRun(int32_t parent, wchar_t c) {
    const std::wstring_view t = cursor.text;
    size_t start = cursor.pos;
    size_t end = start;
    while (end < t.size() && t[end] == c) ++end;
    int32_t count = static_cast<int32_t>(end - start);
    wchar_t before = start == 0 ? L'\n' : t[start - 1];
    wchar_t after = end >= t.size() ? L'\n' : t[end];

    bool beforeSpace = IsFlankSpace(before), afterSpace = IsFlankSpace(after);
    bool beforePunct = IsFlankPunct(before), afterPunct = IsFlankPunct(after);
    bool leftFlanking = !(afterSpace || (afterPunct && !beforeSpace && !beforePunct));
    bool rightFlanking = !(beforeSpace || (beforePunct && !afterSpace && !afterPunct));

    Delimiter d;
    d.ch = c;
    d.count = d.origCount = count;
    if (c == L'_') {
        d.canOpen = leftFlanking && (!rightFlanking || beforePunct);
        d.canClose = rightFlanking && (!leftFlanking || afterPunct);
    } else {
        d.canOpen = leftFlanking;
        d.canClose = rightFlanking;
        if (c == L'~' && count >= 3) d.canOpen = d.canClose = false;
    }
    d.node = AppendText(parent, start, end - start);
    d.prev = lastDelimiter;
    delimiters.push_back(d);
    int32_t index = static_cast<int32_t>(delimiters.size()) - 1;
    if (lastDelimiter != -1) delimiters[lastDelimiter].next = index;
    lastDelimiter = index;
    cursor.pos = end;
}

void InlineParser::RemoveDelimiter(int32_t delimiter) {
    Delimiter& d = delimiters[delimiter];
    if (d.prev != -1) delimiters[d.prev].next = d.next;
    if (d.next != -1) {
        delimiters[d.next].prev = d.prev;
    } else {
        lastDelimiter = d.prev;
    }
    d.prev = d.next = -1;
}

void InlineParser::ProcessEmphasis(int32_t stackBottom) {
    int32_t openersBottom[3][6];
    for (auto& row : openersBottom) {
        for (int32_t& entry : row) entry = stackBottom;
    }
    // The first delimiter above the bottom. The walk passes only delimiters that are processed here; when
    // there are none (a link without emphasis in its text) it passes nothing, however many lie below.
    int32_t closer = -1;
    for (int32_t d = lastDelimiter; d > stackBottom; d = delimiters[d].prev) {
        CountReaderWork(1);
        closer = d;
    }

    while (closer != -1) {
        const Delimiter& cl = delimiters[closer];
        if (!cl.canClose) {
            closer = cl.next;
            continue;
        }
        const wchar_t ch = cl.ch;
        const int row = DelimiterIndex(ch);
        const int entry = ch == L'~' ? 0 : (cl.canOpen ? 3 : 0) + cl.origCount % 3;
        int32_t opener = cl.prev;
        bool found = false;
        // Delimiters are numbered in text order, so "above the bottom" is a comparison of indices. The bottom
        // itself may have been removed from the list since it was recorded; waiting to meet it would then
        // walk to the end of the stack for every closer.
        while (opener > openersBottom[row][entry]) {
            CountReaderWork(1);
            const Delimiter& op = delimiters[opener];
            if (op.ch == ch && op.canOpen) {
                if (ch == L'~') {
                    if (op.count == cl.count) {
                        found = true;
                        break;
                    }
                } else {
                    bool oddMatch = (cl.canOpen || op.canClose) && cl.origCount % 3 != 0 &&
                                    (op.origCount + cl.origCount) % 3 == 0;
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
            }
            opener = op.prev;
        }

        if (!found) {
            int32_t next = cl.next;
            openersBottom[row][entry] = cl.prev;
            if (!cl.canOpen) RemoveDelimiter(closer);
            closer = next;
            continue;
        }

        Delimiter& op = delimiters[opener];
        Delimiter& cd = delimiters[closer];
        int32_t used = ch == L'~' ? cd.count : ((cd.count >= 2 && op.count >= 2) ? 2 : 1);
        op.count -= used;
        cd.count -= used;
        nodes[op.node].textLength -= static_cast<uint32_t>(used);
        nodes[cd.node].textLength -= static_cast<uint32_t>(used);
        const int32_t openerNode = op.node, closerNode = cd.node;

        InlineNodeKind kind = ch == L'~' ? InlineNodeKind::Strikethrough
                                         : (used == 1 ? InlineNodeKind::Emphasis : InlineNodeKind::Strong);
        int32_t emph = NewNode(kind);
        for (int32_t child = nodes[openerNode].next; child != -1 && child != closerNode;) {
            int32_t next = nodes[child].next;
            Unlink(child);
            AppendChild(emph, child);
            child = next;
        }
        InsertAfter(openerNode, emph);

        for (int32_t between = delimiters[closer].prev; between != opener && between != -1;) {
            int32_t below = delimiters[between].prev;
            RemoveDelimiter(between);
            between = below;
        }
        if (delimiters[opener].count == 0) {
            Unlink(openerNode);
            RemoveDelimiter(opener);
        }
        if (delimiters[closer].count == 0) {
            int32_t next = delimiters[closer].next;
            Unlink(closerNode);
            RemoveDelimiter(closer);
            closer = next;
        }
    }

    while (lastDelimiter > stackBottom) RemoveDelimiter(lastDelimiter);
}

void InlineParser::PushBracket(int32_t node, size_t position, bool image) {
    if (lastBracket != -1) brackets[lastBracket].bracketAfter = true;
    Bracket b;
    b.node = node;
    b.prev = lastBracket;
    b.prevDelimiter = lastDelimiter;
    b.position = position;
    b.image = image;
    b.active = true;
    brackets.push_back(b);
    lastBracket = static_cast<int32_t>(brackets.size()) - 1;
}

void InlineParser::PopBracket() { lastBracket = brackets[lastBracket].prev; }

// Closing a link deactivates every link opener below it. Rather than walk the whole stack for every link,
// which thousands of unclosed '[' would make quadratic, the openers pushed before that moment are marked
// by one index.
bool InlineParser::BracketActive(int32_t bracket) const {
    const Bracket& b = brackets[bracket];
    if (!b.active) return false;
    return b.image || static_cast<size_t>(bracket) >= horizons->linkOpenersInactiveBelow;
}

void InlineParser::HandleCloseBracket(int32_t parent) {
    const std::wstring_view t = cursor.text;
    size_t& pos = cursor.pos;
    ++pos;
    const size_t afterBracket = pos;
    if (lastBracket == -1) {
        AppendText(parent, afterBracket - 1, 1);
        return;
    }
    if (!BracketActive(lastBracket)) {
        AppendText(parent, afterBracket - 1, 1);
        PopBracket();
        return;
    }
    const Bracket opener = brackets[lastBracket];

    bool matched = false;
    // The parser's own strings, so that reading a destination and a title reuses their memory.
    std::wstring& url = linkUrl;
    std::wstring& title = linkTitle;
    url.clear();
    title.clear();
    std::wstring_view destination;  // url where it stands in the text, when it is written as it is
    if (pos < t.size() && t[pos] == L'(') {
        ++pos;
        cursor.SkipBlanks();
        const size_t destinationStart = pos;
        if (cursor.ParseLinkDestination(url)) {
            // Most destinations need no unescaping: they are then taken where they stand in the text.
            const std::wstring_view written = t.substr(destinationStart, pos - destinationStart);
            if (written == url) destination = written;
            size_t beforeBlanks = pos;
            cursor.SkipBlanks();
            if (pos != beforeBlanks && !cursor.ParseLinkTitle(title)) title.clear();
            cursor.SkipBlanks();
            if (pos < t.size() && t[pos] == L')') {
                ++pos;
                matched = true;
            }
        }
        if (!matched) {
            pos = afterBracket;
            url.clear();
            title.clear();
        }
    }

    if (!matched) {
        size_t labelLength = cursor.ScanLinkLabel();
        size_t labelStart = 0, labelSize = 0;
        if (labelLength >= 3) {
            labelStart = afterBracket;
            labelSize = labelLength;
        } else if (!opener.bracketAfter) {
            labelStart = opener.position;
            labelSize = afterBracket - opener.position;
        }
        if (labelSize > 2 && !references.empty()) {
            const LinkReference* found = references.Find(t.substr(labelStart + 1, labelSize - 2));
            if (found) {
                destination = {};
                url.assign(found->destination);
                title.assign(found->title);
                matched = true;
            }
        }
        if (!matched) pos = afterBracket;
    }

    if (!matched) {
        PopBracket();
        AppendText(parent, afterBracket - 1, 1);
        return;
    }

    int32_t link = NewNode(opener.image ? InlineNodeKind::Image : InlineNodeKind::Link);
    nodes[link].target = AddTarget({}, destination.data() ? destination : std::wstring_view(url), title);
    for (int32_t child = nodes[opener.node].next; child != -1;) {
        int32_t next = nodes[child].next;
        Unlink(child);
        AppendChild(link, child);
        child = next;
    }
    AppendChild(parent, link);
    ProcessEmphasis(opener.prevDelimiter);
    PopBracket();
    Unlink(opener.node);
    if (!opener.image) horizons->linkOpenersInactiveBelow = brackets.size();
}

bool InlineParser::HandleFootnoteReference(int32_t parent) {
    const std::wstring_view t = cursor.text;
    const size_t pos = cursor.pos;
    if (pos + 1 >= t.size() || t[pos + 1] != L'^') return false;
    // The label may not hold '[', so the first ']' is looked for no further than the next '['.
    size_t close = pos + 2;
    while (close < t.size()) {
        wchar_t c = t[close];
        if (c == L']' || c == L'[' || c == L' ' || c == L'\t' || c == L'\n') break;
        ++close;
    }
    if (close >= t.size() || t[close] != L']' || close == pos + 2) return false;
    std::wstring label = ToLowerCopy(std::wstring(t.substr(pos + 2, close - pos - 2)));
    auto found = footnotes.numbers.find(label);
    if (found == footnotes.numbers.end()) return false;
    if (close + 1 < t.size() && (t[close + 1] == L'(' || t[close + 1] == L':')) return false;
    if (found->second == 0) {
        found->second = ++footnotes.count;
        footnotes.byNumber.push_back(&found->first);
    }
    int32_t node = NewOwnedNode(InlineNodeKind::FootnoteRef, label);
    nodes[node].target = found->second;
    AppendChild(parent, node);
    cursor.pos = close + 1;
    return true;
}

void InlineParser::HandleEntity(int32_t parent) {
    const std::wstring_view t = cursor.text;
    const size_t pos = cursor.pos;
    size_t limit = std::min(t.size(), pos + kMaxEntityBody + 2);
    size_t semi = pos + 1;
    while (semi < limit && t[semi] != L';') ++semi;
    if (semi < limit) {
        std::wstring decoded;
        if (LookupEntity(t.substr(pos + 1, semi - pos - 1), decoded)) {
            AppendOwnedText(parent, decoded);
            cursor.pos = semi + 1;
            return;
        }
    }
    AppendText(parent, pos, 1);
    cursor.pos = pos + 1;
}

// Comments, processing instructions, CDATA sections and declarations end at the first terminator after
// them. When the text holds no such terminator after this '<', the scanner would search to the end for
// nothing, for every one of thousands of openers; the last terminator of each kind is found once instead.
bool InlineParser::HtmlConstructMayEnd(size_t at) {
    const std::wstring_view t = cursor.text;
    // Position of the last occurrence plus one (0: none), found on first need.
    auto last = [&t](size_t& cache, const wchar_t* terminator, size_t length) {
        if (cache == 0) {
            cache = 1;
            for (size_t p = t.size(); p >= length; --p) {
                if (t[p - 1] == terminator[length - 1] && t.compare(p - length, length, terminator) == 0) {
                    cache = p - length + 2;
                    break;
                }
            }
        }
        return cache - 1;  // 0 when absent, else position + 1
    };
    auto endsAtOrAfter = [](size_t lastPlusOne, size_t from) { return lastPlusOne != 0 && lastPlusOne - 1 >= from; };
    if (StartsWithAt(t, at, L"<!--")) {
        if (StartsWithAt(t, at, L"<!-->") || StartsWithAt(t, at, L"<!--->")) return true;
        return endsAtOrAfter(last(horizons->lastCommentEnd, L"-->", 3), at + 4);
    }
    if (StartsWithAt(t, at, L"<?")) return endsAtOrAfter(last(horizons->lastPiEnd, L"?>", 2), at + 2);
    if (StartsWithAt(t, at, L"<![CDATA[")) return endsAtOrAfter(last(horizons->lastCdataEnd, L"]]>", 3), at + 9);
    if (StartsWithAt(t, at, L"<!")) return endsAtOrAfter(last(horizons->lastGreater, L">", 1), at + 2);
    return true;
}

void InlineParser::HandleLessThan(int32_t parent) {
    const std::wstring_view t = cursor.text;
    const size_t pos = cursor.pos;
    const size_t n = t.size();

    // URI autolink.
    if (pos + 1 < n && IsAsciiLetter(t[pos + 1])) {
        size_t i = pos + 1;
        while (i < n && i - pos - 1 <= kMaxSchemeLength &&
               (IsAsciiAlnum(t[i]) || t[i] == L'+' || t[i] == L'.' || t[i] == L'-')) {
            ++i;
        }
        size_t schemeLength = i - pos - 1;
        if (i < n && t[i] == L':' && schemeLength >= kMinSchemeLength && schemeLength <= kMaxSchemeLength) {
            size_t j = i + 1;
            while (j < n && t[j] != L'<' && t[j] != L'>' && t[j] > 0x20) ++j;
            if (j < n && t[j] == L'>') {
                cursor.pos = j + 1;
                AppendAutolink(parent, {}, t.substr(pos + 1, j - pos - 1), pos + 1, j - pos - 1);
                return;
            }
        }
    }

    // E-mail autolink.
    {
        size_t i = pos + 1;
        while (i < n && IsEmailLocalUnit(t[i])) ++i;
        if (i > pos + 1 && i < n && t[i] == L'@') {
            size_t j = i + 1;
            while (j < n && (IsAsciiAlnum(t[j]) || t[j] == L'-' || t[j] == L'.')) ++j;
            if (j > i + 1 && j < n && t[j] == L'>') {
                cursor.pos = j + 1;
                AppendAutolink(parent, L"mailto:", t.substr(pos + 1, j - pos - 1), pos + 1,
                               j - pos - 1);
                return;
            }
        }
    }

    if (HtmlConstructMayEnd(pos)) {
        size_t end = ScanHtmlTag(t, pos);
        if (end != std::wstring::npos) {
            AppendChild(parent, NewNode(InlineNodeKind::RawHtml, pos, end - pos));
            cursor.pos = end;
            return;
        }
    }

    AppendText(parent, pos, 1);
    cursor.pos = pos + 1;
}

void InlineParser::AppendAutolink(int32_t parent, std::wstring_view scheme, std::wstring_view url, size_t textStart,
                                  size_t textLength) {
    int32_t link = NewNode(InlineNodeKind::Link);
    nodes[link].target = AddTarget(scheme, url, {});
    AppendChild(parent, link);
    AppendText(link, textStart, textLength);
}

// Adjacent texts that are adjacent ranges of one buffer become one range; others are copied once into
// `owned`, all of a run together.
void InlineParser::MergeTextNodes(int32_t node) {
    for (int32_t n = node; n != -1; n = NextInlineNode(nodes, n, node)) {
        for (int32_t child = nodes[n].firstChild; child != -1; child = nodes[child].next) {
            if (nodes[child].kind != InlineNodeKind::Text) continue;
            int32_t follower = nodes[child].next;
            if (follower == -1 || nodes[follower].kind != InlineNodeKind::Text) continue;
            bool contiguous = true;
            size_t total = nodes[child].textLength;
            for (int32_t f = follower, before = child; f != -1 && nodes[f].kind == InlineNodeKind::Text;
                 before = f, f = nodes[f].next) {
                contiguous = contiguous && nodes[f].textStart == nodes[before].textStart + nodes[before].textLength;
                total += nodes[f].textLength;
            }
            if (contiguous) {
                nodes[child].textLength = static_cast<uint32_t>(total);
            } else {
                // Reserved first, so that the texts copied from `owned` itself stay in place.
                owned.reserve(owned.size() + total);
                const size_t start = owned.size();
                for (int32_t f = child; f != -1 && nodes[f].kind == InlineNodeKind::Text; f = nodes[f].next) {
                    const std::wstring_view piece = Text(f);
                    owned.append(piece.data(), piece.size());
                }
                nodes[child].textStart = static_cast<uint32_t>(start) | kOwnedText;
                nodes[child].textLength = static_cast<uint32_t>(total);
            }
            while (nodes[child].next != -1 && nodes[nodes[child].next].kind == InlineNodeKind::Text) {
                Unlink(nodes[child].next);
            }
        }
    }
}

void InlineParser::LinkifyChildren(int32_t node) {
    int32_t n = nodes[node].firstChild;
    while (n != -1) {
        InlineNodeKind kind = nodes[n].kind;
        if (kind == InlineNodeKind::Link || kind == InlineNodeKind::Image) {
            n = NextInlineNode(nodes, n, node, true);
        } else if (kind == InlineNodeKind::Text) {
            n = NextInlineNode(nodes, LinkifyText(n), node, true);
        } else {
            n = NextInlineNode(nodes, n, node);
        }
    }
}

// Finds every extended autolink of the text in one pass. A candidate runs to the end of its word, so all
// candidates of one word share that end and the trailing punctuation that trimming drops from it: the
// trimming is worked out once per word, and only how many unmatched ')' a candidate may drop depends on
// where it starts. Words with many candidate starts therefore stay linear.
int32_t InlineParser::LinkifyText(int32_t node) {
    // The pieces are ranges of the node's own text; nothing is added to `owned` here, so the view stays.
    const std::wstring_view s = Text(node);
    if (!MayHoldAutolink(s)) return node;
    const uint32_t base = nodes[node].textStart;  // with its kOwnedText bit
    auto newPiece = [&](InlineNodeKind kind, size_t from, size_t length) {
        int32_t piece = NewNode(kind);
        nodes[piece].textStart = base + static_cast<uint32_t>(from);
        nodes[piece].textLength = static_cast<uint32_t>(length);
        return piece;
    };
    const size_t n = s.size();
    int32_t last = node;
    size_t segment = 0;  // start of the text not yet placed in a node

    size_t wordEnd = 0;  // end of the word holding position i (valid while i < wordEnd)
    size_t counted = 0;  // parentheses of the word are counted up to here
    int64_t opensTotal = 0, closesTotal = 0, opensBefore = 0, closesBefore = 0;
    bool trimKnown = false;
    size_t trimmedEnd = 0;          // where trimming stops when every ')' may be dropped
    std::vector<size_t> parens;     // the ')' met while trimming, from the end backwards
    size_t separator = 0, dot = 0;  // next '/', '?' or '#', and next '.', plus one (0: not searched)

    for (size_t i = 0; i < n; ++i) {
        if (i >= wordEnd) {
            wordEnd = counted = i;
            opensTotal = closesTotal = opensBefore = closesBefore = 0;
            while (wordEnd < n && !IsAutolinkBoundary(s[wordEnd])) {
                if (s[wordEnd] == L'(') ++opensTotal;
                if (s[wordEnd] == L')') ++closesTotal;
                ++wordEnd;
            }
            trimKnown = false;
            separator = dot = 0;
            if (i == wordEnd) continue;
        }
        const wchar_t c = s[i];
        if (c != L'h' && c != L'H' && c != L'w' && c != L'W') continue;
        if (i != segment) {
            wchar_t p = s[i - 1];
            if (!(p == L' ' || IsControlSpace(p) || p == L'*' || p == L'_' || p == L'~' || p == L'(')) continue;
        }
        size_t prefix = 0;
        if (StartsWithFoldedAt(s, i, L"https://")) {
            prefix = 8;
        } else if (StartsWithFoldedAt(s, i, L"http://")) {
            prefix = 7;
        } else if (StartsWithFoldedAt(s, i, L"www.")) {
            prefix = 4;
        } else {
            continue;
        }
        if (wordEnd - i <= prefix) continue;

        if (!trimKnown) {
            trimKnown = true;
            parens.clear();
            size_t end = wordEnd;
            while (end > i) {
                wchar_t tail = s[end - 1];
                if (IsAutolinkTrailer(tail)) {
                    --end;
                } else if (tail == L')') {
                    parens.push_back(end - 1);
                    --end;
                } else if (tail == L';') {
                    size_t k = end - 1;
                    while (k > i && IsAsciiAlnum(s[k - 1])) --k;
                    if (k == end - 1 || k == i || s[k - 1] != L'&') break;
                    end = k - 1;
                } else {
                    break;
                }
            }
            trimmedEnd = end;
        }
        for (; counted < i; ++counted) {
            if (s[counted] == L'(') ++opensBefore;
            if (s[counted] == L')') ++closesBefore;
        }
        // The candidate may drop as many ')' as it holds more of them than '('.
        int64_t unmatched = (closesTotal - closesBefore) - (opensTotal - opensBefore);
        size_t budget = unmatched > 0 ? static_cast<size_t>(unmatched) : 0;
        size_t end = budget >= parens.size() ? trimmedEnd : parens[budget] + 1;
        if (end <= i + prefix) continue;

        if (nodes.size() + 3 > kMaxInlineNodes) break;
        if (prefix == 4) {
            if (separator == 0 || separator - 1 < i + 4) {
                size_t p = i + 4;
                while (p < wordEnd && s[p] != L'/' && s[p] != L'?' && s[p] != L'#') ++p;
                separator = p + 1;
            }
            if (dot == 0 || dot - 1 < i + 4) {
                size_t p = i + 4;
                while (p < wordEnd && s[p] != L'.') ++p;
                dot = p + 1;
            }
            if (dot - 1 >= std::min(separator - 1, end)) continue;
        }

        if (last == node) {
            nodes[node].textLength = static_cast<uint32_t>(i);
        } else if (i > segment) {
            int32_t before = newPiece(InlineNodeKind::Text, segment, i - segment);
            InsertAfter(last, before);
            last = before;
        }
        const std::wstring_view candidate = s.substr(i, end - i);
        int32_t link = NewNode(InlineNodeKind::Link);
        nodes[link].target = AddTarget(prefix == 4 ? L"http://" : L"", candidate, {});
        AppendChild(link, newPiece(InlineNodeKind::Text, i, end - i));
        InsertAfter(last, link);
        last = link;
        segment = end;
        i = end - 1;
    }
    if (last != node && segment < n) {
        int32_t rest = newPiece(InlineNodeKind::Text, segment, n - segment);
        InsertAfter(last, rest);
        last = rest;
    }
    // A link at the very start leaves the node empty; an empty text shows nothing, so it goes.
    if (last != node && nodes[node].textLength == 0) Unlink(node);
    return last;
}

int32_t NextInlineNode(const std::vector<InlineNode>& nodes, int32_t node, int32_t root, bool skipChildren) {
    if (!skipChildren && nodes[node].firstChild != -1) return nodes[node].firstChild;
    while (node != root && node != -1) {
        if (nodes[node].next != -1) return nodes[node].next;
        node = nodes[node].parent;
    }
    return -1;
}
