#include "Document.h"

#include <algorithm>

Block& Block::AppendChild(BlockKind childKind) {
    children.emplace_back(childKind);
    return children.back();
}

const SpanImage& InlineSpan::Image() const {
    static const SpanImage kNone;
    return image ? *image : kNone;
}

namespace {

const BlockNames kNoNames;

}  // namespace

const std::wstring& Block::Language() const { return (names ? *names : kNoNames).language; }

const std::wstring& Block::Anchor() const { return (names ? *names : kNoNames).anchor; }

void Block::SetLanguage(std::wstring language) {
    auto changed = std::make_shared<BlockNames>(names ? *names : kNoNames);
    changed->language = std::move(language);
    names = std::move(changed);
}

void Block::SetAnchor(std::wstring anchor) {
    auto changed = std::make_shared<BlockNames>(names ? *names : kNoNames);
    changed->anchor = std::move(anchor);
    names = std::move(changed);
}

void Block::AddSpan(std::wstring_view spanText, int32_t styleBits, int32_t linkIndex) {
    InlineSpan span;
    span.text = spanText;
    span.style = styleBits;
    span.link = linkIndex;
    spans.push_back(std::move(span));
}

int32_t Document::AddLink(std::wstring_view url, std::wstring_view title) {
    // The tables grow by a quarter rather than double: a document of many links would otherwise end with
    // up to as many unused entries as used ones.
    if (linkUrls.size() == linkUrls.capacity()) {
        const size_t grown = linkUrls.size() + linkUrls.size() / 4 + 16;
        linkUrls.reserve(grown);
        linkTitles.reserve(grown);
    }
    linkUrls.push_back(texts.Keep(url));
    linkTitles.push_back(texts.Keep(title));
    return static_cast<int32_t>(linkUrls.size()) - 1;
}

void BeginReading(Document& doc) {
    doc.chunkBytesAtStart = ModelChunkBytes();
    doc.truncated = false;
}

size_t DocumentBytes(const Document& doc) {
    const size_t chunks = ModelChunkBytes();
    // Chunks of an earlier document freed since then are no part of this one.
    size_t bytes = chunks > doc.chunkBytesAtStart ? chunks - doc.chunkBytesAtStart : 0;
    bytes += (doc.linkUrls.capacity() + doc.linkTitles.capacity()) * sizeof(SharedText);
    bytes += doc.headings.capacity() * sizeof(Heading);
    bytes += doc.anchorIndex.slots.capacity() * sizeof(HeadingAnchorIndex::Slot);
    bytes += doc.anchorIndex.anchors.capacity() * sizeof(SharedText);
    return bytes + doc.recordBytes;
}

bool DocumentFull(Document& doc) {
    if (DocumentBytes(doc) + doc.readerBytes <= doc.memoryCeiling) return false;
    doc.truncated = true;
    return true;
}

namespace {

// What a listed block (a row, an item) makes at least: itself, a cell, and a span of text.
constexpr size_t kListedBytes = 2 * sizeof(Block) + sizeof(InlineSpan);

}  // namespace

size_t DocumentRoom(const Document& doc) {
    const size_t held = DocumentBytes(doc) + doc.readerBytes;
    return held < doc.memoryCeiling ? doc.memoryCeiling - held : 0;
}

size_t AffordableBlocks(const Document& doc, size_t count) {
    return std::min(count, DocumentRoom(doc) / kListedBytes + 1);
}

Block& AppendChildWithin(Document& doc, Block& parent, BlockKind kind) {
    BlockList& children = parent.children;
    if (!children.empty() && children.size() == children.capacity()) {
        // Near the ceiling the list grows once by what the room left holds of blocks like the document's
        // so far, rather than doubling past it; by a quarter at least, so that each block still costs a
        // bounded share of the moves.
        const size_t size = children.size();
        const size_t perBlock = std::max<size_t>(DocumentBytes(doc) / size, sizeof(Block));
        children.reserve(size + std::max(std::min(size, DocumentRoom(doc) / perBlock), size / 4 + 1));
    }
    return parent.AppendChild(kind);
}

size_t RecordBytes(const SpanImage& image) {
    return sizeof(image) + 2 * sizeof(size_t) + (image.title.capacity() + image.source.capacity()) * sizeof(wchar_t) +
           (image.imageBytes ? sizeof(std::string) + image.imageBytes->capacity() : 0);
}

std::wstring ToLowerCopy(std::wstring s) {
    for (wchar_t& c : s) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return s;
}
