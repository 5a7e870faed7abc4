/*
 * Tests how headings get their anchors and plain text, plus the string helpers that anchors and
 * links rely on. Each heading test builds heading blocks under a Document's root and calls
 * AssignHeadingAnchor, which records a Heading entry in doc.headings with text, anchor and level.
 * Anchors are slugs that get numeric suffixes when already taken. A trailing custom id replaces
 * the slug and is cut from both the span and the heading text. MakeSlug, PercentDecode and
 * DecodeEmbeddedBase64 are checked as plain tables of input and result.
 */
#include "document/Anchors.h"

#include <gtest/gtest.h>

namespace {

// Appends a heading block whose spans are the given texts and finishes it.
const Heading& AddHeading(Document& doc, std::initializer_list<const wchar_t*> texts, uint8_t level = 1) {
    // The level is set before AssignHeadingAnchor because the recorded Heading takes its level
    // from the block at that call.
    Block& h = doc.root.AppendChild(BlockKind::Heading);
    h.level = level;
    for (const wchar_t* t : texts) h.AddSpan(t, 0, -1);
    AssignHeadingAnchor(doc, h);
    return doc.headings.back();
}

}  // namespace

TEST(Anchors, RepeatedHeadingsGetNumberedAnchors) {
    Document doc;
    EXPECT_EQ(AddHeading(doc, {L"Intro"}).anchor, L"intro");
    EXPECT_EQ(AddHeading(doc, {L"Intro"}).anchor, L"intro-1");
    EXPECT_EQ(AddHeading(doc, {L"Intro"}).anchor, L"intro-2");
    // "intro-1" is already held by the second heading, so the custom id is numbered too; the
    // "{#intro-1}" part is dropped from the text.
    EXPECT_EQ(AddHeading(doc, {L"Other {#intro-1}"}).anchor, L"intro-1-1");
    // The block's id equals the heading's position in doc.headings, here the fourth heading.
    EXPECT_EQ(doc.root.children[3].id, 3);
    ASSERT_EQ(doc.headings.size(), 4u);
    EXPECT_EQ(doc.headings[3].text, L"Other");

    // A slug that looks like a numbered one takes its place, and the count goes on past it.
    Document d2;
    // Trace: "A-1" takes a-1, so the second "A" skips it and gets a-2; "A-2" then finds a-2 taken
    // and gets a-2-1; the next "A" goes on to a-3.
    EXPECT_EQ(AddHeading(d2, {L"A-1"}).anchor, L"a-1");
    EXPECT_EQ(AddHeading(d2, {L"A"}).anchor, L"a");
    EXPECT_EQ(AddHeading(d2, {L"A"}).anchor, L"a-2");
    EXPECT_EQ(AddHeading(d2, {L"A-2"}).anchor, L"a-2-1");
    EXPECT_EQ(AddHeading(d2, {L"A"}).anchor, L"a-3");

    // Text of punctuation alone leaves an empty slug; the second such heading is numbered, giving
    // "-1".
    EXPECT_EQ(AddHeading(d2, {L"!?"}).anchor, L"");
    EXPECT_EQ(AddHeading(d2, {L"..."}).anchor, L"-1");

    // A slug too long to share a chunk of the document's store is numbered as well.
    const std::wstring longText(100000, L'x');
    Document d3;
    AddHeading(d3, {longText.c_str()});
    EXPECT_EQ(AddHeading(d3, {longText.c_str()}).anchor, longText + L"-1");
    EXPECT_EQ(d3.headings[0].anchor, longText);
}

// Twenty thousand equal headings still number one after another, so heading i gets "same-i" for i
// above zero.
TEST(Anchors, ManyEqualHeadingsStayUniqueAndNumbered) {
    Document doc;
    const int count = 20000;
    for (int i = 0; i < count; ++i) AddHeading(doc, {L"Same"});
    EXPECT_EQ(doc.headings[0].anchor, L"same");
    EXPECT_EQ(doc.headings[count - 1].anchor, L"same-" + std::to_wstring(count - 1));
    // A custom id that is already in use is numbered like a slug.
    EXPECT_EQ(AddHeading(doc, {L"x {#same-5}"}).anchor, L"same-5-1");
}

// Once the caller empties both the heading list and the root's children, the next "Intro" gets the
// bare slug again.
TEST(Anchors, HeadingListClearedByTheCallerStartsAfresh) {
    Document doc;
    AddHeading(doc, {L"Intro"});
    AddHeading(doc, {L"Intro"});
    doc.headings.clear();
    doc.root.children.clear();
    EXPECT_EQ(AddHeading(doc, {L"Intro"}).anchor, L"intro");
    EXPECT_EQ(AddHeading(doc, {L"Intro"}).anchor, L"intro-1");
}

// Only a final "{#id}" or "(#id)", after optional trailing blanks, counts as an id; it is
// lowercased. An id with a space, an empty id, or mismatched brackets leaves the text whole, and
// the slug is made from all of it. With two ids, the last one wins.
TEST(Anchors, CustomIds) {
    static const struct {
        const wchar_t* heading;
        const wchar_t* text;    // the last span's text afterwards
        const wchar_t* anchor;
    } kCases[] = {
        {L"Setup {#Install}", L"Setup", L"install"},
        {L"Setup {#my id}", L"Setup {#my id}", L"setup-my-id"},
        {L"Setup (#x)", L"Setup", L"x"},
        {L"Setup {#}", L"Setup {#}", L"setup-"},
        {L"Setup {#a} \t", L"Setup", L"a"},
        {L"A {#b} {#C}", L"A {#b}", L"c"},
        {L"A {#b(c}", L"A {#b(c}", L"a-bc"},
        {L"{#only}", L"", L"only"},
        {L"A (#b}", L"A (#b}", L"a-b"},
    };
    for (const auto& c : kCases) {
        Document doc;
        const Heading& h = AddHeading(doc, {c.heading});
        EXPECT_EQ(doc.root.children[0].spans[0].text, c.text) << c.heading;
        EXPECT_EQ(h.anchor, c.anchor) << c.heading;
        EXPECT_EQ(h.text, c.text) << c.heading;
    }
}

TEST(Anchors, PlainTextOfSpans) {
    Document doc;
    Block& h = doc.root.AppendChild(BlockKind::Heading);
    // The leading blanks of the span are trimmed from the heading text, and the line break and
    // image spans add nothing to it, so the image's "alt" is left out.
    h.AddSpan(L"  One", SpanStyle::Bold, -1);
    h.spans.emplace_back();
    h.spans.back().kind = SpanKind::LineBreak;
    InlineSpan image;
    image.kind = SpanKind::Image;
    image.text = L"alt";
    h.spans.push_back(image);
    AssignHeadingAnchor(doc, h);
    EXPECT_EQ(doc.headings[0].text, L"One");
    EXPECT_EQ(doc.headings[0].anchor, L"one");
    EXPECT_EQ(doc.headings[0].level, 1);  // level 0 is stored as 1

    // The last span is an image: no custom id is taken from the text before it.
    Block& h2 = doc.root.AppendChild(BlockKind::Heading);
    h2.level = 3;
    h2.AddSpan(L"T {#x}", 0, -1);
    h2.spans.push_back(image);
    AssignHeadingAnchor(doc, h2);
    EXPECT_EQ(doc.headings[1].anchor, L"t-x");
    EXPECT_EQ(doc.headings[1].level, 3);
    EXPECT_EQ(h2.id, 1);
}

// Letters are lowercased and each blank becomes one hyphen. Tabs, surrogate pairs, other
// punctuation and the code points 0x2014 and 0x2192 are dropped, while '_' and '-' are kept. So
// "C++ & C#" keeps its two blanks as "c--c", and 0xDC is left as it is.
TEST(Anchors, MakeSlug) {
    static const struct {
        std::wstring text;
        std::wstring slug;
    } kCases[] = {
        {L"Hello,  World!", L"hello--world"},
        {std::wstring{wchar_t(0xDC), L'b', L'e', L'r', L' ', L'u', L'n', L's'},
         std::wstring{wchar_t(0xDC), L'b', L'e', L'r', L'-', L'u', L'n', L's'}},
        {L"a\tb", L"ab"},
        {L" a_b-C ", L"-a_b-c-"},
        {L"x" + std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)} + L"y", L"xy"},
        {std::wstring{L'a', wchar_t(0x2014), L'b', wchar_t(0x2192), L'c'}, L"abc"},
        {L"C++ & C#", L"c--c"},
        {L"", L""},
    };
    for (const auto& c : kCases) EXPECT_EQ(MakeSlug(c.text), c.slug);
}

// Escapes are read as UTF-8 bytes with hex digits in either case. A byte that is not valid UTF-8,
// or a lone surrogate, becomes 0xFFFD. A short or non-hex escape stays as written, and "%00"
// yields a NUL character.
TEST(Anchors, PercentDecode) {
    static const struct {
        std::wstring text;
        std::wstring decoded;
    } kCases[] = {
        {L"a%20b", L"a b"},
        {L"%C3%A4", std::wstring(1, wchar_t(0xE4))},
        {L"%c3%a4", std::wstring(1, wchar_t(0xE4))},
        {L"%E4", std::wstring(1, wchar_t(0xFFFD))},
        {L"100%", L"100%"},
        {L"%g1", L"%g1"},
        {L"%4", L"%4"},
        {L"a%00b", std::wstring{L'a', wchar_t(0), L'b'}},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, std::wstring{L'a', wchar_t(0xFFFD), L'b'}},
        {std::wstring(1, wchar_t(0xE4)) + L"%20", std::wstring(1, wchar_t(0xE4)) + L" "},
        {L"", L""},
    };
    for (const auto& c : kCases) EXPECT_EQ(PercentDecode(c.text), c.decoded);
}

// Padding is optional, blanks are skipped, and both the "+/" and "-_" alphabets are read. Text
// after padding is ignored. A bad character or a leading '=' makes the call fail, but bytes
// decoded before it stay in the output. Empty or blank-only input fails.
TEST(Anchors, DecodeEmbeddedBase64) {
    static const struct {
        const wchar_t* text;
        bool ok;
        const char* bytes;
    } kCases[] = {
        {L"aGk=", true, "hi"},     {L"aGk", true, "hi"},   {L"a Gk=", true, "hi"},
        {L"aG!k", false, "h"},      {L"", false, ""},       {L"QQ", true, "A"},
        {L"=QQ", false, ""},       {L"  \r\n", false, ""}, {L"QUJD=garbage!", true, "ABC"},
        {L"-_-_", true, "\xfb\xff\xbf"}, {L"+/+/", true, "\xfb\xff\xbf"}, {L"QUJDR!", false, "ABC"},
    };
    for (const auto& c : kCases) {
        std::string bytes;
        EXPECT_EQ(DecodeEmbeddedBase64(c.text, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}
