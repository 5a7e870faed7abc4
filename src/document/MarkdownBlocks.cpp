#include "MarkdownBlocks.h"

#include <algorithm>

#include "Entities.h"
#include "MarkdownTable.h"

namespace {

// Containers (quotes, lists, items, footnote definitions) nest at most this deep; a marker that would go
// deeper stays paragraph text, so that every later walk over the tree has a bounded depth.
constexpr int kMaxNestingDepth = 64;
// An ordered list marker has at most this many digits.
constexpr size_t kMaxListDigits = 9;
// A table row shorter than the header is padded with empty cells. Without a cap a wide header followed by
// many one-character rows would turn a few megabytes into billions of cells; a row that would go past the
// cap ends the table instead (as cmark-gfm limits its auto-completed cells).
constexpr size_t kMaxPaddedTableCells = size_t(1) << 19;
constexpr int kTabStop = 4;
constexpr size_t kCodeIndent = 4;
// What the blocks of one node take in the document, about: a block and a span of text. A list item takes
// a block and its paragraph a span: an item of one paragraph holds its spans itself.
constexpr size_t kNodeBytes = sizeof(Block) + sizeof(InlineSpan);

enum StartResult { kNoStart = 0, kContainerStarted = 1, kLeafStarted = 2 };
enum ContinueResult { kMatched = 0, kNotMatched = 1, kLineConsumed = 2 };

bool CanContain(BlockNodeKind parent, BlockNodeKind child) {
    switch (parent) {
        case BlockNodeKind::Document:
        case BlockNodeKind::BlockQuote:
        case BlockNodeKind::ListItem:
        case BlockNodeKind::FootnoteDefinition: return child != BlockNodeKind::ListItem;
        case BlockNodeKind::List: return child == BlockNodeKind::ListItem;
        default: return false;
    }
}

bool IsMaybeSpecial(wchar_t c) {
    switch (c) {
        case L'#': case L'`': case L'~': case L'*': case L'+': case L'_': case L'=': case L'<': case L'>':
        case L'-': case L'|': case L':': case L'[':
            return true;
        default: return IsAsciiDigit(c);
    }
}

int Depth(const BlockNode* node) {
    int depth = 0;
    for (; node && depth <= kMaxNestingDepth; node = node->parent) ++depth;
    return depth;
}

// A run of c from pos: its length.
size_t RunLength(std::wstring_view s, size_t pos, wchar_t c) {
    size_t e = pos;
    while (e < s.size() && s[e] == c) ++e;
    return e - pos;
}

bool OnlySpacesFrom(std::wstring_view s, size_t pos) {
    for (; pos < s.size(); ++pos) {
        if (s[pos] != L' ') return false;
    }
    return true;
}

bool HasContent(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c != L' ' && c != L'\n'; });
}

// List tightness memo walk: true when the node or its last descendants through lists and items ended
// with a blank line.
bool EndsWithBlankLine(BlockNode* node) {
    while (node) {
        if (node->lastLineBlank) return true;
        bool descend = !node->lastLineChecked &&
                       (node->kind == BlockNodeKind::List || node->kind == BlockNodeKind::ListItem);
        node->lastLineChecked = true;
        if (!descend || !node->lastChild) break;
        node = node->lastChild;
    }
    return false;
}

}  // namespace

void AppendLine(BlockNode& node, std::wstring_view line, std::wstring_view source) {
    const bool inSource = IsWithin(line, source);
    if (node.lineCount == 0 && inSource) {
        node.text = line;
        node.linesInSource = true;
        node.lineCount = 1;
        return;
    }
    if (node.linesInSource) {
        // The LF between them is in the source too, since both lines are.
        const wchar_t* end = node.text.data() + node.text.size();
        if (inSource && line.data() == end + 1 && *end == L'\n') {
            node.text = std::wstring_view(node.text.data(), node.text.size() + 1 + line.size());
            ++node.lineCount;
            return;
        }
        node.lines->assign(node.text.data(), node.text.size());
        node.text = {};
        node.linesInSource = false;
    }
    if (node.lineCount++ > 0) node.lines->push_back(L'\n');
    node.lines->append(line.data(), line.size());
}

std::wstring_view Lines(const BlockNode& node) {
    if (node.linesInSource) return node.text;
    return node.lines ? std::wstring_view(*node.lines) : std::wstring_view();
}

void CutLines(BlockNode& node, size_t from, size_t to) {
    if (node.linesInSource) {
        node.text = node.text.substr(from, to - from);
    } else if (node.lines) {
        node.lines->erase(to);
        node.lines->erase(0, from);
    }
}

std::wstring_view LastLine(const BlockNode& node) {
    const std::wstring_view lines = Lines(node);
    const size_t lf = lines.rfind(L'\n');
    return lf == std::wstring_view::npos ? lines : lines.substr(lf + 1);
}

void DropLastLine(BlockNode& node) {
    if (node.lineCount == 0) return;
    const size_t lf = Lines(node).rfind(L'\n');
    CutLines(node, 0, lf == std::wstring_view::npos ? 0 : lf);
    if (--node.lineCount == 0) node.linesInSource = false;
}

std::wstring ExpandTabs(std::wstring line) {
    std::wstring out;
    return ExpandTabsInto(line, out) ? out : line;
}

bool ExpandTabsInto(std::wstring_view line, std::wstring& out) {
    // Two vectorized searches beat one test of both units per unit; most lines hold neither.
    if (line.find(L'\t') == std::wstring_view::npos && line.find(L'\0') == std::wstring_view::npos) return false;
    out.clear();
    out.reserve(line.size() + 8);
    for (wchar_t c : line) {
        if (c == L'\t') {
            out.append(kTabStop - out.size() % kTabStop, L' ');
        } else if (c == 0) {
            out.push_back(wchar_t(0xFFFD));
        } else {
            out.push_back(c);
        }
    }
    return true;
}

void BlockParser::Parse(std::wstring_view text) {
    arena.clear();
    arenaLive.clear();
    arenaUsed = arenaCapacity = 0;
    chunkBytes = blockBytesFore = 0;
    columnPool.clear();
    spareLines.clear();
    textChunks.clear();
    textLive.clear();
    textCapacities.clear();
    textUsed = textCapacity = 0;
    root = NewNode(BlockNodeKind::Document);
    references.clear();
    // The definitions may take a quarter of what the document may hold; the nodes and blocks the rest.
    references.ceiling = document ? document->memoryCeiling / 4 : SIZE_MAX;
    footnoteDefinitions.clear();
    removed.clear();
    lentTo = nullptr;
    stopped = false;
    source = text;
    tip = oldTip = lastMatchedContainer = root;
    lineNumber = 0;
    allClosed = true;

    // A line is read where it stands in the text. One pass over it finds its end and whether it holds a TAB
    // or U+0000 (most units pass a single comparison); only such a line is copied, expanded, into a buffer
    // that keeps its memory from line to line.
    size_t start = 0;
    const size_t n = text.size();
    while (start < n) {
        // At the document's ceiling the text ends here, as if nothing came after it.
        if (document && ParseFull()) break;
        size_t end = start;
        bool expand = false;
        for (; end < n; ++end) {
            const wchar_t c = text[end];
            if (c > L'\n') continue;
            if (c == L'\n') break;
            expand = expand || c == L'\t' || c == 0;
        }
        size_t length = end - start;
        if (length > 0 && text[end - 1] == L'\r') --length;
        line = text.substr(start, length);
        if (expand && ExpandTabsInto(line, expandedLine)) line = expandedLine;
        IncorporateLine();
        start = end + 1;
    }
    while (tip) Finalize(tip);
    if (document && references.full) document->truncated = true;
    // Nothing points to the paragraphs that were taken out any more, and no line is read again.
    for (const BlockNode* node : removed) Release(node);
    removed.clear();
    line = {};
    std::wstring().swap(expandedLine);
    std::wstring().swap(lentText);
    std::wstring().swap(infoText);
}

void BlockParser::IncorporateLine() {
    ++lineNumber;
    oldTip = tip;
    offset = 0;

    auto findNextNonspace = [this] {
        nextNonspace = offset;
        while (nextNonspace < line.size() && line[nextNonspace] == L' ') ++nextNonspace;
        indent = nextNonspace - offset;
        blank = nextNonspace >= line.size();
        indented = indent >= kCodeIndent;
    };

    BlockNode* container = root;
    while (container->lastChild && container->lastChild->open) {
        BlockNode* child = container->lastChild;
        findNextNonspace();
        int result = Continue(*child);
        if (result == kLineConsumed) return;
        if (result == kNotMatched) break;
        container = child;
    }

    allClosed = container == oldTip;
    lastMatchedContainer = container;

    if (container->kind != BlockNodeKind::CodeBlock && container->kind != BlockNodeKind::HtmlBlock) {
        for (;;) {
            findNextNonspace();
            if (!indented && (blank || !IsMaybeSpecial(line[nextNonspace]))) {
                offset = nextNonspace;
                break;
            }
            int result = kNoStart;
            for (int starter = 0; starter < kBlockStarterCount && result == kNoStart; ++starter) {
                result = TryStart(static_cast<BlockStarter>(starter), *container);
            }
            if (result == kNoStart) {
                offset = nextNonspace;
                break;
            }
            container = tip;
            if (result == kLeafStarted) break;
        }
    }

    if (!allClosed && !blank && tip->kind == BlockNodeKind::Paragraph) {
        AddLine();
        return;
    }

    if (!allClosed) {
        while (oldTip != lastMatchedContainer) {
            BlockNode* parent = oldTip->parent;
            Finalize(oldTip);
            oldTip = parent;
        }
        allClosed = true;
    }

    if (blank && container->lastChild) container->lastChild->lastLineBlank = true;

    BlockNodeKind kind = container->kind;
    bool lastLineBlank =
        blank && !(kind == BlockNodeKind::BlockQuote || (kind == BlockNodeKind::CodeBlock && container->fenced) ||
                   (kind == BlockNodeKind::ListItem && !container->firstChild &&
                    container->startLine == lineNumber));
    for (BlockNode* n = container; n; n = n->parent) n->lastLineBlank = lastLineBlank;

    switch (kind) {
        case BlockNodeKind::Paragraph:
        case BlockNodeKind::CodeBlock:
        case BlockNodeKind::HtmlBlock: AddLine(); break;
        case BlockNodeKind::Table:
            if (!blank && offset < line.size()) AddLine();
            break;
        default:
            if (!blank && offset < line.size()) {
                AddChild(BlockNodeKind::Paragraph);
                offset = nextNonspace;
                AddLine();
                container = tip;
            }
            break;
    }

    if (kind == BlockNodeKind::HtmlBlock) {
        bool ends = false;
        switch (container->htmlType) {
            case HtmlBlockKind::RawText:
                ends = FindFolded(line, L"</script>", offset) != std::wstring::npos ||
                       FindFolded(line, L"</pre>", offset) != std::wstring::npos ||
                       FindFolded(line, L"</textarea>", offset) != std::wstring::npos ||
                       FindFolded(line, L"</style>", offset) != std::wstring::npos;
                break;
            case HtmlBlockKind::Comment: ends = line.find(L"-->", offset) != std::wstring::npos; break;
            case HtmlBlockKind::ProcessingInstruction: ends = line.find(L"?>", offset) != std::wstring::npos; break;
            case HtmlBlockKind::Declaration: ends = line.find(L'>', offset) != std::wstring::npos; break;
            case HtmlBlockKind::Cdata: ends = line.find(L"]]>", offset) != std::wstring::npos; break;
            default: break;  // the other kinds end at a blank line
        }
        if (ends) Finalize(container);
    }
}

int BlockParser::Continue(BlockNode& node) {
    switch (node.kind) {
        case BlockNodeKind::Document:
        case BlockNodeKind::List: return kMatched;
        case BlockNodeKind::BlockQuote:
            if (indented || nextNonspace >= line.size() || line[nextNonspace] != L'>') return kNotMatched;
            offset = nextNonspace + 1;
            if (offset < line.size() && line[offset] == L' ') ++offset;
            return kMatched;
        case BlockNodeKind::ListItem:
        case BlockNodeKind::FootnoteDefinition: {
            if (blank) {
                if (!node.firstChild) return kNotMatched;
                offset = nextNonspace;
                return kMatched;
            }
            size_t needed = static_cast<size_t>(node.markerOffset + node.padding);
            if (indent < needed) return kNotMatched;
            offset = std::min(offset + needed, line.size());
            return kMatched;
        }
        case BlockNodeKind::Paragraph: return blank ? kNotMatched : kMatched;
        case BlockNodeKind::Table: {
            if (blank) return kNotMatched;
            const size_t columns = node.columns;
            const size_t cells = CountTableCells(line, nextNonspace);
            const size_t padded = node.paddedCells + (cells < columns ? columns - cells : 0);
            if (padded > kMaxPaddedTableCells) return kNotMatched;
            node.paddedCells = padded;
            return kMatched;
        }
        case BlockNodeKind::Heading:
        case BlockNodeKind::ThematicBreak: return kNotMatched;
        case BlockNodeKind::CodeBlock:
            if (node.fenced) {
                if (indent <= 3 && nextNonspace < line.size() && line[nextNonspace] == node.fenceChar) {
                    size_t run = RunLength(line, nextNonspace, node.fenceChar);
                    if (run >= static_cast<size_t>(node.fenceLength) && OnlySpacesFrom(line, nextNonspace + run)) {
                        Finalize(&node);
                        return kLineConsumed;
                    }
                }
                for (int i = 0; i < node.fenceOffset && offset < line.size() && line[offset] == L' '; ++i) ++offset;
                return kMatched;
            }
            if (indent >= kCodeIndent) {
                offset = std::min(offset + kCodeIndent, line.size());
                return kMatched;
            }
            if (blank) {
                offset = nextNonspace;
                return kMatched;
            }
            return kNotMatched;
        case BlockNodeKind::HtmlBlock:
            return blank && (node.htmlType == HtmlBlockKind::BlockName || node.htmlType == HtmlBlockKind::LoneTag)
                       ? kNotMatched
                       : kMatched;
    }
    return kNotMatched;
}

// Closes the open blocks the line did not continue, once a new block is known to start.
void BlockParser::CloseUnmatched() {
    if (allClosed) return;
    while (oldTip != lastMatchedContainer) {
        BlockNode* parent = oldTip->parent;
        Finalize(oldTip);
        oldTip = parent;
    }
    allClosed = true;
}

// Each starter looks at the line from nextNonspace and, when its block starts there, closes what the line
// did not continue, adds the block and returns whether it was a container or a leaf; otherwise it changes
// nothing and returns kNoStart.

// A block quote marker.
int BlockParser::StartBlockQuote(BlockNode& container) {
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indented || c != L'>' || Depth(&container) >= kMaxNestingDepth) return kNoStart;
    offset = nextNonspace + 1;
    if (offset < line.size() && line[offset] == L' ') ++offset;
    CloseUnmatched();
    AddChild(BlockNodeKind::BlockQuote);
    return kContainerStarted;
}

// An ATX heading: one to six '#'.
int BlockParser::StartAtxHeading(BlockNode&) {
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indented || c != L'#') return kNoStart;
    size_t run = RunLength(line, nextNonspace, L'#');
    size_t after = nextNonspace + run;
    if (run > 6 || (after < line.size() && line[after] != L' ')) return kNoStart;
    CloseUnmatched();
    BlockNode* heading = AddChild(BlockNodeKind::Heading);
    heading->level = static_cast<uint8_t>(run);
    std::wstring_view content = TrimmedAsciiSpace(line.substr(after));
    if (content.find_first_not_of(L'#') == std::wstring_view::npos) {
        content = {};
    } else {
        size_t hashes = content.size();
        while (hashes > 0 && content[hashes - 1] == L'#') --hashes;
        if (hashes < content.size() && hashes > 0 && content[hashes - 1] == L' ') {
            content = TrimmedAsciiSpace(content.substr(0, hashes));
        }
    }
    AppendLine(*heading, content, source);
    offset = line.size();
    return kLeafStarted;
}

// A code fence of three or more '`' or '~'.
int BlockParser::StartFencedCode(BlockNode&) {
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indented || (c != L'`' && c != L'~')) return kNoStart;
    size_t run = RunLength(line, nextNonspace, c);
    if (run < 3) return kNoStart;
    if (c == L'`' && line.find(L'`', nextNonspace + run) != std::wstring::npos) return kNoStart;
    CloseUnmatched();
    BlockNode* code = AddChild(BlockNodeKind::CodeBlock);
    code->fenced = true;
    code->fenceChar = c;
    code->fenceLength = static_cast<int32_t>(run);
    code->fenceOffset = static_cast<uint8_t>(indent);
    offset = nextNonspace + run;
    return kLeafStarted;
}

// An HTML block, by the first of the seven start conditions that holds.
int BlockParser::StartHtmlBlock(BlockNode& container) {
    const bool inParagraph = container.kind == BlockNodeKind::Paragraph;
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indented || c != L'<') return kNoStart;
    const std::wstring_view rest = line.substr(nextNonspace);
    for (int k = static_cast<int>(HtmlBlockKind::RawText); k <= static_cast<int>(HtmlBlockKind::LoneTag); ++k) {
        const HtmlBlockKind kind = static_cast<HtmlBlockKind>(k);
        if (!IsHtmlBlockStart(kind, rest)) continue;
        if (kind == HtmlBlockKind::LoneTag &&
            (inParagraph || (!allClosed && !blank && tip->kind == BlockNodeKind::Paragraph))) {
            return kNoStart;
        }
        CloseUnmatched();
        BlockNode* html = AddChild(BlockNodeKind::HtmlBlock);
        html->htmlType = kind;
        return kLeafStarted;
    }
    return kNoStart;
}

// A setext underline below a paragraph.
int BlockParser::StartSetextHeading(BlockNode& container) {
    const bool inParagraph = container.kind == BlockNodeKind::Paragraph;
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indented || !inParagraph || (c != L'=' && c != L'-')) return kNoStart;
    size_t run = RunLength(line, nextNonspace, c);
    if (!OnlySpacesFrom(line, nextNonspace + run)) return kNoStart;
    CloseUnmatched();
    const std::wstring_view text = Lines(container);
    const size_t definitions = ReadLinkReferenceDefinitions(text, references);
    if (!HasContent(text.substr(definitions))) {
        CutLines(container, 0, 0);
        container.lineCount = 0;
        container.linesInSource = false;
        return kNoStart;
    }
    container.kind = BlockNodeKind::Heading;
    container.level = c == L'=' ? 1 : 2;
    const std::wstring_view heading = TrimmedAsciiSpace(text.substr(definitions));
    const size_t headingStart = static_cast<size_t>(heading.data() - text.data());
    CutLines(container, headingStart, headingStart + heading.size());
    container.lineCount = 1;
    offset = line.size();
    return kLeafStarted;
}

// A table delimiter row below a paragraph whose last line has as many cells: that line becomes the header.
int BlockParser::StartTable(BlockNode& container) {
    const bool inParagraph = container.kind == BlockNodeKind::Paragraph;
    if (indented || !inParagraph || container.lineCount == 0) return kNoStart;
    std::vector<Alignment>& alignments = alignmentPool;
    if (!ParseTableDelimiterRow(line.substr(nextNonspace), alignments)) return kNoStart;
    if (CountTableCells(LastLine(container), 0) != alignments.size()) return kNoStart;
    // The header row stays where it is in the source; one in the paragraph's buffer is copied, since that
    // buffer is finished below and lent on to the table.
    std::wstring_view header = LastLine(container);
    if (!container.linesInSource) header = headerPool.assign(header.data(), header.size());
    CloseUnmatched();
    DropLastLine(container);
    BlockNode* table = AddChild(BlockNodeKind::Table);
    table->firstColumn = static_cast<uint32_t>(columnPool.size());
    table->columns = static_cast<uint32_t>(alignments.size());
    columnPool.insert(columnPool.end(), alignments.begin(), alignments.end());
    AppendLine(*table, header, source);
    offset = line.size();
    return kLeafStarted;
}

// A thematic break of three or more '*', '-' or '_'.
int BlockParser::StartThematicBreak(BlockNode&) {
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indented || (c != L'*' && c != L'-' && c != L'_')) return kNoStart;
    size_t count = 0;
    for (size_t i = nextNonspace; i < line.size(); ++i) {
        if (line[i] == c) {
            ++count;
        } else if (line[i] != L' ') {
            return kNoStart;
        }
    }
    if (count < 3) return kNoStart;
    CloseUnmatched();
    AddChild(BlockNodeKind::ThematicBreak);
    offset = line.size();
    return kLeafStarted;
}

// A bullet or ordered list marker.
int BlockParser::StartListItem(BlockNode& container) {
    const bool inParagraph = container.kind == BlockNodeKind::Paragraph;
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indent > 3 || Depth(&container) >= kMaxNestingDepth - 1) return kNoStart;
    bool ordered = false;
    wchar_t bullet = 0, delimiter = 0;
    int32_t number = 1;
    size_t markerLength = 0;
    if (c == L'*' || c == L'+' || c == L'-') {
        bullet = c;
        markerLength = 1;
    } else if (IsAsciiDigit(c)) {
        size_t digits = 0;
        int64_t value = 0;
        while (nextNonspace + digits < line.size() && IsAsciiDigit(line[nextNonspace + digits])) {
            if (digits < kMaxListDigits + 1) value = value * 10 + (line[nextNonspace + digits] - L'0');
            ++digits;
        }
        if (digits > kMaxListDigits || nextNonspace + digits >= line.size()) return kNoStart;
        wchar_t d = line[nextNonspace + digits];
        if (d != L'.' && d != L')') return kNoStart;
        if (inParagraph && value != 1) return kNoStart;
        ordered = true;
        delimiter = d;
        number = static_cast<int32_t>(value);
        markerLength = digits + 1;
    } else {
        return kNoStart;
    }
    size_t afterMarker = nextNonspace + markerLength;
    if (afterMarker < line.size() && line[afterMarker] != L' ') return kNoStart;
    if (inParagraph && OnlySpacesFrom(line, afterMarker)) return kNoStart;

    size_t markerOffset = indent;
    offset = afterMarker;
    size_t spaces = 0;
    while (spaces < 5 && offset + spaces < line.size() && line[offset + spaces] == L' ') ++spaces;
    size_t padding;
    if (spaces == 0 || spaces == 5 || offset + spaces >= line.size()) {
        padding = markerLength + 1;
        if (offset < line.size() && line[offset] == L' ') ++offset;
    } else {
        padding = markerLength + spaces;
        offset += spaces;
    }
    CloseUnmatched();
    if (tip->kind != BlockNodeKind::List || tip->ordered != ordered || tip->bulletChar != bullet ||
        tip->delimiter != delimiter) {
        BlockNode* list = AddChild(BlockNodeKind::List);
        list->ordered = ordered;
        list->bulletChar = bullet;
        list->delimiter = delimiter;
        list->start = number;
    }
    BlockNode* item = AddChild(BlockNodeKind::ListItem);
    item->markerOffset = static_cast<int32_t>(markerOffset);
    item->padding = static_cast<int32_t>(padding);
    return kContainerStarted;
}

// A footnote definition "[^label]:".
int BlockParser::StartFootnoteDefinition(BlockNode& container) {
    const wchar_t c = nextNonspace < line.size() ? line[nextNonspace] : 0;
    if (indented || c != L'[' || nextNonspace + 1 >= line.size() || line[nextNonspace + 1] != L'^') {
        return kNoStart;
    }
    if (Depth(&container) >= kMaxNestingDepth) return kNoStart;
    size_t labelStart = nextNonspace + 2;
    size_t close = line.find(L"]:", labelStart);
    if (close == std::wstring::npos || close == labelStart) return kNoStart;
    std::wstring label(line.substr(labelStart, close - labelStart));
    if (label.find_first_of(L" []") != std::wstring::npos) return kNoStart;
    CloseUnmatched();
    offset = close + 2;
    while (offset < line.size() && line[offset] == L' ') ++offset;
    BlockNode* definition = AddChild(BlockNodeKind::FootnoteDefinition);
    const std::wstring lowered = ToLowerCopy(std::move(label));
    definition->info = std::wstring_view(KeepUnits(definition, lowered, {}), lowered.size());
    footnoteDefinitions.push_back(definition);
    definition->padding = 4;
    definition->markerOffset = 0;
    return kContainerStarted;
}

// Indented code, which cannot interrupt a paragraph.
int BlockParser::StartIndentedCode(BlockNode&) {
    if (!indented || tip->kind == BlockNodeKind::Paragraph || blank) return kNoStart;
    offset = std::min(offset + kCodeIndent, line.size());
    CloseUnmatched();
    AddChild(BlockNodeKind::CodeBlock);
    return kLeafStarted;
}

int BlockParser::TryStart(BlockStarter starter, BlockNode& container) {
    using Starter = int (BlockParser::*)(BlockNode&);
    // In the order in which they are tried on a line.
    static constexpr Starter kStarters[kBlockStarterCount] = {
        &BlockParser::StartBlockQuote,    &BlockParser::StartAtxHeading,         &BlockParser::StartFencedCode,
        &BlockParser::StartHtmlBlock,     &BlockParser::StartSetextHeading,      &BlockParser::StartTable,
        &BlockParser::StartThematicBreak, &BlockParser::StartListItem,           &BlockParser::StartFootnoteDefinition,
        &BlockParser::StartIndentedCode,
    };
    return (this->*kStarters[static_cast<int>(starter)])(container);
}

namespace {

// The arena's chunks grow from a small first one, so that a document of a few blocks takes little memory
// and a long one few allocations.
constexpr size_t kFirstArenaChunk = 16, kSecondArenaChunk = 256, kLargestArenaChunk = 2048;

// The nodes of the arena's chunk of this index.
size_t ArenaChunkNodes(size_t chunk) {
    if (chunk == 0) return kFirstArenaChunk;
    size_t nodes = kSecondArenaChunk;
    for (size_t i = 1; i < chunk && nodes < kLargestArenaChunk; ++i) nodes *= 2;
    return std::min(nodes, kLargestArenaChunk);
}

}  // namespace

BlockNode* BlockParser::NewNode(BlockNodeKind kind) {
    if (arena.empty() || arenaUsed == arenaCapacity) {
        arenaCapacity = ArenaChunkNodes(arena.size());
        arena.push_back(std::make_unique<BlockNode[]>(arenaCapacity));
        arenaLive.push_back(0);
        chunkBytes += arenaCapacity * sizeof(BlockNode);
        arenaUsed = 0;
    }
    BlockNode* node = &arena.back()[arenaUsed++];
    node->kind = kind;
    node->chunk = static_cast<uint32_t>(arena.size() - 1);
    ++arenaLive.back();
    return node;
}

bool BlockParser::ParseFull() {
    // Room is kept for the blocks the nodes made will become, so that what was read still finds room in
    // the document while the nodes stand. A table's rows are not foreseen here; they stop at the ceiling
    // as they are made.
    document->readerBytes = readerBase + HeldBytes() + blockBytesFore;
    return ::DocumentFull(*document);
}

bool BlockParser::DocumentFull() {
    if (stopped) return true;
    document->readerBytes = readerBase + HeldBytes();
    stopped = ::DocumentFull(*document);
    return stopped;
}

void BlockParser::Release(const BlockNode* node) {
    const uint32_t text = node->textChunk;
    if (text != BlockNode::kNoTextChunk && --textLive[text] == 0) {
        chunkBytes -= textCapacities[text] * sizeof(wchar_t);
        textChunks[text].reset();
    }
    const uint32_t chunk = node->chunk;
    if (--arenaLive[chunk] == 0) {
        chunkBytes -= ArenaChunkNodes(chunk) * sizeof(BlockNode);
        arena[chunk].reset();
    }
}

void BlockParser::ReleaseTree(const BlockNode* node) {
    // Children first, each subtree walked down its first children and back up through its parents; the
    // node is released once nothing below it is read any more.
    const BlockNode* n = node;
    while (n->firstChild) n = n->firstChild;
    for (;;) {
        const bool last = n == node;
        const BlockNode* next = last ? nullptr : n->next;
        const BlockNode* up = n->parent;
        Release(n);
        if (last) return;
        if (!next) {
            n = up;
            continue;
        }
        n = next;
        while (n->firstChild) n = n->firstChild;
    }
}

void BlockNode::RemoveChild(BlockNode* child) {
    (child->prev ? child->prev->next : firstChild) = child->next;
    (child->next ? child->next->prev : lastChild) = child->prev;
    child->prev = child->next = nullptr;  // the parent stays: a walk up from the child may still pass it
}

BlockNode* BlockParser::AddChild(BlockNodeKind kind) {
    while (!CanContain(tip->kind, kind)) Finalize(tip);
    BlockNode* node = NewNode(kind);
    blockBytesFore += kind == BlockNodeKind::ListItem                                             ? sizeof(Block)
                      : kind == BlockNodeKind::Paragraph && tip->kind == BlockNodeKind::ListItem ? sizeof(InlineSpan)
                                                                                                  : kNodeBytes;
    node->parent = tip;
    node->startLine = lineNumber;
    node->prev = tip->lastChild;
    (tip->lastChild ? tip->lastChild->next : tip->firstChild) = node;
    tip->lastChild = node;
    tip = node;
    // Only one leaf is open at a time: the one just added, whose lines go into the lent buffer.
    const bool leaf = kind == BlockNodeKind::Paragraph || kind == BlockNodeKind::Heading ||
                      kind == BlockNodeKind::CodeBlock || kind == BlockNodeKind::HtmlBlock ||
                      kind == BlockNodeKind::Table;
    if (leaf && !lentTo) {
        node->lines = &lentText;
        lentTo = node;
    } else if (leaf) {
        node->lines = &spareLines.emplace_back();
    }
    return node;
}

void BlockParser::AddLine() {
    AppendLine(*tip, line.substr(std::min(offset, line.size())), source);
}

void BlockParser::Finalize(BlockNode* node) {
    node->open = false;
    tip = node->parent;
    switch (node->kind) {
        case BlockNodeKind::List: {
            for (BlockNode* item = node->firstChild; item && node->tight; item = item->next) {
                if (item->next && EndsWithBlankLine(item)) {
                    node->tight = false;
                    break;
                }
                for (BlockNode* sub = item->firstChild; sub && sub->next; sub = sub->next) {
                    if (EndsWithBlankLine(sub)) {
                        node->tight = false;
                        break;
                    }
                }
            }
            break;
        }
        case BlockNodeKind::Paragraph: {
            const std::wstring_view text = Lines(*node);
            // Most paragraphs that start with '[' start with a link, not a definition: cut in place, no copy.
            if (!text.empty() && text[0] == L'[') {
                CutLines(*node, ReadLinkReferenceDefinitions(text, references), text.size());
            }
            if (HasContent(Lines(*node))) break;
            node->parent->RemoveChild(node);
            removed.push_back(node);
            break;
        }
        case BlockNodeKind::CodeBlock:
            if (node->fenced) {
                if (node->lineCount > 0) {
                    // The first line is the info string: unescaped here, kept with the text after it.
                    const std::wstring_view lines = Lines(*node);
                    const size_t lf = lines.find(L'\n');
                    AssignUnescapedMarkdown(TrimmedAsciiSpace(lines.substr(0, lf)), infoText);
                    --node->lineCount;
                    KeepText(node, lf == std::wstring_view::npos ? lines.size() : lf + 1, infoText);
                    return;
                }
            } else {
                while (node->lineCount > 0 && LastLine(*node).find_first_not_of(L' ') == std::wstring_view::npos) {
                    DropLastLine(*node);
                }
            }
            break;
        default: break;
    }
    KeepText(node);
}

void BlockParser::KeepText(BlockNode* node, size_t skip, std::wstring_view info) {
    const std::wstring_view lines = node->linesInSource ? std::wstring_view() : Lines(*node).substr(skip);
    if (node->linesInSource) node->text = node->text.substr(skip);
    if (!info.empty() || !lines.empty()) {
        wchar_t* kept = KeepUnits(node, info, lines);
        if (!info.empty()) node->info = std::wstring_view(kept, info.size());
        if (!node->linesInSource) node->text = std::wstring_view(kept + info.size(), lines.size());
    }
    if (node == lentTo) {
        lentText.clear();  // the buffer comes back, with its memory
        lentTo = nullptr;
    } else if (node->lines) {
        std::wstring().swap(*node->lines);
    }
    node->lines = nullptr;
}

wchar_t* BlockParser::KeepUnits(BlockNode* node, std::wstring_view first, std::wstring_view second) {
    // Chunks grow from small to large, so that a short document takes little memory and a long one few
    // allocations; units more than the next chunk holds get a chunk of their own size.
    constexpr size_t kFirstTextChunk = 256, kMaxTextChunk = size_t(1) << 16;
    const size_t units = first.size() + second.size();
    if (textChunks.empty() || textCapacity - textUsed < units) {
        const size_t next = textChunks.empty() ? kFirstTextChunk : std::min(textCapacity * 2, kMaxTextChunk);
        textCapacity = std::max(next, units);
        textChunks.push_back(std::unique_ptr<wchar_t[]>(new wchar_t[textCapacity]));  // not zeroed: filled as used
        textLive.push_back(0);
        textCapacities.push_back(textCapacity);
        chunkBytes += textCapacity * sizeof(wchar_t);
        textUsed = 0;
    }
    wchar_t* kept = textChunks.back().get() + textUsed;
    std::copy(first.begin(), first.end(), kept);
    std::copy(second.begin(), second.end(), kept + first.size());
    textUsed += units;
    node->textChunk = static_cast<uint32_t>(textChunks.size() - 1);
    ++textLive.back();
    return kept;
}
