// What documents of many tiny blocks cost beside real Markdown, per input byte: the read (decoding, the
// reader, the document) and the layout after it, each in CPU time of the working thread and in allocations
// per MB, and the heap's peak over both, for paragraphs, list items, table rows, nested containers, HTML blocks,
// Gemtext lines and links, and notebook cells of one letter each, and of a few words for some. Each document is about the same size, below the
// document's ceiling, so that the figures are costs per block and not where a ceiling stops; each ratio is against the
// real Markdown (the file scripts/bench.sh gathers) of the same run.
//   argument          the real Markdown (without one, the tiny blocks are printed alone)
//   KESTRANA_BENCH_MB the size of each document (default 2: a tiny block takes tens of bytes per byte, and
//                     a larger document of them stops at the ceiling, whose figures then say little)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AllocationCount.h"
#include "RealMarkdown.h"
#include "ThreadTime.h"
#include "document/Gemtext.h"
#include "document/MarkdownDocument.h"
#include "document/Notebook.h"
#include "document/TextFile.h"
#include "layout/BlockLayout.h"
#include "layout/Layout.h"

namespace {

enum class Reader { Markdown, Gemtext, Notebook };

struct Kind {
    const char* name;
    Reader reader;
    const char* head;
    const char* block;  // repeated; "#" stands for the block's number
    const char* tail;
};

const Kind kKinds[] = {
    {"paragraphs", Reader::Markdown, "", "a\n\n", ""},
    {"list items", Reader::Markdown, "", "- a\n", ""},
    {"table rows", Reader::Markdown, "|h|\n|-|\n", "|a|\n", ""},
    {"nested containers", Reader::Markdown, "", "> - a\n\n", ""},
    {"HTML blocks", Reader::Markdown, "", "<p>a</p>\n", ""},
    {"Gemtext lines", Reader::Gemtext, "", "a\n", ""},
    {"Gemtext links", Reader::Gemtext, "", "=> gemini://127.0.0.1/page# Link #\n", ""},
    {"notebook cells", Reader::Notebook, "{\"cells\":[",
     "{\"cell_type\":\"markdown\",\"metadata\":{},\"source\":[\"Cell number #\"]},\n", "{}]}"},
    // The same kinds of block as ordinary files hold them: a few words each.
    {"short paragraphs", Reader::Markdown, "", "A short paragraph, number #.\n\n", ""},
    {"short list items", Reader::Markdown, "", "- list item number #\n", ""},
    {"short table rows", Reader::Markdown, "|a|b|c|\n|-|-|-|\n", "| cell # | two | three |\n", ""},
    {"short nested items", Reader::Markdown, "", "> - quoted item #\n\n", ""},
    {"short Gemtext lines", Reader::Gemtext, "", "A line of Gemtext, number #\n", ""},
};

std::string Repeat(const Kind& kind, size_t bytes) {
    std::string text = kind.head;
    const std::string block = kind.block;
    const size_t mark = block.find('#');
    for (size_t n = 0; text.size() < bytes; ++n) {
        std::string piece = block;
        if (mark != std::string::npos) piece.replace(mark, 1, std::to_string(n));
        text += piece;
    }
    return text + kind.tail;
}

struct Cost {
    double readMs = 0;
    double layoutMs = 0;
    size_t peak = 0;
    uint64_t readAllocations = 0;
    uint64_t layoutAllocations = 0;
    bool cut = false;
};

// Reads and lays out the file's bytes as the viewer does; the best time of a few rounds, the peak of one.
Cost Measure(Reader reader, const std::string& bytes) {
    constexpr int kRounds = 3;
    Cost cost;
    cost.readMs = cost.layoutMs = 1e30;
    RenderStyle style;
    style.contentWidth = 800;
    for (int round = 0; round < kRounds; ++round) {
        // A layout of its own each round: one cleared keeps its chunks, which the peak would then leave out.
        Layout layout;
        ResetAllocationCounts();
        const size_t before = g_allocations.live;
        {
            const double start = ThreadCpuMs();
            std::wstring decoded, encoding;
            DecodeFileBytes(bytes, decoded, encoding);
            const SharedText text = SharedText::Adopt(std::move(decoded));
            Document document;
            switch (reader) {
                case Reader::Markdown: ParseMarkdownDocument(text, document); break;
                case Reader::Gemtext: ParseGemtext(text, document); break;
                case Reader::Notebook: ConvertNotebook(WideToUtf8(text), document); break;
            }
            const double read = ThreadCpuMs();
            cost.readAllocations = g_allocations.calls;
            LayoutDocument(layout, document, style);
            cost.layoutAllocations = g_allocations.calls - cost.readAllocations;
            cost.readMs = std::min(cost.readMs, read - start);
            cost.layoutMs = std::min(cost.layoutMs, ThreadCpuMs() - read);
            cost.cut = document.truncated || layout.truncated;
        }
        cost.peak = g_allocations.peak - before;
    }
    return cost;
}

// Per input byte: the time of the read and the layout, and the peak.
struct PerByte {
    double readNs, layoutNs, peak;
};

PerByte PerInputByte(const Cost& cost, size_t bytes) {
    const double n = double(bytes);
    return {cost.readMs * 1e6 / n, cost.layoutMs * 1e6 / n, double(cost.peak) / n};
}

double PerMB(uint64_t count, size_t bytes) { return double(count) * 1e6 / double(bytes); }

void Print(const char* name, size_t bytes, const Cost& cost, const PerByte* real) {
    const PerByte own = PerInputByte(cost, bytes);
    std::printf(
        "  %-19s %5.1f MB: read %6.0f ms (%5.1f ns/B), layout %6.0f ms (%5.1f ns/B), peak %5.1f B/B, "
        "allocations/MB %6.0f + %6.0f%s",
        name, double(bytes) / 1e6, cost.readMs, own.readNs, cost.layoutMs, own.layoutNs, own.peak,
        PerMB(cost.readAllocations, bytes), PerMB(cost.layoutAllocations, bytes), cost.cut ? " (cut)" : "");
    if (real) {
        std::printf("  = x%.1f time, x%.1f memory of real Markdown",
                    (own.readNs + own.layoutNs) / (real->readNs + real->layoutNs), own.peak / real->peak);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* mbText = std::getenv("KESTRANA_BENCH_MB");
    const size_t bytes = size_t(mbText ? std::max(1, std::atoi(mbText)) : 2) << 20;
    std::printf("tiny blocks per input byte: read and layout, CPU time and allocations; the heap's peak over both\n");
    PerByte real = {};
    bool haveReal = false;
    if (argc > 1) {
        const std::string markdown = real_markdown::Cut(real_markdown::ReadAll(argv[1]), bytes);
        if (!markdown.empty()) {
            const Cost cost = Measure(Reader::Markdown, markdown);
            Print("real Markdown", markdown.size(), cost, nullptr);
            real = PerInputByte(cost, markdown.size());
            haveReal = true;
        }
    }
    if (!haveReal) std::printf("  (no real Markdown given: the tiny blocks alone)\n");
    for (const Kind& kind : kKinds) {
        const std::string text = Repeat(kind, bytes);
        Print(kind.name, text.size(), Measure(kind.reader, text), haveReal ? &real : nullptr);
    }
    return 0;
}
