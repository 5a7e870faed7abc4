// Where the bytes of a viewer's file go: the decoded text, the document model and the layout of real
// Markdown (the file scripts/bench.sh gathers, cut at a line end to 1, 2, 4 and 10 MB), each part with what
// its elements use and the room its containers hold beyond that, and the heap's own share (the allocations
// counted here, and the private memory the process grew by beside the bytes asked for).
//   argument          the real Markdown (without one: the host's generated Markdown, said so)
//   KESTRANA_BENCH_MB the largest size (default 10)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "AllocationCount.h"
#include "RealMarkdown.h"
#include "ListerHost.h"
#include "ListerHostRandom.h"
#include "document/Document.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/Layout.h"
#include "layout/LayoutInternal.h"

namespace {

using real_markdown::Cut;
using real_markdown::ReadAll;

double KiB(size_t bytes) { return double(bytes) / 1024.0; }

// One line of the breakdown: what the elements use, the room held for them, and how many there are.
void Line(const char* what, size_t count, size_t used, size_t held) {
    // The room column is held minus used, so a container that reserved more than it filled shows a
    // positive figure, and a line whose used and held are the same shows +0.
    std::printf("    %-34s %9zu  %10.0f KiB used  %10.0f KiB held  (%+.0f KiB room)\n", what, count, KiB(used),
                KiB(held), KiB(held) - KiB(used));
}

size_t StringBytes(const std::wstring& s) { return StringHeapBytes(s); }

// Tallies from one walk of the block tree. The *Room fields sum vector capacities, counted in
// records rather than bytes. Each *Texts field counts non-empty texts, its *Units field their
// length, and its *UnitsInSource field the part of those units whose view lies in the decoded
// file. kinds keeps one counter per kind value from 0 to 15.
struct DocumentCounts {
    size_t blocks = 0, blockRoom = 0;
    size_t spans = 0, spanRoom = 0;
    size_t blockTexts = 0, blockUnits = 0, blockUnitsInSource = 0;
    size_t spanTexts = 0, spanUnits = 0, spanUnitsInSource = 0;
    size_t names = 0, nameBytes = 0;
    size_t images = 0, imageBytes = 0;
    size_t kinds[16] = {};
    size_t noSpans = 0, noChildren = 0;
};

// Empty texts add nothing, not even to count. A text's units go to inSource only when its view
// IsWithin the source, which separates text that refers to the decoded file from text held
// elsewhere.
void CountText(const SharedText& text, std::wstring_view source, size_t& count, size_t& units, size_t& inSource) {
    if (text.empty()) return;
    ++count;
    units += text.size();
    if (IsWithin(text.view(), source)) inSource += text.size();
}

// Walks the tree with an explicit stack instead of recursion, so deep nesting adds no call depth.
// The order is depth first with children popped in reverse, which the totals do not depend on.
void CountBlocks(const Block& root, std::wstring_view source, DocumentCounts& c) {
    std::vector<const Block*> pending{&root};
    // Names and images are reached through pointers that several blocks or spans may hold. Each
    // one is counted once, on the first insert of its address, when insert's second is true.
    std::unordered_set<const void*> seenNames, seenImages;
    while (!pending.empty()) {
        const Block* block = pending.back();
        pending.pop_back();
        ++c.blocks;
        ++c.kinds[int(block->kind)];
        if (block->spans.empty()) ++c.noSpans;
        if (block->children.empty()) ++c.noChildren;
        // Capacity, not size, so the room a block's vectors reserved beyond their records shows up
        // in blockRoom and spanRoom.
        c.blockRoom += block->children.capacity();
        c.spanRoom += block->spans.capacity();
        c.spans += block->spans.size();
        CountText(block->text, source, c.blockTexts, c.blockUnits, c.blockUnitsInSource);
        if (block->names && seenNames.insert(block->names.get()).second) {
            ++c.names;
            // The record itself plus the heap bytes of its two strings.
            c.nameBytes += sizeof(BlockNames) + StringBytes(block->names->language) + StringBytes(block->names->anchor);
        }
        for (const InlineSpan& span : block->spans) {
            CountText(span.text, source, c.spanTexts, c.spanUnits, c.spanUnitsInSource);
            if (span.image && seenImages.insert(span.image.get()).second) {
                ++c.images;
                c.imageBytes += sizeof(SpanImage) + StringBytes(span.image->title) + StringBytes(span.image->source);
            }
        }
        // The pointers go into each block's children vector, which nothing changes during the
        // walk, so they stay valid until popped.
        for (const Block& child : block->children) pending.push_back(&child);
    }
}

// live is the bytes outstanding, calls the count of allocations made so far, and privateKiB the
// process's private memory, all read at one moment by Take.
struct Snapshot {
    size_t live = 0;
    uint64_t calls = 0;
    size_t privateKiB = 0;
};

Snapshot Take() { return Snapshot{g_allocations.live, g_allocations.calls, PrivateMemoryKiB()}; }

// asked is the growth in live bytes between the snapshots, and the call count is the allocations
// made in between. grew is the change in private memory, kept in double so it can go negative. For
// example, 1000 KiB asked with private memory up 1200 KiB prints +200 KiB beside what was asked.
void Delta(const char* what, const Snapshot& a, const Snapshot& b, double fileKiB) {
    const double asked = KiB(b.live - a.live);
    const double grew = double(b.privateKiB) - double(a.privateKiB);
    std::printf("  %-36s %10.0f KiB asked for in %llu allocations (%.1f x the file); private memory %+.0f KiB "
                "(%+.0f KiB beside what was asked)\n",
                what, asked, (unsigned long long)(b.calls - a.calls), asked / fileKiB, grew, grew - asked);
}

void PrintDocument(const Document& document, std::wstring_view source) {
    DocumentCounts c;
    CountBlocks(document.root, source, c);
    std::printf("    blocks by kind:");
    // Kinds are printed as their numbers, and only those that occur.
    for (int k = 0; k < 16; ++k)
        if (c.kinds[k]) std::printf(" %d:%zu", k, c.kinds[k]);
    std::printf("; %zu without spans, %zu without children\n", c.noSpans, c.noChildren);
    Line("blocks (records)", c.blocks, c.blocks * sizeof(Block), c.blockRoom * sizeof(Block));
    Line("spans (records)", c.spans, c.spans * sizeof(InlineSpan), c.spanRoom * sizeof(InlineSpan));
    // Text is reckoned at two bytes a unit. Used and held are the same figure because only the
    // length is known here.
    Line("block texts (units)", c.blockTexts, c.blockUnits * 2, c.blockUnits * 2);
    Line("  of them in the decoded file", c.blockTexts, c.blockUnitsInSource * 2, c.blockUnitsInSource * 2);
    Line("span texts (units)", c.spanTexts, c.spanUnits * 2, c.spanUnits * 2);
    Line("  of them in the decoded file", c.spanTexts, c.spanUnitsInSource * 2, c.spanUnitsInSource * 2);
    Line("block names", c.names, c.nameBytes, c.nameBytes);
    Line("span images", c.images, c.imageBytes, c.imageBytes);
    // Only the urls are checked against the decoded file; titles add to the unit total alone.
    size_t linkUnits = 0, linkUnitsInSource = 0;
    for (const SharedText& url : document.linkUrls) {
        linkUnits += url.size();
        if (IsWithin(url.view(), source)) linkUnitsInSource += url.size();
    }
    for (const SharedText& title : document.linkTitles) linkUnits += title.size();
    // The count column is the number of urls, while the bytes cover the records of urls and titles
    // together.
    Line("link urls and titles (records)", document.linkUrls.size(),
         (document.linkUrls.size() + document.linkTitles.size()) * sizeof(SharedText),
         (document.linkUrls.capacity() + document.linkTitles.capacity()) * sizeof(SharedText));
    Line("  their units", document.linkUrls.size(), linkUnits * 2, linkUnits * 2);
    Line("  of the urls in the decoded file", document.linkUrls.size(), linkUnitsInSource * 2, linkUnitsInSource * 2);
    Line("headings (records)", document.headings.size(), document.headings.size() * sizeof(Heading),
         document.headings.capacity() * sizeof(Heading));
    const HeadingAnchorIndex& index = document.anchorIndex;
    // Used covers the stored anchors and the used slots. Held adds the full slot table and the
    // buffers of the plainText and anchor strings. In main the index is emptied before this runs,
    // so it shows what the index keeps after that.
    Line("heading anchor index", index.used,
         index.anchors.size() * sizeof(SharedText) + index.used * sizeof(HeadingAnchorIndex::Slot),
         index.anchors.capacity() * sizeof(SharedText) + index.slots.capacity() * sizeof(HeadingAnchorIndex::Slot) +
             StringBytes(index.plainText) + StringBytes(index.anchor));
}

void PrintLayout(Layout& layout) {
    size_t labels = 0, labelBytes = 0, pictures = 0, pictureBytes = 0;
    // labels counts only Label runs, but labelBytes adds the label heap bytes of every run,
    // whatever its kind.
    for (const Run& run : layout.runs) {
        if (run.kind == RunKind::Label) ++labels;
        labelBytes += StringHeapBytes(run.label);
        if (run.picture) {
            ++pictures;
            // A picture's bytes are its pixel buffer's capacity; the record is already inside
            // sizeof(Run).
            pictureBytes += run.picture->pixels.capacity();
            std::printf("    %-34s %d x %d shown, %d x %d pixels, %zu KiB\n", "picture", run.picture->width,
                        run.picture->height, run.picture->pixelWidth, run.picture->pixelHeight,
                        run.picture->pixels.capacity() / 1024);
        }
    }
    Line("runs", layout.runs.size(), layout.runs.size() * sizeof(Run), layout.runs.capacity() * sizeof(Run));
    std::printf("    %-34s %9zu B a run: %zu B label, %zu B picture\n", "", sizeof(Run), sizeof(Run::label),
                sizeof(Run::picture));
    // Beyond the run records: each run's label buffer plus the shared labelText buffer.
    Line("  labels (beyond their records)", labels, labelBytes + layout.labelText.size() * sizeof(wchar_t),
         labelBytes + layout.labelText.capacity() * sizeof(wchar_t));
    Line("  pictures (their pixels)", pictures, pictureBytes, pictureBytes);
    Line("lines", layout.lines.size(), layout.lines.size() * sizeof(LayoutLine),
         layout.lines.capacity() * sizeof(LayoutLine));
    Line("textRunOrder", layout.textRunOrder.size(), layout.textRunOrder.size() * sizeof(int),
         layout.textRunOrder.capacity() * sizeof(int));
    // Held adds one unit to capacity for the terminator a wstring keeps beyond its capacity.
    Line("text (units)", layout.text.size(), layout.text.size() * 2, (layout.text.capacity() + 1) * 2);
    Line("  hard break line feeds", layout.breakFeeds.size(), layout.breakFeeds.size() * sizeof(int),
         layout.breakFeeds.capacity() * sizeof(int));
    size_t titleBytes = 0;
    for (const std::wstring& title : layout.titles) titleBytes += StringBytes(title);
    Line("titles", layout.titles.size(), layout.titles.size() * sizeof(std::wstring) + titleBytes,
         layout.titles.capacity() * sizeof(std::wstring) + titleBytes);
    size_t anchorBytes = 0;
    for (const LayoutAnchor& anchor : layout.anchors) anchorBytes += StringBytes(anchor.id);
    Line("anchors", layout.anchors.size(), layout.anchors.size() * sizeof(LayoutAnchor) + anchorBytes,
         layout.anchors.capacity() * sizeof(LayoutAnchor) + anchorBytes);
    Line("headingY", layout.headingY.size(), layout.headingY.size() * sizeof(int),
         layout.headingY.capacity() * sizeof(int));
    size_t advanceBytes = 0;
    // Each font's advance table is counted at its capacity of int16_t entries, on top of the font
    // records.
    for (const LayoutFont& font : layout.fonts) advanceBytes += font.advances.capacity() * sizeof(int16_t);
    Line("fonts and their advance tables", layout.fonts.size(), layout.fonts.size() * sizeof(LayoutFont) + advanceBytes,
         layout.fonts.capacity() * sizeof(LayoutFont) + advanceBytes);
    const WidthCache& cache = layout.widthCache;
    // Used counts the filled slots and characters, held the capacity of both vectors.
    Line("width cache", cache.size(), cache.size() * sizeof(WidthCache::Slot) + cache.chars.size() * 2,
         cache.slots.capacity() * sizeof(WidthCache::Slot) + cache.chars.capacity() * 2);
    Line("paint groups", layout.paintGroups.size(), layout.paintGroups.size() * sizeof(RECT),
         layout.paintGroups.capacity() * sizeof(RECT));
    Line("line reach", layout.lineReach.size(), layout.lineReach.size() * sizeof(LineReach),
         layout.lineReach.capacity() * sizeof(LineReach));
    Line("diagrams", layout.diagrams.size(), layout.diagrams.size() * sizeof(DiagramPicture),
         layout.diagrams.capacity() * sizeof(DiagramPicture));
    // Scratch buffers exist only if the layout kept them. They are shown with nothing used and all
    // of their summed capacities held, since between passes they hold no result.
    if (layout.scratch) {
        const LayoutScratch& s = *layout.scratch;
        const size_t held = StringBytes(s.paragraph.text) + s.paragraph.items.capacity() * sizeof(LayoutItem) +
                            s.spans.capacity() * sizeof(TextSpan) + s.levels.capacity() +
                            s.scriptItems.capacity() * sizeof(SCRIPT_ITEM) + s.items.capacity() * sizeof(LayoutItem) +
                            s.lineItems.capacity() * sizeof(size_t) + s.brokenLines.capacity() * sizeof(BrokenLine) +
                            s.pieces.capacity() * sizeof(LinePiece) + s.codePieces.capacity() * sizeof(CodePiece) +
                            s.codeParts.capacity() * sizeof(CodePiece) + s.byteLevels.capacity() +
                            s.visualToLogical.capacity() * sizeof(int) + s.logicalToVisual.capacity() * sizeof(int) +
                            s.directions.capacity() * sizeof(BlockDirections);
        Line("scratch buffers kept", 1, 0, held);
    }
    // The layout's own total, to set against the sum of the lines above.
    std::printf("    %-34s %10.0f KiB (LayoutBytes)\n", "counted against the ceiling", KiB(LayoutBytes(layout)));
}

}  // namespace

int main(int argc, char** argv) {
    const char* mbText = std::getenv("KESTRANA_BENCH_MB");
    // An unset, non-numeric or non-positive value gives 0 or less from atoi and falls back to 10.
    const int maxMb = mbText && std::atoi(mbText) > 0 ? std::atoi(mbText) : 10;
    // A missing, unreadable or empty file gives an empty string, which takes the same fallback as
    // no argument.
    std::string real = argc > 1 ? ReadAll(argv[1]) : std::string();
    if (real.empty()) {
        std::printf("no real Markdown given: the host's generated Markdown is measured instead\n");
        real = MakeLargeMarkdown(size_t(maxMb) * 1024 * 1024);
    }
    // Each cut is written to a temporary file so that ReadTextFile reads it from a path, as the
    // viewer does.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"kestrana-memory.md";
    for (const int mb : real_markdown::Sizes(maxMb)) {
        // mb is taken as MiB, so 10 asks Cut for 10485760 bytes of the real Markdown.
        const std::string bytes = Cut(real, size_t(mb) * 1024 * 1024);
        std::ofstream(std::string(path.begin(), path.end()), std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        const double fileKiB = KiB(bytes.size());
        std::printf("%.2f MB of real Markdown\n", fileKiB / 1024.0);
        {
            // As the viewer holds them: the decoded text shared by the document, and one layout that has
            // been painted and queried (its run groups and line reach made).
            const Snapshot start = Take();
            // text lives outside the inner scope so the decoded buffer survives, while encoding
            // and the emptied decoded string are freed before the read snapshot.
            SharedText text;
            {
                std::wstring decoded, encoding;
                if (!ReadTextFile(path, decoded, encoding)) return 1;
                std::printf("    %-34s %9zu  %10.0f KiB used  %10.0f KiB held\n", "decoded text (units)",
                            decoded.size(), KiB(decoded.size() * 2), KiB((decoded.capacity() + 1) * 2));
                text = SharedText::Adopt(std::move(decoded));
            }
            const Snapshot read = Take();
            Delta("read and decoded", start, read, fileKiB);
            Document document;
            ParseMarkdownDocument(text, document);
            // Emptying the index before the parsed snapshot keeps it out of the document figure.
            document.anchorIndex = HeadingAnchorIndex();  // as the viewer does once the file is read
            const Snapshot parsed = Take();
            Delta("document", read, parsed, fileKiB);
            PrintDocument(document, text.view());
            Layout layout;
            RenderStyle style;
            style.contentWidth = 800;
            // Taken after the empty Layout and style exist, so the layout delta covers only
            // LayoutDocument and the two index passes.
            const Snapshot empty = Take();
            LayoutDocument(layout, document, style);
            // Indexing here makes the layout hold what it holds after being painted and queried.
            layout.IndexRunGroups();
            layout.IndexLines();
            const Snapshot laidOut = Take();
            Delta("layout", empty, laidOut, fileKiB);
            PrintLayout(layout);
            // From before reading to after layout: text, document and layout together.
            Delta("all", start, laidOut, fileKiB);
            // The same Layout object is laid out again as the source view. It is measured from the
            // same empty snapshot, with the document still alive.
            LayoutSource(layout, text, L"markdown", style);
            layout.IndexRunGroups();
            layout.IndexLines();
            const Snapshot source = Take();
            Delta("the source view's layout instead", empty, source, fileKiB);
            PrintLayout(layout);
        }
        // Flushed after each size so each report appears before the next, larger one starts.
        std::fflush(stdout);
    }
    DeleteFileW(path.c_str());
    return 0;
}
