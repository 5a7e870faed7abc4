#include "MarkdownDocument.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "Anchors.h"
#include "HtmlConvert.h"
#include "MarkdownBlocks.h"
#include "MarkdownInline.h"
#include "MarkdownInlineInternal.h"
#include "MarkdownScan.h"
#include "MarkdownTable.h"

namespace {

// Inline tags left open in one text: later ones are ignored, so that each piece of text combines a bounded
// number of styles (100,000 unclosed "<b>" would otherwise make every piece walk them all).
constexpr size_t kMaxInlineStyles = 64;
// The units of one text that are parsed for inline content; the rest of a longer one is cut and the document
// marked cut. Far longer than a real paragraph (the layout shows at most kMaxParagraphLines lines of one),
// and it bounds the parser's nodes, one or two per unit, which a paragraph of millions of short lines would
// otherwise make by the tens of millions.
constexpr size_t kMaxInlineUnits = size_t(1) << 21;
// Quotes and lists deeper than this in the document (HTML blocks can hold open elements at every level of
// Markdown nesting) give their content to the enclosing block instead: the layout walks blocks recursively.
constexpr int kMaxRenderDepth = 192;

BlockNode* FirstParagraphWithLine(BlockNode& node) {
    BlockNode* first = node.firstChild;
    if (!first || first->kind != BlockNodeKind::Paragraph || first->lineCount == 0) return nullptr;
    return first;
}

// A fence's language, into language: its info string cut before the first blank, '{' or ',', lower-cased.
void CodeLanguage(std::wstring_view info, std::wstring& language) {
    info = TrimmedAsciiSpace(info);
    language.assign(info.substr(0, info.find_first_of(L" {,")));
    language = ToLowerCopy(std::move(language));
}

// One entry per open inline container while a tree is rendered.
struct RenderFrame {
    int32_t next;  // the next child to render, -1 when done
    int32_t style;
    int32_t link;
};

struct InlineRenderer {
    Document& doc;
    InlineParser& parser;
    SpanList& target;
    std::vector<StyleEntry>& styles;  // reused from text to text, like the next three
    std::vector<RenderFrame>& stack;
    std::wstring& scratch;  // an image's plain text, a footnote's anchor
    HtmlScratch& html;

    int32_t StyleBits() const {
        int32_t bits = 0;
        for (const StyleEntry& e : styles) bits |= e.style;
        return bits;
    }

    int32_t Link(int32_t fallback) const {
        for (size_t i = styles.size(); i-- > 0;) {
            if (styles[i].link >= 0) return styles[i].link;
        }
        return fallback;
    }

    // Consecutive texts of one style and link become one span, grown in place at the end of the document's
    // text store: each unit is written once.
    void EmitText(std::wstring_view text, int32_t style, int32_t link) {
        if (text.empty()) return;
        AppendTextSpan(doc.texts, target, text, style | StyleBits(), Link(link));
    }

    std::wstring_view PlainText(int32_t node) {
        std::wstring& out = scratch;
        out.clear();
        const auto& nodes = parser.nodes;
        for (int32_t n = NextInlineNode(nodes, node, node); n >= 0; n = NextInlineNode(nodes, n, node)) {
            switch (nodes[n].kind) {
                case InlineNodeKind::Text:
                case InlineNodeKind::Code: out += parser.Text(n); break;
                case InlineNodeKind::SoftBreak: out += L' '; break;
                default: break;
            }
        }
        return out;
    }

    void HandleInlineHtml(std::wstring_view tagText, int32_t style, int32_t link) {
        if (tagText.size() >= 2 && (tagText[1] == L'!' || tagText[1] == L'?')) return;
        HtmlTag& tag = html.tag;
        html.scan.Reset(tagText);
        if (ReadHtmlTag(html.scan, 0, tag) < 0) return;
        if (tag.name == L"br") {
            AppendLineBreak(target);
            return;
        }
        if (tag.name == L"img") {
            target.push_back(MakeImageSpan(doc.texts, tag, style | StyleBits(), Link(link)));
            doc.recordBytes += RecordBytes(target.back().Image());
            return;
        }
        const InlineTagInfo* inlineTag = FindInlineTag(tag.name);
        if (!inlineTag) return;
        if (tag.closing) {
            for (size_t i = styles.size(); i-- > 0;) {
                if (styles[i].tag == tag.name) {
                    styles.erase(styles.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
            return;
        }
        if (tag.selfClosing || styles.size() >= kMaxInlineStyles) return;
        StyleEntry entry;
        entry.tag = inlineTag->name;
        entry.style = inlineTag->style;
        entry.link = -1;
        if (tag.name == L"a") {
            if (std::optional<std::wstring_view> href = tag.Attribute(L"href")) {
                std::optional<std::wstring_view> title = tag.Attribute(L"title");
                entry.link = doc.AddLink(*href, title ? *title : std::wstring_view());
            }
        }
        styles.push_back(entry);
    }

    // Walks the tree with an explicit stack: emphasis and links may nest as deep as the text is long.
    void RenderChildren(int32_t root, int32_t style, int32_t link) {
        stack.assign(1, {parser.nodes[root].firstChild, style, link});
        while (!stack.empty()) {
            RenderFrame& top = stack.back();
            if (top.next < 0) {
                stack.pop_back();
                continue;
            }
            const int32_t index = top.next;
            const int32_t s = top.style, l = top.link;
            top.next = parser.nodes[index].next;
            // The tree is rendered once, so its destinations and titles can move into the document.
            InlineNode& node = parser.nodes[index];
            switch (node.kind) {
                case InlineNodeKind::Text: EmitText(parser.Text(index), s, l); break;
                case InlineNodeKind::SoftBreak: EmitText(L" ", s, l); break;
                case InlineNodeKind::HardBreak:
                    AppendLineBreak(target);
                    break;
                case InlineNodeKind::Code: EmitText(parser.Text(index), s | SpanStyle::Code, l); break;
                case InlineNodeKind::Emphasis: stack.push_back({node.firstChild, s | SpanStyle::Italic, l}); break;
                case InlineNodeKind::Strong: stack.push_back({node.firstChild, s | SpanStyle::Bold, l}); break;
                case InlineNodeKind::Strikethrough:
                    stack.push_back({node.firstChild, s | SpanStyle::Strike, l});
                    break;
                case InlineNodeKind::Link: {
                    int32_t linkIndex = doc.AddLink(parser.TargetUrl(node.target), parser.TargetTitle(node.target));
                    stack.push_back({parser.nodes[index].firstChild, s, linkIndex});
                    break;
                }
                case InlineNodeKind::Image: {
                    InlineSpan image;
                    image.kind = SpanKind::Image;
                    image.text = doc.texts.Keep(PlainText(index));
                    auto shown = MakeSharedRecord<SpanImage>();
                    shown->title = parser.TargetTitle(node.target);
                    shown->source = parser.TargetUrl(node.target);
                    doc.recordBytes += RecordBytes(*shown);
                    image.image = std::move(shown);
                    image.style = s | StyleBits();
                    image.link = Link(l);
                    target.push_back(std::move(image));
                    break;
                }
                case InlineNodeKind::RawHtml: HandleInlineHtml(parser.Text(index), s, l); break;
                case InlineNodeKind::FootnoteRef: {
                    scratch.assign(L"#fn-");
                    scratch += parser.Text(index);
                    const int32_t link = doc.AddLink(scratch, {});
                    scratch.clear();
                    AppendDecimal(static_cast<uint32_t>(node.target), scratch);  // a footnote's number, from 1
                    AppendTextSpan(doc.texts, target, scratch, s | SpanStyle::Superscript, link);
                    break;
                }
                case InlineNodeKind::Root: break;
            }
        }
    }
};

struct MarkdownRenderer {
    MarkdownRenderer(Document& d, BlockParser& b) : doc(d), blocks(b), references(b.references) {}

    Document& doc;
    BlockParser& blocks;  // its nodes are released as they are rendered
    const LinkReferenceMap& references;
    FootnoteNumbers footnotes;
    std::vector<BlockNode*> definitions;
    std::unordered_map<const std::wstring*, BlockNode*> definitionOf;  // by the label's key in footnotes
    std::vector<RenderFrame> frames;
    std::vector<InlineNode> nodePool;
    std::vector<Delimiter> delimiterPool;
    std::vector<Bracket> bracketPool;
    InlineHorizons horizons;
    // The builders' element stacks, handed from container to container (containers nest, so several are
    // out at once).
    std::vector<std::vector<OpenElement>> stackPool;

    std::vector<OpenElement> TakeStack() {
        if (stackPool.empty()) return {};
        std::vector<OpenElement> stack = std::move(stackPool.back());
        stackPool.pop_back();
        return stack;
    }
    std::vector<InlineTarget> targetPool;
    std::wstring targetTextPool;
    std::wstring linkUrlPool;
    std::wstring linkTitlePool;
    std::wstring languagePool;
    std::unordered_map<std::wstring, CompactShared<const BlockNames>> languageNames;
    std::wstring ownedPool;
    SpanList spanPool;
    std::wstring scratchPool;
    std::vector<StyleEntry> stylePool;
    HtmlScratch htmlScratch;                  // lent to the HTML of every text
    std::vector<std::wstring_view> cellPool;  // the cells of the table row being rendered
    std::wstring cellText;                    // a cell's text with its escaped bars unescaped

    // The definitions leave the tree, to be rendered after it; a later definition of a label is dropped.
    // One inside another definition stays where it is (and shows nothing).
    void CollectFootnotes() {
        std::vector<const BlockNode*> dropped;  // released once the walk no longer reads them
        for (BlockNode* definition : blocks.footnoteDefinitions) {
            bool nested = false;
            for (const BlockNode* up = definition->parent; up && !nested; up = up->parent) {
                nested = up->kind == BlockNodeKind::FootnoteDefinition;
            }
            if (nested) continue;
            auto [entry, added] = footnotes.numbers.emplace(definition->info, 0);
            definition->parent->RemoveChild(definition);
            if (added) {
                definitions.push_back(definition);
                definitionOf.emplace(&entry->first, definition);
            } else {
                dropped.push_back(definition);
            }
        }
        for (const BlockNode* definition : dropped) blocks.ReleaseTree(definition);
    }

    // Without the text's trailing blanks.
    void RenderInlines(std::wstring_view text, SpanList& spans) {
        // The parser makes a node or two per unit at most, and its arrays grow by doubling.
        const size_t most = std::min(kMaxInlineUnits, DocumentRoom(doc) / (4 * sizeof(InlineNode)));
        if (text.size() > most) {
            text = text.substr(0, most);
            doc.truncated = true;
        }
        size_t end = text.size();
        while (end > 0 && IsAsciiSpace(text[end - 1])) --end;
        InlineParser parser(text.substr(0, end), references, footnotes, &horizons);
        SwapPools(parser);
        parser.nodes.clear();
        parser.delimiters.clear();
        parser.brackets.clear();
        parser.targets.clear();
        parser.targetText.clear();
        parser.owned.clear();
        parser.Parse();
        // Spans are gathered in a reused list and then moved into room of the exact size in the document's
        // store, rather than growing the block's own list step by step.
        SpanList& out = spans.empty() ? spanPool : spans;
        stylePool.clear();
        InlineRenderer renderer{doc, parser, out, stylePool, frames, scratchPool, htmlScratch};
        renderer.RenderChildren(0, 0, -1);
        TrimTrailingWhitespace(out);
        if (&out == &spanPool) {
            doc.spanLists.Place(spans, spanPool.size());
            for (InlineSpan& span : spanPool) spans.push_back(std::move(span));
            spanPool.clear();
        }
        SwapPools(parser);
    }

    // A table cell's text as its inlines are read: each "\|" that kept the bar from ending the cell is a bar
    // before anything else looks at it, so that code spans, links and the rest show a plain '|' too.
    std::wstring_view UnescapedBars(std::wstring_view cell) {
        size_t escaped = cell.find(L"\\|");
        if (escaped == std::wstring_view::npos) return cell;
        cellText.clear();
        size_t from = 0;
        for (; escaped != std::wstring_view::npos; escaped = cell.find(L"\\|", from)) {
            cellText.append(cell.substr(from, escaped - from));
            from = escaped + 1;
        }
        cellText.append(cell.substr(from));
        return cellText;
    }

    // The lists and strings of one text are handed on to the next, so that each text does not allocate them
    // afresh: swapped into a parser before it runs and back after.
    void SwapPools(InlineParser& parser) {
        parser.nodes.swap(nodePool);
        parser.delimiters.swap(delimiterPool);
        parser.brackets.swap(bracketPool);
        parser.targets.swap(targetPool);
        parser.targetText.swap(targetTextPool);
        parser.owned.swap(ownedPool);
        parser.linkUrl.swap(linkUrlPool);
        parser.linkTitle.swap(linkTitlePool);
    }

    // depth: the container's depth in the document, the root's children being at depth 1.
    void RenderChildren(BlockNode& node, Block& container, int depth) {
        // Most block nodes become one block each: sizing the list once spares its step-by-step growth.
        if (container.children.empty()) {
            size_t count = 0;
            for (const BlockNode* child = node.firstChild; child; child = child->next) ++count;
            doc.blockLists.Place(container.children, count);
        }
        DocBuilder builder(doc, container, TakeStack());
        for (BlockNode *child = node.firstChild, *next; child; child = next) {
            next = child->next;
            RenderBlock(*child, builder, depth);
        }
        builder.CloseAll();
        stackPool.push_back(std::move(builder.stack));
    }

    void RenderBlock(BlockNode& node, DocBuilder& builder, int depth);
};

void ApplyTaskMarker(BlockNode& item, Block& block) {
    BlockNode* paragraph = FirstParagraphWithLine(item);
    if (!paragraph) return;
    std::wstring_view& text = paragraph->text;
    if (text.size() < 3 || text[0] != L'[' || text[2] != L']') return;
    wchar_t mark = text[1];
    if (mark != L' ' && mark != L'x' && mark != L'X') return;
    if (text.size() > 3 && !IsAsciiSpace(text[3])) return;
    block.task = mark == L' ' ? TaskState::Unchecked : TaskState::Checked;
    text.remove_prefix(std::min<size_t>(4, text.size()));
    if (TrimmedAsciiSpace(text).empty()) item.RemoveChild(paragraph);
}

void ApplyAlertMarker(BlockNode& quote, Block& block) {
    BlockNode* paragraph = FirstParagraphWithLine(quote);
    if (!paragraph) return;
    // Lower-case, to be matched ignoring ASCII case.
    static const std::wstring_view kMarkers[] = {L"[!note]", L"[!tip]", L"[!important]", L"[!warning]",
                                                 L"[!caution]"};
    std::wstring_view& text = paragraph->text;
    size_t lf = text.find(L'\n');
    const std::wstring_view first = TrimmedAsciiSpace(text.substr(0, lf));
    for (size_t k = 0; k < std::size(kMarkers); ++k) {
        if (first.size() != kMarkers[k].size() || !StartsWithFoldedAt(first, 0, kMarkers[k])) continue;
        block.level = static_cast<uint8_t>(k + 1);
        text.remove_prefix(lf == std::wstring_view::npos ? text.size() : lf + 1);
        if (TrimmedAsciiSpace(text).empty()) quote.RemoveChild(paragraph);
        return;
    }
}

void MarkdownRenderer::RenderBlock(BlockNode& node, DocBuilder& builder, int depth) {
    static const std::wstring kEmpty;
    // At the document's ceiling nothing more is rendered; the parser frees the nodes left.
    if (blocks.DocumentFull()) return;
    // The open HTML elements of the builder lie between its container and a new block.
    const bool tooDeep = depth + static_cast<int>(builder.stack.size()) > kMaxRenderDepth;
    switch (node.kind) {
        case BlockNodeKind::BlockQuote: {
            if (tooDeep) {
                for (BlockNode *child = node.firstChild, *next; child; child = next) {
                    next = child->next;
                    RenderBlock(*child, builder, depth);
                }
                break;
            }
            Block& quote = builder.AppendBlock(BlockKind::Quote);
            ApplyAlertMarker(node, quote);
            RenderChildren(node, quote, depth + static_cast<int>(builder.stack.size()));
            break;
        }
        case BlockNodeKind::List: {
            if (tooDeep) {
                for (BlockNode *item = node.firstChild, *nextItem; item; item = nextItem) {
                    nextItem = item->next;
                    for (BlockNode *child = item->firstChild, *next; child; child = next) {
                        next = child->next;
                        RenderBlock(*child, builder, depth);
                    }
                    blocks.Release(item);
                }
                break;
            }
            Block& list = builder.AppendBlock(BlockKind::List);
            const int itemDepth = depth + static_cast<int>(builder.stack.size()) + 1;
            list.ordered = node.ordered;
            list.start = node.start;
            list.tight = node.tight;
            size_t items = 0;
            for (const BlockNode* itemNode = node.firstChild; itemNode; itemNode = itemNode->next) ++items;
            doc.blockLists.Place(list.children, items);
            for (BlockNode *itemNode = node.firstChild, *next; itemNode && !blocks.DocumentFull(); itemNode = next) {
                next = itemNode->next;
                Block& item = list.AppendChild(BlockKind::ListItem);
                ApplyTaskMarker(*itemNode, item);
                // An item of one paragraph holds its spans itself: a paragraph block for every item would
                // take most of the memory of a long list of short items.
                BlockNode* only = itemNode->firstChild;
                if (only && !only->next && only->kind == BlockNodeKind::Paragraph) {
                    RenderInlines(only->text, item.spans);
                    blocks.Release(only);
                } else {
                    RenderChildren(*itemNode, item, itemDepth);
                }
                blocks.Release(itemNode);
            }
            break;
        }
        case BlockNodeKind::Paragraph: {
            Block& paragraph = builder.AppendBlock(BlockKind::Paragraph);
            RenderInlines(node.text, paragraph.spans);
            break;
        }
        case BlockNodeKind::Heading: {
            Block& heading = builder.AppendBlock(BlockKind::Heading);
            heading.level = static_cast<uint8_t>(node.level);
            RenderInlines(node.text, heading.spans);
            AssignHeadingAnchor(doc, heading);
            break;
        }
        case BlockNodeKind::CodeBlock: {
            Block& code = builder.AppendBlock(BlockKind::CodeBlock);
            code.text = doc.texts.Keep(node.text);
            if (node.fenced) {
                CodeLanguage(node.info, languagePool);
                if (!languagePool.empty()) {
                    // The blocks of one language share their names (never changed once made), so that a
                    // document of many code blocks makes them once per language.
                    CompactShared<const BlockNames>& names = languageNames[languagePool];
                    if (!names) {
                        code.SetLanguage(languagePool);
                        names = code.names;
                        doc.recordBytes += sizeof(BlockNames) + languagePool.size() * sizeof(wchar_t);
                    }
                    code.names = names;
                }
            }
            break;
        }
        case BlockNodeKind::HtmlBlock: ConvertHtmlText(builder, node.text, htmlScratch); break;
        case BlockNodeKind::ThematicBreak: builder.AppendBlock(BlockKind::Rule); break;
        case BlockNodeKind::Table: {
            Block& table = builder.AppendBlock(BlockKind::Table);
            // Rows past the ceiling are never made: their room is not taken for them.
            doc.blockLists.Place(table.children, AffordableBlocks(doc, static_cast<size_t>(node.lineCount)));
            for (size_t i = 0, start = 0; i < static_cast<size_t>(node.lineCount) && !blocks.DocumentFull(); ++i) {
                size_t lf = node.text.find(L'\n', start);
                if (lf == std::wstring::npos) lf = node.text.size();
                std::vector<std::wstring_view>& cells = cellPool;
                SplitTableRow(node.text.substr(start, lf - start), cells);
                start = lf + 1;
                Block& row = table.AppendChild(BlockKind::TableRow);
                doc.blockLists.Place(row.children, node.columns);
                for (size_t j = 0; j < node.columns; ++j) {
                    Block& cell = row.AppendChild(BlockKind::TableCell);
                    cell.header = i == 0;
                    cell.align = ColumnAlignment(blocks, node, j);
                    // A cell holds its text's spans itself: a paragraph block of its own for every cell
                    // would take most of the memory of a long table of short cells.
                    if (j < cells.size() && !cells[j].empty()) RenderInlines(UnescapedBars(cells[j]), cell.spans);
                }
            }
            break;
        }
        default: break;
    }
    // Every node is rendered once: it can go now, so that the document reuses its memory (its text and
    // the node with the last of their chunks).
    blocks.Release(&node);
}

}  // namespace

void ParseMarkdownDocument(const SharedText& text, Document& doc) {
    doc.texts.ShareFrom(text);
    ParseMarkdownDocument(text.view(), doc);
}

void ParseMarkdownDocument(std::wstring_view text, Document& doc) {
    BeginReading(doc);
    size_t markdownStart = 0;
    if (text.size() > 3 && StartsWithAt(text, 0, L"---") && (text[3] == L'\n' || text[3] == L'\r')) {
        size_t openingEnd = text.find(L'\n');
        size_t lineStart = openingEnd == std::wstring::npos ? text.size() : openingEnd + 1;
        while (openingEnd != std::wstring::npos && lineStart <= text.size()) {
            size_t lf = text.find(L'\n', lineStart);
            size_t lineEnd = lf == std::wstring::npos ? text.size() : lf;
            size_t e = lineEnd;
            while (e > lineStart && (text[e - 1] == L'\r' || text[e - 1] == L' ')) --e;
            std::wstring_view line(text.data() + lineStart, e - lineStart);
            if (line == L"---" || line == L"...") {
                size_t bodyStart = openingEnd + 1;
                size_t bodyEnd = lineStart > bodyStart ? lineStart - 1 : bodyStart;
                while (bodyEnd > bodyStart &&
                       (text[bodyEnd - 1] == L'\n' || text[bodyEnd - 1] == L'\r' || text[bodyEnd - 1] == L' ')) {
                    --bodyEnd;
                }
                Block& front = doc.root.AppendChild(BlockKind::FrontMatter);
                front.text = doc.texts.Keep(text.substr(bodyStart, bodyEnd - bodyStart));
                front.id = doc.nextId++;
                markdownStart = lf == std::wstring::npos ? text.size() : lf + 1;
                break;
            }
            if (lf == std::wstring::npos) break;
            lineStart = lf + 1;
        }
    }
    ParseMarkdown(text.substr(markdownStart), doc, doc.root);
}

void ParseMarkdown(std::wstring_view text, Document& doc, Block& container) {
    BlockParser blocks;
    blocks.document = &doc;
    blocks.readerBase = doc.readerBytes;
    // What the parse held is given back with it.
    struct RestoreReaderBytes {
        Document& doc;
        size_t bytes;
        ~RestoreReaderBytes() { doc.readerBytes = bytes; }
    } restore{doc, doc.readerBytes};
    blocks.Parse(text);
    MarkdownRenderer renderer(doc, blocks);
    renderer.CollectFootnotes();
    renderer.RenderChildren(*blocks.root, container, 0);

    // Item n is footnote n. A footnote referenced only from another footnote's text gets its number while
    // that item is rendered, so the items are appended until no new number has been given.
    FootnoteNumbers& notes = renderer.footnotes;
    if (notes.byNumber.empty()) return;
    container.AppendChild(BlockKind::Rule);
    Block& list = container.AppendChild(BlockKind::List);
    list.ordered = 1;
    list.compact = 1;
    for (size_t k = 0; k < notes.byNumber.size() && !blocks.DocumentFull(); ++k) {
        BlockNode* definition = renderer.definitionOf[notes.byNumber[k]];
        Block& item = list.AppendChild(BlockKind::ListItem);
        item.SetAnchor(L"fn-" + std::wstring(definition->info));
        doc.recordBytes += sizeof(BlockNames) + item.Anchor().capacity() * sizeof(wchar_t);
        renderer.RenderChildren(*definition, item, 2);
        blocks.Release(definition);
    }
    list.tight = 1;
}
