/*
 * Tests ParseGemtext by dumping the Document it builds and comparing the dump with expected text.
 * There is one case for each kind of line: text, link, heading, list item, quote and preformatted
 * toggle. Another test checks CR LF input against LF input, and a third checks the links and
 * heading anchors recorded in the document.
 */
#include "document/Gemtext.h"

#include "DocumentDump.h"

#include <gtest/gtest.h>

TEST(Gemtext, Lines) {
    const struct {
        // A text line followed by a blank line is a plain Paragraph, while one followed by another
        // line or by the end is compact; the alt text of a preformatted toggle becomes a Caption
        // only when the block is closed, with leading blanks trimmed and trailing ones kept.
        const wchar_t* input;
        // At most three "#" count toward the level, so "####  Title" is level 3 with "#  Title"; a
        // link line keeps its label, or its URL if it has none, and the "*" of a list item needs a
        // following space.
        const char* blocks;
    } kCases[] = {
        {L"", ""},
        {L"Hello  \nworld", "Paragraph compact \"Hello  \"\nParagraph compact \"world\"\n"},
        {L"para\n\nnext", "Paragraph \"para\"\nParagraph compact \"next\"\n"},
        {L"last\n", "Paragraph \"last\"\n"},  // the empty line after the final LF is blank
        {L"para\n \t\n", "Paragraph \"para\"\n"},
        {L"```diagram\nx\n```", "Caption \"diagram\"\nCodeBlock |x\\n|\n"},
        {L"```   alt  \n```rest", "Caption \"alt  \"\nCodeBlock\n"},
        {L"```\n  a\n=> b\n```", "CodeBlock |  a\\n=> b\\n|\n"},
        {L"```alt\na\n\nb", "CodeBlock |a\\n\\nb\\n|\n"},
        {L"=> page.gmi  Some page", "Paragraph compact \"\xE2\x86\x92 \"/800 \"Some page\"@0\n"},
        {L"=> /path", "Paragraph compact \"\xE2\x86\x92 \"/800 \"/path\"@0\n"},
        {L"=>", "Paragraph compact \"\xE2\x86\x92 \"/800 \"\"@0\n"},
        {L"=>\tgemini://x\t label  two ", "Paragraph compact \"\xE2\x86\x92 \"/800 \"label  two \"@0\n"},
        {L"####  Title", "Heading level=3 id=0 \"#  Title\"\n"},
        {L"#Title", "Heading level=1 id=0 \"Title\"\n"},
        {L"##   x", "Heading level=2 id=0 \"x\"\n"},
        {L"#", "Heading level=1 id=0 \"\"\n"},
        {L"> a\n\n> b", "Quote\n  Paragraph compact \"a\"\n  Paragraph compact \"b\"\n"},
        {L">", "Quote\n  Paragraph compact \" \"\n"},
        {L"* a\n* b\ntext\n* c",
         "List tight\n  ListItem \"a\"\n  ListItem \"b\"\n"
         "Paragraph compact \"text\"\nList tight\n  ListItem \"c\"\n"},
        {L"* a\n```\n```\n* b", "List tight\n  ListItem \"a\"\nCodeBlock\nList tight\n  ListItem \"b\"\n"},
        {L"* a\n\n* b", "List tight\n  ListItem \"a\"\nList tight\n  ListItem \"b\"\n"},
        {L"*a", "Paragraph compact \"*a\"\n"},
        {L"* ", "List tight\n  ListItem \"\"\n"},
        {L"> q\ntext\n> r", "Quote\n  Paragraph compact \"q\"\nParagraph compact \"text\"\nQuote\n"
                            "  Paragraph compact \"r\"\n"},
    };
    for (const auto& c : kCases) {
        Document doc;
        ParseGemtext(c.input, doc);
        EXPECT_EQ(DumpDocument(doc), c.blocks) << WideToUtf8(c.input);
        // The root's list was sized once, to the blocks it got.
        EXPECT_EQ(doc.root.children.capacity(), doc.root.children.size()) << WideToUtf8(c.input);
    }
}

TEST(Gemtext, CrLfLinesMatchLfLines) {
    // The text ends with a blank line, so "end" is not compact; inserting a CR before every LF
    // must change nothing in the dump.
    const std::wstring lf = L"# T\n=> a b\n* i\n> q\n```x\ncode\n```\ntext\n\nend\n";
    std::wstring crlf;
    for (wchar_t c : lf) {
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    Document a, b;
    ParseGemtext(lf, a);
    ParseGemtext(crlf, b);
    EXPECT_EQ(DumpDocument(a), DumpDocument(b));
    EXPECT_EQ(DumpDocument(b),
              "Heading level=1 id=0 \"T\"\nParagraph compact \"\xE2\x86\x92 \"/800 \"b\"@0\nList tight\n  ListItem \"i\"\n"
              "Quote\n  Paragraph compact \"q\"\nCaption \"x\"\nCodeBlock |code\\n|\n"
              "Paragraph \"text\"\nParagraph \"end\"\n");
}

TEST(Gemtext, LinksAndHeadingsAreRecorded) {
    Document doc;
    // Both links point to a.gmi yet each gets its own index, and the repeated "Intro" heading gets
    // the anchor intro-1.
    ParseGemtext(L"# Intro\n=> a.gmi A\n# Intro\n=> a.gmi\n", doc);
    ASSERT_EQ(doc.linkUrls.size(), 2u);
    EXPECT_EQ(doc.linkUrls[0], L"a.gmi");
    EXPECT_EQ(doc.linkUrls[1], L"a.gmi");
    ASSERT_EQ(doc.linkTitles.size(), 2u);
    EXPECT_TRUE(doc.linkTitles[0].empty() && doc.linkTitles[1].empty());
    ASSERT_EQ(doc.headings.size(), 2u);
    EXPECT_EQ(doc.headings[0].anchor, L"intro");
    EXPECT_EQ(doc.headings[1].anchor, L"intro-1");
    EXPECT_EQ(doc.headings[1].level, 1);
    EXPECT_EQ(doc.nextId, 0);
}
