// Printing through the Lister-like host to the PDF printer (scripts/bench.sh sets it up): the start of the
// real Markdown (the file scripts/bench.sh gathers), 100 KB by default, printed with ListPrintW as Lister
// calls it. It reports the pages, the wall time per page, and how long the Lister window waited at most
// for an answer to a message sent from another thread while the job ran (the job dispatches the thread's
// messages between pages and while it lays the pages out). Then a large document, in the preview and in
// the source view: the time from ListPrintW's call to the progress window and to its first page, the page
// count and the longest wait, the job cancelled at its first page.
//   argument               the real Markdown
//   KESTRANA_BENCH_PRINT_KB the size printed (default 100)
//   KESTRANA_BENCH_PRINT_LARGE_KB the size of the large document (default 10240, the whole real Markdown
//                          at most; 0 leaves it out)
//   KESTRANA_PDF_DIR       the printer's output folder, where the job's PDF is deleted afterwards
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "HostedViewer.h"
#include "ListerHost.h"
#include "PrintSupport.h"
#include "RealMarkdown.h"

namespace {

using Clock = std::chrono::steady_clock;

// The progress window of the plug-in's job: a dialog of this process with a Cancel button and the page
// text, whose caption is the document's file name (the print dialog has neither).
struct ProgressSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindProgress(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ProgressSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process != search->process || wcscmp(name, L"#32770") != 0 || !GetDlgItem(window, 100) ||
        !GetDlgItem(window, IDCANCEL))
        return TRUE;
    wchar_t caption[64] = {};
    // The caption is read without a message: InternalGetWindowText does not wait for a busy thread.
    InternalGetWindowText(window, caption, 64);
    if (wcsncmp(caption, L"kestrana-bench-print", 20) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

// Sends messages to the Lister window one after another while the job runs, keeping the longest wait for
// an answer and the page count the progress window shows; when asked, it notes when the progress window
// first showed and when its first page did, and cancels the job there.
struct JobWatch {
    HWND lister;
    bool cancelAtFirstPage;
    Clock::time_point start = Clock::now();
    std::atomic<bool> stop{false};
    std::atomic<long long> longestMs{0};
    std::atomic<long long> longestBeforePageMs{0};  // of the answers before the first page showed
    std::atomic<int> answers{0};
    std::atomic<int> pages{0};
    std::atomic<long long> windowMs{-1};     // the progress window first seen
    std::atomic<long long> firstPageMs{-1};  // its first page first seen
    std::atomic<bool> done{false};
    std::thread thread;
    explicit JobWatch(HWND window, bool cancel = false) : lister(window), cancelAtFirstPage(cancel) {
        thread = std::thread([this] {
            while (!stop) {
                const auto sent = Clock::now();
                DWORD_PTR ignored = 0;
                if (!SendMessageTimeoutW(lister, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored)) break;
                const long long ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
                if (ms > longestMs) longestMs = ms;
                if (firstPageMs < 0 && ms > longestBeforePageMs) longestBeforePageMs = ms;
                ++answers;
                ProgressSearch search = {GetCurrentProcessId(), nullptr};
                EnumWindows(FindProgress, reinterpret_cast<LPARAM>(&search));
                wchar_t text[128] = {};
                int page = 0, count = 0;
                if (search.found && SendMessageTimeoutW(GetDlgItem(search.found, 100), WM_GETTEXT, 128,
                                                        reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 60000,
                                                        &ignored) &&
                    swscanf(text, L"Printing page %d of %d", &page, &count) == 2) {
                    pages = count;
                    if (firstPageMs < 0) {
                        firstPageMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                        if (cancelAtFirstPage) PostMessageW(search.found, WM_COMMAND, IDCANCEL, 0);
                    }
                }
                if (search.found && windowMs < 0)
                    windowMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                // Looked for often until the first page, then seldom: the host's wait for its window to fall
                // idle after the print ends at the first pause of 30 ms.
                Sleep(cancelAtFirstPage && firstPageMs < 0 ? 2 : 50);
            }
            done = true;
        });
    }
    ~JobWatch() {
        stop = true;
        // Its last message may wait for this thread's answer.
        while (!done) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(1);
        }
        thread.join();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("no real Markdown given: nothing to print\n");
        return 0;
    }
    const std::string real = real_markdown::ReadAll(argv[1]);
    const char* kbText = std::getenv("KESTRANA_BENCH_PRINT_KB");
    const size_t kb = kbText && *kbText ? size_t(std::atoi(kbText)) : 100;
    const std::string text = real_markdown::Cut(real, kb * 1024);
    const std::wstring folder = TempPath(L"kestrana-bench-print\\");
    ListerHost host;
    std::wstring plugin;
    if (!OpenHostedViewer(host, folder, plugin)) return 1;
    const std::wstring file = folder + L"kestrana-bench-print.md";
    std::ofstream(file.c_str(), std::ios::binary) << text;
    if (RunHostCommand(host, L"load " + file) != L"window") {
        std::printf("the document did not load\n");
        return 1;
    }
    RunHostCommand(host, L"key 1 ctrl");
    const auto start = Clock::now();
    std::wstring result;
    long long longest = 0;
    int answers = 0, pages = 0;
    {
        JobWatch watch(host.windows[host.active]->window);
        result = RunHostCommand(host, L"print ok");
        watch.stop = true;
        longest = watch.longestMs;
        answers = watch.answers;
        pages = watch.pages;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("print of %zu KB: result %ls, %d pages in %.1f s (%.0f ms a page); the Lister window answered "
                "%d messages, waiting at most %lld ms\n",
                text.size() / 1024, result.c_str(), pages, seconds, pages ? seconds * 1000 / pages : 0.0, answers,
                longest);
    const PrintJob job;
    if (!job.pdfFolder.empty()) {
        WaitForPdf(job.pdfFolder, L"kestrana-bench-print", 120);
        DeletePdfsStartingWith(job.pdfFolder, L"kestrana-bench-print");
    }

    const char* largeText = std::getenv("KESTRANA_BENCH_PRINT_LARGE_KB");
    const size_t largeKb = largeText && *largeText ? size_t(std::atoi(largeText)) : 10240;
    if (largeKb == 0) return 0;
    const std::string large = real_markdown::Cut(real, largeKb * 1024);
    const std::wstring largeFile = folder + L"kestrana-bench-print-large.md";
    std::ofstream(largeFile.c_str(), std::ios::binary) << large;
    if (RunHostCommand(host, L"load " + largeFile) != L"window") {
        std::printf("the large document did not load\n");
        return 1;
    }
    for (const bool source : {false, true}) {
        // Ctrl+1 shows the preview and Ctrl+2 the source view (the view is a setting that outlives a run).
        RunHostCommand(host, source ? L"key 2 ctrl" : L"key 1 ctrl");
        std::wstring answer;
        JobWatch watch(host.windows[host.active]->window, true);
        answer = RunHostCommand(host, L"print ok");
        const double total = std::chrono::duration<double>(Clock::now() - watch.start).count();
        watch.stop = true;
        std::printf("print of %zu KB in the %s: result %ls, %d pages; the progress window after %lld ms, its first "
                    "page after %lld ms, cancelled there, ListPrintW returned after %.1f s; the Lister window "
                    "answered %d messages, waiting at most %lld ms before the first page and %lld ms in all\n",
                    large.size() / 1024, source ? "source view" : "preview", answer.c_str(), watch.pages.load(),
                    watch.windowMs.load(), watch.firstPageMs.load(), total, watch.answers.load(),
                    watch.longestBeforePageMs.load(), watch.longestMs.load());
    }
    if (!job.pdfFolder.empty()) DeletePdfsStartingWith(job.pdfFolder, L"kestrana-bench-print-large");
    return 0;
}
