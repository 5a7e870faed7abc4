#include "Gemtext.h"

#include "document/Anchors.h"
#include "document/TextClass.h"

#include <algorithm>
#include <cwctype>

namespace {

// Heading levels beyond this are not part of Gemtext; further '#' belong to the text.
constexpr size_t kMaxGemtextHeadingLevel = 3;

const wchar_t kLinkArrow[] = L"\x2192 ";

struct GemtextReader {
    explicit GemtextReader(Document& d) : doc(d) {}
    Document& doc;
    bool preformatted = false;
    std::wstring preText;
    std::wstring altText;
    // Index of the current list among the root's children; npos for none. An index, not a pointer: the
    // root's children grow while the reader runs.
    size_t currentList = std::wstring::npos;
};

size_t SkipSpaces(std::wstring_view line, size_t pos) {
    while (pos < line.size() && line[pos] == L' ') ++pos;
    return pos;
}

size_t SkipWide(std::wstring_view line, size_t pos, bool space) {
    while (pos < line.size() && (std::iswspace(static_cast<wint_t>(line[pos])) != 0) == space) ++pos;
    return pos;
}

Block* LastRootBlock(Document& doc) { return doc.root.children.empty() ? nullptr : &doc.root.children.back(); }

// A block of the root with room for its spans in the document's store, so that a line costs no allocation
// of its own.
Block& AppendLineBlock(GemtextReader& r, BlockKind kind, size_t spans) {
    Block& block = AppendChildWithin(r.doc, r.doc.root, kind);
    r.doc.spanLists.Place(block.spans, spans);
    return block;
}

// A span whose text is kept in the document's store (or refers to the file's units).
void AddKeptSpan(GemtextReader& r, Block& block, std::wstring_view text, int32_t style, int32_t link) {
    InlineSpan span;
    span.text = r.doc.texts.Keep(text);
    span.style = style;
    span.link = link;
    block.spans.push_back(std::move(span));
}

void FinishPreformatted(GemtextReader& r, bool withCaption) {
    if (withCaption && !r.altText.empty()) AddKeptSpan(r, AppendLineBlock(r, BlockKind::Caption, 1), r.altText, 0, -1);
    r.doc.root.AppendChild(BlockKind::CodeBlock).text = r.doc.texts.Keep(r.preText);
    r.preText.clear();
}

void ReadLinkLine(GemtextReader& r, std::wstring_view line) {
    const size_t addressStart = SkipWide(line, 2, true);
    const size_t addressEnd = SkipWide(line, addressStart, false);
    const std::wstring_view address = line.substr(addressStart, addressEnd - addressStart);
    std::wstring_view label = line.substr(SkipWide(line, addressEnd, true));
    if (label.empty()) label = address;
    Block& para = AppendLineBlock(r, BlockKind::Paragraph, 2);
    para.compact = 1;
    AddKeptSpan(r, para, kLinkArrow, SpanStyle::Muted, -1);
    const int32_t link = r.doc.AddLink(address, std::wstring_view());
    AddKeptSpan(r, para, label, 0, link);
}

void ReadHeadingLine(GemtextReader& r, std::wstring_view line) {
    size_t level = 0;
    while (level < kMaxGemtextHeadingLevel && level < line.size() && line[level] == L'#') ++level;
    Block& heading = AppendLineBlock(r, BlockKind::Heading, 1);
    heading.level = static_cast<uint8_t>(level);
    AddKeptSpan(r, heading, line.substr(SkipSpaces(line, level)), 0, -1);
    AssignHeadingAnchor(r.doc, heading);
}

void ReadQuoteLine(GemtextReader& r, std::wstring_view line) {
    std::wstring_view text = line.substr(SkipSpaces(line, 1));
    if (text.empty()) text = L" ";
    Block* last = LastRootBlock(r.doc);
    Block& quote =
        last && last->kind == BlockKind::Quote ? *last : AppendChildWithin(r.doc, r.doc.root, BlockKind::Quote);
    Block& para = AppendChildWithin(r.doc, quote, BlockKind::Paragraph);
    r.doc.spanLists.Place(para.spans, 1);
    para.compact = 1;
    AddKeptSpan(r, para, text, 0, -1);
}

void ReadLine(GemtextReader& r, std::wstring_view line) {
    if (StartsWithAt(line, 0, L"```")) {
        r.currentList = std::wstring::npos;
        if (r.preformatted) {
            FinishPreformatted(r, true);
        } else {
            r.altText = line.substr(SkipSpaces(line, 3));
        }
        r.preformatted = !r.preformatted;
        return;
    }
    if (r.preformatted) {
        r.preText += line;
        r.preText += L'\n';
        return;
    }
    if (StartsWithAt(line, 0, L"* ")) {
        if (r.currentList == std::wstring::npos) {
            AppendChildWithin(r.doc, r.doc.root, BlockKind::List).tight = 1;
            r.currentList = r.doc.root.children.size() - 1;
        }
        Block& item = AppendChildWithin(r.doc, r.doc.root.children[r.currentList], BlockKind::ListItem);
        r.doc.spanLists.Place(item.spans, 1);
        AddKeptSpan(r, item, line.substr(2), 0, -1);
        return;
    }
    r.currentList = std::wstring::npos;
    if (StartsWithAt(line, 0, L"=>")) {
        ReadLinkLine(r, line);
    } else if (StartsWithAt(line, 0, L"#")) {
        ReadHeadingLine(r, line);
    } else if (StartsWithAt(line, 0, L">")) {
        ReadQuoteLine(r, line);
    } else if (line.find_first_not_of(L" \t") == std::wstring::npos) {
        Block* last = LastRootBlock(r.doc);
        if (last && last->kind == BlockKind::Paragraph) last->compact = 0;
    } else {
        Block& para = AppendLineBlock(r, BlockKind::Paragraph, 1);
        para.compact = 1;
        AddKeptSpan(r, para, line, 0, -1);
    }
}

// The blocks the reader gives the root for this text, read line by line as ReadLine reads them: a
// preformatted block (and its caption), each run of list items, each quote (quote lines join the quote before
// them), and each other line that is not blank; and the link lines among them.
struct RootBlocks {
    size_t blocks = 0;
    size_t links = 0;
};

RootBlocks CountRootBlocks(std::wstring_view text) {
    size_t blocks = 0, links = 0;
    bool preformatted = false, inList = false, lastIsQuote = false, hasCaption = false;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        start = end + 1;
        if (StartsWithAt(line, 0, L"```")) {
            inList = false;
            if (preformatted) {
                blocks += hasCaption ? 2 : 1;
                lastIsQuote = false;
            } else {
                hasCaption = SkipSpaces(line, 3) < line.size();
            }
            preformatted = !preformatted;
        } else if (preformatted) {
        } else if (StartsWithAt(line, 0, L"* ")) {
            if (!inList) ++blocks;
            inList = true;
            lastIsQuote = false;
        } else {
            inList = false;
            if (StartsWithAt(line, 0, L">")) {
                if (!lastIsQuote) ++blocks;
                lastIsQuote = true;
            } else if (line.find_first_not_of(L" \t") != std::wstring::npos) {
                ++blocks;
                if (StartsWithAt(line, 0, L"=>")) ++links;
                lastIsQuote = false;
            }
        }
        if (end == text.size()) break;
    }
    return {blocks + (preformatted ? 1 : 0), links};
}

}  // namespace

void ParseGemtext(const SharedText& text, Document& doc) {
    doc.texts.ShareFrom(text);
    ParseGemtext(text.view(), doc);
}

void ParseGemtext(std::wstring_view text, Document& doc) {
    BeginReading(doc);
    GemtextReader reader(doc);
    // The root's list is sized once, rather than grown by doubling, which would move a file of a million
    // lines' blocks a score of times. A file the room left does not hold (a block and a span a line, a link
    // line another span and its link) gets what the room surely holds, and grows from there.
    if (doc.root.children.empty()) {
        const RootBlocks root = CountRootBlocks(text);
        const size_t needed = root.blocks * (sizeof(Block) + sizeof(InlineSpan)) +
                              root.links * (sizeof(InlineSpan) + 2 * sizeof(SharedText));
        doc.root.children.reserve(needed <= DocumentRoom(doc) ? root.blocks : AffordableBlocks(doc, root.blocks));
    }
    size_t start = 0;
    // At the document's ceiling the text ends where the reader stopped.
    while (!DocumentFull(doc)) {
        const size_t end = text.find(L'\n', start);
        const size_t stop = end == std::wstring::npos ? text.size() : end;
        size_t length = stop - start;
        if (length > 0 && text[start + length - 1] == L'\r') --length;
        ReadLine(reader, text.substr(start, length));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    if (reader.preformatted) FinishPreformatted(reader, false);
}
