/*
 * Tests the low-level Markdown scanners: character classes, folding and trimming, UTF-16 encoding
 * of code points, and link-label normalisation and comparison. It also covers the InlineCursor
 * parsers for labels, destinations and titles, stripping of reference definitions into a
 * LinkReferenceMap, and HTML tag scanning. For cursor parsers it checks the result along with
 * where pos ends up, including that failure leaves pos at the start. The last test runs
 * megabyte-sized inputs of one repeated character to show the scanners stay linear.
 */
#include "document/MarkdownScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const size_t npos = std::wstring::npos;

TEST(MarkdownScan, TextUtilities) {
    EXPECT_TRUE(IsAsciiPunctuation(L'!'));
    EXPECT_TRUE(IsAsciiPunctuation(L'~'));
    EXPECT_FALSE(IsAsciiPunctuation(L'a'));
    // Only ASCII punctuation counts, so a code unit above 0x7F is rejected.
    EXPECT_FALSE(IsAsciiPunctuation(wchar_t(0xA1)));
    // Trims all six ASCII whitespace characters from both ends, but not the inner space.
    EXPECT_EQ(TrimmedAsciiSpace(L" \t\r\n\v\fa b\t "), L"a b");
    EXPECT_EQ(TrimmedAsciiSpace(L" \t "), L"");
    EXPECT_TRUE(StartsWithFoldedAt(L"x</SCRIPT>", 1, L"</script>"));
    // The text is shorter than the pattern, so the match fails instead of reading past the end.
    EXPECT_FALSE(StartsWithFoldedAt(L"</scr", 0, L"</script>"));
    EXPECT_TRUE(StartsWithFoldedAt(L"", 0, L""));
    EXPECT_EQ(FindFolded(L"ab</Pre>", L"</pre>", 0), 2u);
    // Searching from offset 3 starts past the only match at 2.
    EXPECT_EQ(FindFolded(L"ab</Pre>", L"</pre>", 3), npos);
    EXPECT_EQ(FindFolded(L"", L"x", 0), npos);
    EXPECT_EQ(JoinLines({}), L"");
    // Lines are joined with '\n', and an empty line still adds its own separator.
    EXPECT_EQ(JoinLines({L"a", L"", L"b"}), L"a\n\nb");
}

TEST(MarkdownScan, AppendCodePoint) {
    static const struct {
        uint32_t cp;
        std::wstring units;
    } kCases[] = {
        {0x1F600, {wchar_t(0xD83D), wchar_t(0xDE00)}},
        {0xD800, {wchar_t(0xFFFD)}},
        {0xDFFF, {wchar_t(0xFFFD)}},
        {0, {wchar_t(0xFFFD)}},
        {0x110000, {wchar_t(0xFFFD)}},
        {0xFFFF, {wchar_t(0xFFFF)}},
        {0x10000, {wchar_t(0xD800), wchar_t(0xDC00)}},
        {L'A', {L'A'}},
    };
    // 0x1F600 minus 0x10000 is 0xF600. Its top ten bits (0x3D) added to 0xD800 give 0xD83D, and
    // its low ten bits (0x200) added to 0xDC00 give 0xDE00. Surrogates, 0 and values past 0x10FFFF
    // become U+FFFD.
    for (const auto& c : kCases) {
        std::wstring out;
        AppendCodePoint(out, c.cp);
        EXPECT_EQ(out, c.units) << std::hex << c.cp;
    }
}

TEST(MarkdownScan, NormalizeLinkLabel) {
    // Whitespace runs of any kind collapse to one space and the ends are trimmed. B and C are
    // lowered while U+00C4 keeps its case.
    EXPECT_EQ(NormalizeLinkLabel(L"  \xC4" L"BC \t\n def "), L"\xC4" L"bc def");
    EXPECT_EQ(NormalizeLinkLabel(L" \n "), L"");
    EXPECT_EQ(NormalizeLinkLabel(L"Foo  Bar"), L"foo bar");
}

// Comparing a label as written with a key orders them as its normalised form would.
TEST(MarkdownScan, CompareLinkLabel) {
    static const wchar_t* const kTexts[] = {
        L"", L" ", L"a", L"A", L"a b", L"a  b ", L" a\tb", L"ab", L"a\xFFFD", L"\u00C4b", L"a b c", L"b", L"a ",
    };
    // Reduces a comparison to -1, 0 or 1, since only its sign is defined.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const wchar_t* key : kTexts) {
        const std::wstring normalKey = NormalizeLinkLabel(key);
        for (const wchar_t* label : kTexts) {
            // Every pair of the 13 texts is compared both ways: the raw label against the key, and
            // the normalised label against the key.
            EXPECT_EQ(sign(CompareLinkLabel(normalKey, label)), sign(normalKey.compare(NormalizeLinkLabel(label))))
                << normalKey << L" / " << label;
        }
    }
    LinkReferenceMap map;
    EXPECT_TRUE(map.Add(L"foo bar", L"/1", L""));
    EXPECT_TRUE(map.Add(L"foo", L"/2", L"t"));
    // A second definition of the same key is refused, and the first destination stays.
    EXPECT_FALSE(map.Add(L"foo", L"/3", L""));
    // Find normalises the query, so case and surrounding or repeated whitespace do not matter.
    ASSERT_NE(map.Find(L"\n Foo\t BAR "), nullptr);
    EXPECT_EQ(map.Find(L"\n Foo\t BAR ")->destination, L"/1");
    ASSERT_NE(map.Find(L"FOO"), nullptr);
    EXPECT_EQ(map.Find(L"FOO")->destination, L"/2");
    EXPECT_EQ(map.Find(L"foo b"), nullptr);
    EXPECT_EQ(map.Find(L"fo"), nullptr);
    // Prefixes and whitespace-only queries find nothing.
    EXPECT_EQ(map.Find(L" "), nullptr);
}

TEST(MarkdownScan, LinkLabels) {
    static const struct {
        std::wstring text;
        size_t length;
    } kCases[] = {
        {L"[a]", 3},
        {L"[a\\]b]x", 6},
        {L"[a[b]", 0},
        {L"[]", 2},
        {L"[a", 0},
        {L"a]", 0},
        {L"[" + std::wstring(999, L'x') + L"]", 1001},
        {L"[" + std::wstring(1000, L'x') + L"]", 0},
    };
    for (const auto& c : kCases) {
        InlineCursor cur(c.text);
        // The result is the label's length including both brackets, or 0 when there is none. The
        // cursor moves exactly that far, so it stays put on failure. An unescaped '[' inside, or
        // 1000 characters of content, makes the label fail.
        EXPECT_EQ(cur.ScanLinkLabel(), c.length) << c.text.substr(0, 20);
        EXPECT_EQ(cur.pos, c.length) << c.text.substr(0, 20);
    }
}

TEST(MarkdownScan, LinkDestinationsAndTitles) {
    static const struct {
        std::wstring text;
        bool ok;
        const wchar_t* destination;
        size_t end;
    } kDestinations[] = {
        {L"<b c>", true, L"b c", 5},
        {L"<>", true, L"", 2},
        {L"<b\nc>", false, L"", 0},
        {L"<b<c>", false, L"", 0},
        {L"<b\\>c>", true, L"b>c", 6},
        {L"/u?a=1&amp;b x", true, L"/u?a=1&b", 12},
        {L"a(b)c)", true, L"a(b)c", 5},
        {L"a(b", false, L"", 0},
        {L")", true, L"", 0},
        {L"", false, L"", 0},
        {L" x", false, L"", 0},
        {L"a\\)b)", true, L"a)b", 4},
        {std::wstring(32, L'(') + std::wstring(32, L')'), true, L"", 64},
        {std::wstring(33, L'(') + std::wstring(33, L')'), false, L"", 0},
    };
    for (const auto& c : kDestinations) {
        InlineCursor cur(c.text);
        std::wstring out;
        // An angle-bracket form may hold spaces but no newline or '<'. A bare form stops at
        // whitespace, decodes entities, and allows parentheses only when balanced, to a depth of
        // 32. A lone ')' succeeds with an empty destination.
        EXPECT_EQ(cur.ParseLinkDestination(out), c.ok) << c.text;
        EXPECT_EQ(cur.pos, c.end) << c.text;
        // The nesting cases end at 64 or fail, so their long outputs are not compared.
        if (c.ok && c.end < 60) {
            EXPECT_EQ(out, c.destination) << c.text;
        }
    }

    static const struct {
        const wchar_t* text;
        bool ok;
        const wchar_t* title;
    } kTitles[] = {
        {L"\"a\\\"b\"", true, L"a\"b"}, {L"'a\nb'", true, L"a\nb"}, {L"(a)", true, L"a"},
        {L"(a(b)", false, L""},         {L"\"a", false, L""},       {L"a", false, L""},
        {L"(a\\(b)", true, L"a(b"},
    };
    for (const auto& c : kTitles) {
        std::wstring text = c.text;
        InlineCursor cur(text);
        std::wstring out;
        EXPECT_EQ(cur.ParseLinkTitle(out), c.ok) << c.text;
        EXPECT_EQ(out, c.title) << c.text;
        // A failed title leaves the cursor at the start; its output is checked above as empty.
        if (!c.ok) {
            EXPECT_EQ(cur.pos, 0u) << c.text;
        }
    }
}

TEST(MarkdownScan, ReferenceDefinitions) {
    static const struct {
        const wchar_t* text;
        const wchar_t* rest;
        const wchar_t* key;  // nullptr: no definition
        const wchar_t* destination;
        const wchar_t* title;
    } kCases[] = {
        {L"[foo]: /url \"title\"", L"", L"foo", L"/url", L"title"},
        {L"[foo]:\n/url", L"", L"foo", L"/url", L""},
        {L"[foo]: /url \"title\" ok", L"[foo]: /url \"title\" ok", nullptr, L"", L""},
        {L"[foo]: /url\n\"title\" ok", L"\"title\" ok", L"foo", L"/url", L""},
        {L"[^1]: x", L"[^1]: x", nullptr, L"", L""},
        {L"[ ]: /x", L"[ ]: /x", nullptr, L"", L""},
        {L"[a]: <b c>", L"", L"a", L"b c", L""},
        {L"[a]: <b\nc>", L"[a]: <b\nc>", nullptr, L"", L""},
        {L"[a]: )", L"[a]: )", nullptr, L"", L""},
        {L"[a]: /u 'multi\nline'\nrest", L"rest", L"a", L"/u", L"multi\nline"},
        {L"[a]:", L"[a]:", nullptr, L"", L""},
        {L"[a] : /u", L"[a] : /u", nullptr, L"", L""},
        {L"[\\]]: /u", L"", L"\\]", L"/u", L""},
    };
    for (const auto& c : kCases) {
        LinkReferenceMap map;
        // Only leading definitions are removed and the rest of the text is returned. A title
        // followed by other text on its line voids that definition. A title on the next line that
        // has trailing text is dropped, and the definition is kept without it.
        EXPECT_EQ(StripLinkReferenceDefinitions(c.text, map), c.rest) << c.text;
        if (!c.key) {
            // A non-definition leaves the map empty as well as the text unchanged.
            EXPECT_TRUE(map.empty()) << c.text;
            continue;
        }
        const LinkReference* found = map.Find(c.key);
        ASSERT_NE(found, nullptr) << c.text;
        EXPECT_EQ(found->destination, c.destination) << c.text;
        EXPECT_EQ(found->title, c.title) << c.text;
    }

    LinkReferenceMap map;
    // Both labels normalise to "foo bar", so the second is dropped and /a stays.
    EXPECT_EQ(StripLinkReferenceDefinitions(L"[Foo  Bar]: /a\n[foo bar]: /b\ntext", map), L"text");
    ASSERT_EQ(map.size(), 1u);
    ASSERT_NE(map.Find(L"foo bar"), nullptr);
    EXPECT_EQ(map.Find(L"foo bar")->destination, L"/a");
}

TEST(MarkdownScan, HtmlTags) {
    static const struct {
        const wchar_t* text;
        size_t end;
    } kCases[] = {
        {L"<a href=\"x\">b", 12},
        {L"<a  b c=d/>", 11},
        {L"<a\"x\">", npos},
        {L"</a >", 5},
        {L"</a x>", npos},
        {L"<!---->", 7},
        {L"<!-->", 5},
        {L"<!--->", 6},
        {L"<!-- a -- b -->x", 15},
        {L"<!-- a", npos},
        {L"<?php x ?>", 10},
        {L"<![CDATA[ a ]]>", 15},
        {L"<!DOCTYPE html>", 15},
        {L"<!DOCTYPE", npos},
        {L"<", npos},
        {L"<1a>", npos},
        {L"<a b='x\ny'>", 11},
        {L"<a b=>", npos},
        {L"<a b = c >", 10},
        {L"<a b=c`>", npos},
        {L"<a/>", 4},
        {L"<a /x>", npos},
        {L"<a b", npos},
        {L"<a-1 _x.y:z>", 12},
    };
    // ScanHtmlTag returns the offset just past the closing '>', or npos when no complete tag,
    // comment, processing instruction, CDATA section or declaration starts there.
    for (const auto& c : kCases) EXPECT_EQ(ScanHtmlTag(c.text, 0), c.end) << c.text;
}

TEST(MarkdownScan, HostileTextStaysLinear) {
    // 4M unclosed brackets: neither stripping definitions nor scanning a label may rescan from
    // each one.
    std::wstring brackets(1 << 22, L'[');
    LinkReferenceMap map;
    EXPECT_EQ(StripLinkReferenceDefinitions(brackets, map).size(), brackets.size());
    InlineCursor cur(brackets);
    EXPECT_EQ(cur.ScanLinkLabel(), 0u);
    std::wstring parens(1 << 22, L'(');
    InlineCursor p(parens);
    std::wstring out;
    EXPECT_FALSE(p.ParseLinkDestination(out));
    std::wstring surrogates(1000, wchar_t(0xD800));
    // Lone surrogates pass through normalisation unchanged and do not count as valid attribute
    // names.
    EXPECT_EQ(NormalizeLinkLabel(surrogates), surrogates);
    EXPECT_EQ(ScanHtmlTag(L"<a " + surrogates + L">", 0), npos);
}

}  // namespace
