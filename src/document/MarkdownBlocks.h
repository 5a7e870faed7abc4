// MarkdownBlocks.h - the block structure of a Markdown text.
//
// Follows the block part of CommonMark 0.31.2 (its parsing strategy: continue the open blocks, start new
// ones, lazy paragraph continuation) with the tables and footnote definitions of GitHub Flavored Markdown.
// Inline content stays raw text; link reference definitions go into the parser's map.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Document.h"
#include "MarkdownScan.h"
#include "MarkdownTable.h"

enum class BlockNodeKind : uint8_t {
    Document = 0,
    BlockQuote = 1,
    List = 2,
    ListItem = 3,
    Paragraph = 4,
    Heading = 5,
    CodeBlock = 6,
    HtmlBlock = 7,
    ThematicBreak = 8,
    Table = 9,
    FootnoteDefinition = 10,
};

// The block starts a line is tested for, in this order.
enum class BlockStarter : int32_t {
    BlockQuote = 0,
    AtxHeading = 1,
    FencedCode = 2,
    HtmlBlock = 3,
    SetextHeading = 4,
    Table = 5,
    ThematicBreak = 6,
    ListItem = 7,
    FootnoteDefinition = 8,
    IndentedCode = 9,
};
constexpr int kBlockStarterCount = 10;

// The nodes of one parse live in the parser's arena and are linked to their parent and siblings, so that
// neither a node nor a list of children costs an allocation of its own. A document of millions of tiny
// blocks holds a node or two for each until they become blocks, so what only a few kinds need is kept
// small or beside the node (the open leaf's lines, a table's columns).
struct BlockNode {
    BlockNode* parent = nullptr;
    BlockNode* firstChild = nullptr;
    BlockNode* lastChild = nullptr;
    BlockNode* prev = nullptr;
    BlockNode* next = nullptr;
    // The open leaf's lines, each after the first following one LF. While they stand in the parsed text
    // just so (each line right after the LF that ends the one before, nothing cut from its start, no CR or
    // TAB), `text` views them there and linesInSource is set; the first line that breaks this copies them
    // into `lines`, a buffer the parser lends the open leaf, where the rest gather. A fenced code block's
    // first line becomes its info string and a paragraph loses its link reference definitions when they
    // are finished.
    std::wstring* lines = nullptr;
    // The finished node's lines, in the parsed text or kept in the parser's text chunks; a reader may cut
    // units off either end.
    std::wstring_view text;
    // Kept in the text chunks: a fenced code block's info string, unescaped; a footnote definition's
    // lower-cased label.
    std::wstring_view info;
    int32_t lineCount = 0;
    int32_t start = 1;
    int32_t markerOffset = 0;
    int32_t padding = 0;
    int32_t startLine = 0;
    int32_t fenceLength = 0;
    // Table: its columns' alignments, `columns` of them from firstColumn on in BlockParser::columnPool,
    // and the empty cells its short rows will be given.
    uint32_t firstColumn = 0;
    uint32_t columns = 0;
    uint32_t paddedCells = 0;
    uint32_t chunk = 0;                  // the arena chunk that holds the node
    uint32_t textChunk = kNoTextChunk;  // the text chunk that holds its text or info string, if any
    static constexpr uint32_t kNoTextChunk = UINT32_MAX;
    // ASCII marker characters, in 16 bits wherever wchar_t is wider.
    char16_t bulletChar = 0;
    char16_t delimiter = 0;
    char16_t fenceChar = 0;
    uint8_t level = 0;
    uint8_t fenceOffset = 0;
    BlockNodeKind kind = BlockNodeKind::Document;
    HtmlBlockKind htmlType = HtmlBlockKind::None;
    // Flags of one bit each, in one byte: a parse holds a node for every block of the document at once.
    bool open : 1;
    bool lastLineBlank : 1;
    bool lastLineChecked : 1;
    bool ordered : 1;
    bool tight : 1;
    bool fenced : 1;
    bool linesInSource : 1;

    BlockNode()
        : open(true), lastLineBlank(false), lastLineChecked(false), ordered(false), tight(true), fenced(false),
          linesInSource(false) {}

    // Takes the child out of this node's list; the child itself stays in the arena.
    void RemoveChild(BlockNode* child);
};

struct BlockParser {
    BlockNode* root = nullptr;
    LinkReferenceMap references;
    BlockNode* tip = nullptr;
    BlockNode* oldTip = nullptr;
    BlockNode* lastMatchedContainer = nullptr;
    std::wstring_view source;  // the text being parsed
    // The line being read: a range of the source, or of expandedLine when it held a TAB or U+0000.
    std::wstring_view line;
    std::wstring expandedLine;
    // The open leaf's lines, unless they stand in the source, gather in one buffer that is lent from leaf
    // to leaf and keeps its memory; such a finished leaf's text is copied into the text chunks, one after
    // another, so that thousands of texts cost a handful of allocations. A chunk goes with the last node
    // whose text it holds. Only one leaf is open at a time; should another be, it gets a spare buffer.
    std::wstring lentText;
    std::list<std::wstring> spareLines;  // a list: an empty one allocates nothing
    std::wstring infoText;  // a fence's info string while it is unescaped
    BlockNode* lentTo = nullptr;
    std::vector<std::unique_ptr<wchar_t[]>> textChunks;
    std::vector<uint32_t> textLive;  // nodes whose text each chunk holds, not yet released
    std::vector<size_t> textCapacities;  // units of each chunk
    size_t textUsed = 0;             // units taken from the last chunk
    size_t textCapacity = 0;         // units of the last chunk
    size_t offset = 0;
    size_t nextNonspace = 0;
    size_t indent = 0;
    bool blank = false;
    bool indented = false;
    bool allClosed = true;
    int32_t lineNumber = 0;
    // The columns of the delimiter row being tried and the header row of a table being started, reused.
    std::vector<Alignment> alignmentPool;
    std::wstring headerPool;
    std::vector<Alignment> columnPool;  // the columns of every table, one after another
    std::vector<BlockNode*> footnoteDefinitions;  // in the order they start
    std::vector<const BlockNode*> removed;        // paragraphs of link reference definitions only
    // Every node of the parse, in chunks that never move. A chunk goes as soon as each node it gave out is
    // released, so that the nodes of a document that is being built from them need not all stand at once.
    std::vector<std::unique_ptr<BlockNode[]>> arena;
    std::vector<uint32_t> arenaLive;  // nodes of each chunk not yet released
    size_t arenaUsed = 0;             // nodes taken from the last chunk
    size_t arenaCapacity = 0;         // nodes of the last chunk
    size_t chunkBytes = 0;            // what the arena's and the text's chunks hold
    size_t blockBytesFore = 0;  // what the blocks of the nodes added so far will take in the document, about
    // The document the parse is read into, whose ceiling (DocumentFull) ends the parse early with what the
    // parser holds counted beside it (on top of readerBase, what other readers hold); null for none.
    Document* document = nullptr;
    size_t readerBase = 0;
    bool stopped = false;  // DocumentFull was true once: nothing more becomes a block

    // The nodes' texts may view the text, which must outlive them.
    void Parse(std::wstring_view text);
    void IncorporateLine();  // the line in `line`
    int Continue(BlockNode& node);
    int TryStart(BlockStarter starter, BlockNode& container);
    void CloseUnmatched();
    int StartBlockQuote(BlockNode& container);
    int StartAtxHeading(BlockNode& container);
    int StartFencedCode(BlockNode& container);
    int StartHtmlBlock(BlockNode& container);
    int StartSetextHeading(BlockNode& container);
    int StartTable(BlockNode& container);
    int StartThematicBreak(BlockNode& container);
    int StartListItem(BlockNode& container);
    int StartFootnoteDefinition(BlockNode& container);
    int StartIndentedCode(BlockNode& container);
    BlockNode* NewNode(BlockNodeKind kind);
    // The bytes the parse holds: its nodes, their texts, the lines of the open leaf and the link reference
    // definitions. The lent buffer counts twice: the finished leaf's copy of its lines stands beside it.
    size_t HeldBytes() const {
        return chunkBytes + references.bytes + columnPool.capacity() * sizeof(Alignment) +
               2 * lentText.capacity() * sizeof(wchar_t);
    }
    // Whether the document, with what the parse holds, is at its ceiling: while the text is read, with
    // room kept for the blocks of the nodes made (ParseFull), and while the nodes become blocks.
    bool ParseFull();
    bool DocumentFull();
    // The node is not needed any more (nor read again, not even its links); once the parse is over only.
    void Release(const BlockNode* node);
    // The node and everything below it.
    void ReleaseTree(const BlockNode* node);
    BlockNode* AddChild(BlockNodeKind kind);
    void AddLine();
    void Finalize(BlockNode* node);
    // The finished node's lines from unit skip on become its text (copied into the text chunks unless they
    // stand in the source) and a fenced code block's info string is kept; its buffer goes back to the parser.
    void KeepText(BlockNode* node, size_t skip = 0, std::wstring_view info = {});
    // Copies first and then second into the text chunks, counted against the node (once per node); returns
    // where first went.
    wchar_t* KeepUnits(BlockNode* node, std::wstring_view first, std::wstring_view second);
};

// A table node's column.
inline Alignment ColumnAlignment(const BlockParser& parser, const BlockNode& table, size_t column) {
    return parser.columnPool[table.firstColumn + column];
}

// Appends one line to the open node's lines: a view when it goes on where they end in the source.
void AppendLine(BlockNode& node, std::wstring_view line, std::wstring_view source);
// The open node's lines.
std::wstring_view Lines(const BlockNode& node);
// Keeps units [from, to) of the open node's lines.
void CutLines(BlockNode& node, size_t from, size_t to);
// The node's last line, and its removal.
std::wstring_view LastLine(const BlockNode& node);
void DropLastLine(BlockNode& node);

// TABs become spaces (stops every 4 units), U+0000 becomes U+FFFD; other lines come back unchanged.
std::wstring ExpandTabs(std::wstring line);
// The same into out (its memory reused), when the line holds a TAB or U+0000; false, out untouched, when not.
bool ExpandTabsInto(std::wstring_view line, std::wstring& out);
