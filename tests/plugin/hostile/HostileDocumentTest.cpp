// Files of millions of tiny blocks, each reader and kind of block, at the largest size the viewer reads,
// loaded through the viewer as Lister loads them: a window that shows the text before the tiny blocks and,
// where the document or its layout stopped at its ceiling, the notice that says so; the heap's peak during
// the load within what the host can spare; and everything given back when the window closes. Also a read
// that runs out of memory: the viewer still shows a window, with the notice, and keeps nothing of the read.
//
// A program of its own: its operator new counts the bytes live and their peak (and fails large allocations
// on request), and its fixtures take hundreds of megabytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "ViewerTestSupport.h"
#include "appearance/Localize.h"
#include "layout/LayoutInternal.h"
#include "plugin/Exports.h"
#include "plugin/ViewerState.h"

namespace {

struct Heap {
    size_t live = 0;
    size_t peak = 0;
    size_t failFrom = SIZE_MAX;  // allocations of this many bytes or more fail
};
Heap g_heap;

// Each block carries its size in front, so that delete knows what it gives back.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t size) {
    if (size >= g_heap.failFrom) throw std::bad_alloc();
    void* raw = std::malloc(size + kHeader);
    if (!raw) throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    g_heap.live += size;
    if (g_heap.live > g_heap.peak) g_heap.peak = g_heap.live;
    return static_cast<char*>(raw) + kHeader;
}

void Release(void* p) {
    if (!p) return;
    void* raw = static_cast<char*>(p) - kHeader;
    g_heap.live -= *static_cast<size_t*>(raw);
    std::free(raw);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

// The most a load may hold at once: what the issue of the host's memory allows a file, 1.5 GB on x64 and
// 1 GB on x86, beside the host's own.
constexpr size_t kMostHeld = sizeof(void*) == 8 ? size_t(1536) << 20 : size_t(1024) << 20;
// The largest file the viewer reads.
constexpr size_t kLargestFile = size_t(64) << 20;
constexpr char kBefore[] = "Text before the tiny blocks";

struct HostileFile {
    const wchar_t* name;
    const char* head;   // after the text before them
    const char* block;  // repeated; "#" stands for the block's number
    const char* tail;
    size_t bytes;
};

const HostileFile kHostileFiles[] = {
    {L"kestrana-paragraphs.md", "", "a\n\n", "", kLargestFile},
    {L"kestrana-list.md", "", "- a\n", "", kLargestFile},
    {L"kestrana-table.md", "|h|\n|-|\n", "|a|\n", "", kLargestFile},
    {L"kestrana-nested.md", "", "> - a\n\n", "", kLargestFile},
    {L"kestrana-html.md", "", "<p>a</p>\n", "", kLargestFile},
    // A million link lines, 32 MB.
    {L"kestrana-links.gmi", "", "=> gemini://127.0.0.1/page# Link #\n", "", size_t(32) << 20},
    // 600,000 small cells, 40 MB.
    {L"kestrana-cells.ipynb", "\",\"\"]}, ",
     "{\"cell_type\":\"markdown\",\"metadata\":{},\"source\":[\"Cell number #\"]},\n", "{}]}", size_t(40) << 20},
};

std::string HostileText(const HostileFile& file) {
    const bool notebook = std::wstring(file.name).find(L".ipynb") != std::wstring::npos;
    std::string text = notebook ? std::string("{\"cells\":[{\"cell_type\":\"markdown\",\"source\":[\"# ") + kBefore
                                : std::string("# ") + kBefore + "\n\n";
    text += file.head;
    const std::string block = file.block;
    const size_t mark = block.find('#');
    const size_t tail = std::string(file.tail).size();
    for (size_t n = 0;; ++n) {
        std::string piece = block;
        if (mark != std::string::npos) piece.replace(mark, 1, std::to_string(n));
        if (text.size() + piece.size() + tail > file.bytes) break;
        text += piece;
    }
    return text + file.tail;
}

std::wstring Notice() {
    return Localize(L"Das Dokument ist zu gro\u00DF, um es ganz anzuzeigen: Die Ansicht endet hier.",
                    L"The document is too large to be shown whole: the view ends here.");
}

bool EndsWithNotice(const Layout& layout) {
    const std::wstring notice = Notice() + L"\n";
    return layout.text.size() >= notice.size() &&
           layout.text.compare(layout.text.size() - notice.size(), notice.size(), notice) == 0;
}

TEST(HostileDocuments, ManyTinyBlocksShowWhatWasReadWithinTheHostsMemory) {
    ResetSettings();
    ParentWindow parent;
    for (const HostileFile& hostile : kHostileFiles) {
        SCOPED_TRACE(std::string(hostile.name, hostile.name + wcslen(hostile.name)));
        size_t liveBefore = 0;
        {
            TempFile file(hostile.name, HostileText(hostile));
            liveBefore = g_heap.live;
            g_heap.peak = g_heap.live;
            const ULONGLONG start = GetTickCount64();
            HWND main = LoadViewer(parent.hwnd, file.path, 0);
            const double seconds = double(GetTickCount64() - start) / 1000.0;  // printed, not asserted
            ASSERT_NE(main, nullptr) << "a file the plug-in accepts gets a window";
            const size_t peak = g_heap.peak - liveBefore;
            ViewerState* viewer = FindViewerState(main);
            ASSERT_NE(viewer, nullptr);
            const Document& document = viewer->document;
            const Layout& layout = viewer->layout;
            // At the start, after a notebook's title.
            EXPECT_LT(layout.text.find(std::wstring(kBefore, kBefore + sizeof(kBefore) - 1)), size_t(64));
            // A list's last growth may pass the ceiling by its own size.
            EXPECT_LE(DocumentBytes(document), document.memoryCeiling + document.memoryCeiling / 2);
            EXPECT_LE(LayoutBytes(viewer->layout), kMaxLayoutBytes);
            if (document.truncated || layout.truncated) EXPECT_TRUE(EndsWithNotice(layout));
            EXPECT_LT(peak, kMostHeld) << "the most the load held at once";
            std::printf("%ls: %.1f s, %.0f MiB at most, document %.0f MiB%s, layout %.0f MiB%s\n", hostile.name,
                        seconds, double(peak) / (1 << 20), double(DocumentBytes(document)) / (1 << 20),
                        document.truncated ? " (cut)" : "", double(LayoutBytes(viewer->layout)) / (1 << 20),
                        layout.truncated ? " (cut)" : "");
            UpdateWindow(main);
            Pump();
            CloseViewer(main);
            Pump();
        }
        // A few kilobytes the system keeps once a window was made, not the document.
        EXPECT_LT(g_heap.live, liveBefore + (size_t(1) << 20)) << "a closed viewer gives back what it held";
    }
}

TEST(HostileDocuments, AReadThatRunsOutOfMemoryStillShowsAWindowWithTheNotice) {
    ResetSettings();
    ParentWindow parent;
    std::string text = std::string("# ") + kBefore + "\n\n";
    while (text.size() < 300000) text += "a\n\n";
    TempFile file(L"kestrana-out-of-memory.md", text);
    const size_t liveBefore = g_heap.live;
    HWND main;
    {
        // As in a 32-bit host whose address space is spent: large blocks fail, small ones are still had.
        g_heap.failFrom = size_t(1) << 20;
        main = LoadViewer(parent.hwnd, file.path, 0);
        g_heap.failFrom = SIZE_MAX;
    }
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->document.truncated);
    EXPECT_TRUE(EndsWithNotice(viewer->layout));
    UpdateWindow(main);
    Pump();
    CloseViewer(main);
    Pump();
    EXPECT_LT(g_heap.live, liveBefore + (size_t(1) << 20)) << "nothing of the failed read is kept";
}

}  // namespace
