// Printing: the margins and page cutting on their own, and real print jobs through the system's print
// dialog to the PDF printer that the test set-up installs (scripts/start-pdf-printer.sh). The jobs run
// only where KESTRANA_PDF_DIR names the printer's output folder; each finished PDF is moved to
// KESTRANA_PRINT_OUT under the name of its case, where scripts/check-print.py reads its pages.
#include <windows.h>

#include <commdlg.h>
#include <psapi.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PrintSupport.h"
#include "TestSupport.h"
#include "document/TextFile.h"
#include "ViewerTestSupport.h"
#include "plugin/Exports.h"
#include "plugin/Print.h"
#include "plugin/ViewerState.h"

namespace {

LayoutLine Line(int top, int bottom) {
    LayoutLine line;
    line.top = top;
    line.bottom = bottom;
    return line;
}

// What the dialog's answer will be: OK or Cancel.
int g_dialogAnswer = IDOK;
int g_dialogsAnswered = 0;

void CALLBACK AnswerPrintDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = FindThreadWindow(L"#32770");
    if (!dialog) return;
    KillTimer(nullptr, timer);
    ++g_dialogsAnswered;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(g_dialogAnswer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, g_dialogAnswer)));
}

// What the progress window showed during a job, read by a timer that the job's own message pump runs; at
// the page asked for it presses Cancel or closes the viewer.
struct ProgressWatch {
    HWND owner = nullptr;
    HWND viewer = nullptr;
    int cancelAtPage = 0;  // 0: never
    int closeAtPage = 0;
    // Cancel or close, before any page, once the jobs have laid out this many lines (PrintWork::linesLaidOut,
    // which counts those of every job); 0: never.
    int64_t cancelAtLines = 0;
    int64_t closeAtLines = 0;
    int64_t linesAtAction = -1;  // the lines the job had laid out then
    const wchar_t* loadFirst = nullptr;  // a file the viewer is given to load just before Cancel
    int loadResult = -1;
    int preparing = 0;  // times the window said the pages are being prepared
    int answeredBeforePages = -1;  // messages the host's window answered before the first page showed
    std::wstring firstText, lastText;
    bool ownerDisabled = true;  // whenever the window showed
    int64_t pagesAtAction = -1;
    int seen = 0;
    int answered = 0;  // messages the host's window answered while the job ran
    long long longestWaitMs = 0;
};
ProgressWatch g_watch;

// The progress window: a dialog of this thread with a Cancel button and the page text.
HWND FindProgressWindow() {
    HWND dialog = FindThreadWindow(L"#32770");
    return dialog && GetDlgItem(dialog, IDCANCEL) && GetDlgItem(dialog, 100) ? dialog : nullptr;
}

std::atomic<int>* g_answered = nullptr;  // of the AnswerWatch of the job running

void CALLBACK WatchProgress(HWND, UINT, UINT_PTR, DWORD) {
    HWND progress = FindProgressWindow();
    if (!progress) return;
    wchar_t text[128] = {};
    GetDlgItemTextW(progress, 100, text, 128);
    if (!*text) return;
    ++g_watch.seen;
    if (g_watch.firstText.empty()) g_watch.firstText = text;
    g_watch.lastText = text;
    if (IsWindowEnabled(g_watch.owner)) g_watch.ownerDisabled = false;
    if (wcscmp(text, L"Preparing the pages") == 0) {
        ++g_watch.preparing;
        const int64_t lines = PrintWorkSoFar().linesLaidOut;
        if (g_watch.linesAtAction >= 0) return;
        if (g_watch.cancelAtLines && lines >= g_watch.cancelAtLines) {
            g_watch.linesAtAction = lines;
            if (g_watch.loadFirst) g_watch.loadResult = LoadNextFile(g_watch.viewer, g_watch.loadFirst);
            SendMessageW(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
        } else if (g_watch.closeAtLines && lines >= g_watch.closeAtLines) {
            g_watch.linesAtAction = lines;
            CloseViewer(g_watch.viewer);
        }
        return;
    }
    if (g_watch.answeredBeforePages < 0 && g_answered) g_watch.answeredBeforePages = *g_answered;
    const int page = _wtoi(text + wcslen(L"Printing page "));
    if (g_watch.pagesAtAction >= 0) return;
    if (g_watch.cancelAtPage && page >= g_watch.cancelAtPage) {
        g_watch.pagesAtAction = PrintWorkSoFar().pagesStarted;
        SendMessageW(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
    } else if (g_watch.closeAtPage && page >= g_watch.closeAtPage) {
        g_watch.pagesAtAction = PrintWorkSoFar().pagesStarted;
        CloseViewer(g_watch.viewer);
    }
}

// Sends a message to the window from a second thread, one after another, while a job runs: how many it
// answered and the longest wait for an answer.
struct AnswerWatch {
    HWND window;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<long long> longestMs{0};
    std::atomic<bool> done{false};
    std::thread thread;
    explicit AnswerWatch(HWND w) : window(w) {
        thread = std::thread([this] {
            while (!stop) {
                const auto sent = std::chrono::steady_clock::now();
                DWORD_PTR ignored = 0;
                if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &ignored)) break;
                const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - sent).count();
                if (ms > longestMs) longestMs = ms;
                ++answered;
            }
            done = true;
        });
    }
    ~AnswerWatch() {
        stop = true;
        // Its last message waits for this thread's answer.
        while (!done) {
            Pump();
            Sleep(1);
        }
        thread.join();
    }
};

// Loads the text as a file named after the case, prints it with the answer given and returns the result.
int PrintDocument(const wchar_t* name, const std::string& text, int answer, const RECT* margins,
                  void (*adjust)(ViewerState&) = nullptr, SIZE_T* memoryGrowth = nullptr) {
    const PrintJob job;
    const std::wstring jobName = JobName(name);
    DeletePdfsStartingWith(job.pdfFolder, jobName);
    ResetSettings();
    ParentWindow parent;
    TempFile file((jobName + L".md").c_str(), text);
    HWND main = LoadViewer(parent.hwnd, file.path, 0);
    EXPECT_NE(main, nullptr);
    if (!main) return -1;
    ViewerState* viewer = FindViewerState(main);
    if (adjust) adjust(*viewer);
    PROCESS_MEMORY_COUNTERS before = {};
    before.cb = sizeof(before);
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before));
    g_dialogAnswer = answer;
    g_dialogsAnswered = 0;
    g_watch.owner = parent.hwnd;
    g_watch.viewer = main;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerPrintDialog);
    const UINT_PTR watch = SetTimer(nullptr, 0, 20, WatchProgress);
    int result;
    {
        AnswerWatch answers(parent.hwnd);
        g_answered = &answers.answered;
        result = PrintViewer(main, margins);
        g_answered = nullptr;
        g_watch.answered = answers.answered;
        g_watch.longestWaitMs = answers.longestMs;
    }
    KillTimer(nullptr, timer);
    KillTimer(nullptr, watch);
    EXPECT_EQ(FindProgressWindow(), nullptr) << "the progress window outlived the job";
    EXPECT_TRUE(IsWindowEnabled(parent.hwnd));
    PROCESS_MEMORY_COUNTERS after = {};
    after.cb = sizeof(after);
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after));
    if (memoryGrowth) *memoryGrowth = after.PeakPagefileUsage - before.PagefileUsage;
    EXPECT_EQ(g_dialogsAnswered, 1);
    if (g_watch.closeAtPage == 0 && g_watch.closeAtLines == 0) CloseViewer(main);
    // What the watch saw stays for the case; what it was to do is for this job only.
    g_watch.cancelAtPage = g_watch.closeAtPage = 0;
    g_watch.cancelAtLines = g_watch.closeAtLines = 0;
    return result;
}

void ExpectPdf(const wchar_t* name, int seconds = 60) {
    EXPECT_FALSE(CollectPdf(name, seconds).empty()) << "no PDF for the job";
}

// Sets the resolution in the default settings of the default printer (those of this wine prefix); returns
// the one before, or 0 when the settings cannot be read or changed.
int SetPrinterResolution(int dpi) {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetDefaultPrinterW(name, &size)) return 0;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name, &printer, &access)) return 0;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    int before = 0;
    if (needed && GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        if (DEVMODEW* mode = info->pDevMode) {
            before = mode->dmYResolution ? mode->dmYResolution : mode->dmPrintQuality;
            mode->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
            mode->dmPrintQuality = short(dpi);
            mode->dmYResolution = short(dpi);
            info->pSecurityDescriptor = nullptr;
            if (!SetPrinterW(printer, 2, buffer.data(), 0)) before = 0;
        }
    }
    ClosePrinter(printer);
    return before;
}

// The resolution of a device context made from the default printer's default settings, as a job gets it.
int DefaultPrinterResolution() {
    PRINTDLGW defaults = {};
    defaults.lStructSize = sizeof(defaults);
    defaults.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    if (!PrintDlgW(&defaults)) return 0;
    const int dpi = defaults.hDC ? GetDeviceCaps(defaults.hDC, LOGPIXELSY) : 0;
    if (defaults.hDC) DeleteDC(defaults.hDC);
    if (defaults.hDevMode) GlobalFree(defaults.hDevMode);
    if (defaults.hDevNames) GlobalFree(defaults.hDevNames);
    return dpi;
}

// Twenty diagrams of several kinds under a heading, each a little different and followed by a numbered
// paragraph.
std::string TwentyDiagrams() {
    std::string text = "# Printed diagrams\n\n";
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        char paragraph[64];
        snprintf(paragraph, sizeof paragraph, "Paragraph %04d of the printed document.\n\n", i + 1);
        switch (i % 4) {
        case 0: text += "```mermaid\ngraph LR\nA" + n + "[Start " + n + "] --> B{Ready?} --> C[Print]\nB --> D[Wait] --> B\n```\n\n"; break;
        case 1: text += "```mermaid\nsequenceDiagram\nrect rgb(200, 230, 255)\nAlice->>Bob: job " + n + "\nNote over Alice,Bob: printed\nBob-->>Alice: done\nend\n```\n\n"; break;
        case 2: text += "```mermaid\nclassDiagram\nclass Job" + n + " {\n+int pages\n+print() bool\n}\nJob" + n + " <|-- Page\n```\n\n"; break;
        default: text += "```mermaid\npie title Share " + n + "\n\"Text\" : 40\n\"Pictures\" : 35\n\"Diagrams\" : 25\n```\n\n"; break;
        }
        text += paragraph;
    }
    return text;
}

}  // namespace

TEST(PrintMargins, ComeFromTheViewerTheHostOrTheDefault) {
    const int unset[4] = {-1, -1, -1, -1};
    const int own[4] = {100, 200, 300, 400};
    const RECT host = {250, 250, 750, 1000};
    const RECT wide = {500, 500, 4000, 500};
    const struct {
        const int* viewer;
        const RECT* host;
        int expected[4];
    } kCases[] = {
        {unset, nullptr, {500, 500, 500, 500}},
        {unset, &host, {250, 250, 750, 1000}},
        {own, &host, {100, 200, 300, 400}},
        {unset, &wide, {500, 500, 500, 500}},  // one side beyond 3000: all four fall back
    };
    for (const auto& c : kCases) {
        int margins[4];
        ChoosePrintMargins(c.viewer, c.host, margins);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(margins[i], c.expected[i]) << i;
    }
}

TEST(PrintMargins, LeaveThePrintableRectangle) {
    const int half[4] = {500, 500, 500, 500};
    // 600 dpi, A4-like printable area 4800 x 6800 at offsets 100, 120.
    RECT r = PrintableRect(half, 600, 600, 4800, 6800, 100, 120);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 180);
    EXPECT_EQ(r.right, 4800 + 100 - 300);
    EXPECT_EQ(r.bottom, 120 + 6800 - 300);
    // Margins that leave less than an inch: the whole printable area.
    const int wide[4] = {4000, 500, 4000, 500};
    r = PrintableRect(wide, 600, 600, 4800, 6800, 0, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 4800);
    EXPECT_EQ(r.bottom, 6800);
}

TEST(PrintPages, AreCutAtLineBottoms) {
    // Lines of 30 pixels: a page of 100 holds three of them.
    ChunkedVector<LayoutLine> lines;
    for (int y = 0; y < 250; y += 30) lines.push_back(Line(y, y + 30));
    auto pages = CutPages(lines, 270, 100);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], std::make_pair(0, 90));
    EXPECT_EQ(pages[1], std::make_pair(90, 180));
    EXPECT_EQ(pages[2], std::make_pair(180, 270));

    // A line taller than a page is cut at the page height.
    pages = CutPages({Line(0, 10), Line(10, 350)}, 350, 100);
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[0], std::make_pair(0, 10));
    EXPECT_EQ(pages[1], std::make_pair(10, 110));
    EXPECT_EQ(pages[4], std::make_pair(310, 350));

    // An empty layout prints one empty page.
    pages = CutPages({}, 0, 100);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], std::make_pair(0, 0));
}

TEST(PrintJobs, PrintPagesWithNumbersInsideTheMargins) {
    REQUIRE_PRINTER();
    EXPECT_EQ(PrintDocument(L"pages", PrintParagraphs(60), IDOK, nullptr), 0);
    ExpectPdf(L"pages");
    // The viewer's zoom and dark look change nothing on paper.
    EXPECT_EQ(PrintDocument(L"zoomed", PrintParagraphs(60), IDOK, nullptr,
                            [](ViewerState& v) {
                                v.SetZoom(200);
                                v.ApplyDarkMode(true);
                            }),
              0);
    ExpectPdf(L"zoomed");
}

TEST(PrintJobs, HostMarginsSourceViewAndNoNumbers) {
    REQUIRE_PRINTER();
    const RECT inch = {1000, 1000, 1000, 1000};
    EXPECT_EQ(PrintDocument(L"source", "# Source heading\n\nSome *text*.\n", IDOK, &inch,
                            [](ViewerState& v) {
                                v.SetView(1);
                                v.printPageNumbers = false;
                            }),
              0);
    ExpectPdf(L"source");
}

TEST(PrintJobs, ThreeHundredPagesWithBoundedMemory) {
    REQUIRE_PRINTER();
    SIZE_T growth = 0;
    EXPECT_EQ(PrintDocument(L"long", PrintParagraphs(7200), IDOK, nullptr, nullptr, &growth), 0);
    // The job's layout and spooling, not a copy of every page: well under what 300 page bitmaps would take.
    EXPECT_LT(growth, SIZE_T(256) << 20);
    ExpectPdf(L"long", 300);
}

TEST(PrintJobs, PicturesAndDiagramsOfTheSampleDocument) {
    REQUIRE_PRINTER();
    // The sample document with its local picture, a picture in a data URI and a flowchart; the local
    // picture's path is made absolute, as the copy is printed from the temporary folder.
    std::string sample = ReadTestData("sample/sample.md");
    const std::string relative = "../images/sample.png";
    const size_t at = sample.find(relative);
    ASSERT_NE(at, std::string::npos);
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(TestDataPath("images/sample.png").c_str(), MAX_PATH, full, nullptr);
    std::string absolute;
    for (const wchar_t* c = full; *c; ++c) absolute.push_back(*c == L'\\' ? '/' : char(*c));
    sample.replace(at, relative.size(), absolute);
    EXPECT_EQ(PrintDocument(L"pictures", sample, IDOK, nullptr), 0);
    ExpectPdf(L"pictures");
}

TEST(PrintJobs, TwentyDiagramsAreAllPrintedAsPicturesAtThreeAndSixHundredDpi) {
    REQUIRE_PRINTER();
    const int before = SetPrinterResolution(600);
    ASSERT_NE(before, 0) << "the printer's resolution cannot be set";
    for (const int dpi : {600, 300}) {
        SetPrinterResolution(dpi);
        EXPECT_EQ(DefaultPrinterResolution(), dpi);
        const std::wstring name = L"diagrams-" + std::to_wstring(dpi);
        EXPECT_EQ(PrintDocument(name.c_str(), TwentyDiagrams(), IDOK, nullptr), 0);
        ExpectPdf(name.c_str(), 120);
    }
    SetPrinterResolution(before);
}

TEST(PrintJobs, CancelPrintsNothing) {
    REQUIRE_PRINTER();
    EXPECT_EQ(PrintDocument(L"cancel", PrintParagraphs(5), IDCANCEL, nullptr), 0);
    Sleep(2000);
    EXPECT_TRUE(PdfsStartingWith(PrintJob().pdfFolder, JobName(L"cancel")).empty());
}

// A long job shows its progress over the disabled host window, which keeps answering; Cancel ends the job
// within a page and the spooler gets an aborted job, which makes no PDF.
TEST(PrintJobs, ShowProgressKeepTheHostAnsweringAndCancelWithinAPage) {
    REQUIRE_PRINTER();
    g_watch = ProgressWatch();
    g_watch.cancelAtPage = 4;
    const PrintWork before = PrintWorkSoFar();
    EXPECT_EQ(PrintDocument(L"cancelled-job", PrintParagraphs(7200), IDOK, nullptr), 0);
    const PrintWork after = PrintWorkSoFar();
    EXPECT_EQ(after.jobsStarted - before.jobsStarted, 1);
    EXPECT_EQ(after.jobsAborted - before.jobsAborted, 1);
    ASSERT_GE(g_watch.pagesAtAction, before.pagesStarted + 3);
    EXPECT_LE(after.pagesStarted - g_watch.pagesAtAction, 1) << "pages begun after Cancel";
    int page = 0, pages = 0;
    EXPECT_EQ(swscanf(g_watch.lastText.c_str(), L"Printing page %d of %d", &page, &pages), 2)
        << WideToUtf8(g_watch.lastText);
    EXPECT_EQ(g_watch.lastText, L"Printing page " + std::to_wstring(page) + L" of " + std::to_wstring(pages));
    EXPECT_GE(page, 4);
    EXPECT_GT(pages, 250);
    EXPECT_TRUE(g_watch.ownerDisabled);
    // The host's window answered between the pages: at least once for every page begun.
    EXPECT_GE(g_watch.answered, after.pagesStarted - before.pagesStarted);
    printf("the host's window answered %d messages, the longest after %lld ms\n", g_watch.answered,
           g_watch.longestWaitMs);
    Sleep(3000);
    EXPECT_TRUE(PdfsStartingWith(PrintJob().pdfFolder, JobName(L"cancelled-job")).empty());
}

// The viewer closed while its job runs (the job's message pump dispatched it): the job ends at the next
// page and the record goes with it.
TEST(PrintJobs, ClosingTheViewerEndsItsJob) {
    REQUIRE_PRINTER();
    g_watch = ProgressWatch();
    g_watch.closeAtPage = 2;
    const PrintWork before = PrintWorkSoFar();
    EXPECT_EQ(PrintDocument(L"closed-job", PrintParagraphs(2400), IDOK, nullptr), 0);
    const PrintWork after = PrintWorkSoFar();
    EXPECT_EQ(after.jobsAborted - before.jobsAborted, 1);
    EXPECT_LE(after.pagesStarted - g_watch.pagesAtAction, 1);
}

// A document of thousands of pages, in both views: the progress window shows while the pages are laid
// out, and Cancel or closing the viewer then ends the job at once, before any job reaches the spooler,
// with only the lines in hand laid out after it.
TEST(PrintJobs, CancelOrCloseWhileTheLayoutRunsEndsTheJobAtOnce) {
    REQUIRE_PRINTER();
    // About 3,400 pages; the source view, whose lines are laid out faster, gets twice as many.
    const std::string text = PrintParagraphs(72000);
    const std::string longer = PrintParagraphs(144000);
    // The host asking the viewer meanwhile to load another file is refused: the job reads the document.
    const TempFile other(L"print-other.md", "# Another document\n");
    const struct {
        const wchar_t* name;
        int view;
        bool close;
        bool load;
    } kCases[] = {
        {L"layout-cancelled", 0, false, false},
        {L"source-layout-cancelled", 1, false, false},
        {L"layout-closed", 0, true, false},
        {L"layout-reload-refused", 0, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        g_watch = ProgressWatch();
        const PrintWork before = PrintWorkSoFar();
        (c.close ? g_watch.closeAtLines : g_watch.cancelAtLines) = before.linesLaidOut + 2000;
        if (c.load) g_watch.loadFirst = other.path.c_str();
        EXPECT_EQ(PrintDocument(c.name, c.view ? longer : text, IDOK, nullptr,
                                c.view ? +[](ViewerState& v) { v.SetView(1); } : nullptr),
                  0);
        const PrintWork after = PrintWorkSoFar();
        EXPECT_EQ(g_watch.firstText, L"Preparing the pages");
        ASSERT_GE(g_watch.linesAtAction, before.linesLaidOut + 2000);
        EXPECT_EQ(after.layoutsCancelled - before.layoutsCancelled, 1);
        EXPECT_EQ(after.jobsStarted, before.jobsStarted) << "no job for the spooler";
        EXPECT_EQ(after.pagesStarted, before.pagesStarted);
        EXPECT_TRUE(g_watch.ownerDisabled);
        // The layout stopped at the call of its hook that dispatched the click: none but the line in hand
        // was laid out after it, and the document's lines (one a paragraph, two a paragraph in the source
        // view) were not all laid out.
        EXPECT_LE(after.linesLaidOut - g_watch.linesAtAction, 1) << "lines laid out after Cancel";
        EXPECT_LT(after.linesLaidOut - before.linesLaidOut, c.view ? 288000 : 72000);
        if (c.load) EXPECT_EQ(g_watch.loadResult, kListError);
        printf("%ls: cancelled after %lld lines; the host's window answered %d messages, the longest after %lld ms\n",
               c.name, (long long)(g_watch.linesAtAction - before.linesLaidOut), g_watch.answered,
               g_watch.longestWaitMs);
    }
    Sleep(2000);
    for (const auto& c : kCases) EXPECT_TRUE(PdfsStartingWith(PrintJob().pdfFolder, JobName(c.name)).empty());
}

// The whole layout of thousands of pages dispatches the thread's messages as it goes: the progress window
// and the host's window answer before the first page is printed.
TEST(PrintJobs, TheHostAnswersWhileThousandsOfPagesAreLaidOut) {
    REQUIRE_PRINTER();
    g_watch = ProgressWatch();
    g_watch.cancelAtPage = 1;
    const PrintWork before = PrintWorkSoFar();
    EXPECT_EQ(PrintDocument(L"layout-answers", PrintParagraphs(72000), IDOK, nullptr), 0);
    const PrintWork after = PrintWorkSoFar();
    EXPECT_GT(after.linesLaidOut - before.linesLaidOut, 72000);
    EXPECT_GT(after.layoutSteps - before.layoutSteps, 72000 / int(256 * 2));
    EXPECT_GT(g_watch.preparing, 0);
    EXPECT_GT(g_watch.answeredBeforePages, 0);
    EXPECT_EQ(after.jobsAborted - before.jobsAborted, 1);
    EXPECT_LE(after.pagesStarted - before.pagesStarted, 2);
    int page = 0, pages = 0;
    EXPECT_EQ(swscanf(g_watch.lastText.c_str(), L"Printing page %d of %d", &page, &pages), 2);
    EXPECT_GT(pages, 2000);
    printf("%d pages laid out; the host's window answered %d messages before the first page, %d in all, the "
           "longest after %lld ms\n",
           pages, g_watch.answeredBeforePages, g_watch.answered, g_watch.longestWaitMs);
}
