// Throughput of the Markdown reader: MB/s of ParseMarkdownDocument on one large file (the argument: real
// Markdown that scripts/bench.sh gathers; without one, a 10 MB file built from the conformance examples
// and ordinary prose), with its allocations per MB and its peak memory per input byte. The file is also
// written out as markdown-bench.md, with this reader's figure in markdown-bench.txt, so that
// scripts/bench.sh can time cmark-gfm natively on the very same bytes and print the comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "AllocationCount.h"
#include "document/Json.h"
#include "document/MarkdownBlocks.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"

namespace {

constexpr size_t kDefaultSize = 10 * 1024 * 1024;
constexpr int kRounds = 5;

struct Random {
    uint32_t state = 12345;
    uint32_t Next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

// A stretch of prose with the constructs real documents use most.
std::string MakeSection(Random& r, int index) {
    static const char* const kWords[] = {"the", "viewer", "shows", "a", "document", "with", "links", "and",
                                         "lists", "of", "text", "in", "many", "files", "plug-in", "window",
                                         "markdown", "notebook", "quick", "brown", "fox", "jumps", "over", "lazy"};
    auto words = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i) s += ' ';
            const char* w = kWords[r.Next(std::size(kWords))];
            switch (r.Next(24)) {
                case 0: s += std::string("*") + w + "*"; break;
                case 1: s += std::string("**") + w + "**"; break;
                case 2: s += std::string("`") + w + "`"; break;
                case 3: s += std::string("[") + w + "](https://example.com/" + w + ")"; break;
                case 4: s += std::string("[") + w + "][ref]"; break;
                default: s += w;
            }
        }
        return s;
    };
    std::string s = "## Section " + std::to_string(index) + " " + words(4) + "\n\n";
    for (int p = 0; p < 3; ++p) s += words(30) + "\n" + words(25) + ".\n\n";
    s += "- " + words(8) + "\n- " + words(10) + "\n  - " + words(6) + "\n- [x] " + words(5) + "\n\n";
    s += "1. " + words(9) + "\n2. " + words(7) + "\n\n";
    s += "> " + words(20) + "\n> " + words(12) + "\n\n";
    s += "```cpp\nint main() {\n    return " + std::to_string(index) + ";\n}\n```\n\n";
    if (index % 4 == 0) s += "| a | b | c |\n|---|:-:|--:|\n| " + words(2) + " | " + words(3) + " | x |\n\n";
    s += "[ref]: https://example.com/ref \"Title\"\n\n";
    return s;
}

// The prose first: a conformance example that leaves a fence or a comment open swallows what follows it.
std::string BuildDefaultInput() {
    std::string examplesText;
    JsonValue examples;
    std::ifstream in("../../tests/data/commonmark-0.31.2.json", std::ios::binary);
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ReadNotebookJson(json, examples)) {
        for (const JsonValue& e : examples.items) examplesText += e.Find("markdown").text + "\n";
    }
    std::string text;
    Random r;
    for (int i = 0; text.size() + examplesText.size() < kDefaultSize; ++i) text += MakeSection(r, i);
    return text + examplesText;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bytes;
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
    } else {
        bytes = BuildDefaultInput();
    }
    std::wstring text = Utf8ToWide(bytes);
    double mb = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);

    double best = 1e9;
    size_t blocks = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        Document doc;
        ParseMarkdownDocument(text, doc);
        blocks = doc.root.children.size();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    double blockBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        BlockParser parser;
        parser.Parse(text);
        blockBest = std::min(blockBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("block structure alone: %.1f MB/s\n", mb / blockBest);

    // One more read, counted, as the viewer reads a file: the decoding of the bytes, the document that
    // shares the decoded text, and everything made on the way.
    ResetAllocationCounts();
    const size_t before = g_allocations.live;
    {
        std::wstring decoded, encoding;
        DecodeFileBytes(bytes, decoded, encoding);
        const size_t textBytes = decoded.capacity() * sizeof(wchar_t);
        Document doc;
        ParseMarkdownDocument(SharedText::Adopt(std::move(decoded)), doc);
        std::printf("document: %.1f bytes per input byte; text: %.1f\n",
                    static_cast<double>(g_allocations.live - before - textBytes) / static_cast<double>(bytes.size()),
                    static_cast<double>(textBytes) / static_cast<double>(bytes.size()));
    }
    std::printf("read: %.0f allocations per MB, peak %.1f bytes per input byte (aims: hundreds, at most 8)\n",
                static_cast<double>(g_allocations.calls) / mb,
                static_cast<double>(g_allocations.peak - before) / static_cast<double>(bytes.size()));

    double rate = mb / best;
    std::printf("ParseMarkdownDocument: %.1f MB in %.3f s: %.1f MB/s (%zu top-level blocks)\n", mb, best, rate,
                blocks);

    std::ofstream("markdown-bench.md", std::ios::binary) << bytes;
    std::ofstream("markdown-bench.txt") << rate << "\n";
    return 0;
}
