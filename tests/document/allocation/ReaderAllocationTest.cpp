// The Markdown reader's allocations per megabyte of input: its texts, lists and nodes come from stores and
// buffers reused across the document, so the count stays in the hundreds on ordinary documents. And the
// readers' memory on documents of many tiny blocks, each reader and kind of block: a document stops at its
// ceiling, with what the reader held beside it on the way, and a tiny block costs a few allocations at
// most. A program of its own, as it counts every allocation of the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "TestSupport.h"
#include "document/DocumentCheck.h"
#include "document/Gemtext.h"
#include "document/Json.h"
#include "document/MarkdownDocument.h"
#include "document/Notebook.h"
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

// Documents of one tiny block repeated, each reader and kind of block; the numbered ones count up, so that
// no two are alike (link labels, footnotes).
enum class Reader { Markdown, Gemtext, Notebook };

struct TinyBlocks {
    const char* name;
    Reader reader;
    const char* head;   // once, before the blocks
    const char* block;  // "#" stands for the block's number
    const char* tail;   // once, after them
    const char* first;  // the start of a text among the first ones of the document
    // Allocations per block at most: texts and lists come from the document's stores; a footnote keeps its
    // label, a notebook cell its JSON values and a Markdown parse of its own.
    double allocations = 0.05;
    // Each block of the text becomes a block of the document, which then holds most of what was read.
    bool blockEach = true;
};

const TinyBlocks kTinyBlocks[] = {
    {"paragraphs", Reader::Markdown, "", "a\n\n", "", "a"},
    {"list items", Reader::Markdown, "", "- a\n", "", "a"},
    {"ordered list items", Reader::Markdown, "", "1. a\n", "", "a"},
    {"table rows", Reader::Markdown, "|h|\n|-|\n", "|a|\n", "", "h"},
    {"nested quotes and lists", Reader::Markdown, "", "> - a\n\n", "", "a"},
    {"headings", Reader::Markdown, "", "# h#\n", "", "h0"},
    {"rules", Reader::Markdown, "a\n\n", "***\n", "", "a"},
    {"code fences", Reader::Markdown, "", "```\nc\n```\n", "", "c"},
    {"lines of one paragraph", Reader::Markdown, "", "a\n", "", "a a", 0.05, false},
    {"HTML paragraphs", Reader::Markdown, "", "<p>a</p>\n", "", "a"},
    {"link reference definitions", Reader::Markdown, "a\n\n", "[l#]: u\n", "", "a", 0.05, false},
    {"footnotes", Reader::Markdown, "a[^1]\n\n", "[^#]: f\n", "", "a1", 4, false},
    {"Gemtext links", Reader::Gemtext, "", "=> u l\n", "", "\xE2\x86\x92 l"},
    {"Gemtext lines", Reader::Gemtext, "", "a\n", "", "a"},
    {"Gemtext list items", Reader::Gemtext, "", "* a\n", "", "a"},
    {"Gemtext quotes", Reader::Gemtext, "", "> a\n", "", "a"},
    {"Gemtext headings", Reader::Gemtext, "", "# h#\n", "", "h0"},
    {"notebook Markdown cells", Reader::Notebook, "{\"cells\":[",
     "{\"cell_type\":\"markdown\",\"metadata\":{},\"source\":[\"a\"]},", "{}]}", "a", 16, false},
    {"notebook code cells", Reader::Notebook, "{\"cells\":[",
     "{\"cell_type\":\"code\",\"execution_count\":1,\"metadata\":{},\"outputs\":[],\"source\":[\"c\"]},", "{}]}",
     "In [1]:", 10, false},
    {"notebook outputs", Reader::Notebook, "{\"cells\":[{\"cell_type\":\"code\",\"source\":[\"c\"],\"outputs\":[",
     "{\"output_type\":\"stream\",\"text\":[\"o\"]},", "{}]}]}", "In [ ]:", 5, false},
    {"notebook JSON values", Reader::Notebook, "{\"cells\":[{\"cell_type\":\"markdown\",\"source\":[\"a\"]}],\"x\":[",
     "0,", "0]}", "a", 0.05, false},
};

std::string TinyBlockText(const TinyBlocks& shape, size_t bytes) {
    std::string text = shape.head;
    const std::string block = shape.block;
    const size_t mark = block.rfind('#');
    for (size_t n = 0; text.size() < bytes; ++n) {
        if (mark == std::string::npos) {
            text += block;
        } else {
            text.append(block, 0, mark).append(std::to_string(n)).append(block, mark + 1, std::string::npos);
        }
    }
    return text + shape.tail;
}

// Reads the document with the shape's reader, from the wide text or, for notebooks, from the UTF-8.
void Read(const TinyBlocks& shape, const std::wstring& wide, const std::string& utf8, Document& doc) {
    switch (shape.reader) {
        case Reader::Markdown: ParseMarkdownDocument(wide, doc); break;
        case Reader::Gemtext: ParseGemtext(wide, doc); break;
        case Reader::Notebook: ConvertNotebook(utf8, doc); break;
    }
}

// The document's first span or block texts, wherever they lie, each after a line end.
std::wstring FirstTexts(const Block& root) {
    constexpr int kTexts = 3;
    std::wstring texts = L"\n";
    int count = 0;
    std::vector<const Block*> pending{&root};
    while (!pending.empty() && count < kTexts) {
        const Block* block = pending.back();
        pending.pop_back();
        if (!block->spans.empty() || !block->text.empty()) {
            texts += block->text.view().substr(0, 64);
            for (const InlineSpan& span : block->spans) texts += span.text.view().substr(0, 64);
            texts += L'\n';
            ++count;
        }
        for (auto child = block->children.rbegin(); child != block->children.rend(); ++child)
            pending.push_back(&*child);
    }
    return texts;
}

// Far more tiny blocks than a lowered ceiling holds: every reader stops there, keeps what came before in a
// sound document and marks it cut, and its memory on the way stays near the ceiling, whatever it held
// beside the document (nodes, JSON) included.
TEST(ReaderCeiling, ManyTinyBlocksStopAtTheDocumentsCeiling) {
    constexpr size_t kCeiling = size_t(4) << 20;
    constexpr size_t kInputBytes = size_t(6) << 20;
    for (const TinyBlocks& shape : kTinyBlocks) {
        SCOPED_TRACE(shape.name);
        const std::string utf8 = TinyBlockText(shape, kInputBytes);
        // The wide text is made before counting starts: the viewer holds it before it reads.
        const std::wstring wide = shape.reader == Reader::Notebook ? std::wstring() : Utf8ToWide(utf8);
        ResetAllocationCounts();
        const size_t before = g_allocations.live;
        {
            Document doc;
            doc.memoryCeiling = kCeiling;
            Read(shape, wide, utf8, doc);
            EXPECT_TRUE(doc.truncated);
            EXPECT_EQ(FindDocumentFault(doc), "");
            const std::wstring texts = FirstTexts(doc.root);
            EXPECT_NE(texts.find(L"\n" + Utf8ToWide(shape.first)), std::wstring::npos)
                << "shown: " << WideToUtf8(texts);
            // A list's last growth may pass the ceiling by its own size.
            EXPECT_LE(DocumentBytes(doc), kCeiling + kCeiling / 2);
            // And what the reader held on the way leaves most of the room to the document.
            // A block of its own each: the room kept for the blocks still to come leaves most of it to them.
            if (shape.blockEach) EXPECT_GE(DocumentBytes(doc), kCeiling * 3 / 10) << "stopped far below the ceiling";
        }
        const size_t peak = g_allocations.peak - before;
        EXPECT_LT(peak, 2 * kCeiling) << "the most the reading held at once";
        std::printf("%s: %.1f MiB at most for a ceiling of %.1f MiB\n", shape.name, double(peak) / (1 << 20),
                    double(kCeiling) / (1 << 20));
    }
}

// Documents under the ceiling are read whole, and a tiny block costs a small share of an allocation.
TEST(ReaderCeiling, TinyBlocksUnderTheCeilingAreReadWholeWithFewAllocations) {
    constexpr size_t kInputBytes = size_t(384) << 10;
    for (const TinyBlocks& shape : kTinyBlocks) {
        SCOPED_TRACE(shape.name);
        const std::string utf8 = TinyBlockText(shape, kInputBytes);
        const std::wstring wide = shape.reader == Reader::Notebook ? std::wstring() : Utf8ToWide(utf8);
        const std::string block = shape.block;
        const double blocks = double(utf8.size()) / double(block.size());
        const uint64_t before = g_allocations.calls;
        Document doc;
        Read(shape, wide, utf8, doc);
        EXPECT_FALSE(doc.truncated);
        const double perBlock = double(g_allocations.calls - before) / blocks;
        EXPECT_LT(perBlock, shape.allocations);
        std::printf("%s: %.3f allocations per block\n", shape.name, perBlock);
    }
}

}  // namespace
