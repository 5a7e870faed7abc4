/*
 * Tests ConvertHtml on whole texts through the dump, along with alignment and link recording. It
 * also checks the tag parser ParseHtmlTag against its counterpart ReadHtmlTag on an
 * HtmlTagScanner. Further tests cover image sizes, the span-list helpers, builder state kept
 * across several HTML texts, and inputs built for deep nesting and long unclosed constructs.
 * Convert converts into a fresh Document and dumps it, and it can hand the document back for
 * checks the dump does not show.
 */
#include "document/HtmlConvert.h"

#include <gtest/gtest.h>

#include "DocumentDump.h"

namespace {

std::string Convert(const std::wstring& html, Document* out = nullptr) {
    Document doc;
    ConvertHtml(html, doc, doc.root);
    // The dump is taken before the document is moved into *out.
    std::string dump = DumpDocument(doc);
    if (out) *out = std::move(doc);
    return dump;
}

}  // namespace

TEST(HtmlConvert, BlocksAndSpans) {
    static const struct {
        // A paragraph is wrapped in a Division, and a stray li or td opens its List or Table on
        // its own; in a pre the first line feed is dropped, inner tags are removed but their text
        // is kept, and the language comes, lowercased, only from the code element's class.
        const wchar_t* html;
        // Unknown tags, comments, declarations and the contents of script, style and title vanish;
        // a "<" that starts no valid tag stays as text, and an unclosed comment drops the rest of
        // the input.
        const char* dump;
    } kCases[] = {
        {L"<p>a</p><p>b</p>", "Division\n  Paragraph \"a\"\nDivision\n  Paragraph \"b\"\n"},
        {L"<p>a<p>b", "Division\n  Paragraph \"a\"\nDivision\n  Paragraph \"b\"\n"},
        {L"<li>one<li>two", "List tight\n  ListItem\n    Paragraph \"one\"\n  ListItem\n    Paragraph \"two\"\n"},
        {L"<ul>\n  <li>a</li>\n  <li>b</li>\n</ul>\n",
         "List tight\n  ListItem\n    Paragraph \"a\"\n  ListItem\n    Paragraph \"b\"\n"},
        {L"<ol start=\"3\"><li>a</ol>", "List ordered tight start=3\n  ListItem\n    Paragraph \"a\"\n"},
        {L"<td>x</td>", "Table\n  TableRow\n    TableCell\n      Paragraph \"x\"\n"},
        {L"<table><thead><tr><th>a</th></tr></thead><tr><td>b<td>c</table>",
         "Table\n  TableRow\n    TableCell header\n      Paragraph \"a\"\n  TableRow\n    TableCell\n"
         "      Paragraph \"b\"\n    TableCell\n      Paragraph \"c\"\n"},
        {L"<table><tr><td>a</tr><tr>b</table>",
         "Table\n  TableRow\n    TableCell\n      Paragraph \"a\"\n  TableRow\n    TableCell\n      Paragraph \"b\"\n"},
        {L"<dl><dt>a<dd>b</dl>", "Division\n  Division\n    Paragraph \"a\"\n  Division\n    Paragraph \"b\"\n"},
        {L"<b>bold <i>both</i></b> plain", "Paragraph \"bold \"/1 \"both\"/3 \" plain\"\n"},
        {L"<a href='u' title='t'>x</a> <a name='n'>y</a>", "Paragraph \"x\"@0 \" y\"\n"},
        {L"a<br>b</br>c", "Paragraph \"a\" <br> \"b\" <br> \"c\"\n"},
        {L"a<hr>b</hr>", "Paragraph \"a\"\nRule\nParagraph \"b\"\nRule\n"},
        {L"<details open><summary>More</summary>text</details>",
         "Details header id=0 \"More\"\n  Paragraph \"text\"\n"},
        {L"<details><p>x</p></details><details><summary> S <b>t</b> </summary></details>",
         "Details id=0\n  Division\n    Paragraph \"x\"\nDetails id=1 \"S \" \"t\"/1\n"},
        {L"<pre><code class=\"language-Diff\">\n+ added &amp; kept</code></pre>",
         "CodeBlock lang=diff |+ added & kept|\n"},
        {L"<pre class='language-x'>\n\n  a <b>b</b>\n</PRE>after", "CodeBlock |\\n  a b\\n|\nParagraph \"after\"\n"},
        {L"<pre>unclosed", "CodeBlock |unclosed|\n"},
        {L"<script>if (a<b) x();</script>after<style>p{}</style><title>t</title>", "Paragraph \"after\"\n"},
        {L"x <!-- hidden --> y", "Paragraph \"x y\"\n"},
        {L"x <!-- unclosed <p>y</p>", "Paragraph \"x\"\n"},
        {L"a <!DOCTYPE html> <?php x ?> b", "Paragraph \"a b\"\n"},
        {L"<div data-x='1>", "Paragraph \"<div data-x='1>\"\n"},
        {L"a < b <3", "Paragraph \"a < b <3\"\n"},
        {L"<h2 align='right'>T <b>x</b> </h2>", "Heading level=2 id=0 \"T \" \"x\"/1\n"},
        {L"<center>x</center>", "Division\n  Paragraph \"x\"\n"},
        {L"a&nbsp;&amp;b  \n c", "Paragraph \"a\xc2\xa0&b c\"\n"},
        {L"<img src=x> y", "Paragraph <img > \" y\"\n"},
        {L"<span>a</span> <unknown>b</unknown>", "Paragraph \"a b\"\n"},
        {L"<blockquote>q</blockquote>", "Quote\n  Paragraph \"q\"\n"},
        {L"<h1>a<p>b</p>", "Heading level=1 id=0 \"a\"\nDivision\n  Paragraph \"b\"\n"},
        {L"</div>a</b>b", "Paragraph \"ab\"\n"},
        {L"<p></p><p> </p>", "Division\nDivision\n"},
        {L"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(Convert(c.html), c.dump) << c.html;
}

TEST(HtmlConvert, LinksHeadingsAndAlignment) {
    Document doc;
    // Two headings with the same text get the anchors title and title-1; the link's paragraph is
    // root child 0, so the first heading is child 1.
    Convert(L"<a href='u' title='t'>x</a><h2 align='right'>Title</h2><h2>Title</h2>", &doc);
    ASSERT_EQ(doc.linkUrls.size(), 1u);
    EXPECT_EQ(doc.linkUrls[0], L"u");
    EXPECT_EQ(doc.linkTitles[0], L"t");
    ASSERT_EQ(doc.headings.size(), 2u);
    EXPECT_EQ(doc.headings[0].anchor, L"title");
    EXPECT_EQ(doc.headings[1].anchor, L"title-1");
    EXPECT_EQ(doc.root.children[1].align, Alignment::Right);

    // The center element wins over its own align attribute, and an align attribute over a style;
    // names and values match without regard to case, while a value with a leading space or a
    // text-align with no colon leaves Default.
    static const struct {
        const wchar_t* tag;
        Alignment align;
    } kAlign[] = {
        {L"<center align='left'>", Alignment::Center},
        {L"<p style=\"color: red; Text-Align : Right ; x\">", Alignment::Right},
        {L"<p style='text-align:left'>", Alignment::Left},
        {L"<p align=' center'>", Alignment::Default},
        {L"<p align='CENTER' style='text-align: right'>", Alignment::Center},
        {L"<p style='text-align'>", Alignment::Default},
        {L"<p>", Alignment::Default},
    };
    for (const auto& c : kAlign) {
        HtmlTag tag;
        // A negative result means the tag did not parse, and ASSERT_GE stops that case.
        ASSERT_GE(ParseHtmlTag(c.tag, 0, tag), 0) << c.tag;
        EXPECT_EQ(tag.GetAlignment(), c.align) << c.tag;
    }
}

TEST(HtmlConvert, ParseHtmlTag) {
    HtmlTag tag;
    // Names are lowercased and entities in values are decoded; an attribute with no value maps to
    // an empty string, and "=z" with no name is not stored, which leaves four attributes; the
    // result is the index just past "/>", the final "y".
    std::wstring text = L"x<A href=\"x\" B=y c d = 'e&amp;' =z />y";
    EXPECT_EQ(ParseHtmlTag(text, 1, tag), static_cast<int64_t>(text.size() - 1));
    EXPECT_EQ(tag.name, L"a");
    EXPECT_FALSE(tag.closing);
    EXPECT_TRUE(tag.selfClosing);
    ASSERT_EQ(tag.attributes.size(), 4u);
    EXPECT_EQ(*tag.Attribute(L"href"), L"x");
    EXPECT_EQ(*tag.Attribute(L"b"), L"y");
    EXPECT_EQ(*tag.Attribute(L"c"), L"");
    EXPECT_EQ(*tag.Attribute(L"d"), L"e&");
    EXPECT_FALSE(tag.Attribute(L"z"));

    // A name may hold "-" and ":", and a blank before ">" is allowed; 12 is the length of the
    // whole input.
    EXPECT_EQ(ParseHtmlTag(L"</my-tag:x >", 0, tag), 12);
    EXPECT_TRUE(tag.closing);
    EXPECT_EQ(tag.name, L"my-tag:x");
    // Attribute returns the last value of a repeated name.
    EXPECT_EQ(ParseHtmlTag(L"<a b=1 b=2>", 0, tag), 11);
    EXPECT_EQ(*tag.Attribute(L"b"), L"2");

    // Each of these fails with -1: a letter must follow "<" or "</" directly, quotes must close, a
    // "<" cannot open inside a tag, and the input must reach ">".
    for (const wchar_t* bad : {L"<1a>", L"<a b=\"x>", L"<a <b>", L"<a", L"<", L"</", L"< a>", L"<a b='x'"}) {
        EXPECT_EQ(ParseHtmlTag(bad, 0, tag), -1) << bad;
    }
}

// The attributes as written, each name with its value.
std::vector<std::pair<std::wstring, std::wstring>> AttributeList(const HtmlTag& tag) {
    std::vector<std::pair<std::wstring, std::wstring>> list;
    for (const HtmlTag::AttributeText& a : tag.attributes) {
        // AttributeName and AttributeValue turn each stored range into strings, so tags from the
        // two readers compare by content.
        list.emplace_back(tag.AttributeName(a), tag.AttributeValue(a));
    }
    return list;
}

// One scanner reading tag after tag must give what a fresh read at each '<' gives, although it skips
// what earlier reads learnt (the ranges without a stop, the positions known to fail).
TEST(HtmlConvert, TagScannerAgreesWithSingleReads) {
    // Each text has a "<" inside an attribute value or inside a broken tag, so a later "<" lies in
    // a range an earlier read has already scanned.
    static const wchar_t* const kTexts[] = {
        L"<a x=<a x=<a x=", L"<ax=<ax=<b>", L"<a x=1 y<a x=1 y<a x=1 y>", L"<a x=\"<a y='<b>'\">",
        L"<a x='<b>' <c   d<e f=\"g\"   >", L"<a b c<d e f<g>", L"<a =x <b =y>", L"<a/ b/<c/>", L"<a x=\"<b\"",
    };
    // One scanner and one tag for all the texts, as a reader lends them: Reset must forget the last text.
    HtmlTagScanner scan;
    // shared is reused for every read, so the comparisons below only pass if ReadHtmlTag leaves no
    // attributes from the previous tag.
    HtmlTag shared;
    for (const wchar_t* text : kTexts) {
        const std::wstring t = text;
        // Each text is also scanned with its end at the middle, where a read must stop and agree
        // with parsing the text cut there.
        for (size_t end : {t.size(), t.size() / 2}) {
            scan.Reset(t, end);
            for (size_t i = 0; i < end; ++i) {
                if (t[i] != L'<') continue;
                HtmlTag single;
                const int64_t expected = ParseHtmlTag(t.substr(0, end), i, single);
                EXPECT_EQ(ReadHtmlTag(scan, i, shared), expected) << text << " at " << i << " before " << end;
                // A failed read has no tag to compare, only its result.
                if (expected < 0) continue;
                EXPECT_EQ(shared.name, single.name) << text << " at " << i;
                EXPECT_EQ(shared.selfClosing, single.selfClosing) << text << " at " << i;
                EXPECT_EQ(AttributeList(shared), AttributeList(single)) << text << " at " << i;
            }
        }
    }
}

TEST(HtmlConvert, ImageSpans) {
    // A width in percent is kept as its negative, capped at 100% (-100), while a height in percent
    // gives 0; plain numbers, with "px", a leading blank or "+", are clamped to kMaxImageSide, and
    // negatives or text give 0.
    static const struct {
        const wchar_t* tag;
        int32_t width, height;
    } kCases[] = {
        {L"<img src='p.png' width='50%' height='20%'>", -50, 0},
        {L"<img width='120px' height=' 40'>", 120, 40},
        {L"<img width='-5' height='+7'>", 0, 7},  // a negative width is none, not a percentage
        {L"<img width='-50%' height='-3'>", 0, 0},
        {L"<img width='abc' height='x1'>", 0, 0},
        {L"<img width='99999999999%'>", -100, 0},
        {L"<img width='250%'>", -100, 0},
        {L"<img src='s.png' width='10' height='2147483647'>", 10, kMaxImageSide},
        {L"<img width='99999999999' height='32768'>", kMaxImageSide, kMaxImageSide},
        {L"<img>", 0, 0},
    };
    for (const auto& c : kCases) {
        HtmlTag tag;
        ASSERT_GE(ParseHtmlTag(c.tag, 0, tag), 0) << c.tag;
        TextStore store;
        InlineSpan span = MakeImageSpan(store, tag, SpanStyle::Bold, 3);
        EXPECT_EQ(span.kind, SpanKind::Image);
        EXPECT_EQ(span.Image().width, c.width) << c.tag;
        EXPECT_EQ(span.Image().height, c.height) << c.tag;
        EXPECT_EQ(span.style, SpanStyle::Bold);
        EXPECT_EQ(span.link, 3);
    }
    HtmlTag tag;
    // Values may be unquoted and are entity-decoded: src keeps its space, alt becomes the span
    // text and title becomes the image title.
    ParseHtmlTag(L"<img src=\"a b.png\" alt=\"A &lt;\" title=T>", 0, tag);
    TextStore store;
    InlineSpan span = MakeImageSpan(store, tag, 0, -1);
    EXPECT_EQ(span.Image().source, L"a b.png");
    EXPECT_EQ(span.text, L"A <");
    EXPECT_EQ(span.Image().title, L"T");
}

TEST(HtmlConvert, SpanLists) {
    SpanList spans;
    // Empty text adds nothing, and a run joins the last span only when style and link both match:
    // "a" and "b" merge, while "c" (bold) and "d" (bold, link 0) stay apart, giving three spans.
    AppendTextSpan(spans, L"", 0, -1);
    EXPECT_TRUE(spans.empty());
    AppendTextSpan(spans, L"a", 0, -1);
    AppendTextSpan(spans, L"b", 0, -1);
    AppendTextSpan(spans, L"c", SpanStyle::Bold, -1);
    AppendTextSpan(spans, L"d", SpanStyle::Bold, 0);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].text, L"ab");

    // Trimming stops at a line break: the blank spans after it go whatever their style, and the
    // break stays last.
    AppendLineBreak(spans);
    AppendTextSpan(spans, L" \t", 0, -1);
    AppendTextSpan(spans, L"\r\n", 1, -1);
    TrimTrailingWhitespace(spans);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans.back().kind, SpanKind::LineBreak);

    SpanList text;
    // Trimming reaches back across spans: the all-blank second span goes and the first loses its
    // two spaces.
    AppendTextSpan(text, L"a  ", 0, -1);
    AppendTextSpan(text, L"  ", 1, -1);
    TrimTrailingWhitespace(text);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, L"a");
}

// An inline tag left open in one HTML block of a container styles the text of later HTML blocks of the
// same builder; open elements enclose the blocks appended between the HTML blocks.
TEST(HtmlConvert, BuilderStateOutlivesOneHtmlText) {
    Document doc;
    DocBuilder builder(doc, doc.root);
    HtmlScratch scratch;
    // The same builder and scratch are used for both texts and for the Markdown paragraph in
    // between.
    ConvertHtmlText(builder, L"<div><b>x", scratch);
    builder.AppendBlock(BlockKind::Paragraph).AddSpan(L"md", 0, -1);
    ConvertHtmlText(builder, L"y</div>", scratch);
    builder.CloseAll();
    EXPECT_EQ(DumpDocument(doc), "Division\n  Paragraph \"x\"/1\n  Paragraph \"md\"\n  Paragraph \"y\"/1\n");
}

TEST(HtmlConvert, DeepNestingIsBounded) {
    std::wstring html;
    // 60,000 nested container tags must be cut to a depth of at most 70, with the text still in a
    // Paragraph at the bottom.
    for (int i = 0; i < 20000; ++i) html += L"<div><blockquote><li>";
    html += L"x";
    Document doc;
    ConvertHtml(html, doc, doc.root);
    int depth = 0;
    const Block* b = &doc.root;
    // Follows the last child down to the leaf to measure the depth.
    while (!b->children.empty()) {
        b = &b->children.back();
        ++depth;
    }
    EXPECT_LE(depth, 70);
    ASSERT_EQ(b->kind, BlockKind::Paragraph);
    EXPECT_EQ(b->spans[0].text, L"x");

    std::wstring styles;
    // 20,000 nested i and b pairs, then 20,000 closing i tags: the dump must hold a y styled /3
    // followed by a span of another style, and must end with a y styled /1.
    for (int i = 0; i < 20000; ++i) styles += L"<i><b>x";
    for (int i = 0; i < 20000; ++i) styles += L"</i>y";
    std::string dump = Convert(styles);
    EXPECT_EQ(dump.substr(0, 12), "Paragraph \"x");
    EXPECT_NE(dump.find("xy"), std::string::npos);
    EXPECT_NE(dump.find("y\"/3 \"y"), std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 5), "y\"/1\n");

    // Unclosed comments, declarations and raw-text elements swallow the rest in one pass.
    std::wstring swallow;
    for (int i = 0; i < 50000; ++i) swallow += L"<!x <? <script <pre ";
    // Everything after "<!--" lies inside the unclosed comment, so only "a" survives.
    EXPECT_EQ(Convert(L"a<!--" + swallow), "Paragraph \"a\"\n");
    // 200,000 "<" that start no tag all stay as text in one paragraph.
    EXPECT_EQ(Convert(L"<p>" + std::wstring(200000, L'<')), "Division\n  Paragraph \"" + std::string(200000, '<') + "\"\n");
}
