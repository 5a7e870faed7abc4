/*
 * Feeds notebook JSON, from fixture files or inline strings, through ConvertNotebook and compares
 * DumpDocument's one-line-per-block text with the expected blocks. Each case builds a fresh
 * Document, so cases share no state except the interface language. GermanInterface switches that
 * language under languageMutex and switches it back after converting. The cases cover the notebook
 * format versions, unreadable or misshaped JSON, heading levels, surrogate escapes, embedded
 * pictures, and the ANSI and line-end helpers used on output text.
 */
#include "document/Notebook.h"

#include "DocumentDump.h"
#include "TestSupport.h"
#include "appearance/Localize.h"

#include <gtest/gtest.h>

namespace {

// Reads the fixture from the notebook test data folder and converts it into an empty Document, so
// each call starts from nothing; the dump makes a whole document comparable as one string.
std::string Convert(const std::string& fixture) {
    Document doc;
    ConvertNotebook(ReadTestData("notebook/" + fixture), doc);
    return DumpDocument(doc);
}

// The error block that every unreadable or misshaped notebook gets right after the leading
// caption; the cases below append after it whatever blocks were read before the JSON stopped.
const char kNotice[] = "Output error |The file is not valid JSON \xE2\x80\x93 showing what could be read.|\n";

}  // namespace

TEST(Notebook, ConvertsFixtures) {
    const struct {
        const char* fixture;
        std::string blocks;
    } kCases[] = {
        {"v4-outputs.ipynb",
         "Caption \"Jupyter Notebook  \xC2\xB7  My Kernel\"\n"
         "Heading level=1 id=0 \"Results\"\n"
         "Paragraph \"Some \" \"text\"/2\n"
         "Caption \"In [7]:\"\n"
         "CodeBlock lang=Python |print('a')\\n1 + 1|\n"
         "Output |red|\n"
         "Output error |a\\nb|\n"
         "Caption \"Out [7]:\"\n"
         "Output |2|\n"
         "Paragraph <img Output bytes=70>\n"
         "Paragraph <img Output bytes=12>\n"
         "Paragraph \"bold\"/1 \" text\"\n"
         "Output |plain|\n"
         "Paragraph \"md\"/2\n"
         "Output error |KeyError: bad\\nline one\\nline two|\n"
         "Caption \"In [ ]:\"\n"
         "CodeBlock lang=Python\n"
         "CodeBlock |raw text|\n"},
        {"v3-worksheets.ipynb",
         "Caption \"Jupyter Notebook\"\n"
         "Heading level=2 id=0 \"Old title\"\n"
         "Caption \"In [3]:\"\n"
         "CodeBlock lang=python |x = 3\\nx|\n"
         "Caption \"Out [3]:\"\n"
         "Output |3|\n"
         "Paragraph <img Output bytes=70>\n"
         "Output |out|\n"
         "Output error |warning|\n"
         "Output error |NameError: y\\ntb|\n"},
        // Version 2 stores lines without their line feeds.
        {"v2-bare-lines.ipynb",
         "Caption \"Jupyter Notebook\"\n"
         "Heading level=1 id=0 \"Title\"\n"
         "Paragraph \"Some text\"\n"
         "Caption \"In [1]:\"\n"
         "CodeBlock lang=python |def f(x):\\n    return x+1\\nprint \"f(3) = \", f(3)|\n"
         "Output error |warn\\nagain|\n"
         "Caption \"Out [1]:\"\n"
         "Output |f(3) = \\n4|\n"},
        {"truncated.ipynb",
         std::string("Caption \"Jupyter Notebook\"\n") + kNotice +
             "Caption \"In [1]:\"\n"
             "CodeBlock lang=python |a = 1\\n|\n"
             "Caption \"In [2]:\"\n"
             "CodeBlock lang=python |b = 2\\n|\n"},
        {"not-json.ipynb", std::string("Caption \"Jupyter Notebook\"\n") + kNotice},
        // Valid JSON that is not shaped like a notebook.
        {"cells-not-array.ipynb", std::string("Caption \"Jupyter Notebook\"\n") + kNotice},
        {"top-level-array.ipynb", std::string("Caption \"Jupyter Notebook\"\n") + kNotice},
        {"no-cells.ipynb", std::string("Caption \"Jupyter Notebook\"\n") + kNotice},
        {"source-string.ipynb",
         "Caption \"Jupyter Notebook\"\n"
         "Caption \"In [1]:\"\n"
         "CodeBlock lang=R |x <- 1\\ny <- 2|\n"
         "Paragraph \"Plain \" \"words\"/2\n"},
    };
    // Streams the fixture name so that a failing comparison says which file it was.
    for (const auto& c : kCases) EXPECT_EQ(Convert(c.fixture), c.blocks) << c.fixture;
}

// Version 3 heading cells were read as plain paragraphs, losing every heading of the notebook.
TEST(Notebook, HeadingCellsAreHeadingsOfTheirLevel) {
    // Each entry is the inner text of one heading cell of a version 3 worksheet. The level is
    // clamped into 1..6, so 9 gives 6 and 0 gives 1, and a missing level or a string level gives
    // 1.
    static const struct {
        const char* cell;
        const char* block;
    } kCases[] = {
        {R"("level": 1, "source": ["Title"])", "Heading level=1 id=0 \"Title\"\n"},
        {R"("level": 6, "source": "Deep")", "Heading level=6 id=0 \"Deep\"\n"},
        {R"("level": 9, "source": "Clamped")", "Heading level=6 id=0 \"Clamped\"\n"},
        {R"("level": 0, "source": "Raised")", "Heading level=1 id=0 \"Raised\"\n"},
        {R"("level": "3", "source": "Not a number")", "Heading level=1 id=0 \"Not a number\"\n"},
        {R"("source": "No level")", "Heading level=1 id=0 \"No level\"\n"},
        {R"("level": 2, "source": ["Two\n", "lines *here*"])", "Heading level=2 id=0 \"Two lines \" \"here\"/2\n"},
    };
    for (const auto& c : kCases) {
        // Wraps the cell in the worksheets shape, so that the version 3 path reads it.
        const std::string notebook =
            std::string(R"({"worksheets": [{"cells": [{"cell_type": "heading", )") + c.cell + "}]}]}";
        Document doc;
        ConvertNotebook(notebook, doc);
        // The caption always leads. A source array is joined with its line feed turned into a
        // blank, and Markdown within the heading still yields styled spans.
        EXPECT_EQ(DumpDocument(doc), std::string("Caption \"Jupyter Notebook\"\n") + c.block) << c.cell;
    }
}

// A lone surrogate escape in a cell shows as U+FFFD, and the escape after it as itself.
TEST(Notebook, LoneSurrogateEscapesShowAsReplacementCharacters) {
    Document doc;
    ConvertNotebook(
        R"({"cells": [{"cell_type": "markdown", "source": "\ud800\u0041 \uDBFF\u00e4 \udc00\ud83d\ude00"}]})", doc);
    EXPECT_EQ(DumpDocument(doc),
              "Caption \"Jupyter Notebook\"\n"
              "Paragraph \"\xEF\xBF\xBD\x41 \xEF\xBF\xBD\xC3\xA4 \xEF\xBF\xBD\xF0\x9F\x98\x80\"\n");
}

TEST(Notebook, PicturesCarryTheirBytes) {
    Document doc;
    ConvertNotebook(ReadTestData("notebook/v4-outputs.ipynb"), doc);
    const InlineSpan* picture = nullptr;
    // Takes the first top-level block whose first span is an image; the v4 fixture dumps two such
    // picture paragraphs, so this is the first of them.
    for (const Block& block : doc.root.children) {
        if (!block.spans.empty() && block.spans[0].kind == SpanKind::Image) {
            picture = &block.spans[0];
            break;
        }
    }
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->Image().imageBytes);
    // The bytes are the decoded image data, starting with the PNG file signature, not the text
    // stored in the notebook.
    EXPECT_EQ(picture->Image().imageBytes->substr(0, 8), "\x89PNG\r\n\x1A\n");
    // A notebook picture has no link, no style, no source path and no set width; it is shown from
    // its bytes alone.
    EXPECT_EQ(picture->link, -1);
    EXPECT_EQ(picture->style, 0);
    EXPECT_TRUE(picture->Image().source.empty());
    EXPECT_EQ(picture->Image().width, 0);
}

TEST(Notebook, GermanInterface) {
    {
        // Publishes a string table under languageMutex; with true the interface texts are German,
        // as the expected notice shows, and the publish with false after conversion restores them
        // for later tests.
        std::lock_guard<std::mutex> lock(languageMutex);
        PublishStringTable(std::make_unique<StringTable>(), true);
    }
    // Notebook JSON cut off after the first cell, so the reader shows the unreadable-JSON notice
    // followed by the cell it got.
    const std::string broken =
        "{\"cells\": [{\"cell_type\": \"code\", \"outputs\": [{\"output_type\": \"display_data\", "
        "\"data\": {\"image/png\": \"iVBORw0KGgo=\"}}]}, ";
    Document doc;
    ConvertNotebook(broken, doc);
    {
        std::lock_guard<std::mutex> lock(languageMutex);
        PublishStringTable(std::make_unique<StringTable>(), false);
    }
    // The dump runs after the language is switched back, yet the notice and the picture's alt text
    // stay German, because conversion writes those texts into the document. The cell has no
    // execution count, so its caption reads In [ ]:.
    EXPECT_EQ(DumpDocument(doc),
              "Caption \"Jupyter Notebook\"\n"
              "Output error |Die Datei ist kein g\xC3\xBCltiges JSON \xE2\x80\x93 angezeigt wird, was gelesen werden "
              "konnte.|\n"
              "Caption \"In [ ]:\"\n"
              "CodeBlock lang=python\n"
              "Paragraph <img Ausgabe bytes=8>\n");
}

TEST(Notebook, TextHelpers) {
    const struct {
        std::wstring input;
        std::wstring stripped;
    } kAnsi[] = {
        {L"\x1B[31mred\x1B[0m", L"red"},
        {L"a\x1B[1;32;40mb", L"ab"},
        {L"keep\x1B" L"x", L"keep\x1B" L"x"},
        {L"cut\x1B[12;", L"cut"},
        {L"\x1B", L"\x1B"},
    };
    // A sequence of ESC, '[' and parameters up to a final letter is removed. An ESC without '['
    // stays, a sequence cut off at the end is dropped, and a lone ESC stays. On failure the input
    // is printed as UTF-8.
    for (const auto& c : kAnsi) EXPECT_EQ(StripAnsiEscapes(c.input), c.stripped) << WideToUtf8(c.input);

    // Trailing blanks and line feeds, CR included, are removed, down to an empty string; a
    // trailing TAB is kept.
    EXPECT_EQ(TrimTrailingNewlines(L"a \r\n\n "), L"a");
    EXPECT_EQ(TrimTrailingNewlines(L" \n"), L"");
    EXPECT_EQ(TrimTrailingNewlines(L"a\tb\t"), L"a\tb\t");
}
