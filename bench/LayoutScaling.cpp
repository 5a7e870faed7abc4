// How layout time and memory grow with the document: the preview and the source view of real Markdown
// (gathered when the benchmark runs from the Markdown files this machine has under /usr/share/doc and in
// npm's packages) and of hostile shapes, at 1, 2, 4 and 10 MB. Each line prints the time of one layout,
// its allocations per MB and the peak of live heap bytes while it ran, so the curves can be read off: a
// linear layout takes about twice as long at twice the size. The largest shapes reach the layout's ceiling
// (marked "cut"): their peak shows what the ceiling holds.
//
//   bench_LayoutScaling [shape] [MB]   only the shapes whose name holds the text, only at that size
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/Layout.h"

namespace {

std::atomic<int64_t> gAllocations{0};
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void* CountedAlloc(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++gAllocations;
    const int64_t live = gLiveBytes += int64_t(_msize(p));
    int64_t peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedFree(void* p) {
    if (!p) return;
    gLiveBytes -= int64_t(_msize(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

constexpr size_t kMB = 1000 * 1000;
const size_t kSizes[] = {1 * kMB, 2 * kMB, 4 * kMB, 10 * kMB};

// Where real Markdown is found on a Debian machine: package documentation and npm's own packages.
const wchar_t* const kCorpusFolders[] = {L"Z:\\usr\\share\\doc", L"Z:\\usr\\lib\\node_modules",
                                         L"Z:\\usr\\share\\nodejs"};

// A folder walk stops this deep: package documentation nests a few levels, links can loop.
constexpr int kMaxFolderDepth = 12;

bool IsMarkdownName(const std::wstring& name) {
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = name.substr(dot + 1);
    for (wchar_t& c : ext) c = wchar_t(towlower(c));
    return ext == L"md" || ext == L"markdown";
}

void FindMarkdown(const std::wstring& folder, int depth, std::vector<std::wstring>& paths) {
    if (depth > kMaxFolderDepth) return;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FindMarkdown(path, depth + 1, paths);
        else if (IsMarkdownName(name))
            paths.push_back(path);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Every Markdown file found, joined by blank lines in the order of their paths, repeated when the machine
// has less than the size asked for.
std::wstring RealMarkdown(size_t size) {
    static std::wstring corpus;
    if (corpus.empty()) {
        std::vector<std::wstring> paths;
        for (const wchar_t* folder : kCorpusFolders) FindMarkdown(folder, 0, paths);
        std::sort(paths.begin(), paths.end());
        for (const std::wstring& path : paths) {
            std::wstring text, encoding;
            if (!ReadTextFile(path, text, encoding)) continue;
            corpus += text;
            corpus += L"\n\n";
        }
        std::printf("real Markdown: %zu files, %.1f MB\n", paths.size(), corpus.size() / double(kMB));
    }
    if (corpus.empty()) return std::wstring();
    std::wstring out;
    while (out.size() < size) out.append(corpus, 0, std::min(corpus.size(), size - out.size()));
    return out;
}

std::wstring Repeat(const std::wstring& piece, size_t size) {
    std::wstring out;
    out.reserve(size + piece.size());
    while (out.size() < size) out += piece;
    return out;
}

// One long line of JSON, as a minified file is.
std::wstring MinifiedJson(size_t size) {
    return L"[" + Repeat(L"{\"id\":12345,\"name\":\"layout\",\"tags\":[\"a\",\"b\"],\"ok\":true},", size) + L"{}]";
}

struct Shape {
    const char* name;
    bool source;  // laid out in the source view rather than the preview
    const wchar_t* language;
    std::function<std::wstring(size_t)> make;
};

const Shape kShapes[] = {
    {"real Markdown, preview", false, L"", RealMarkdown},
    {"real Markdown, source view", true, L"markdown", RealMarkdown},
    {"quote nested 64 deep with emphasis", false, L"",
     [](size_t n) { return Repeat(std::wstring(64, L'>') + L" *emphasis* and **strong** words here\n", n); }},
    {"'>' x N then 'a*' x N", false, L"",
     [](size_t n) { return std::wstring(n / 3, L'>') + Repeat(L"a*", 2 * (n / 3)); }},
    {"'>' x N (one line)", false, L"", [](size_t n) { return std::wstring(n, L'>'); }},
    {"one word of half the size, then words", false, L"",
     [](size_t n) { return std::wstring(n / 2, L'w') + L" " + Repeat(L"word ", n / 2); }},
    {"short paragraphs", false, L"", [](size_t n) { return Repeat(L"a\n\n", n); }},
    {"list items", false, L"", [](size_t n) { return Repeat(L"- a\n", n); }},
    {"numbered list items", false, L"", [](size_t n) { return Repeat(L"1. a\n", n); }},
    {"table of 50 columns", false, L"",
     [](size_t n) {
         std::wstring header = L"|", rule = L"|", row = L"|";
         for (int i = 0; i < 50; ++i) header += L" h |", rule += L"---|", row += L" c |";
         return header + L"\n" + rule + L"\n" + Repeat(row + L"\n", n);
     }},
    {"emphasis", false, L"", [](size_t n) { return Repeat(L"*a* ", n); }},
    {"links", false, L"", [](size_t n) { return Repeat(L"[a](b) ", n); }},
    {"minified JSON, source view", true, L"json", MinifiedJson},
    {"JSON of one-digit numbers, source view", true, L"json",
     [](size_t n) { return L"[" + Repeat(L"1,", n) + L"1]"; }},
    {"'[' x N, source view", true, L"markdown", [](size_t n) { return std::wstring(n, L'['); }},
    {"short lines, source view", true, L"markdown", [](size_t n) { return Repeat(L"a\n", n); }},
    {"one word, source view", true, L"", [](size_t n) { return std::wstring(n, L'w'); }},
};

RenderStyle Style() {
    RenderStyle style;
    style.fontPx = 19;
    style.contentWidth = 900;
    style.text = RGB(20, 20, 20);
    style.link = RGB(0, 90, 200);
    return style;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    std::vector<size_t> sizes(std::begin(kSizes), std::end(kSizes));
    if (argc > 2) sizes = {size_t(std::atof(argv[2]) * kMB)};
    const RenderStyle style = Style();
    std::printf("%-40s %6s %10s %10s %10s %12s %10s %10s\n", "shape", "MB", "ms", "lines", "runs", "allocs/MB",
                "peak MB", "held MB");
    for (const Shape& shape : kShapes) {
        if (std::string(shape.name).find(only) == std::string::npos) continue;
        for (size_t size : sizes) {
            const std::wstring text = shape.make(size);
            if (text.empty()) continue;
            Document document;
            if (!shape.source) ParseMarkdownDocument(text, document);
            Layout layout;
            const int64_t allocationsBefore = gAllocations.load();
            gPeakBytes = gLiveBytes.load();
            const int64_t liveBefore = gLiveBytes.load();
            const auto t0 = std::chrono::steady_clock::now();
            if (shape.source)
                LayoutSource(layout, text, shape.language, style);
            else
                LayoutDocument(layout, document, style);
            const auto t1 = std::chrono::steady_clock::now();
            const double mb = text.size() / double(kMB);
            // Held: what the text and the document take before the layout starts.
            std::printf("%-40s %6.1f %10.0f %10zu %10zu %12.0f %10.0f %10.0f%s\n", shape.name, mb,
                        std::chrono::duration<double, std::milli>(t1 - t0).count(), layout.lines.size(),
                        layout.runs.size(), (gAllocations.load() - allocationsBefore) / mb,
                        (gPeakBytes.load() - liveBefore) / double(kMB), liveBefore / double(kMB),
                        layout.truncated ? "  (cut)" : "");
            std::fflush(stdout);
        }
    }
    return 0;
}
