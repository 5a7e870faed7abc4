// TinyPictures: Markdown documents of many distinct tiny pictures (2 x 2 PNGs in data URIs, one a
// paragraph) of 1,250, 5,000 and 10,000 pictures. Through the viewer in the Lister-like host: ListLoadW to the
// first painted frame, and paging to the end, with the GDI objects the process holds then; beside the parts
// alone: reading, decoding the pictures and the layout with a cold image cache. Every figure is given per
// picture, as the CPU time of the working thread (wall time beside it).
//   KESTRANA_PLUGIN   the plug-in to load (default: the one this build made)
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GdiCount.h"
#include "HostedViewer.h"
#include "ListerHost.h"
#include "document/Document.h"
#include "document/MarkdownDocument.h"
#include "images/ImageCache.h"
#include "images/ImageFixtures.h"
#include "images/Picture.h"
#include "layout/BlockLayout.h"
#include "layout/Layout.h"

namespace {

constexpr int kCounts[] = {1250, 5000, 10000};
// Page steps at most while paging to the end: more than the largest document has pages.
constexpr int kMaxPages = 20000;

void PrintPerPicture(const char* what, const Stopwatch& watch, int pictures) {
    std::printf("  %-40s cpu %7.1f us  wall %7.1f us a picture  (cpu %6.0f ms in all)\n", what,
                watch.CpuMs() * 1000 / pictures, watch.WallMs() * 1000 / pictures, watch.CpuMs());
}

// The PNG of picture i: a colour of its own, so that every data URI is another key.
std::string TinyPng(int i) { return fixtures::SolidPng(2, 2, uint8_t(i), uint8_t(i >> 8), 200); }

std::string TinyPicturesMarkdown(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text +=
            "Picture " + std::to_string(i) + ": ![](data:image/png;base64," + fixtures::Base64(TinyPng(i)) + ")\n\n";
    return text;
}

void MeasureAlone(const std::string& markdown, int count) {
    const std::wstring text(markdown.begin(), markdown.end());
    Stopwatch watch;
    Document document;
    ParseMarkdownDocument(text, document);
    PrintPerPicture("reading the Markdown alone", watch, count);
    std::vector<std::string> pngs;
    for (int i = 0; i < count; ++i) pngs.push_back(TinyPng(i));
    watch = Stopwatch();
    for (const std::string& png : pngs) {
        Picture picture;
        picture.Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    }
    PrintPerPicture("decoding the pictures alone", watch, count);
    ImageCache cache;
    RenderStyle style;
    style.contentWidth = 800;
    style.images = &cache;
    Layout layout;
    watch = Stopwatch();
    LayoutDocument(layout, document, style);
    PrintPerPicture("layout alone, cold image cache", watch, count);
    size_t shown = 0;
    for (const Run& run : layout.runs) shown += run.kind == RunKind::Picture;
    std::printf("  %-40s %zu of %d pictures shown, %zu cached\n", "", shown, count, cache.pictures.size());
}

}  // namespace

int main() {
    const std::wstring folder = TempPath(L"kestrana-bench-tiny\\");
    std::wstring plugin;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ListerHost host;
    if (!OpenHostedViewer(host, folder, plugin)) return 1;
    ListerWindow& lister = *host.windows[0];
    const std::wstring path = folder + L"tiny-pictures.md";
    for (const int count : kCounts) {
        const std::string markdown = TinyPicturesMarkdown(count);
        std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << markdown;
        std::printf("%d distinct 2 x 2 pictures in data URIs (%.1f MB):\n", count, double(markdown.size()) / 1048576.0);
        MeasureAlone(markdown, count);
        const int gdiBefore = CountGdiObjects();
        Stopwatch watch;
        if (!LoadAndPaint(host, lister, path)) return 1;
        PrintPerPicture("ListLoadW to the first painted frame", watch, count);
        const HWND doc = FindWindowExW(lister.pluginWindow, nullptr, L"KestranaDoc", nullptr);
        int pages = 0, most = 0;
        watch = Stopwatch();
        for (int last = -1; pages < kMaxPages; ++pages) {
            SendMessageW(doc, WM_VSCROLL, SB_PAGEDOWN, 0);
            UpdateWindow(doc);
            const int position = GetScrollPos(doc, SB_VERT);
            most = std::max(most, CountGdiObjects() - gdiBefore);
            if (position == last) break;
            last = position;
        }
        PrintPerPicture("paging to the end", watch, count);
        std::printf("  %-40s %d pages, at most %d GDI objects more than before the load\n", "", pages, most);
        host.closeWindow(lister.pluginWindow);
        lister.pluginWindow = nullptr;
        std::printf("  %-40s %d GDI objects more than before the load\n", "after closing",
                    CountGdiObjects() - gdiBefore);
        std::fflush(stdout);
    }
    DeleteFileW(path.c_str());
    CloseHost(host);
    DeleteFileW(plugin.c_str());
    DeleteFileW((folder + L"Kestrana.ini").c_str());
    RemoveDirectoryW(folder.c_str());
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}
