// What the user waits for in the viewer, measured through the Lister-like host: ListLoadW of a large
// Markdown file up to its first painted frame, beside the parse alone and the layout alone; a resize (a new
// layout); one scroll step's paint in that document and in a short one; and switching a 4 MB notebook
// whose outputs hold long base64 lines to the source view and back.
//   KESTRANA_PLUGIN   the plug-in to load (default: the one this build made)
//   KESTRANA_BENCH_MB the size of the large Markdown file (default 10)
#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ListerHost.h"
#include "ListerHostRandom.h"
#include "document/Document.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"
#include "layout/BlockLayout.h"
#include "layout/Layout.h"

namespace {

// Scroll steps averaged for one figure: a single step is too short to time alone.
constexpr int kScrollSteps = 40;
// The short document of the scroll comparison: a few window heights, so that every line step scrolls.
constexpr int kShortParagraphs = 60;
constexpr size_t kNotebookBytes = 4u * 1024u * 1024u;
// One picture output: a single base64 line this long, as notebooks store them.
constexpr size_t kPictureChars = 256 * 1024;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

std::wstring TempPath(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream(std::string(path.begin(), path.end()), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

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

void Paint(HWND window) { RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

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
    return Ms(start) / kScrollSteps;
}

}  // namespace

int main() {
    const char* mbText = std::getenv("KESTRANA_BENCH_MB");
    const int mb = mbText && std::atoi(mbText) > 0 ? std::atoi(mbText) : 10;
    const char* pluginText = std::getenv("KESTRANA_PLUGIN");
    const std::string source = pluginText && *pluginText ? pluginText : KESTRANA_PLUGIN_FILE;
    // A copy of its own, so that its settings file does not land beside the build's plug-in.
    const std::wstring folder = TempPath(L"kestrana-bench\\");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring plugin = folder + (sizeof(void*) == 8 ? L"Kestrana.wlx64" : L"Kestrana.wlx");
    if (!CopyFileW(HostPath(std::wstring(source.begin(), source.end())).c_str(), plugin.c_str(), FALSE)) {
        std::printf("cannot copy the plug-in %s to %ls (error %lu)\n", source.c_str(), plugin.c_str(), GetLastError());
        return 1;
    }

    const std::wstring big = TempPath(L"kestrana-bench-big.md");
    const std::wstring page = TempPath(L"kestrana-bench-page.md");
    const std::wstring notebook = TempPath(L"kestrana-bench-outputs.ipynb");
    WriteFile(big, MakeLargeMarkdown(size_t(mb) * 1024 * 1024));
    std::string pages = "# A few pages\n\n";
    for (int i = 0; i < kShortParagraphs; ++i) pages += "Paragraph " + std::to_string(i) + " of a short document.\n\n";
    WriteFile(page, pages);
    WriteFile(notebook, MakeNotebook());

    // The parts alone, as the viewer runs them.
    Document document;
    std::wstring text, encoding;
    auto start = Clock::now();
    if (!ReadTextFile(big, text, encoding)) {
        std::printf("cannot read the generated document\n");
        return 1;
    }
    ParseMarkdownDocument(text, document);
    const double parseMs = Ms(start);
    std::printf("read + parse %d MB Markdown: %.0f ms\n", mb, parseMs);
    std::fflush(stdout);
    Layout layout;
    RenderStyle style;
    start = Clock::now();
    LayoutDocument(layout, document, style);
    const double layoutMs = Ms(start);
    std::printf("layout alone (width %d): %.0f ms, %zu lines\n", style.contentWidth, layoutMs, layout.lines.size());
    std::fflush(stdout);
    layout.Clear();
    document = Document();
    text.clear();

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ListerHost host;
    HostOptions options;
    options.pluginPath = plugin;
    std::wstring error;
    if (!OpenHost(host, options, error)) {
        std::printf("cannot open the plug-in: %ls\n", error.c_str());
        return 1;
    }
    RunHostCommand(host, L"files");  // makes the Lister window
    ListerWindow& lister = *host.windows[0];
    RECT client;
    GetClientRect(lister.window, &client);

    const size_t memoryBefore = PrivateMemoryKiB();
    start = Clock::now();
    lister.pluginWindow = host.load(lister.window, big.c_str(), 0);
    if (!lister.pluginWindow) {
        std::printf("ListLoadW gave no window\n");
        return 1;
    }
    MoveWindow(lister.pluginWindow, 0, 0, client.right, client.bottom, TRUE);
    Paint(lister.pluginWindow);
    const double loadMs = Ms(start);
    std::printf("ListLoadW to the first painted frame: %.0f ms (%.2f x the parse; aim: at most 2 x), "
                "memory +%zu KiB\n", loadMs, loadMs / parseMs, PrivateMemoryKiB() - memoryBefore);
    std::fflush(stdout);

    start = Clock::now();
    MoveWindow(lister.pluginWindow, 0, 0, client.right - 160, client.bottom, TRUE);
    Paint(lister.pluginWindow);
    std::printf("resize (new layout and paint): %.0f ms\n", Ms(start));
    std::fflush(stdout);
    MoveWindow(lister.pluginWindow, 0, 0, client.right, client.bottom, TRUE);
    Paint(lister.pluginWindow);

    const HWND doc = FindWindowExW(lister.pluginWindow, nullptr, L"KestranaDoc", nullptr);
    const double bigStep = ScrollStep(doc);
    host.loadNext(lister.window, lister.pluginWindow, page.c_str(), 0);
    Paint(lister.pluginWindow);
    const double pageStep = ScrollStep(doc);
    std::printf("one scroll step's paint: %.2f ms in %d MB, %.2f ms in a few pages (ratio %.2f; aim: about 1)\n",
                bigStep, mb, pageStep, pageStep > 0 ? bigStep / pageStep : 0.0);
    std::fflush(stdout);

    start = Clock::now();
    host.loadNext(lister.window, lister.pluginWindow, notebook.c_str(), 0);
    Paint(lister.pluginWindow);
    std::printf("4 MB notebook with base64 outputs, loaded and painted: %.0f ms\n", Ms(start));
    start = Clock::now();
    CtrlKey(doc, '2');
    Paint(lister.pluginWindow);
    std::printf("switch to the source view: %.0f ms\n", Ms(start));
    start = Clock::now();
    CtrlKey(doc, '1');
    Paint(lister.pluginWindow);
    std::printf("switch back to the preview: %.0f ms\n", Ms(start));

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
