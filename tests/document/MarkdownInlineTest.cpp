/*
 * Tests the inline Markdown parser by parsing a paragraph and comparing a compact dump of the
 * resulting node tree with an expected string. Dump walks the parser's flat node array through
 * firstChild, next and parent indices, with node 0 as the root. ParseAndDump and Check build a
 * fresh parser for each input. Parsed keeps the text alive beside a parser for tests that inspect
 * nodes directly. The later tests feed long or deeply nested inputs, checking that results stay
 * correct and the node count stays bounded.
 */
#include "document/MarkdownInline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A compact dump of the tree: texts in quotes, containers with their children in parentheses.
std::wstring Dump(const InlineParser& p) {
    std::wstring out;
    const auto& nodes = p.nodes;
    // Quotes a text without escaping, so a quote inside the text shows as is in the dump.
    auto quoted = [](std::wstring_view s) { return L"'" + std::wstring(s) + L"'"; };
    // Renders a link or image target as <url|title>, leaving out the bar when the title is empty;
    // for example a URL b with title c gives <b|c>.
    auto target = [&p](const InlineNode& n) {
        const std::wstring url(p.TargetUrl(n.target)), title(p.TargetTitle(n.target));
        return L"<" + url + (title.empty() ? L"" : L"|" + title) + L">";
    };
    // Depth-first without recursion, closing parentheses on the way up.
    int32_t n = p.nodes[0].firstChild;
    while (n != -1) {
        const InlineNode& node = nodes[n];
        // Separates siblings with a space, but not right after an opening parenthesis; "*a*" dumps
        // as em('a'), not em( 'a').
        if (!out.empty() && out.back() != L'(') out += L' ';
        switch (node.kind) {
            case InlineNodeKind::Text: out += quoted(p.Text(n)); break;
            case InlineNodeKind::SoftBreak: out += L"soft"; break;
            case InlineNodeKind::HardBreak: out += L"hard"; break;
            case InlineNodeKind::Code: out += L"code" + quoted(p.Text(n)); break;
            case InlineNodeKind::RawHtml: out += L"html" + quoted(p.Text(n)); break;
            case InlineNodeKind::FootnoteRef:
                // The dump shows the node's text and its target number side by side, for example
                // fn<note|1>.
                out += L"fn<" + std::wstring(p.Text(n)) + L"|" + std::to_wstring(node.target) + L">";
                break;
            case InlineNodeKind::Emphasis: out += L"em("; break;
            case InlineNodeKind::Strong: out += L"strong("; break;
            case InlineNodeKind::Strikethrough: out += L"del("; break;
            case InlineNodeKind::Link: out += L"link" + target(node) + L"("; break;
            case InlineNodeKind::Image: out += L"img" + target(node) + L"("; break;
            case InlineNodeKind::Root: break;
        }
        // Children are visited before siblings, so a container's contents print inside its
        // parentheses.
        if (node.firstChild != -1) {
            n = node.firstChild;
            continue;
        }
        // A container with no children has just printed its "(", so it is closed at once as "()".
        if (out.back() == L'(') out += L')';
        // Climbs while the current node is the last child, closing one parenthesis per ancestor
        // left; the root gets none. For "*a*", the climb from 'a' to em prints ")", and the climb
        // from em reaches 0 and stops.
        while (n != 0 && nodes[n].next == -1) {
            n = nodes[n].parent;
            if (n != 0) out += L')';
        }
        // Reaching the root means the whole tree is printed; otherwise the walk moves on to the
        // next sibling.
        n = n == 0 ? -1 : nodes[n].next;
    }
    return out;
}

struct Parsed {
    explicit Parsed(std::wstring t) : text(std::move(t)) {}
    // Members are built in declaration order, so text must come before parser, which holds a view
    // of it along with refs and notes.
    std::wstring text;  // before the parser, which views it
    LinkReferenceMap refs;
    FootnoteNumbers notes;
    InlineParser parser{text, refs, notes};
};

std::wstring ParseAndDump(const std::wstring& text, const LinkReferenceMap& refs = {}, FootnoteNumbers* notes = nullptr) {
    // Used when the caller passes no footnote table; it lives as long as p does.
    FootnoteNumbers none;
    InlineParser p(text, refs, notes ? *notes : none);
    p.Parse();
    return Dump(p);
}

struct Case {
    const wchar_t* input;
    const wchar_t* dump;
};

void Check(const Case* cases, size_t count, const LinkReferenceMap& refs = {}) {
    for (size_t i = 0; i < count; ++i) {
        // Prints the input on failure, because the case array has no other name for the case.
        EXPECT_EQ(ParseAndDump(cases[i].input, refs), cases[i].dump) << "input: " << cases[i].input;
    }
}

}  // namespace

TEST(MarkdownInline, BreaksEscapesAndCode) {
    // Covers hard breaks (two trailing spaces or a backslash), soft breaks, escapes, code spans
    // and entities. A code span closes only on a backtick run of the same length, and a newline
    // inside code becomes a space. An entity name that is unknown or too long stays literal.
    static const Case kCases[] = {
        {L"a  \nb", L"'a' hard 'b'"},
        {L"a \nb", L"'a' soft 'b'"},
        {L"a\\\nb", L"'a' hard 'b'"},
        {L"a\n   b", L"'a' soft 'b'"},
        {L"\\*a\\* \\a \\", L"'*a* \\a \\'"},
        {L"``a``b`", L"code'a' 'b`'"},
        {L"` `` `", L"code'``'"},
        {L"`  `", L"code'  '"},
        {L"`a\nb`", L"code'a b'"},
        {L"`\\`x", L"code'\\' 'x'"},
        {L"```a``", L"'```a``'"},
        {L"\\``a`", L"'`' code'a'"},
        {L"`*a*` *b*", L"code'*a*' ' ' em('b')"},
        {L"&amp; &copy &#65;&Amp;", L"'& &copy A&Amp;'"},
        {L"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; &amp;", L"'&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; &'"},
        {L"!a ![", L"'!a !['"},
    };
    Check(kCases, std::size(kCases));
}

TEST(MarkdownInline, Emphasis) {
    // A run of * can open emphasis after a letter, but an intraword _ cannot. A single ~ pairs
    // just like ~~, while runs of unequal length, or runs of three, stay literal.
    static const Case kCases[] = {
        {L"*a **b** c*", L"em('a ' strong('b') ' c')"},
        {L"**a*", L"'*' em('a')"},
        {L"a*b*", L"'a' em('b')"},
        {L"a_b_", L"'a_b_'"},
        {L"_a_b", L"'_a_b'"},
        {L"*a**b*", L"em('a**b')"},
        {L"***a***", L"em(strong('a'))"},
        {L"*a _b* c_", L"em('a _b') ' c_'"},
        {L"~~a~~", L"del('a')"},
        {L"~a~", L"del('a')"},
        {L"~~a~", L"'~~a~'"},
        {L"~~~a~~~", L"'~~~a~~~'"},
        {L"~~a ~b~ c~~", L"del('a ' del('b') ' c')"},
        {L"* a *", L"'* a *'"},
        {L"*$*a.", L"'*$*a.'"},
        {L"foo*bar*", L"'foo' em('bar')"},
        {L"*[a*](b)", L"'*' link<b>('a*')"},
    };
    Check(kCases, std::size(kCases));
}

TEST(MarkdownInline, LinksAndImages) {
    LinkReferenceMap refs;
    // Defines one reference with destination /f and title T; labels match without regard to case.
    refs.Add(L"foo", L"/f", L"T");
    // Covers inline links with optional titles, reference links in full, collapsed and shortcut
    // forms, and the rule that a link cannot contain another link while an image can. Autolinks
    // with a scheme or an email address (given mailto:) are covered too, as is raw HTML.
    static const Case kCases[] = {
        {L"[a](b \"c\")", L"link<b|c>('a')"},
        {L"[a](<b c>)", L"link<b c>('a')"},
        {L"[a]( b )", L"link<b>('a')"},
        {L"[a](b c)", L"'[a](b c)'"},
        {L"[a]()", L"link<>('a')"},
        {L"[a](b 'c' )x", L"link<b|c>('a') 'x'"},
        {L"[a](b\n\"c\")", L"link<b|c>('a')"},
        {L"[a](b \"c)", L"'[a](b \"c)'"},
        {L"[foo]", L"link</f|T>('foo')"},
        {L"[foo][]", L"link</f|T>('foo')"},
        {L"[Foo][foo]", L"link</f|T>('Foo')"},
        {L"[x][foo]", L"link</f|T>('x')"},
        {L"[foo] []", L"link</f|T>('foo') ' []'"},
        {L"[x][bar]", L"'[x][bar]'"},
        {L"[bar][foo]", L"link</f|T>('bar')"},
        {L"[a [b](c) d](e)", L"'[a ' link<c>('b') ' d](e)'"},
        {L"![a [b](c)](d)", L"img<d>('a ' link<c>('b'))"},
        {L"![a](p.png \"t\")", L"img<p.png|t>('a')"},
        {L"[*a*](b)", L"link<b>(em('a'))"},
        {L"]a[", L"']a['"},
        {L"[a\\]](b)", L"link<b>('a]')"},
        {L"<https://a.b/c?d>", L"link<https://a.b/c?d>('https://a.b/c?d')"},
        {L"<a+b.c-d:x>", L"link<a+b.c-d:x>('a+b.c-d:x')"},
        {L"<m:x>", L"'<m:x>'"},
        {L"<a.b@c>", L"link<mailto:a.b@c>('a.b@c')"},
        {L"<https://a b>", L"'<https://a b>'"},
        {L"a <b>x</b> <!-- c --> <?p?>", L"'a ' html'<b>' 'x' html'</b>' ' ' html'<!-- c -->' ' ' html'<?p?>'"},
        {L"<a title=\"x", L"'<a title=\"x'"},
    };
    Check(kCases, std::size(kCases), refs);
}

TEST(MarkdownInline, FootnoteReferencesAreNumberedInReferenceOrder) {
    FootnoteNumbers notes;
    // Both labels are defined and start at 0. The first reference to each label assigns the next
    // number, so "note", referenced as "Note", gets 1 and "1" gets 2.
    notes.numbers[L"1"] = 0;
    notes.numbers[L"note"] = 0;
    EXPECT_EQ(ParseAndDump(L"a[^Note] b[^1]", {}, &notes), L"'a' fn<note|1> ' b' fn<1|2>");
    // A later reference reuses the number it already has and does not raise count.
    EXPECT_EQ(ParseAndDump(L"[^1] again", {}, &notes), L"fn<1|2> ' again'");
    EXPECT_EQ(notes.count, 2);
    // An inline link wins over a footnote, and undefined, empty or spaced labels stay literal, so
    // count is unchanged.
    EXPECT_EQ(ParseAndDump(L"[^1](x) [^1]: [^nope] [^] [^a b]", {}, &notes),
              L"link<x>('^1') ' [^1]: [^nope] [^] [^a b]'");
    EXPECT_EQ(notes.count, 2);
}

TEST(MarkdownInline, ExtendedAutolinks) {
    static const Case kCases[] = {
        {L"see www.a.com.", L"'see ' link<http://www.a.com>('www.a.com') '.'"},
        {L"(http://a.b/c)", L"'(' link<http://a.b/c>('http://a.b/c') ')'"},
        {L"http://a.b/c(d))", L"link<http://a.b/c(d)>('http://a.b/c(d)') ')'"},
        {L"www.a.b/x&xyz; y", L"link<http://www.a.b/x>('www.a.b/x') '&xyz; y'"},
        {L"www.a.b/x&; y", L"link<http://www.a.b/x&;>('www.a.b/x&;') ' y'"},
        {L"www.ab", L"'www.ab'"},
        {L"www.a.", L"'www.a.'"},
        {L"xwww.a.b", L"'xwww.a.b'"},
        {L"HTTPS://x.y?!", L"link<HTTPS://x.y>('HTTPS://x.y') '?!'"},
        {L"http://", L"'http://'"},
        {L"*www.a.b*", L"em(link<http://www.a.b>('www.a.b'))"},
        {L"www.a.b<x", L"link<http://www.a.b>('www.a.b') '<x'"},
        {L"a http://x.y b www.c.d e", L"'a ' link<http://x.y>('http://x.y') ' b ' link<http://www.c.d>('www.c.d') ' e'"},
        {L"(www./(www.a.b", L"'(www./(' link<http://www.a.b>('www.a.b')"},
        {L"[www.a.b](u) www.c.d", L"link<u>('www.a.b') ' ' link<http://www.c.d>('www.c.d')"},
        {L"`www.a.b`", L"code'www.a.b'"},
    };
    Check(kCases, std::size(kCases));
}

// Inputs that a naive reading of the algorithm makes quadratic or deeply recursive. Each is checked for
// its result; a quadratic implementation would not finish within the test's time limit.
TEST(MarkdownInline, HostileInputStaysLinear) {
    // Unclosed backtick runs of growing length, and one closed pair far apart.
    std::wstring ticks;
    // Runs of length 1 to 1500 each appear once, so none has a closer of equal length and the
    // whole text stays literal.
    for (int len = 1; len <= 1500; ++len) ticks += std::wstring(len, L'`') + L"x";
    EXPECT_EQ(ParseAndDump(ticks), L"'" + ticks + L"'");
    std::wstring fence(1501, L'`');
    // A 1501-backtick run on each side encloses every shorter run as code content.
    EXPECT_EQ(ParseAndDump(fence + L"y" + ticks + fence), L"code'y" + ticks + L"'");

    // Many runs: closers are found through the index by length.
    std::wstring spans, spansDump;
    for (int i = 0; i < 20; ++i) {
        spans += L"`a` ``b`` ";
        // The last pair's trailing space merges with the final unmatched backtick into one text, '
        // `'.
        spansDump += i < 19 ? L"code'a' ' ' code'b' ' ' " : L"code'a' ' ' code'b' ' `'";
    }
    EXPECT_EQ(ParseAndDump(spans + L"`"), spansDump);

    std::wstring openers(50000, L'[');
    EXPECT_EQ(ParseAndDump(openers + L"a"), L"'" + openers + L"a'");
    std::wstring links;
    // Each link closes against its own bracket, while the 50000 earlier openers stay literal text.
    for (int i = 0; i < 20000; ++i) links += L"[a](b)";
    std::wstring dump = ParseAndDump(openers + links);
    EXPECT_EQ(dump.substr(0, 50000 + 1), L"'" + openers);
    // The quoted run of brackets takes 50000 + 2 characters, and each link adds 13: a separator
    // space plus link<b>('a').
    EXPECT_EQ(dump.size(), 50000 + 2 + 20000 * std::wstring(L" link<b>('a')").size());

    std::wstring stars;
    // Every star run here follows a space or the start and precedes a letter, so it can only open,
    // and the text stays literal.
    for (int i = 0; i < 50000; ++i) stars += L"*a **a ";
    stars.pop_back();
    EXPECT_EQ(ParseAndDump(stars), L"'" + stars + L"'");

    std::wstring alternating;
    for (int i = 0; i < 100000; ++i) alternating += L"*_";
    // Only checks that the parse finishes with some output; the exact tree is not pinned.
    EXPECT_FALSE(ParseAndDump(alternating).empty());

    std::wstring comments;
    // Unterminated comment, processing-instruction, CDATA and declaration openers, none of which
    // ever closes.
    for (int i = 0; i < 50000; ++i) comments += L"<!-- <? <![CDATA[ <!x ";
    EXPECT_EQ(ParseAndDump(comments + L"z"), L"'" + comments + L"z'");

    std::wstring words;
    for (int i = 0; i < 50000; ++i) words += L"(www./";
    std::wstring tail(100000, L'.');
    EXPECT_EQ(ParseAndDump(words + tail + L" x"), L"'" + words + tail + L" x'");
    std::wstring parens = L"www.a.b" + std::wstring(100000, L')');
    // Unmatched closing parentheses are left out of the link and become text.
    EXPECT_EQ(ParseAndDump(parens), L"link<http://www.a.b>('www.a.b') '" + std::wstring(100000, L')') + L"'");
    std::wstring many;
    for (int i = 0; i < 20000; ++i) many += L"www.a.b ";
    dump = ParseAndDump(many);
    // Each item dumps as a link, then a text holding one space. The final item has no separator
    // after it, hence the -1.
    EXPECT_EQ(dump.size(), 20000 * std::wstring(L"link<http://www.a.b>('www.a.b') ' ' ").size() - 1);

    // Past its node bound a paragraph stays literal, so memory stays bounded.
    std::wstring huge = std::wstring(kMaxInlineNodes, L'[') + L"[x](y) *a*";
    EXPECT_EQ(ParseAndDump(huge), L"'" + huge + L"'");
    std::wstring manyLinks;
    // Each autolink yields about three nodes (link, its text, the space after it), so this input
    // brings the tree near the bound.
    for (size_t i = 0; i < kMaxInlineNodes / 3; ++i) manyLinks += L"www.a.b ";
    Parsed bounded(manyLinks);
    bounded.parser.Parse();
    // The slack of 8 allows the root and the nodes in flight when the bound is hit.
    EXPECT_LE(bounded.parser.nodes.size(), kMaxInlineNodes + 8);
    // Below it, a long paragraph of markup keeps its formatting to the end.
    std::wstring marked;
    for (int i = 0; i < 500000; ++i) marked += L"*a* ";
    dump = ParseAndDump(marked + L"**end**");
    // The last 17 characters are "' '" (3), a separator space (1) and strong('end') (13).
    EXPECT_EQ(dump.substr(dump.size() - 17), L"' ' strong('end')");

    std::wstring footnotes;
    for (int i = 0; i < 50000; ++i) footnotes += L"[^a";
    // Footnote openers with no closing bracket stay literal.
    EXPECT_EQ(ParseAndDump(footnotes), L"'" + footnotes + L"'");
}

TEST(MarkdownInline, DeepNestingIsWalkedWithoutRecursion) {
    const int depth = 50000;
    std::wstring nested;
    // 50000 nested image openers around one www text, each closed by "](u)".
    for (int i = 0; i < depth; ++i) nested += L"![";
    nested += L"www.a.b";
    for (int i = 0; i < depth; ++i) nested += L"](u)";
    Parsed p(nested);
    p.parser.Parse();
    int32_t n = 0, texts = 0, images = 0, deepest = 0;
    // Visits every node under the root in tree order until -1, without recursion.
    while ((n = NextInlineNode(p.parser.nodes, n, 0)) != -1) {
        if (p.parser.nodes[n].kind == InlineNodeKind::Image) ++images;
        if (p.parser.nodes[n].kind != InlineNodeKind::Text) continue;
        ++texts;
        EXPECT_EQ(p.parser.Text(n), L"www.a.b");  // never linked inside an image
        // Counts the text itself plus each image above it, stopping at the root, so the result is
        // depth + 1.
        for (int32_t a = n; a != 0; a = p.parser.nodes[a].parent) ++deepest;
    }
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(images, depth);
    // Exactly one text and one image per level prove that the nesting held and the inner www was
    // not linked.
    EXPECT_EQ(deepest, depth + 1);

    std::wstring emphasis = std::wstring(depth, L'*') + L"a" + std::wstring(depth, L'*');
    std::wstring expected;
    // 50000 stars on each side pair off two at a time into 25000 strong nodes; the count is even,
    // so no single em is left over.
    for (int i = 0; i < depth / 2; ++i) expected += L"strong(";
    expected += L"'a'" + std::wstring(depth / 2, L')');
    EXPECT_EQ(ParseAndDump(emphasis), expected);
}
