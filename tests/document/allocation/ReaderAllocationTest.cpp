// The Markdown reader's allocations per megabyte of input: its texts, lists and nodes come from stores and
// buffers reused across the document, so the count stays in the hundreds on ordinary documents. A program
// of its own, as it counts every allocation of the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AllocationCount.h"
#include "TestSupport.h"
#include "document/Json.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"

namespace {

constexpr size_t kInputUnits = 512 * 1024;

std::wstring RepeatTo(const std::wstring& piece, size_t units) {
    std::wstring out;
    while (out.size() < units) out += piece;
    return out;
}

// Every example of the CommonMark suite, one after another.
std::wstring CommonMarkExamples() {
    JsonValue examples;
    if (!ReadNotebookJson(ReadTestData("commonmark-0.31.2.json"), examples)) return {};
    std::wstring all;
    for (const JsonValue& example : examples.items) all += Utf8ToWide(example.Find("markdown").text) + L"\n\n";
    return all;
}

std::wstring HtmlHeavy() {
    return L"<div class=\"note\" id=\"n1\">\n<p align=\"center\">Centred <b>bold</b> &amp; <i>it</i></p>\n</div>\n\n"
           L"Text with <span title=\"a &quot;title&quot;\">inline</span> tags, <a "
           L"href=\"https://example.com/x?a=1&amp;b=2\">"
           L"a link</a>, <img src=\"pic.png\" alt=\"A picture\" width=\"40%\" height=\"20\"> and<br/>a break.\n\n"
           L"<table><tr><th>Name</th><td>Value &lt;1&gt;</td></tr></table>\n\n";
}

std::wstring Tables() {
    std::wstring table = L"| Name | Kind | Size | Note |\n|:-----|:----:|-----:|------|\n";
    for (int row = 0; row < 40; ++row) {
        table += L"| `file" + std::to_wstring(row) + L".md` | *text* | " + std::to_wstring(row * 37) +
                 L" | see [the list](#list \"the list\") |\n";
    }
    return table + L"\n";
}

std::wstring LinksAndReferences() {
    std::wstring text;
    for (int i = 0; i < 50; ++i) {
        const std::wstring n = std::to_wstring(i);
        text += L"[label " + n + L"]: https://example.com/page/" + n + L" \"Title " + n + L"\"\n";
    }
    text += L"\n";
    for (int i = 0; i < 50; ++i) {
        const std::wstring n = std::to_wstring(i);
        text += L"See [label " + n + L"] and [the page][Label " + n + L"], <https://example.com/" + n +
                L"> or www.example.com/" + n + L" (" + n + L").\n";
    }
    return text + L"\n";
}

// Prose as most documents hold it: headings, paragraphs with emphasis, code and links, lists and quotes.
std::wstring Prose() {
    std::wstring text;
    for (int i = 0; i < 20; ++i) {
        const std::wstring n = std::to_wstring(i);
        text += L"## Section " + n +
                L"\n\nThe *reader* keeps **each text** in `one store`, and a [link](https://example.com/" + n +
                L" \"title\") points into the document's table; ~~nothing~~ is copied twice.\nA second line follows\n"
                L"the first one, with an autolink www.example.org and a footnote-free end.\n\n"
                L"- an item with *emphasis*\n- another with `code`\n  1. nested\n  2. items\n\n"
                L"> A quote with **strong** text\n> over two lines.\n\n";
    }
    return text;
}

// A shape's bound is allocations per MB of input. Prose, tables and links take a handful of allocations per
// document whatever its size; pictures, code blocks and HTML elements still cost one or two each.
struct Shape {
    const char* name;
    std::wstring (*piece)();
    double bound;
};

const Shape kShapes[] = {
    {"prose", Prose, 1000},
    {"tables", Tables, 1500},
    {"links and link references", LinksAndReferences, 1000},
    {"the sample document", [] { return Utf8ToWide(ReadTestData("sample/sample.md")); }, 6000},
    {"the CommonMark examples", CommonMarkExamples, 8000},
    {"HTML blocks and inline tags", HtmlHeavy, 12000},
};

TEST(ReaderAllocations, StayInTheHundredsPerMegabyte) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::wstring piece = shape.piece();
        ASSERT_FALSE(piece.empty());
        const std::wstring text = RepeatTo(piece, kInputUnits);
        const uint64_t before = g_allocations.calls;
        {
            Document doc;
            ParseMarkdownDocument(text, doc);
            ASSERT_FALSE(doc.root.children.empty());
        }
        const double megabytes = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        const double perMegabyte = static_cast<double>(g_allocations.calls - before) / megabytes;
        EXPECT_LT(perMegabyte, shape.bound);
        std::printf("%s: %.0f allocations per MB\n", shape.name, perMegabyte);
    }
}

}  // namespace
