/*
 * Tests ParseMarkdownDocument and ParseMarkdown, which turn Markdown into a Document of Block
 * trees with styled InlineSpans, link indices, heading data and footnote data. Read parses into a
 * new Document, and DumpBlocks walks the tree into one line per block with its spans from
 * DumpSpans; most tests compare that text. Others check Document fields directly: nextId,
 * headings, linkUrls and linkTitles. The cases cover front matter, task items, alerts, code info
 * strings, tables, inline and raw HTML, footnote order, link indices per occurrence, a fixture
 * file, and a bound on padding short table rows.
 */
#include "document/MarkdownDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "document/TextFile.h"

namespace {

// A compact dump: one block a line, two spaces of indent per level, the kind and the fields that matter,
// then the spans as 'text' with style letters (B bold, I italic, S strike, U underline, C code, K kbd,
// ^ sup, _ sub, M mark, s small, T monospace, m muted), @n for a link index, images as img(alt,source).
std::wstring DumpSpans(const SpanList& spans) {
    // Style bit n prints kLetters[n], so the order of this string must match the style bits. Only
    // bits 0 to 11 are read, and a span with bold and italic prints BI.
    static const wchar_t kLetters[] = L"BISUCK^_MsTm";
    std::wstring out;
    for (const InlineSpan& s : spans) {
        out += L" ";
        if (s.kind == SpanKind::LineBreak) {
            out += L"<br>";
        } else if (s.kind == SpanKind::Image) {
            out += L"img(" + s.text + L"," + s.Image().source + L")";
        } else {
            out += L"'" + s.text + L"'";
        }
        for (int bit = 0; bit < 12; ++bit) {
            if (s.style & (1 << bit)) out += kLetters[bit];
        }
        // A negative link means the span has no link. Any other value is an index into the
        // Document's link lists, and it prints as @n.
        if (s.link >= 0) out += L"@" + std::to_wstring(s.link);
    }
    return out;
}

std::wstring DumpBlocks(const Block& root) {
    // Indexed by the BlockKind value, so these 16 names must follow the enum's order.
    static const wchar_t* const kKinds[] = {L"root",  L"para", L"h",  L"code", L"quote", L"list", L"item", L"table",
                                            L"row",   L"cell", L"hr", L"div",  L"details", L"front", L"caption",
                                            L"output"};
    std::wstring out;
    std::vector<std::pair<const Block*, int>> pending;
    // An explicit stack takes the place of recursion. Children are pushed last to first, so the
    // first child is popped and printed first, which gives the same preorder as a recursive walk.
    for (size_t i = root.children.size(); i-- > 0;) pending.push_back({&root.children[i], 0});
    while (!pending.empty()) {
        auto [b, depth] = pending.back();
        pending.pop_back();
        out.append(static_cast<size_t>(depth) * 2, L' ');
        out += kKinds[static_cast<int>(b->kind)];
        switch (b->kind) {
            case BlockKind::Heading: out += std::to_wstring(b->level); break;
            case BlockKind::Quote:
                // On a Quote, level holds the alert kind, with 0 for none. The cases show TIP as
                // 2, WARNING as 4 and CAUTION as 5.
                if (b->level) out += L" alert" + std::to_wstring(b->level);
                break;
            case BlockKind::List:
                out += b->ordered ? L" ol" + std::to_wstring(b->start) : L" ul";
                out += b->tight ? L" tight" : L"";
                out += b->compact ? L" compact" : L"";
                break;
            case BlockKind::ListItem:
                if (b->task != TaskState::None) out += b->task == TaskState::Checked ? L" [x]" : L" [ ]";
                // An anchor prints as #name. The footnote items show it as "#fn-" followed by the
                // label.
                if (!b->Anchor().empty()) out += L" #" + b->Anchor();
                break;
            case BlockKind::TableCell:
                out += b->header ? L" th" : L" td";
                // The alignment indexes "DCRL" as in the block test: "---" gives D and "--:" gives
                // R.
                out += L"DCRL"[static_cast<int>(b->align)];
                break;
            // Language() prints the info string's first word in lower case: "Python
            // {.numberLines}" gives python and "js,linenos" gives js. An indented block has none,
            // so it prints two spaces.
            case BlockKind::CodeBlock: out += L" " + b->Language() + L" '" + b->text + L"'"; break;
            case BlockKind::FrontMatter: out += L" " + std::to_wstring(b->id) + L" '" + b->text + L"'"; break;
            // On a Details block, header prints as "open".
            case BlockKind::Details: out += L" " + std::to_wstring(b->id) + (b->header ? L" open" : L""); break;
            default: break;
        }
        out += DumpSpans(b->spans) + L"\n";
        for (size_t i = b->children.size(); i-- > 0;) pending.push_back({&b->children[i], depth + 1});
    }
    return out;
}

std::wstring Read(const std::wstring& text) {
    Document doc;
    ParseMarkdownDocument(text, doc);
    return DumpBlocks(doc.root);
}

// Front matter is recognised only at the very start, and only with a closing "---" or "..." line.
// An unclosed one or an opener with trailing spaces falls back to hr and ordinary blocks. A task
// box needs a space or tab after "]", so "[x]done" stays text. The tab in "[X]\tok" leaves two
// spaces of content.
TEST(MarkdownDocument, Blocks) {
    static const struct {
        const wchar_t* input;
        const wchar_t* dump;
    } kCases[] = {
        // front matter
        {L"---\ntitle: x\n---\n# A", L"front 0 'title: x'\nh1 'A'\n"},
        {L"---\na: b", L"hr\npara 'a: b'\n"},
        {L"--- \na\n---\n", L"hr\nh2 'a'\n"},
        {L"---\na\n...  \nb", L"front 0 'a'\npara 'b'\n"},
        {L"---\r\na\r\n\r\n---  \r\nb", L"front 0 'a'\npara 'b'\n"},
        {L"---\n---", L"front 0 ''\n"},
        // tasks
        {L"- [x] done\n- [ ]\n- [x]done\n- [X]\tok",
         L"list ul tight\n  item [x] 'done'\n  item [ ]\n  item '[x]done'\n  item [x] '  ok'\n"},
        {L"1. [ ] a\n\n   b", L"list ol1\n  item [ ]\n    para 'a'\n    para 'b'\n"},
        // alerts
        {L"> [!warning]\n> Be careful", L"quote alert4\n  para 'Be careful'\n"},
        {L"> [!NOTE] text", L"quote\n  para '[!NOTE] text'\n"},
        {L"> [!TIP]", L"quote alert2\n"},
        {L"> [!CAUTION]\n>\n> x", L"quote alert5\n  para 'x'\n"},
        // code
        {L"``` Python {.numberLines}\nx\n```", L"code python 'x'\n"},
        {L"```js,linenos\n```", L"code js ''\n"},
        {L"    indented", L"code  'indented'\n"},
        // tables
        {L"| a | b |\n|---|--:|\n| 1 | 2 | 3 |\n| c |",
         L"table\n  row\n    cell thD 'a'\n    cell thR 'b'\n  row\n    cell tdD '1'\n    cell tdR '2'\n  row\n"
         L"    cell tdD 'c'\n    cell tdR\n"},
        // An escaped bar is a bar before the cell's inlines are read, inside code spans and links too.
        {L"a | `b\\|c`\n-|-\n", L"table\n  row\n    cell thD 'a'\n    cell thD 'b|c'C\n"},
        {L"| f\\|oo  |\n| ------ |\n| b `\\|` az |\n| b **\\|** im |",
         L"table\n  row\n    cell thD 'f|oo'\n  row\n    cell tdD 'b ' '|'C ' az'\n"
         L"  row\n    cell tdD 'b ' '|'B ' im'\n"},
        {L"x|y\n-|-\n`a\\|b\\\\|c` | [l\\|k](u\\|v)\n",
         L"table\n  row\n    cell thD 'x'\n    cell thD 'y'\n  row\n    cell tdD 'a|b\\|c'C\n    cell tdD 'l|k'@0\n"},
        // inlines through to spans
        {L"*a **b** c*", L"para 'a 'I 'b'BI ' c'I\n"},
        {L"[a `b` c](u)", L"para 'a '@0 'b'C@0 ' c'@0\n"},
        {L"[![alt](p.png)](u)", L"para img(alt,p.png)@0\n"},
        {L"a  \nb", L"para 'a' <br> 'b'\n"},
        {L"a\nb  ", L"para 'a b'\n"},
        {L"# Title {#Main}", L"h1 'Title'\n"},
        // raw HTML
        {L"<div>\n\n*x*\n\n</div>", L"div\n  para 'x'I\n"},
        {L"a <b>bold</b> c", L"para 'a ' 'bold'B ' c'\n"},
        {L"a <span>x</span>", L"para 'a x'\n"},
        {L"see <a href=\"u\">x</a>", L"para 'see ' 'x'@0\n"},
        {L"<b>a\n\nb", L"para 'a'B\npara 'b'\n"},
        {L"<a href=\"x\">[y](z)</a>", L"para 'y'@0\n"},
        {L"a<br>b <img src=\"p.png\" alt=\"P\">", L"para 'a' <br> 'b ' img(P,p.png)\n"},
        {L"a <!-- c -->x<?p ?>", L"para 'a x'\n"},
        {L"", L""},
    };
    // Each input is parsed into its own Document, so link indices such as @0 restart in every
    // case.
    for (const auto& c : kCases) EXPECT_EQ(Read(c.input), c.dump) << c.input;
}

TEST(MarkdownDocument, FrontMatterIdAndHeadings) {
    Document doc;
    ParseMarkdownDocument(L"---\na: 1\n---\n# One\n## One", doc);
    // nextId counts only the front matter here (id 0), yet the two headings carry ids 0 and 1. Two
    // headings with the same text "One" still get different anchors.
    EXPECT_EQ(doc.nextId, 1);
    ASSERT_EQ(doc.headings.size(), 2u);
    EXPECT_EQ(doc.root.children[1].id, 0);
    EXPECT_EQ(doc.root.children[2].id, 1);
    EXPECT_NE(doc.headings[0].anchor, doc.headings[1].anchor);
}

TEST(MarkdownDocument, Footnotes) {
    Document doc;
    // Footnotes are numbered by their first reference: a is 1 and b is 2. Each reference is its
    // own link, so the second [^a] shows 1 with @2. c, referenced only from a's text, becomes 3,
    // and d, never referenced, is dropped. The list after the hr follows the numbers, not the
    // order of definition (b is defined first).
    ParseMarkdownDocument(L"Text[^a] and [^b] and [^a].\n\n[^b]: Bee\n[^a]: Ay [^c]\n[^c]: Sea\n[^d]: unused", doc);
    EXPECT_EQ(DumpBlocks(doc.root),
              L"para 'Text' '1'^@0 ' and ' '2'^@1 ' and ' '1'^@2 '.'\n"
              L"hr\n"
              L"list ol1 tight compact\n"
              L"  item #fn-a\n    para 'Ay ' '3'^@3\n"
              L"  item #fn-b\n    para 'Bee'\n"
              L"  item #fn-c\n    para 'Sea'\n");
    // Footnote anchors are "#fn-" followed by the label. Index 2, the second reference to a, is
    // not checked here.
    EXPECT_EQ(doc.linkUrls[0], L"#fn-a");
    EXPECT_EQ(doc.linkUrls[1], L"#fn-b");
    EXPECT_EQ(doc.linkUrls[3], L"#fn-c");

    // A footnote referenced only from another footnote's text follows it in the order of its number, and so
    // on down a chain; one referenced again from a later footnote keeps its item.
    Document chain;
    ParseMarkdownDocument(L"x[^1]\n\n[^3]: three [^1]\n[^2]: two [^3]\n[^1]: one [^2] [^1]", chain);
    // Defined in the order 3, 2, 1, the items still come out 1, 2, 3. The reference [^1] inside
    // footnote 1 repeats number 1 with a new link @2, and footnote 3's [^1] gets @4.
    EXPECT_EQ(DumpBlocks(chain.root),
              L"para 'x' '1'^@0\nhr\nlist ol1 tight compact\n"
              L"  item #fn-1\n    para 'one ' '2'^@1 ' ' '1'^@2\n"
              L"  item #fn-2\n    para 'two ' '3'^@3\n"
              L"  item #fn-3\n    para 'three ' '1'^@4\n");

    // A label defined again keeps its first definition; the later one shows nowhere, nor anything inside it.
    Document twice;
    ParseMarkdownDocument(L"x[^a]\n\n[^a]: first\n[^a]: second\n    > quoted\n    - item\n\n    [^b]: inner [^b]", twice);
    // Only the first definition of a appears. The indented quote, list and nested footnote b
    // belong to the second definition, so b gets no item.
    EXPECT_EQ(DumpBlocks(twice.root), L"para 'x' '1'^@0\nhr\nlist ol1 tight compact\n  item #fn-a\n    para 'first'\n");

    Document none;
    ParseMarkdownDocument(L"x\n\n[^a]: never used", none);
    // A definition that is never referenced adds no hr and no list.
    EXPECT_EQ(DumpBlocks(none.root), L"para 'x'\n");

    // Every call numbers its footnotes from 1 and lists them after its own blocks.
    Document cells;
    // Both calls add to cells.root and share the Document's link indices, @0 and then @1. Each
    // call numbers its footnotes from 1 again and lists them right after its own paragraph, so the
    // label 1 is used twice without a clash.
    ParseMarkdown(L"a[^1]\n\n[^1]: one", cells, cells.root);
    ParseMarkdown(L"b[^1]\n\n[^1]: uno", cells, cells.root);
    EXPECT_EQ(DumpBlocks(cells.root),
              L"para 'a' '1'^@0\nhr\nlist ol1 tight compact\n  item #fn-1\n    para 'one'\n"
              L"para 'b' '1'^@1\nhr\nlist ol1 tight compact\n  item #fn-1\n    para 'uno'\n");
}

TEST(MarkdownDocument, LinksGetOneIndexPerOccurrence) {
    Document doc;
    // Inline and reference links each get their own index. The two links to u get separate entries
    // 0 and 2, and each title is stored at its link's index.
    ParseMarkdownDocument(L"[a](u \"T\") [b][r] [c](u)\n\n[r]: /ref 'R'", doc);
    ASSERT_EQ(doc.linkUrls.size(), 3u);
    EXPECT_EQ(doc.linkUrls[0], L"u");
    EXPECT_EQ(doc.linkTitles[0], L"T");
    EXPECT_EQ(doc.linkUrls[1], L"/ref");
    EXPECT_EQ(doc.linkTitles[1], L"R");
    EXPECT_EQ(doc.linkUrls[2], L"u");
}

TEST(MarkdownDocument, FeaturesFixture) {
    Document doc;
    // The UTF-8 fixture is converted to wide text before parsing. The test then checks only that
    // each feature appears among the top-level blocks.
    ParseMarkdownDocument(Utf8ToWide(ReadTestData("markdown/features.md")), doc);
    ASSERT_FALSE(doc.root.children.empty());
    EXPECT_EQ(doc.root.children[0].kind, BlockKind::FrontMatter);
    EXPECT_EQ(doc.root.children[0].text, L"title: Features\ntags: [a, b]");
    bool alert = false, table = false, details = false, footnotes = false;
    for (const Block& b : doc.root.children) {
        // A Quote keeps its alert kind in level as a uint8_t, so AlertKind::Warning is cast before
        // the comparison.
        alert |= b.kind == BlockKind::Quote && b.level == static_cast<uint8_t>(AlertKind::Warning);
        table |= b.kind == BlockKind::Table;
        details |= b.kind == BlockKind::Details;
        // A compact list stands for the footnote section, as in the Footnotes test.
        footnotes |= b.kind == BlockKind::List && b.compact;
    }
    EXPECT_TRUE(alert);
    EXPECT_TRUE(table);
    EXPECT_TRUE(details);
    EXPECT_TRUE(footnotes);
    EXPECT_EQ(doc.nextId, 2);  // the front matter and the details block
}

}  // namespace

namespace {

// A wide header followed by many one-cell rows used to become rows x columns empty cells; the padding is
// capped and the rows past the cap are paragraph text.
TEST(MarkdownDocument, ShortRowsOfAWideTableArePaddedWithinABound) {
    std::wstring text;
    // The header and delimiter rows have 1024 columns, followed by 1000 one-cell rows. Padding
    // every row would make about a million cells.
    for (int i = 0; i < 1024; ++i) text += L"|a";
    text += L"\n";
    for (int i = 0; i < 1024; ++i) text += L"|-";
    text += L"\n";
    for (int i = 0; i < 1000; ++i) text += L"x\n";
    Document doc;
    ParseMarkdownDocument(text, doc);
    ASSERT_EQ(doc.root.children.size(), 2u);
    const Block& table = doc.root.children[0];
    ASSERT_EQ(table.kind, BlockKind::Table);
    // The table must stop after more than 100 and fewer than 1001 rows. Each row is padded to all
    // 1024 cells, and the rest of the "x" lines form one paragraph after it.
    EXPECT_GT(table.children.size(), 100u);
    EXPECT_LT(table.children.size(), 1001u);
    for (const Block& row : table.children) EXPECT_EQ(row.children.size(), 1024u);
    EXPECT_EQ(doc.root.children[1].kind, BlockKind::Paragraph);
}

}  // namespace
