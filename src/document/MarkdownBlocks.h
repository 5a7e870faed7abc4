// MarkdownBlocks.h - the block structure of a Markdown text.
//
// Follows the block part of CommonMark 0.31.2 (its parsing strategy: continue the open blocks, start new
// ones, lazy paragraph continuation) with the tables and footnote definitions of GitHub Flavored Markdown.
// Inline content stays raw text; link reference definitions go into the parser's map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Document.h"
#include "MarkdownScan.h"
#include "MarkdownTable.h"

enum class BlockNodeKind : int32_t {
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

struct BlockNode {
    BlockNodeKind kind = BlockNodeKind::Document;
    BlockNode* parent = nullptr;
    std::vector<std::unique_ptr<BlockNode>> children;
    bool open = true;
    bool lastLineBlank = false;
    bool lastLineChecked = false;
    // The node's lines, each after the first following one LF, in one string: a node's text is built once,
    // not copied line by line into a list and joined again. A fenced code block loses its first line (the
    // info string) and a paragraph its link reference definitions when they are finished.
    std::wstring text;
    int32_t lineCount = 0;
    bool ordered = false;
    bool tight = true;
    bool fenced = false;
    wchar_t bulletChar = 0;
    wchar_t delimiter = 0;
    wchar_t fenceChar = 0;
    int32_t start = 1;
    int32_t markerOffset = 0;
    int32_t padding = 0;
    int32_t startLine = 0;
    int32_t level = 0;
    int32_t fenceLength = 0;
    int32_t fenceOffset = 0;
    HtmlBlockKind htmlType = HtmlBlockKind::None;
    std::vector<Alignment> alignments;
    size_t paddedCells = 0;  // table: empty cells its short rows will be given
    std::wstring info;  // fenced code: the info string; footnote definition: its lower-cased label
};

struct BlockParser {
    std::unique_ptr<BlockNode> root;
    LinkReferenceMap references;
    BlockNode* tip = nullptr;
    BlockNode* oldTip = nullptr;
    BlockNode* lastMatchedContainer = nullptr;
    std::wstring line;
    size_t offset = 0;
    size_t nextNonspace = 0;
    size_t indent = 0;
    bool blank = false;
    bool indented = false;
    bool allClosed = true;
    int32_t lineNumber = 0;
    // Paragraphs that turned out to hold only link reference definitions; kept alive until the parse ends
    // because the line walk may still hold a pointer to them.
    std::vector<std::unique_ptr<BlockNode>> discarded;

    void Parse(const std::wstring& text);
    void IncorporateLine(std::wstring preparedLine);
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
    BlockNode* AddChild(BlockNodeKind kind);
    void AddLine();
    void Finalize(BlockNode* node);
};

// Appends one line to the node's text.
void AppendLine(BlockNode& node, std::wstring_view line);
// The node's last line, and its removal.
std::wstring_view LastLine(const BlockNode& node);
void DropLastLine(BlockNode& node);

// TABs become spaces (stops every 4 units), U+0000 becomes U+FFFD; other lines come back unchanged.
std::wstring ExpandTabs(std::wstring line);
// The same into out (its memory reused), when the line holds a TAB or U+0000; false, out untouched, when not.
bool ExpandTabsInto(std::wstring_view line, std::wstring& out);
