// Document.h - the document model that every reader fills.
//
// Markdown (with inline HTML), Jupyter notebooks and Gemtext all become the same tree: a Document whose
// root block holds the top-level blocks, each Block holding inline spans or child blocks, plus the link
// tables and the heading list. A table cell or list item whose text is one paragraph holds that
// paragraph's spans itself; with child blocks too, the spans come first. The tree is owned by value; a
// reference to a block stays valid only until something is appended to the list that holds it. Span and block texts (and link and heading texts) are
// SharedTexts, and the lists of spans and children PooledLists: the readers cut them from the Document's
// stores, and each keeps its memory alive wherever it goes (into another Document, or past this one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/CompactHolders.h"
#include "document/PooledList.h"
#include "document/SharedText.h"

enum class BlockKind : uint8_t {
    Root = 0,
    Paragraph = 1,
    Heading = 2,
    CodeBlock = 3,
    Quote = 4,
    List = 5,
    ListItem = 6,
    Table = 7,
    TableRow = 8,
    TableCell = 9,
    Rule = 10,
    Division = 11,
    Details = 12,
    FrontMatter = 13,
    Caption = 14,
    Output = 15,
};

// Stored in Block::level of a Quote.
enum class AlertKind : uint8_t { None = 0, Note = 1, Tip = 2, Important = 3, Warning = 4, Caution = 5 };

enum class Alignment : uint8_t { Default = 0, Center = 1, Right = 2, Left = 3 };

enum class TaskState : uint8_t { Unchecked = 0, Checked = 1, None = 255 };

enum class SpanKind : uint8_t { Text = 0, Image = 1, LineBreak = 2 };

// Bits of InlineSpan::style, combined by OR.
namespace SpanStyle {
constexpr int32_t Bold = 0x1;
constexpr int32_t Italic = 0x2;
constexpr int32_t Strike = 0x4;
constexpr int32_t Underline = 0x8;
constexpr int32_t Code = 0x10;
constexpr int32_t Kbd = 0x20;
constexpr int32_t Superscript = 0x40;
constexpr int32_t Subscript = 0x80;
constexpr int32_t Mark = 0x100;
constexpr int32_t Small = 0x200;
constexpr int32_t Monospace = 0x400;
constexpr int32_t Muted = 0x800;
}  // namespace SpanStyle

// The largest width or height in pixels a document gives a picture: a larger one is read as this, so that
// the sizes made from it stay far inside int.
constexpr int32_t kMaxImageSide = 32767;

// What only an image span holds, kept apart so that the many text spans stay small. Shared between the
// copies of a span and never changed once made.
struct SpanImage {
    std::wstring title;
    std::wstring source;                            // path, data URI or web address as written
    std::shared_ptr<const std::string> imageBytes;  // embedded bytes (notebook outputs)
    int32_t width = 0;   // pixels up to kMaxImageSide; -p means p percent (1 to 100) of the available width; 0 unset
    int32_t height = 0;  // pixels up to kMaxImageSide; 0 unset
};

struct InlineSpan;
struct Block;
using SpanList = PooledList<InlineSpan>;
using BlockList = PooledList<Block>;

struct InlineSpan {
    SpanKind kind = SpanKind::Text;
    uint16_t style = 0;  // SpanStyle bits; a document holds millions of spans, so they are kept small
    int32_t link = -1;  // index into Document::linkUrls / linkTitles, -1 for none
    SharedText text;  // Text: the text; Image: the alternative text
    // Image: what it shows; may be missing (nothing shown). In one pointer's room: most spans are text.
    SharedRecord<const SpanImage> image;

    // The image's details, empty ones when the span has none.
    const SpanImage& Image() const;
};

// The names only some blocks carry (a code block's language, a footnote item's anchor), kept apart so that
// the many other blocks stay small. Shared between the copies of a block and never changed once made.
struct BlockNames {
    std::wstring language;
    std::wstring anchor;
};

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    uint8_t level = 0;  // Heading: 1-6; Quote: the AlertKind
    Alignment align = Alignment::Default;
    TaskState task = TaskState::None;
    // Flags of one bit each, in one byte: a document holds millions of blocks.
    uint8_t ordered : 1;
    uint8_t tight : 1;
    uint8_t error : 1;
    uint8_t compact : 1;
    uint8_t header : 1;  // TableCell: header cell; Details: initially open
    int32_t start = 1;
    int32_t id = -1;
    SpanList spans;
    BlockList children;
    SharedText text;
    // Null while both are empty, in one pointer's room: few blocks have names. Copies share it.
    CompactShared<const BlockNames> names;

    Block() : ordered(0), tight(0), error(0), compact(0), header(0) {}
    explicit Block(BlockKind k) : kind(k), ordered(0), tight(0), error(0), compact(0), header(0) {}

    // CodeBlock: the language of the code, lower-case; empty when none is given.
    const std::wstring& Language() const;
    // ListItem: the anchor that links to it (footnote items); empty for none.
    const std::wstring& Anchor() const;
    void SetLanguage(std::wstring language);
    void SetAnchor(std::wstring anchor);

    Block& AppendChild(BlockKind childKind);
    void AddSpan(std::wstring_view spanText, int32_t styleBits, int32_t linkIndex);
};

struct Heading {
    uint8_t level = 0;
    SharedText text;
    SharedText anchor;
};

// The anchors given to headings so far, so that a new heading finds a free anchor without comparing it with
// every earlier heading (AssignHeadingAnchor keeps it; a copy of the heading list's anchors). The anchors in
// use are an open-addressed table of views into `anchors`; an anchor's slot also counts the last n of
// "anchor-n" given out, for when the anchor comes again as the base of a later heading's.
struct HeadingAnchorIndex {
    struct Slot {
        std::wstring_view anchor;
        bool taken = false;
        uint64_t hash = 0;
        uint64_t lastSuffix = 0;
    };
    std::vector<SharedText> anchors;  // keeps the units that the slots view
    std::vector<Slot> slots;          // a power of two of them, at most half in use
    size_t used = 0;
    std::wstring plainText, anchor;  // a heading's texts while they are made
};

// The most memory one document may hold while it is read (DocumentBytes): its texts, lists, tables and
// records, and what its reader holds beside them on the way. Beyond it the reader stops, the document ends
// where it stopped (Document::truncated), and the layout says so there. Far above what the layout can show
// of real documents; it bounds files of millions of tiny blocks, whose records would otherwise take tens of
// bytes per byte of the file. A 32-bit host has 2 GB for everything: the text, the layout and the pictures too.
constexpr size_t kMaxDocumentBytes = sizeof(void*) == 8 ? size_t(320) << 20 : size_t(160) << 20;

struct Document {
    Block root{BlockKind::Root};
    std::vector<SharedText> linkUrls;
    std::vector<Heading> headings;
    int32_t nextId = 0;
    std::vector<SharedText> linkTitles;
    HeadingAnchorIndex anchorIndex;
    TextStore texts;  // where the readers keep the texts of spans and blocks
    ListStore<InlineSpan> spanLists;  // and the lists of spans and of children
    ListStore<Block> blockLists;
    // Where the count of the model's chunks (ModelChunkBytes) stood when reading began (BeginReading), and
    // the bytes of the records the readers made beside the chunks (pictures, names).
    size_t chunkBytesAtStart = 0;
    size_t recordBytes = 0;
    // What the readers hold beside the document while they read (nodes not yet turned into blocks, a
    // notebook's JSON), kept up to date by each before it checks DocumentFull.
    size_t readerBytes = 0;
    // What DocumentBytes and readerBytes together may reach; tests lower it.
    size_t memoryCeiling = kMaxDocumentBytes;
    bool truncated = false;  // the reader stopped at the ceiling: the document holds what came before

    // Keeps both texts in `texts`.
    int32_t AddLink(std::wstring_view url, std::wstring_view title);
};

// Starts the count of what the document holds: a reader's entry point calls it before it adds anything.
void BeginReading(Document& doc);
// The bytes the document holds: the chunks made since reading began, less those freed, its link and
// heading tables and its records.
size_t DocumentBytes(const Document& doc);
// True, and marks the document truncated, while it and what its readers hold beside it
// (Document::readerBytes) are past its ceiling. The readers check it before each block they add, and stop
// for good the first time it is true.
bool DocumentFull(Document& doc);
// What the document and its readers may still take below its ceiling.
size_t DocumentRoom(const Document& doc);
// At most `count`: the blocks of a list the document has room for below its ceiling, each with a few
// blocks of its own, and one more; a list is given room for them before they are made.
size_t AffordableBlocks(const Document& doc, size_t count);
// Appends a block of that kind to the parent's children. A full list grows by doubling while the document
// has room for it, and near the ceiling by what the room holds, so that the last growth of a long list
// passes the ceiling by at most a quarter of the list's size.
Block& AppendChildWithin(Document& doc, Block& parent, BlockKind kind);
// The bytes a picture record holds, for Document::recordBytes.
size_t RecordBytes(const SpanImage& image);

// Lower-cases the ASCII capitals A to Z only; every other unit is unchanged.
std::wstring ToLowerCopy(std::wstring s);
