// MarkdownInline.h - the inline phase of the Markdown reader.
//
// Parses the text of one paragraph, heading or table cell into a small tree of InlineNodes: text, breaks,
// code spans, emphasis, links, images, raw HTML and footnote references. Follows the inline part of the
// CommonMark 0.31.2 reference algorithm (delimiter stack, bracket stack, emphasis with the rule of 3) with
// the GitHub Flavored Markdown strikethrough, footnote references and extended autolinks.
//
// All nodes of one parse live in one list and refer to each other by index; nodes are only detached,
// never removed. Node 0 is the root. The tree may be as deep as the text is long (nested emphasis and
// images), so whoever walks it should do so without recursion (NextInlineNode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/MarkdownScan.h"

enum class InlineNodeKind : int32_t {
    Root = 0,
    Text = 1,
    SoftBreak = 2,
    HardBreak = 3,
    Code = 4,
    Emphasis = 5,
    Strong = 6,
    Strikethrough = 7,
    Link = 8,
    Image = 9,
    RawHtml = 10,
    FootnoteRef = 11,
};

// Nodes of one parse. A node takes 36 bytes and a paragraph of nothing but '[' or "*_" makes one or two per
// unit: the bound keeps such a paragraph near 150 MB, while real prose (a node for every six units or
// more) keeps its formatting up to paragraphs of 20 MB. The text after the bound stays literal.
constexpr size_t kMaxInlineNodes = size_t(1) << 22;

// Bit of InlineNode::textStart: the text lies in the parser's `owned` buffer rather than in its input.
constexpr uint32_t kOwnedText = 0x80000000u;

// A node's text is a range of units, most often of the parser's input (InlineParser::Text gives it); only
// texts the parser makes itself (decoded references, code spans across lines, texts merged from pieces
// that were not adjacent) lie in its `owned` buffer. Destinations and titles lie in InlineParser::targets.
struct InlineNode {
    InlineNodeKind kind = InlineNodeKind::Text;
    uint32_t textStart = 0;  // Text: the characters; Code: the content; RawHtml: the tag; FootnoteRef: the label
    uint32_t textLength = 0;
    int32_t target = -1;  // Link, Image: index into InlineParser::targets; FootnoteRef: the footnote number
    int32_t parent = -1;
    int32_t firstChild = -1;
    int32_t lastChild = -1;
    int32_t prev = -1;
    int32_t next = -1;
};

// The destination and title of a link or image: ranges of InlineParser::targetText, or for a destination
// that stands in the parsed text as it is, of that text.
struct InlineTarget {
    uint32_t urlStart = 0;
    uint32_t urlLength = 0;
    uint32_t titleStart = 0;
    uint32_t titleLength = 0;
    bool urlInText = false;
};

// One run of '*', '_' or '~'.
struct Delimiter {
    wchar_t ch = 0;
    int32_t count = 0;      // delimiters of the run not yet used
    int32_t origCount = 0;  // length of the run
    int32_t node = -1;      // the Text node holding the run
    int32_t prev = -1;
    int32_t next = -1;
    bool canOpen = false;
    bool canClose = false;
};

// One '[' or "![".
struct Bracket {
    int32_t node = -1;           // the Text node "[" or "!["
    int32_t prev = -1;           // the bracket below
    int32_t prevDelimiter = -1;  // the topmost delimiter when this bracket was pushed
    size_t position = 0;         // index of the '[' in the text
    bool image = false;
    bool active = true;
    bool bracketAfter = false;   // another bracket was pushed after this one
};

// The footnote labels of one Markdown parse. The renderer enters every defined label (lower-cased) with
// number 0; the inline parser numbers them in the order in which they are first referenced.
struct FootnoteNumbers {
    std::unordered_map<std::wstring, int32_t> numbers;
    int32_t count = 0;                    // the last number given
    std::vector<const std::wstring*> byNumber;  // the key of numbers given n is byNumber[n - 1]
};

struct InlineHorizons;

struct InlineParser {
    InlineCursor cursor;
    std::vector<InlineNode> nodes;
    const LinkReferenceMap& references;
    FootnoteNumbers& footnotes;
    std::vector<Delimiter> delimiters;
    int32_t lastDelimiter = -1;
    std::vector<Bracket> brackets;
    int32_t lastBracket = -1;
    std::vector<InlineTarget> targets;
    std::wstring targetText;  // the destinations and titles of `targets`, one after another
    std::wstring owned;       // the texts of nodes that are not ranges of the input
    std::wstring linkUrl, linkTitle;  // the destination and title being read

    // The text must outlive the parser, and should already be stripped of trailing white space.
    InlineParser(std::wstring_view text, const LinkReferenceMap& refs, FootnoteNumbers& notes,
                 InlineHorizons* lent = nullptr);
    ~InlineParser();

    // Parses the whole text into the tree under node 0.
    void Parse();

    // The node's text; valid until the next text is added to `owned`.
    std::wstring_view Text(int32_t node) const;
    // A new target of the prefix followed by the URL, and the title; returns its index.
    int32_t AddTarget(std::wstring_view urlPrefix, std::wstring_view url, std::wstring_view title);
    // A target's destination and title; valid until the next target is added.
    std::wstring_view TargetUrl(int32_t target) const;
    std::wstring_view TargetTitle(int32_t target) const;

    int32_t NewNode(InlineNodeKind kind, size_t start = 0, size_t length = 0);
    // A node whose text is a copy in `owned`.
    int32_t NewOwnedNode(InlineNodeKind kind, std::wstring_view text);
    void Unlink(int32_t node);
    void AppendChild(int32_t parent, int32_t child);
    void InsertAfter(int32_t node, int32_t newNode);
    // A Text node of the input's units [start, start + length).
    int32_t AppendText(int32_t parent, size_t start, size_t length);
    int32_t AppendOwnedText(int32_t parent, std::wstring_view text);

    void ParseOne(int32_t parent);
    void HandleNewline(int32_t parent);
    void HandleBackslash(int32_t parent);
    void HandleBackticks(int32_t parent);
    void HandleDelimiterRun(int32_t parent, wchar_t c);
    void HandleCloseBracket(int32_t parent);
    bool HandleFootnoteReference(int32_t parent);
    void HandleEntity(int32_t parent);
    void HandleLessThan(int32_t parent);
    void AppendAutolink(int32_t parent, std::wstring_view scheme, std::wstring_view url, size_t textStart,
                        size_t textLength);
    void PushBracket(int32_t node, size_t position, bool image);

    void ProcessEmphasis(int32_t stackBottom);
    void MergeTextNodes(int32_t node);
    void LinkifyChildren(int32_t node);
    int32_t LinkifyText(int32_t node);

    // What keeps hostile input linear (MarkdownInlineInternal.h); a reader parsing text after text lends
    // the parser one, so that its lists are reused.
    InlineHorizons* horizons = nullptr;
    std::unique_ptr<InlineHorizons> ownHorizons;

    bool BracketActive(int32_t bracket) const;
    size_t FindBacktickCloser(size_t after, size_t length);
    bool HtmlConstructMayEnd(size_t at);
    void RemoveDelimiter(int32_t delimiter);
    void PopBracket();
};

// The node after this one in document order (its first child, else its next sibling, else the next
// sibling of the nearest ancestor that has one), staying inside the subtree of root; -1 at its end. With
// skipChildren the node's own children are passed over.
int32_t NextInlineNode(const std::vector<InlineNode>& nodes, int32_t node, int32_t root, bool skipChildren = false);
