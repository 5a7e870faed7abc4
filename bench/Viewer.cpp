// What the user waits for in the viewer, measured through the Lister-like host on real Markdown (the file
// scripts/bench.sh gathers from this machine's documentation, cut at a line end to 1, 2, 4 and 10 MB):
// ListLoadW up to the first painted frame beside the read + parse alone and the layout alone, with the
// viewer's memory after the load, at its peak and in the source view; a resize (a new layout) and the
// switch to the source view and back beside the layouts alone; one scroll step's paint in the largest
// document and in a short one of the same text; and switching a 4 MB notebook whose outputs hold long
// base64 lines to the source view and back. Each figure is the CPU time of the working thread and the wall time.
//   argument          the real Markdown (without one: the host's generated Markdown, said so)
//   KESTRANA_PLUGIN   the plug-in to load (default: the one this build made)
//   KESTRANA_BENCH_MB the largest size (default 10)
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "HostedViewer.h"
#include "ListerHost.h"
#include "ListerHostRandom.h"
#include "RealMarkdown.h"
#include "ThreadTime.h"
#include "document/Document.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/Layout.h"

namespace {

// Scroll steps averaged for one figure: a single step is too short to time alone.
constexpr int kScrollSteps = 40;
// The short document of the scroll comparison: the start of the same text, a few window heights.
constexpr size_t kShortBytes = 24 * 1024;
constexpr size_t kNotebookBytes = 4u * 1024u * 1024u;
// One picture output: a single base64 line this long, as notebooks store them.
constexpr size_t kPictureChars = 256 * 1024;

using Clock = std::chrono::steady_clock;

struct Figure {
    double cpu = 0;
    double wall = 0;
};

Figure Take(const Stopwatch& watch) { return Figure{watch.CpuMs(), watch.WallMs()}; }

// The private memory of the process at its highest while it runs, sampled from a thread of its own.
struct PeakSampler {
    std::atomic<bool> stop{false};
    std::atomic<size_t> peak{0};
    std::thread thread;
    PeakSampler() : peak(PrivateMemoryKiB()) {
        thread = std::thread([this] {
            while (!stop.load()) {
                peak = std::max(peak.load(), PrivateMemoryKiB());
                Sleep(2);
            }
        });
    }
    size_t Stop() {
        stop = true;
        thread.join();
        return std::max(peak.load(), PrivateMemoryKiB());
    }
};

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream(std::string(path.begin(), path.end()), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

using real_markdown::Cut;
using real_markdown::ReadAll;

std::string MakeNotebook() {
    std::string picture;
    picture.reserve(kPictureChars);
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < kPictureChars; ++i) picture.push_back(kBase64[(i * 7919) % 64]);
    std::string json = "{\"nbformat\": 4, \"metadata\": {}, \"cells\": [";
    for (int cell = 0; json.size() < kNotebookBytes; ++cell) {
        if (cell) json += ",";
        json += "{\"cell_type\": \"code\", \"source\": [\"plot(" + std::to_string(cell) +
                ")\\n\"], \"outputs\": [{\"output_type\": \"display_data\", \"data\": {\"image/png\": \"" + picture +
                "\", \"text/plain\": [\"<Figure>\"]}}]}";
    }
    return json + "]}";
}

// Ctrl held in this thread's key state, as the keyboard handler reads it, for one synchronous key.
void CtrlKey(HWND window, WPARAM key) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(window, WM_KEYDOWN, key, 1);
    keys[VK_CONTROL] = saved;
    SetKeyboardState(keys);
}

double ScrollStep(HWND doc) {
    SendMessageW(doc, WM_VSCROLL, SB_TOP, 0);
    UpdateWindow(doc);
    const auto start = Clock::now();
    for (int i = 0; i < kScrollSteps; ++i) {
        SendMessageW(doc, WM_VSCROLL, SB_LINEDOWN, 0);
        UpdateWindow(doc);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kScrollSteps;
}

// The parts alone, as the viewer runs them, at the given content width.
struct Alone {
    Figure parse;
    Figure layout;
    Figure source;
    size_t lines = 0;
    size_t runs = 0;
    size_t layoutKiB = 0;  // what the runs, lines and text of the layout hold
    int64_t measurements = 0;
    int64_t measuredChars = 0;
    int64_t summedMeasurements = 0;
    Figure gdiLayout;         // the layout with every text measured by GDI
    size_t differingRuns = 0;  // runs whose place or text differs between the two
    size_t differingSourceRuns = 0;  // the same for the source view
    size_t documentKiB = 0;  // private memory the decoded text and the document take
    size_t layoutMemoryKiB = 0;  // and the layout beside them
};

// Runs of the two layouts that differ in kind, place or text, and those only one of them has.
size_t DifferingRuns(const Layout& a, const Layout& b) {
    const size_t common = std::min(a.runs.size(), b.runs.size());
    size_t differing = std::max(a.runs.size(), b.runs.size()) - common;
    for (size_t i = 0; i < common; ++i) {
        const Run& x = a.runs[i];
        const Run& y = b.runs[i];
        if (x.kind != y.kind || x.rect.left != y.rect.left || x.rect.top != y.rect.top ||
            x.rect.right != y.rect.right || x.rect.bottom != y.rect.bottom || x.baseline != y.baseline ||
            x.textStart != y.textStart || x.textLength != y.textLength)
            ++differing;
    }
    return differing;
}

Alone MeasureAlone(const std::wstring& path, int width) {
    Alone alone;
    Document document;
    std::wstring text, encoding;
    const size_t before = PrivateMemoryKiB();
    Stopwatch watch;
    if (!ReadTextFile(path, text, encoding)) return alone;
    ParseMarkdownDocument(text, document);
    alone.parse = Take(watch);
    alone.documentKiB = PrivateMemoryKiB() - before;
    Layout layout;
    RenderStyle style;
    style.contentWidth = width;
    watch = Stopwatch();
    LayoutDocument(layout, document, style);
    alone.layout = Take(watch);
    alone.layoutMemoryKiB = PrivateMemoryKiB() - before - alone.documentKiB;
    alone.lines = layout.lines.size();
    alone.runs = layout.runs.size();
    alone.layoutKiB = (layout.runs.size() * sizeof(Run) + layout.lines.size() * sizeof(LayoutLine) +
                       layout.textRunOrder.size() * sizeof(int) + layout.text.size() * sizeof(wchar_t)) / 1024;
    alone.measurements = layout.work.measurements;
    alone.measuredChars = layout.work.measuredChars;
    alone.summedMeasurements = layout.work.summedMeasurements;
    Layout gdi;
    gdi.sumAdvances = false;
    watch = Stopwatch();
    LayoutDocument(gdi, document, style);
    alone.gdiLayout = Take(watch);
    alone.differingRuns = DifferingRuns(layout, gdi);
    watch = Stopwatch();
    LayoutSource(layout, text, L"markdown", style);
    alone.source = Take(watch);
    LayoutSource(gdi, text, L"markdown", style);
    alone.differingSourceRuns = DifferingRuns(layout, gdi);
    return alone;
}

void Print(const char* what, const Figure& f, const Figure& base, const char* baseName) {
    std::printf("  %-38s cpu %6.0f ms  wall %6.0f ms  (%.2f x the %s)\n", what, f.cpu, f.wall,
                base.cpu > 0 ? f.cpu / base.cpu : 0.0, baseName);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mbText = std::getenv("KESTRANA_BENCH_MB");
    const int maxMb = mbText && std::atoi(mbText) > 0 ? std::atoi(mbText) : 10;
    std::string real = argc > 1 ? ReadAll(argv[1]) : std::string();
    if (real.empty()) {
        std::printf("no real Markdown given: the host's generated Markdown is measured instead\n");
        real = MakeLargeMarkdown(size_t(maxMb) * 1024 * 1024);
    }
    const std::wstring folder = TempPath(L"kestrana-bench\\");
    std::wstring plugin;
    const std::wstring big = TempPath(L"kestrana-bench-big.md");
    const std::wstring page = TempPath(L"kestrana-bench-page.md");
    const std::wstring notebook = TempPath(L"kestrana-bench-outputs.ipynb");
    WriteFile(page, Cut(real, kShortBytes));
    WriteFile(notebook, MakeNotebook());

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ListerHost host;
    if (!OpenHostedViewer(host, folder, plugin)) return 1;
    ListerWindow& lister = *host.windows[0];
    RECT client;
    GetClientRect(lister.window, &client);

    for (const int mb : real_markdown::Sizes(maxMb)) {
        const std::string bytes = Cut(real, size_t(mb) * 1024 * 1024);
        const double fileMb = double(bytes.size()) / (1024.0 * 1024.0);
        WriteFile(big, bytes);
        const Alone alone = MeasureAlone(big, 800);
        std::printf("%.2f MB of real Markdown: at width 800 %zu runs, %zu lines, %zu KiB in runs, lines and text; "
                    "%lld measurements of %lld characters\n", fileMb, alone.runs, alone.lines, alone.layoutKiB,
                    (long long)alone.measurements, (long long)alone.measuredChars);
        std::printf("  %-38s cpu %6.0f ms  wall %6.0f ms\n", "read + parse alone", alone.parse.cpu, alone.parse.wall);
        Print("layout alone", alone.layout, alone.parse, "parse");
        std::printf("  %-38s %lld of the measurements by adding up advances\n", "",
                    (long long)alone.summedMeasurements);
        Print("layout alone, all measured by GDI", alone.gdiLayout, alone.parse, "parse");
        std::printf("  %-38s %zu runs differ from the layout measured by GDI, %zu in the source view\n", "",
                    alone.differingRuns, alone.differingSourceRuns);
        std::printf("  %-38s +%zu KiB the text and document, +%zu KiB the layout\n", "memory alone", alone.documentKiB,
                    alone.layoutMemoryKiB);
        Print("source layout alone", alone.source, alone.parse, "parse");

        const size_t memoryBefore = PrivateMemoryKiB();
        PeakSampler sampler;
        Stopwatch watch;
        if (!LoadAndPaint(host, lister, big)) return 1;
        const Figure load = Take(watch);
        const size_t peak = sampler.Stop();
        const size_t after = PrivateMemoryKiB();
        Print("ListLoadW to the first painted frame", load, alone.parse, "parse; aim: at most 2 x");
        std::printf("  %-38s %6.1f ms a MB of cpu\n", "", load.cpu / fileMb);
        const double fileKiB = double(bytes.size()) / 1024.0;
        std::printf("  %-38s +%zu KiB after the load (%.1f x the file), +%zu KiB at its peak (%.1f x; aim: at most 10 x)\n",
                    "viewer memory", after - memoryBefore, double(after - memoryBefore) / fileKiB, peak - memoryBefore,
                    double(peak - memoryBefore) / fileKiB);
        std::fflush(stdout);

        watch = Stopwatch();
        MoveWindow(lister.pluginWindow, 0, 0, client.right - 160, client.bottom, TRUE);
        Paint(lister.pluginWindow);
        Print("resize (new layout and paint)", Take(watch), alone.layout, "layout alone; aim: at most 1.5 x");
        MoveWindow(lister.pluginWindow, 0, 0, client.right, client.bottom, TRUE);
        Paint(lister.pluginWindow);
        const HWND doc = FindWindowExW(lister.pluginWindow, nullptr, L"KestranaDoc", nullptr);
        watch = Stopwatch();
        CtrlKey(doc, '2');
        Paint(lister.pluginWindow);
        Print("switch to the source view", Take(watch), alone.source, "source layout alone; aim: at most 1.5 x");
        const size_t inSource = PrivateMemoryKiB();
        std::printf("  %-38s +%zu KiB in the source view (%.1f x the file)\n", "viewer memory",
                    inSource > memoryBefore ? inSource - memoryBefore : 0,
                    double(inSource > memoryBefore ? inSource - memoryBefore : 0) / fileKiB);
        watch = Stopwatch();
        CtrlKey(doc, '1');
        Paint(lister.pluginWindow);
        Print("switch back to the preview", Take(watch), alone.layout, "layout alone; aim: at most 1.5 x");
        std::fflush(stdout);

        if (mb == maxMb) {
            const double bigStep = ScrollStep(doc);
            host.loadNext(lister.window, lister.pluginWindow, page.c_str(), 0);
            Paint(lister.pluginWindow);
            const double pageStep = ScrollStep(doc);
            std::printf("one scroll step's paint: %.2f ms in %.2f MB, %.2f ms in its first %zu KB (ratio %.2f; aim: "
                        "about 1)\n", bigStep, fileMb, pageStep, kShortBytes / 1024, pageStep > 0 ? bigStep / pageStep : 0.0);
        }
        host.closeWindow(lister.pluginWindow);
        lister.pluginWindow = nullptr;
        std::fflush(stdout);
    }

    Stopwatch watch;
    lister.pluginWindow = host.load(lister.window, notebook.c_str(), 0);
    if (lister.pluginWindow) {
        MoveWindow(lister.pluginWindow, 0, 0, client.right, client.bottom, TRUE);
        Paint(lister.pluginWindow);
        const Figure load = Take(watch);
        std::printf("4 MB notebook with base64 outputs, loaded and painted: cpu %.0f ms, wall %.0f ms\n", load.cpu, load.wall);
        const HWND doc = FindWindowExW(lister.pluginWindow, nullptr, L"KestranaDoc", nullptr);
        watch = Stopwatch();
        CtrlKey(doc, '2');
        Paint(lister.pluginWindow);
        Figure f = Take(watch);
        std::printf("switch to the source view: cpu %.0f ms, wall %.0f ms\n", f.cpu, f.wall);
        watch = Stopwatch();
        CtrlKey(doc, '1');
        Paint(lister.pluginWindow);
        f = Take(watch);
        std::printf("switch back to the preview: cpu %.0f ms, wall %.0f ms\n", f.cpu, f.wall);
    }

    CloseHost(host);
    if (SUCCEEDED(com)) CoUninitialize();
    DeleteFileW(big.c_str());
    DeleteFileW(page.c_str());
    DeleteFileW(notebook.c_str());
    DeleteFileW(plugin.c_str());
    DeleteFileW((folder + L"Kestrana.ini").c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
