/*
 * Tests BlockParser, the block-structure pass of the Markdown reader, by turning the node tree it
 * builds into one text line per node and comparing that text with the expected text. Parse runs a
 * new parser over the input and dumps each child of the root, and Dump recurses through the
 * firstChild and next links. Other tests cover ExpandTabs, the gathering of link reference
 * definitions into parser.references, and a bound on how deeply stacked container markers may
 * nest.
 */
#include "document/MarkdownBlocks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The node's lines with '|' between them (a line never holds a line feed).
std::wstring Joined(std::wstring_view text) {
    // A line feed would end the node's dump line, so each one becomes '|' and a code block's lines
    // stay on one line: "a", "", "b" gives "a||b".
    std::wstring out(text);
    for (wchar_t& c : out) {
        if (c == L'\n') c = L'|';
    }
    return out;
}

// One node a line, two spaces of indent per level: kind, the fields that matter, the lines joined by '|'
// (a paragraph's or heading's text as it is).
void Dump(const BlockParser& parser, const BlockNode& node, int depth, std::wstring& out) {
    out.append(static_cast<size_t>(depth) * 2, L' ');
    switch (node.kind) {
        case BlockNodeKind::Document: out += L"doc"; break;
        case BlockNodeKind::BlockQuote: out += L"quote"; break;
        case BlockNodeKind::List:
            // An ordered list prints its start number, so "123456789. x" gives "ol 123456789". A
            // bullet list prints only "ul".
            out += node.ordered ? L"ol " + std::to_wstring(node.start) : L"ul";
            out += node.tight ? L" tight" : L" loose";
            break;
        // padding is the column where the item's content starts: "- a" gives 2, "1. b" gives 3,
        // "01. b" gives 4 and "123456789. x" gives 11.
        case BlockNodeKind::ListItem: out += L"item " + std::to_wstring(node.padding); break;
        // A finished paragraph or heading is one text; the other kinds keep their lines.
        case BlockNodeKind::Paragraph: out += L"para '" + std::wstring(node.text) + L"'"; break;
        case BlockNodeKind::Heading:
            out += L"h" + std::to_wstring(node.level) + L" '" + std::wstring(node.text) + L"'";
            break;
        case BlockNodeKind::CodeBlock:
            out += (node.fenced ? L"fence '" + std::wstring(node.info) + L"' '" : L"code '") + Joined(node.text) + L"'";
            break;
        case BlockNodeKind::HtmlBlock:
            out += L"html" + std::to_wstring(static_cast<int>(node.htmlType)) + L" '" + Joined(node.text) + L"'";
            break;
        case BlockNodeKind::ThematicBreak: out += L"hr"; break;
        case BlockNodeKind::Table:
            out += L"table ";
            // The ColumnAlignment value indexes "DCRL", so the enum's order must match this
            // string. In the cases, "---" gives D and ":-:" gives C, with one letter per column in
            // node.columns.
            for (size_t j = 0; j < node.columns; ++j) out += L"DCRL"[static_cast<int>(ColumnAlignment(parser, node, j))];
            out += L" '" + Joined(node.text) + L"'";
            break;
        case BlockNodeKind::FootnoteDefinition: out += L"footnote " + std::wstring(node.info); break;
    }
    out += L"\n";
    // The recursion is as deep as the tree, which NestingIsBounded keeps small.
    for (const BlockNode* child = node.firstChild; child; child = child->next) Dump(parser, *child, depth + 1, out);
}

std::wstring Parse(const std::wstring& text) {
    BlockParser parser;
    parser.Parse(text);
    std::wstring out;
    // The root Document node itself is not printed, so its children start at indent 0.
    for (const BlockNode* child = parser.root->firstChild; child; child = child->next) Dump(parser, *child, 0, out);
    return out;
}

// Among the cases: a lone CR stays inside a paragraph line, while CRLF ends the line. An ordered
// list interrupts a paragraph only when it starts at 1, so "a\n2. b" stays text. A ten-digit list
// number is plain text but nine digits make a list. A table may interrupt a paragraph, and it ends
// at a blank line or another block start.
TEST(MarkdownBlocks, Structure) {
    static const struct {
        const wchar_t* input;
        const wchar_t* tree;
    } kCases[] = {
        {L"a\r\nb", L"para 'a\nb'\n"},
        {L"a\rb", L"para 'a\rb'\n"},
        {L"a\n", L"para 'a'\n"},
        {L"\tfoo", L"code 'foo'\n"},
        {L"-\tfoo", L"ul tight\n  item 4\n    para 'foo'\n"},
        {L"# foo ##", L"h1 'foo'\n"},
        {L"# foo#", L"h1 'foo#'\n"},
        {L"#", L"h1 ''\n"},
        {L"### ###", L"h3 ''\n"},
        {L"#5", L"para '#5'\n"},
        {L"####### x", L"para '####### x'\n"},
        {L"Foo\n---", L"h2 'Foo'\n"},
        {L"Foo\nbar\n===", L"h1 'Foo\nbar'\n"},
        {L"[a]: /u\n---", L"hr\n"},
        {L"[a]: /u\nx", L"para 'x'\n"},
        {L"a\n1. b", L"para 'a'\nol 1 tight\n  item 3\n    para 'b'\n"},
        {L"a\n2. b", L"para 'a\n2. b'\n"},
        {L"a\n*", L"para 'a\n*'\n"},
        {L"a\n-", L"h2 'a'\n"},
        {L"a\n01. b", L"para 'a'\nol 1 tight\n  item 4\n    para 'b'\n"},
        {L"1234567890. x", L"para '1234567890. x'\n"},
        {L"123456789. x", L"ol 123456789 tight\n  item 11\n    para 'x'\n"},
        {L"- a\n\n- b", L"ul loose\n  item 2\n    para 'a'\n  item 2\n    para 'b'\n"},
        {L"- a\n- b\n\n  c", L"ul loose\n  item 2\n    para 'a'\n  item 2\n    para 'b'\n    para 'c'\n"},
        {L"- a\n  - b\n\n- c",
         L"ul loose\n  item 2\n    para 'a'\n    ul tight\n      item 2\n        para 'b'\n  item 2\n    para 'c'\n"},
        {L"- a\n+ b", L"ul tight\n  item 2\n    para 'a'\nul tight\n  item 2\n    para 'b'\n"},
        {L"-     code", L"ul tight\n  item 2\n    code 'code'\n"},
        {L"```\ncode", L"fence '' 'code'\n"},
        {L"```a`b", L"para '```a`b'\n"},
        {L"~~~a`b\nx\n~~~", L"fence 'a`b' 'x'\n"},
        {L"``` j\\*s &amp; \nx\n```  \ny", L"fence 'j*s &' 'x'\npara 'y'\n"},
        {L"  ```\n  a\n    b\n ```", L"fence '' 'a|  b'\n"},
        {L"```\na\n``` x\n```", L"fence '' 'a|``` x'\n"},
        {L"    a\n\n    b\n\n", L"code 'a||b'\n"},
        {L"| a | b |\n| --- | :-: |\n| c |", L"table DC '| a | b ||| c |'\n"},
        {L"| a |\n| --- | --- |", L"para '| a |\n| --- | --- |'\n"},
        {L"x | y\n--|--", L"table DD 'x | y'\n"},
        {L"x\n--", L"h2 'x'\n"},
        {L"p\nx | y\n--|--\na\n\nb", L"para 'p'\ntable DD 'x | y|a'\npara 'b'\n"},
        {L"x | y\n--|--\n> q", L"table DD 'x | y'\nquote\n  para 'q'\n"},
        {L"<div>\n*a*\n\n*b*", L"html6 '<div>|*a*'\npara '*b*'\n"},
        {L"<!-- a\n\nb -->\nc", L"html2 '<!-- a||b -->'\npara 'c'\n"},
        {L"a\n<span>", L"para 'a\n<span>'\n"},
        {L"<span>\na", L"html7 '<span>|a'\n"},
        {L"  <pre>x</pre>\ny", L"html1 '  <pre>x</pre>'\npara 'y'\n"},
        {L"</pre>\nx", L"html7 '</pre>|x'\n"},
        {L"[^Note]: text\n    more", L"footnote note\n  para 'text\nmore'\n"},
        {L"[^a b]: x", L"para '[^a b]: x'\n"},
        {L"a\n[^n]: x", L"para 'a'\nfootnote n\n  para 'x'\n"},
        {L"[^n]: x\n\n    y\nz", L"footnote n\n  para 'x'\n  para 'y\nz'\n"},
        {L"> a\nb\n> c", L"quote\n  para 'a\nb\nc'\n"},
        {L"> a\n\n> b", L"quote\n  para 'a'\nquote\n  para 'b'\n"},
        {L">> a", L"quote\n  quote\n    para 'a'\n"},
        {L"***\n- - -\n_ _ _ x", L"hr\nhr\npara '_ _ _ x'\n"},
        {L"- \n  a", L"ul tight\n  item 2\n    para 'a'\n"},
        {L"-\n\n  a", L"ul tight\n  item 2\npara 'a'\n"},
        // Lines that go on in the source, then one that does not (after a CR, leading spaces, a TAB).
        {L"a\nb\r\nc\nd", L"para 'a\nb\nc\nd'\n"},
        {L"a\n  b\nc", L"para 'a\nb\nc'\n"},
        {L"a\nb\tc", L"para 'a\nb   c'\n"},
        {L"x\r\na | b\n--|--\nc", L"para 'x'\ntable DD 'a | b|c'\n"},
        {L"[a]: /u\nFoo\n===", L"h1 'Foo'\n"},
        {L"[a]: /u\r\nx", L"para 'x'\n"},
        {L"```js\r\ncode\n```", L"fence 'js' 'code'\n"},
        {L"> ```js\n> code\n> ```", L"quote\n  fence 'js' 'code'\n"},
        {L"", L""},
        {L"\n\n", L""},
    };
    // c.input labels any failing case with the input that produced it.
    for (const auto& c : kCases) EXPECT_EQ(Parse(c.input), c.tree) << c.input;
}

TEST(MarkdownBlocks, ExpandTabs) {
    // Tabs advance to the next multiple of four columns: after "a" (column 1) three spaces, after
    // "abcd" (column 4) four, and two tabs from column 0 give eight.
    EXPECT_EQ(ExpandTabs(L"a\tb"), L"a   b");
    EXPECT_EQ(ExpandTabs(L"abcd\t"), L"abcd    ");
    EXPECT_EQ(ExpandTabs(L"\t\t"), L"        ");
    EXPECT_EQ(ExpandTabs(L"plain"), L"plain");
    // A NUL character becomes U+FFFD. The input is built with an explicit length of 3 because a
    // literal would end at the NUL.
    EXPECT_EQ(ExpandTabs(std::wstring(L"a\0b", 3)), L"a\xFFFD" L"b");
}

TEST(MarkdownBlocks, ReferencesAreCollected) {
    BlockParser parser;
    // Four definitions give two entries. "[A]" matches "[a]" without regard to case, and the first
    // one (/1) is kept. The definition inside the quote counts, with its title. "[c]" follows the
    // paragraph text "x", so it is not a definition.
    parser.Parse(L"[a]: /1\n[A]: /2\n\n> [b]: /3 'T'\n\nx\n[c]: /4");
    EXPECT_EQ(parser.references.size(), 2u);
    ASSERT_NE(parser.references.Find(L"a"), nullptr);
    EXPECT_EQ(parser.references.Find(L"a")->destination, L"/1");
    ASSERT_NE(parser.references.Find(L"b"), nullptr);
    EXPECT_EQ(parser.references.Find(L"b")->title, L"T");
    EXPECT_EQ(parser.references.Find(L"c"), nullptr);  // not at the start of its paragraph
}

TEST(MarkdownBlocks, NestingIsBounded) {
    // Each container marker is repeated 100000 times before "x", and the whole line is then
    // doubled. This tests both opening the nesting and continuing it on a second line.
    for (const wchar_t* marker : {L">", L"- ", L"1. ", L"[^a]: "}) {
        std::wstring text;
        for (int i = 0; i < 100000; ++i) text += marker;
        text += L"x\n";
        text += text;
        BlockParser parser;
        parser.Parse(text);
        int depth = 0;
        const BlockNode* node = parser.root;
        // Following firstChild down measures the depth the parser built. That depth must stay at
        // 70 or less and end at a paragraph.
        while (node->firstChild) {
            node = node->firstChild;
            ++depth;
        }
        EXPECT_LE(depth, 70) << marker;
        EXPECT_EQ(node->kind, BlockNodeKind::Paragraph) << marker;
    }
}

}  // namespace
