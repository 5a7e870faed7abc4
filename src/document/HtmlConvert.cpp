/*
 * Turns HTML text into blocks and spans of a document, below a given container block.
 * ConvertHtmlText walks the text once. It skips comments and declarations, and drops the content
 * of script, style and title up to their closing tag; pre content becomes a code block. Each other
 * tag that ReadHtmlTag can complete goes to DocBuilder::HandleTag, and the text between tags goes
 * to AddText. The tag scanner remembers earlier searches and failed positions, so many broken tags
 * in one text do not rescan it. DocBuilder keeps a stack of open block elements whose bottom is
 * the container, a stack of open inline styles, and the paragraph being filled. CloseAll must end
 * a build: only popping an element trims a heading and gives it its anchor.
 */
#include "document/HtmlConvert.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "document/Anchors.h"
#include "document/Entities.h"
#include "document/MarkdownScan.h"
#include "document/ReaderWork.h"

namespace {

// Open HTML elements of one builder. The block tree is walked recursively by the layout and freed
// recursively, so thousands of unclosed block tags must not nest as deep; real documents nest a few
// levels. Block tags opened beyond this depth are ignored, their text stays.
constexpr size_t kMaxOpenElements = 64;
// Inline styles open at once. Every piece of text ORs the whole style stack and every closing tag searches
// it, so thousands of unclosed inline tags would make each piece cost their number; tags opened beyond
// this are ignored.
constexpr size_t kMaxOpenStyles = 64;

// Tag names with the style bit each adds. "a" adds no style but is listed so that HandleTag can
// take its name from this table, like the other inline tags.
const InlineTagInfo kInlineTags[] = {
    {L"b", SpanStyle::Bold},          {L"strong", SpanStyle::Bold},   {L"i", SpanStyle::Italic},
    {L"em", SpanStyle::Italic},       {L"cite", SpanStyle::Italic},   {L"var", SpanStyle::Italic},
    {L"dfn", SpanStyle::Italic},      {L"s", SpanStyle::Strike},      {L"del", SpanStyle::Strike},
    {L"strike", SpanStyle::Strike},   {L"u", SpanStyle::Underline},   {L"ins", SpanStyle::Underline},
    {L"code", SpanStyle::Code},       {L"kbd", SpanStyle::Kbd},       {L"sup", SpanStyle::Superscript},
    {L"sub", SpanStyle::Subscript},   {L"mark", SpanStyle::Mark},     {L"small", SpanStyle::Small},
    {L"tt", SpanStyle::Monospace},    {L"samp", SpanStyle::Monospace}, {L"a", 0},
};

// Built once on the first call. Several tags share a kind, and "p" is a Division rather than a
// Paragraph, so its text still gets a paragraph of its own inside it. HandleTag passes the map's
// key on as the open element's name, and the key lives as long as the map.
const std::unordered_map<std::wstring, BlockKind>& BlockTagMap() {
    static const std::unordered_map<std::wstring, BlockKind> map = {
        {L"div", BlockKind::Division},       {L"center", BlockKind::Division},  {L"p", BlockKind::Division},
        {L"section", BlockKind::Division},   {L"article", BlockKind::Division}, {L"header", BlockKind::Division},
        {L"footer", BlockKind::Division},    {L"nav", BlockKind::Division},     {L"main", BlockKind::Division},
        {L"aside", BlockKind::Division},     {L"figure", BlockKind::Division},  {L"figcaption", BlockKind::Division},
        {L"address", BlockKind::Division},   {L"dl", BlockKind::Division},      {L"dt", BlockKind::Division},
        {L"dd", BlockKind::Division},        {L"form", BlockKind::Division},    {L"fieldset", BlockKind::Division},
        {L"h1", BlockKind::Heading},         {L"h2", BlockKind::Heading},       {L"h3", BlockKind::Heading},
        {L"h4", BlockKind::Heading},         {L"h5", BlockKind::Heading},       {L"h6", BlockKind::Heading},
        {L"blockquote", BlockKind::Quote},   {L"ul", BlockKind::List},          {L"ol", BlockKind::List},
        {L"li", BlockKind::ListItem},        {L"table", BlockKind::Table},      {L"tr", BlockKind::TableRow},
        {L"td", BlockKind::TableCell},       {L"th", BlockKind::TableCell},     {L"details", BlockKind::Details},
    };
    return map;
}

// Kinds that hold spans or text rather than child blocks. EnsureContainer pops them before adding
// anything, so a div inside an open h2 closes the heading first.
bool IsLeafKind(BlockKind kind) {
    switch (kind) {
        case BlockKind::Paragraph:
        case BlockKind::Heading:
        case BlockKind::CodeBlock:
        case BlockKind::Rule:
        case BlockKind::FrontMatter:
        case BlockKind::Caption:
        case BlockKind::Output:
            return true;
        default:
            return false;
    }
}

// The integer at the start of a text, as the C runtime's wide-string-to-int reads it: leading white
// space, an optional sign, decimal digits up to the first other unit; 0 without digits. Saturates
// instead of overflowing.
int32_t LeadingInt(std::wstring_view s) {
    // Example: " -12px" skips the space, reads the sign and then 12, and returns -12.
    size_t i = 0;
    while (i < s.size() && IsAsciiSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    int64_t value = 0;
    while (i < s.size() && IsAsciiDigit(s[i])) {
        value = value * 10 + (s[i++] - L'0');
        // Clamping at each digit keeps value at most INT32_MAX before the next multiply, so the
        // int64 never overflows. "99999999999" gives INT32_MAX.
        if (value > INT32_MAX) value = INT32_MAX;
    }
    // Negating a value of at most INT32_MAX always fits an int32.
    return static_cast<int32_t>(negative ? -value : value);
}

// A '%' anywhere counts, as in "50%" or "50 %".
bool ContainsPercent(std::wstring_view s) { return s.find(L'%') != std::wstring_view::npos; }

// A list the builder starts takes its first room in the document's store rather than an allocation of its
// own; it then grows in place while nothing is placed after it, as the spans of one paragraph and the
// blocks of one HTML text mostly are.
template <typename T>
PooledList<T>& Placed(ListStore<T>& store, PooledList<T>& list) {
    // A list without capacity has not been given room yet. It gets room for one element from the
    // store.
    if (list.capacity() == 0) store.Place(list, 1);
    return list;
}

// True when the text equals the lower-case ASCII literal, ignoring ASCII case in the text.
bool EqualsFolded(std::wstring_view text, std::wstring_view literal) {
    // The size check keeps "centered" from matching "center"; the prefix test alone would accept
    // it.
    return text.size() == literal.size() && StartsWithFoldedAt(text, 0, literal);
}

}  // namespace

// Linear scan of about twenty entries. The match is exact, and tag names arrive already
// lower-cased from ReadHtmlTag.
const InlineTagInfo* FindInlineTag(std::wstring_view name) {
    for (const InlineTagInfo& info : kInlineTags) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

// The offsets index units, where ReadHtmlTag stores each folded name followed by its decoded
// value.
std::wstring_view HtmlTag::AttributeName(const AttributeText& attribute) const {
    return std::wstring_view(units).substr(attribute.nameStart, attribute.nameSize);
}

std::wstring_view HtmlTag::AttributeValue(const AttributeText& attribute) const {
    return std::wstring_view(units).substr(attribute.valueStart, attribute.valueSize);
}

// From the last attribute back: the readers ask a few names of each tag, so a tag of many attributes
// costs their number per question, where keeping the names unique as they are read would cost their
// number per attribute.
std::optional<std::wstring_view> HtmlTag::Attribute(std::wstring_view attributeName) const {
    // The search runs backwards, so of duplicate names the last wins: <img alt=a alt=b> gives "b".
    for (size_t i = attributes.size(); i-- > 0;) {
        if (AttributeName(attributes[i]) == attributeName) return AttributeValue(attributes[i]);
    }
    return std::nullopt;
}

// The values are compared ignoring ASCII case, as lower-cased copies of them would be.
Alignment HtmlTag::GetAlignment() const {
    // A center element is centered whatever its attributes say.
    if (name == L"center") return Alignment::Center;
    std::wstring_view value;
    // An align attribute wins over style, even when its value is none of the three known words and
    // so gives Default.
    if (std::optional<std::wstring_view> align = Attribute(L"align")) {
        value = *align;
    } else if (std::optional<std::wstring_view> style = Attribute(L"style")) {
        // Example: style="color:red; Text-Align : Right" finds the key ignoring case. The value
        // runs from the colon to the next ';' or the end and is trimmed to "Right", giving Right.
        size_t key = FindFolded(*style, L"text-align", 0);
        // Without the key, colon is npos too, and the result is Default.
        size_t colon = key == std::wstring_view::npos ? key : style->find(L':', key);
        if (colon == std::wstring_view::npos) return Alignment::Default;
        size_t end = style->find(L';', colon + 1);
        // Without a ';' the substring runs to the end of the style.
        value = TrimmedAsciiSpace(style->substr(colon + 1, end == std::wstring_view::npos ? end : end - colon - 1));
    }
    if (EqualsFolded(value, L"center")) return Alignment::Center;
    if (EqualsFolded(value, L"right")) return Alignment::Right;
    if (EqualsFolded(value, L"left")) return Alignment::Left;
    return Alignment::Default;
}

namespace {

// A name ends at space, '=', '>' or '/'. An unquoted value ends only at space or '>', so "x/y" is
// one value.
bool IsNameStop(wchar_t c) { return IsAsciiSpace(c) || c == L'=' || c == L'>' || c == L'/'; }
bool IsValueStop(wchar_t c) { return IsAsciiSpace(c) || c == L'>'; }
bool IsNotSpace(wchar_t c) { return !IsAsciiSpace(c); }

// The first unit at or after `from` (below the scanner's limit) that the predicate accepts, or the limit.
// The horizon remembers the last answer: no accepted unit lies in [horizon.from, horizon.found), so a search
// from inside that range needs no scan, and one from before it scans only up to horizon.from.
template <bool (*Accept)(wchar_t)>
size_t FindWithHorizon(HtmlTagScanner& scan, HtmlTagScanner::Horizon& horizon, size_t from) {
    // Example: a search from 10 found 50, so the horizon is [10,50). A later search from 30
    // returns 50 at once. One from 5 scans only 5 to 9, and if nothing matches there it also
    // returns 50.
    if (horizon.valid && from >= horizon.from && from <= horizon.found) return horizon.found;
    const wchar_t* text = scan.text.data();
    const size_t stopAt = horizon.valid && from < horizon.from ? horizon.from : scan.limit;
    size_t i = from;
    while (i < stopAt && !Accept(text[i])) ++i;
    // The count covers the units scanned plus one, so a search that finds at once still counts.
    CountReaderWork(i - from + 1);
    size_t found = i;
    // The scan stopped at the old horizon without a match, so the old answer holds for this wider
    // range.
    if (i == stopAt && stopAt != scan.limit) found = horizon.found;
    horizon = {true, from, found};
    return found;
}

// The same search as FindWithHorizon for a unit chosen at run time. Each quote character has its
// own horizon, because a horizon answers only for the unit it was built for.
size_t FindUnit(HtmlTagScanner& scan, HtmlTagScanner::Horizon& horizon, size_t from, wchar_t unit) {
    if (horizon.valid && from >= horizon.from && from <= horizon.found) return horizon.found;
    const size_t stopAt = horizon.valid && from < horizon.from ? horizon.from : scan.limit;
    const wchar_t* text = scan.text.data();
    size_t i = from;
    while (i < stopAt && text[i] != unit) ++i;
    CountReaderWork(i - from + 1);
    size_t found = i;
    if (i == stopAt && stopAt != scan.limit) found = horizon.found;
    horizon = {true, from, found};
    return found;
}

// Reads the attributes from the unit after the tag name. Returns the index just after the '>', or -1. Only
// positions are gathered: the attributes are made once the tag is known to be complete, so a tag that runs
// on to the end of the text and fails costs no copies.
int64_t ScanTagBody(HtmlTagScanner& scan, size_t k, HtmlTag& tag) {
    // Runs from just past the tag name. It returns the index after '>', or -1 when the text ends,
    // a '<' appears, or a quote is left open.
    const std::wstring_view text = scan.text;
    const size_t n = scan.limit;
    // Both lists belong to this one attempt. visited is what ReadHtmlTag marks as failed if the
    // attempt fails.
    scan.attributes.clear();
    scan.visited.clear();
    while (true) {
        CountReaderWork(1);
        if (k >= n) return -1;
        // An earlier tag already failed when reading from this position. This one would fail the
        // same way, so it stops now, and a run of '<' before one unclosed quote is read once, not
        // once per '<'.
        if (!scan.failedFrom.empty() && scan.failedFrom[k]) return -1;
        scan.visited.push_back(k);
        wchar_t c = text[k];
        if (c == L'>') return static_cast<int64_t>(k + 1);
        if (IsAsciiSpace(c)) {
            k = FindWithHorizon<IsNotSpace>(scan, scan.space, k);
            continue;
        }
        // A '/' anywhere among the attributes marks the tag self-closing, as in <br/> or <img
        // src=x />.
        if (c == L'/') {
            tag.selfClosing = true;
            ++k;
            continue;
        }
        // A '<' inside the tag makes the whole tag text, and the scan leaves it to the caller.
        if (c == L'<') return -1;

        HtmlTagScanner::Attribute attribute;
        attribute.nameStart = k;
        // The name may be empty when the unit is '='. Then the value is still consumed, but the
        // attribute is dropped below.
        k = FindWithHorizon<IsNameStop>(scan, scan.nameStop, k);
        attribute.nameEnd = k;
        if (k < n && IsAsciiSpace(text[k])) k = FindWithHorizon<IsNotSpace>(scan, scan.space, k);
        if (k < n && text[k] == L'=') {
            ++k;
            if (k < n && IsAsciiSpace(text[k])) k = FindWithHorizon<IsNotSpace>(scan, scan.space, k);
            if (k < n && (text[k] == L'"' || text[k] == L'\'')) {
                const wchar_t quote = text[k];
                size_t close = FindUnit(scan, quote == L'"' ? scan.doubleQuote : scan.singleQuote, k + 1, quote);
                // An unclosed quote fails the whole tag.
                if (close >= n) return -1;
                attribute.valueStart = k + 1;
                attribute.valueEnd = close;
                k = close + 1;
            } else {
                // An unquoted value can be empty, as in "a= >", where k stays on the '>'.
                attribute.valueStart = k;
                k = FindWithHorizon<IsValueStop>(scan, scan.valueStop, k);
                attribute.valueEnd = k;
            }
        }
        if (attribute.nameEnd > attribute.nameStart) scan.attributes.push_back(attribute);
    }
}

}  // namespace

HtmlTagScanner::HtmlTagScanner(std::wstring_view t, size_t end) { Reset(t, end); }

// The limit is clamped to the text. Horizons, failed marks and attributes describe the previous
// text, so all are reset; failedFrom is sized again only on the next failure.
void HtmlTagScanner::Reset(std::wstring_view t, size_t end) {
    text = t;
    limit = std::min(end, t.size());
    space = nameStop = valueStop = doubleQuote = singleQuote = Horizon();
    failedFrom.clear();
    visited.clear();
    attributes.clear();
}

// Once the tag is known to be complete its name and attributes are made, into the tag's reused strings.
int64_t ReadHtmlTag(HtmlTagScanner& scan, size_t index, HtmlTag& tag) {
    const std::wstring_view text = scan.text;
    const size_t n = scan.limit;
    size_t j = index + 1;
    tag.closing = false;
    tag.selfClosing = false;
    tag.attributes.clear();
    tag.units.clear();
    // "</" makes a closing tag; its name starts one unit later.
    if (j < n && text[j] == L'/') {
        tag.closing = true;
        j = index + 2;
    }
    // A name must start with an ASCII letter, so "< b" and "<3" stay text. This failure marks no
    // positions.
    if (j >= n || !IsAsciiLetter(text[j])) return -1;
    size_t nameEnd = j;
    // Name units are letters, digits, '-' and ':'.
    while (nameEnd < n && (IsAsciiAlnum(text[nameEnd]) || text[nameEnd] == L'-' || text[nameEnd] == L':')) {
        ++nameEnd;
    }
    CountReaderWork(nameEnd - j);
    int64_t end = ScanTagBody(scan, nameEnd, tag);
    if (end < 0) {
        // Reading on from any of these positions fails the same way, whichever tag gets there.
        if (scan.failedFrom.empty()) scan.failedFrom.resize(n, 0);
        for (size_t position : scan.visited) scan.failedFrom[position] = 1;
        return -1;
    }
    // Names are lower-cased in ASCII here, so every comparison elsewhere is against lower-case
    // literals.
    tag.name.assign(text.data() + j, nameEnd - j);
    for (wchar_t& c : tag.name) c = FoldAscii(c);
    for (const HtmlTagScanner::Attribute& a : scan.attributes) {
        HtmlTag::AttributeText kept;
        kept.nameStart = tag.units.size();
        kept.nameSize = a.nameEnd - a.nameStart;
        // Attribute names are folded too; values are entity-decoded into the same buffer, right
        // after their name.
        for (size_t i = a.nameStart; i < a.nameEnd; ++i) tag.units.push_back(FoldAscii(text[i]));
        kept.valueStart = tag.units.size();
        AppendDecodedEntities(text.substr(a.valueStart, a.valueEnd - a.valueStart), tag.units);
        kept.valueSize = tag.units.size() - kept.valueStart;
        tag.attributes.push_back(kept);
    }
    return end;
}

// A one-off read: a fresh scanner keeps no horizons or failed marks between calls.
int64_t ParseHtmlTag(std::wstring_view text, size_t index, HtmlTag& tag) {
    HtmlTagScanner scan(text);
    return ReadHtmlTag(scan, index, tag);
}

InlineSpan MakeImageSpan(TextStore& store, const HtmlTag& tag, int32_t style, int32_t link) {
    InlineSpan span;
    span.kind = SpanKind::Image;
    span.style = style;
    span.link = link;
    // The alt text becomes the span's text; without alt the span has none.
    if (std::optional<std::wstring_view> alt = tag.Attribute(L"alt")) span.text = store.Keep(*alt);
    auto image = MakeSharedRecord<SpanImage>();
    if (std::optional<std::wstring_view> src = tag.Attribute(L"src")) image->source = *src;
    if (std::optional<std::wstring_view> title = tag.Attribute(L"title")) image->title = *title;
    // A negative size is no size. A percentage is stored negated and, as the picture is fitted to the width
    // anyway, read up to 100; a size in pixels up to kMaxImageSide.
    if (std::optional<std::wstring_view> width = tag.Attribute(L"width")) {
        // Examples: width="50%" gives -50, "150%" gives -100, "-5" gives 0, and a pixel width
        // above kMaxImageSide is cut to it.
        const int32_t value = std::max(0, LeadingInt(*width));
        image->width = ContainsPercent(*width) ? -std::min(value, 100) : std::min(value, kMaxImageSide);
    }
    if (std::optional<std::wstring_view> height = tag.Attribute(L"height")) {
        // A percentage height is stored as 0, that is no size, and a pixel height is clamped to
        // 0..kMaxImageSide.
        image->height = ContainsPercent(*height) ? 0 : std::clamp(LeadingInt(*height), 0, kMaxImageSide);
    }
    span.image = std::move(image);
    return span;
}

void AppendTextSpan(TextStore& store, SpanList& spans, std::wstring_view text, int32_t style,
                    int32_t link) {
    if (text.empty()) return;
    // Text with the same style and link as the last text span extends that span. A bold "foo" then
    // a bold "bar" make one span "foobar".
    if (!spans.empty()) {
        InlineSpan& last = spans.back();
        if (last.kind == SpanKind::Text && last.style == style && last.link == link) {
            store.Append(last.text, text);
            return;
        }
    }
    spans.emplace_back();
    InlineSpan& span = spans.back();
    span.text = store.Keep(text);
    span.style = style;
    span.link = link;
}

// Keeps the text in a store of its own that ends with the call.
void AppendTextSpan(SpanList& spans, std::wstring_view text, int32_t style, int32_t link) {
    TextStore store;
    AppendTextSpan(store, spans, text, style, link);
}

void AppendLineBreak(SpanList& spans) {
    spans.emplace_back();
    spans.back().kind = SpanKind::LineBreak;
}

// Trailing ASCII space is trimmed across spans. Text spans of only spaces are removed, and
// trimming stops at the first span that is not text, such as a line break or image. ["abc ", " "]
// becomes ["abc"].
void TrimTrailingWhitespace(SpanList& spans) {
    while (!spans.empty() && spans.back().kind == SpanKind::Text) {
        SharedText& text = spans.back().text;
        size_t keep = text.size();
        while (keep > 0 && IsAsciiSpace(text[keep - 1])) --keep;
        if (keep > 0) {
            text.Truncate(keep);
            return;
        }
        spans.pop_back();
    }
}

// The reused stack only lends its memory. The container is pushed with an empty name as element 0,
// and the pop loops, which all stop at size 1, never remove it.
DocBuilder::DocBuilder(Document& document, Block& container, std::vector<OpenElement> reusedStack)
    : doc(&document), stack(std::move(reusedStack)) {
    stack.clear();
    stack.push_back({&container, std::wstring_view()});
}

void DocBuilder::CloseParagraph() {
    if (!paragraph) return;
    TrimTrailingWhitespace(paragraph->spans);
    // A paragraph left empty after trimming is removed, but only while it is still the last child
    // of the top block.
    if (paragraph->spans.empty()) {
        BlockList& siblings = stack.back().block->children;
        if (!siblings.empty() && &siblings.back() == paragraph) siblings.pop_back();
    }
    paragraph = nullptr;
}

void DocBuilder::PopElement() {
    CloseParagraph();
    Block* top = stack.back().block;
    // A heading is trimmed and anchored only when it is popped, once all its text is in.
    if (top->kind == BlockKind::Heading) {
        TrimTrailingWhitespace(top->spans);
        AssignHeadingAnchor(*doc, *top);
    }
    if (top == summary) summary = nullptr;
    stack.pop_back();
}

// Searches from the top down to index 1. An element that is not open is ignored, as a stray </div>
// is. Otherwise everything above it is closed too: <ul><li>x</ul> pops both li and ul.
void DocBuilder::CloseElement(std::wstring_view tagName) {
    size_t found = 0;
    for (size_t i = stack.size(); i-- > 1;) {
        if (stack[i].tag == tagName) {
            found = i;
            break;
        }
    }
    if (found == 0) return;
    while (stack.size() > found) PopElement();
}

void DocBuilder::CloseAll() {
    CloseParagraph();
    while (stack.size() > 1) PopElement();
}

// Removes the most recent entry of that name even when it is not on top. <b><i>x</b> leaves i
// open. An unmatched closing tag does nothing.
void DocBuilder::PopStyle(std::wstring_view tagName) {
    for (size_t i = styles.size(); i-- > 0;) {
        if (styles[i].tag == tagName) {
            styles.erase(styles.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Makes the top block one that may hold the given kind, opening implied elements. An li outside a
// list gets a tight ul, a row gets a table, and a cell gets a row. Any other block inside a list
// gets an li, inside a table a tr and td, and inside a row a td.
Block& DocBuilder::EnsureContainer(BlockKind kind) {
    while (stack.size() > 1 && IsLeafKind(stack.back().block->kind)) PopElement();
    auto topKind = [this] { return stack.back().block->kind; };
    switch (kind) {
        case BlockKind::ListItem:
            if (topKind() != BlockKind::List) OpenBlock(BlockKind::List, L"ul").tight = 1;
            break;
        case BlockKind::TableRow:
            // A new row first closes the open cell and row, so consecutive tr tags become
            // siblings.
            while (stack.size() > 1 && (topKind() == BlockKind::TableCell || topKind() == BlockKind::TableRow)) {
                PopElement();
            }
            if (topKind() != BlockKind::Table) OpenBlock(BlockKind::Table, L"table");
            break;
        case BlockKind::TableCell:
            if (stack.size() > 1 && topKind() == BlockKind::TableCell) PopElement();
            if (topKind() != BlockKind::TableRow) OpenBlock(BlockKind::TableRow, L"tr");
            break;
        default:
            if (topKind() == BlockKind::List) {
                OpenBlock(BlockKind::ListItem, L"li");
            } else if (topKind() == BlockKind::Table) {
                OpenBlock(BlockKind::TableRow, L"tr");
                OpenBlock(BlockKind::TableCell, L"td");
            } else if (topKind() == BlockKind::TableRow) {
                OpenBlock(BlockKind::TableCell, L"td");
            }
            break;
    }
    return *stack.back().block;
}

Block& DocBuilder::AppendBlock(BlockKind kind) {
    // Closing the paragraph first makes text after the new block start a new paragraph.
    CloseParagraph();
    Block& parent = EnsureContainer(kind);
    Placed(doc->blockLists, parent.children);
    return AppendChildWithin(*doc, parent, kind);
}

Block& DocBuilder::OpenBlock(BlockKind kind, std::wstring_view tagName) {
    Block& block = AppendBlock(kind);
    stack.push_back({&block, tagName});
    return block;
}

// Collapses each run of ASCII white space to one space: "  a\n\t b" becomes " a b".
void DocBuilder::AddText(std::wstring_view raw, HtmlScratch& scratch) {
    std::wstring& text = scratch.text;
    text.clear();
    for (size_t i = 0; i < raw.size();) {
        if (IsAsciiSpace(raw[i])) {
            text.push_back(L' ');
            while (i < raw.size() && IsAsciiSpace(raw[i])) ++i;
        } else {
            text.push_back(raw[i++]);
        }
    }
    if (text.empty()) return;

    Block* top = stack.back().block;
    // Text inside an open summary or heading goes into that block; elsewhere it goes into the
    // current paragraph, which may not exist yet.
    Block* target = (top == summary || top->kind == BlockKind::Heading) ? top : paragraph;
    std::wstring_view piece = text;
    // A leading space is dropped at the start of a block, after a line break, or after text that
    // already ends in a space. Text that is only white space thus makes no paragraph.
    if (piece[0] == L' ') {
        bool drop = !target || target->spans.empty();
        if (!drop) {
            const InlineSpan& last = target->spans.back();
            drop = last.kind == SpanKind::LineBreak ||
                   (last.kind == SpanKind::Text && !last.text.empty() && last.text.back() == L' ');
        }
        if (drop) piece.remove_prefix(1);
        if (piece.empty()) return;
    }

    // Styles of all open entries are ORed; the innermost entry with a link supplies it.
    int32_t style = 0, link = -1;
    for (const StyleEntry& entry : styles) {
        style |= entry.style;
        if (entry.link >= 0) link = entry.link;
    }
    // References are decoded after the collapsing, so white space written as a reference is kept
    // as written.
    if (piece.find(L'&') != std::wstring_view::npos) {
        scratch.decoded.clear();
        AppendDecodedEntities(piece, scratch.decoded);
        piece = scratch.decoded;
    }

    // The paragraph is made only now, once there is text to put in it.
    if (!target) {
        Block& container = EnsureContainer(BlockKind::Paragraph);
        Placed(doc->blockLists, container.children);
        paragraph = &AppendChildWithin(*doc, container, BlockKind::Paragraph);
        target = paragraph;
    }
    AppendTextSpan(doc->texts, Placed(doc->spanLists, target->spans), piece, style, link);
}

void DocBuilder::HandleTag(const HtmlTag& tag) {
    const std::wstring& name = tag.name;
    auto styleAndLink = [this](int32_t& style, int32_t& link) {
        style = 0;
        link = -1;
        for (const StyleEntry& entry : styles) {
            style |= entry.style;
            if (entry.link >= 0) link = entry.link;
        }
    };
    // The block that takes inline content, creating a paragraph the same way AddText does when
    // none is open.
    auto inlineTarget = [this]() -> Block& {
        Block* top = stack.back().block;
        if (top == summary || top->kind == BlockKind::Heading) return *top;
        if (!paragraph) {
            Block& container = EnsureContainer(BlockKind::Paragraph);
            Placed(doc->blockLists, container.children);
            paragraph = &container.AppendChild(BlockKind::Paragraph);
        }
        return *paragraph;
    };

    // Either <br> or </br> gives a line break, since closing is not checked.
    if (name == L"br") {
        AppendLineBreak(Placed(doc->spanLists, inlineTarget().spans));
        return;
    }
    if (name == L"img") {
        int32_t style, link;
        styleAndLink(style, link);
        InlineSpan image = MakeImageSpan(doc->texts, tag, style, link);
        // The image record's size is counted towards the document's bytes.
        doc->recordBytes += RecordBytes(image.Image());
        Placed(doc->spanLists, inlineTarget().spans).push_back(std::move(image));
        return;
    }
    if (name == L"hr") {
        AppendBlock(BlockKind::Rule);
        return;
    }
    if (name == L"a") {
        // Every opening a is pushed, even without href (link -1), so that its closing tag has an
        // entry to remove.
        if (tag.closing) {
            PopStyle(name);
            return;
        }
        int32_t link = -1;
        if (std::optional<std::wstring_view> href = tag.Attribute(L"href")) {
            std::optional<std::wstring_view> title = tag.Attribute(L"title");
            link = doc->AddLink(*href, title ? *title : std::wstring_view());
        }
        if (styles.size() < kMaxOpenStyles) styles.push_back({FindInlineTag(name)->name, 0, link});
        return;
    }
    if (const InlineTagInfo* inlineTag = FindInlineTag(name)) {
        if (tag.closing) {
            PopStyle(name);
        } else if (!tag.selfClosing && styles.size() < kMaxOpenStyles) {
            styles.push_back({inlineTag->name, inlineTag->style, -1});
        }
        return;
    }
    if (name == L"summary") {
        if (tag.closing) {
            if (summary) {
                TrimTrailingWhitespace(summary->spans);
                summary = nullptr;
            }
        } else if (stack.back().block->kind == BlockKind::Details) {
            CloseParagraph();
            summary = stack.back().block;
        }
        return;
    }
    if (name == L"thead") {
        // While the flag is set, each cell opened is a header cell.
        inThead = !tag.closing;
        return;
    }

    const auto& blockTags = BlockTagMap();
    auto found = blockTags.find(name);
    // Unknown tags are ignored, but their text is kept.
    if (found == blockTags.end()) return;
    const BlockKind kind = found->second;
    if (tag.closing) {
        if (name == L"td" || name == L"th") {
            // </td> and </th> close only a cell on top; elsewhere they do nothing.
            if (stack.size() > 1 && stack.back().block->kind == BlockKind::TableCell) PopElement();
        } else {
            CloseElement(name);
        }
        return;
    }
    // A self-closing block such as <div/> opens nothing, and neither does a block beyond the depth
    // limit. A later closing tag for it closes only an element of that name that is open.
    if (tag.selfClosing || stack.size() >= kMaxOpenElements) return;

    if (stack.size() > 1) {
        const std::wstring_view topTag = stack.back().tag;
        // A new p, li, dt or dd closes a sibling of the same group that is still open on top.
        bool closeSibling = (name == L"p" && topTag == L"p") || (name == L"li" && topTag == L"li") ||
                            ((name == L"dt" || name == L"dd") && (topTag == L"dt" || topTag == L"dd"));
        if (closeSibling) PopElement();
    }
    Block& block = OpenBlock(kind, found->first);
    block.align = tag.GetAlignment();
    switch (kind) {
        case BlockKind::Heading:
            // The digit of the name: "h3" gives level 3.
            block.level = static_cast<uint8_t>(name[1] - L'0');
            break;
        case BlockKind::List:
            block.ordered = name == L"ol" ? 1 : 0;
            block.tight = 1;
            // start="5" numbers the list from 5; text without digits gives 0.
            if (std::optional<std::wstring_view> start = tag.Attribute(L"start")) block.start = LeadingInt(*start);
            break;
        case BlockKind::TableCell:
            block.header = (name == L"th" || inThead) ? 1 : 0;
            break;
        case BlockKind::Details:
            // Each details gets the next id; header records whether it has an open attribute.
            block.id = doc->nextId++;
            block.header = tag.Attribute(L"open") ? 1 : 0;
            break;
        default:
            break;
    }
}

namespace {

// The content of a pre element: tags dropped, the language taken from the first "language-" class.
void AppendPreformatted(DocBuilder& builder, std::wstring_view text, size_t begin, size_t end,
                        HtmlScratch& scratch) {
    // Tags inside the pre are dropped and their text kept.
    Block& code = builder.AppendBlock(BlockKind::CodeBlock);
    std::wstring& content = scratch.content;
    content.clear();
    // A tag that would end beyond the content is not one of it, so the scan stops there.
    HtmlTagScanner& scan = scratch.preScan;
    // Limiting the scanner to the content end keeps a tag from reading on past the closing tag.
    scan.Reset(text, end);
    HtmlTag& tag = scratch.preTag;
    for (size_t p = begin; p < end;) {
        if (text[p] == L'<') {
            int64_t after = ReadHtmlTag(scan, p, tag);
            if (after >= 0) {
                std::optional<std::wstring_view> cls = tag.Attribute(L"class");
                // Only a class attribute that begins with "language-" counts, and only the first
                // one: class="language-Python" gives "python".
                if (cls && code.Language().empty() && StartsWithAt(*cls, 0, L"language-")) {
                    code.SetLanguage(ToLowerCopy(std::wstring(cls->substr(9))));
                    builder.doc->recordBytes += sizeof(BlockNames) + code.Language().capacity() * sizeof(wchar_t);
                }
                p = static_cast<size_t>(after);
                continue;
            }
        }
        content.push_back(text[p++]);
    }
    std::wstring_view kept = content;
    // One newline right after the opening tag is dropped: "<pre>\nx" gives "x".
    if (!kept.empty() && kept[0] == L'\n') kept.remove_prefix(1);
    scratch.decoded.clear();
    // Decoding comes after the tags are removed, so "&lt;b&gt;" stays as the text "<b>".
    AppendDecodedEntities(kept, scratch.decoded);
    code.text = builder.doc->texts.Keep(scratch.decoded);
}

// The name of the element whose content ends at its closing tag, or null for any other.
const wchar_t* RawTextClosing(const std::wstring& name) {
    // Names are lower case already; FindFolded finds the closing tag in any case.
    if (name == L"script") return L"</script";
    if (name == L"style") return L"</style";
    if (name == L"title") return L"</title";
    if (name == L"pre") return L"</pre";
    return nullptr;
}

}  // namespace

void ConvertHtmlText(DocBuilder& builder, std::wstring_view text, HtmlScratch& scratch) {
    const size_t n = text.size();
    HtmlTagScanner& scan = scratch.scan;
    scan.Reset(text);
    HtmlTag& tag = scratch.tag;
    size_t p = 0;
    // At the document's ceiling the rest of the HTML is left out.
    while (p < n && !DocumentFull(*builder.doc)) {
        if (StartsWithAt(text, p, L"<!--")) {
            size_t close = text.find(L"-->", p + 4);
            // An unclosed comment ends the conversion, and the rest of the text is dropped.
            if (close == std::wstring_view::npos) return;
            p = close + 3;
            continue;
        }
        if (StartsWithAt(text, p, L"<!") || StartsWithAt(text, p, L"<?")) {
            size_t close = text.find(L'>', p);
            // A doctype or processing instruction runs to the next '>', or to the end.
            p = close == std::wstring_view::npos ? n : close + 1;
            continue;
        }
        if (text[p] == L'<') {
            int64_t after = ReadHtmlTag(scan, p, tag);
            if (after >= 0) {
                size_t e = static_cast<size_t>(after);
                // Only an opening tag makes raw text; a closing </script> goes to HandleTag, which
                // ignores it.
                const wchar_t* closing = tag.closing ? nullptr : RawTextClosing(tag.name);
                if (closing) {
                    const bool pre = tag.name == L"pre";
                    // Without a closing tag the content runs to the end. Script, style and title
                    // content is dropped; pre content becomes a code block.
                    size_t close = FindFolded(text, closing, e);
                    size_t contentEnd = close == std::wstring_view::npos ? n : close;
                    if (pre) AppendPreformatted(builder, text, e, contentEnd, scratch);
                    size_t gt = close == std::wstring_view::npos ? close : text.find(L'>', close);
                    p = gt == std::wstring_view::npos ? n : gt + 1;
                } else {
                    builder.HandleTag(tag);
                    p = e;
                }
                continue;
            }
        }
        // The search starts one past p, so a '<' that did not make a tag becomes text, and the
        // loop always moves forward.
        size_t next = text.find(L'<', p + 1);
        if (next == std::wstring_view::npos) next = n;
        builder.AddText(text.substr(p, next - p), scratch);
        p = next;
    }
}

// A single build: a new builder and scratch, with CloseAll at the end popping whatever the HTML
// left open.
void ConvertHtml(const std::wstring& text, Document& doc, Block& container) {
    DocBuilder builder(doc, container);
    HtmlScratch scratch;
    ConvertHtmlText(builder, text, scratch);
    builder.CloseAll();
}
