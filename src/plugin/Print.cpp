// Print.cpp - ViewerState::Print: the printer's settings with the chosen paper size, the print dialog, the
// layout at the printer's resolution and the pages with their numbers.
#include "plugin/Print.h"

#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "appearance/Localize.h"
#include "common/ScopedWin.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/Diagrams.h"
#include "plugin/ViewerState.h"
#include "plugin/ViewerStyle.h"

namespace {

// The page number footer: 9 points of the printer in a muted grey, in a band 3/10 inch high.
constexpr int kFooterPoints = 9;
constexpr COLORREF kFooterColour = RGB(0x59, 0x63, 0x6E);
const wchar_t kFooterFace[] = L"Segoe UI";

struct GlobalMemory {
    HGLOBAL handle;
    ~GlobalMemory() {
        if (handle) GlobalFree(handle);
    }
};

template <typename T>
struct LockedGlobal {
    HGLOBAL handle;
    T* data;
    explicit LockedGlobal(HGLOBAL h) : handle(h), data(h ? static_cast<T*>(GlobalLock(h)) : nullptr) {}
    ~LockedGlobal() {
        if (data) GlobalUnlock(handle);
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
};

struct PrinterHandle {
    HANDLE handle = nullptr;
    ~PrinterHandle() {
        if (handle) ClosePrinter(handle);
    }
};

struct PrinterDC {
    HDC dc;
    bool jobOpen = false;  // between StartDoc and EndDoc: a job left open is aborted
    ~PrinterDC() {
        if (dc && jobOpen) AbortDoc(dc);
        if (dc) DeleteDC(dc);
    }
};

// Presets the paper size in the default printer's settings, and lets the driver complete the changed record.
void PresetPaperSize(HGLOBAL devModeHandle, HGLOBAL devNamesHandle, int paperSize) {
    LockedGlobal<DEVMODEW> mode(devModeHandle);
    if (!mode.data) return;
    mode.data->dmPaperWidth = 0;
    mode.data->dmPaperLength = 0;
    mode.data->dmFields &= ~DWORD(DM_PAPERWIDTH | DM_PAPERLENGTH);
    mode.data->dmFields |= DM_PAPERSIZE;
    mode.data->dmPaperSize = short(paperSize);

    LockedGlobal<DEVNAMES> names(devNamesHandle);
    if (!names.data) return;
    wchar_t* device = reinterpret_cast<wchar_t*>(names.data) + names.data->wDeviceOffset;
    PrinterHandle printer;
    if (!OpenPrinterW(device, &printer.handle, nullptr)) return;
    const LONG size = DocumentPropertiesW(nullptr, printer.handle, device, nullptr, nullptr, 0);
    if (size <= 0) return;
    std::vector<unsigned char> merged(size_t(size), 0);
    auto* out = reinterpret_cast<DEVMODEW*>(merged.data());
    if (DocumentPropertiesW(nullptr, printer.handle, device, out, mode.data, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
        return;
    }
    if (GlobalSize(devModeHandle) >= size_t(size)) std::memcpy(mode.data, out, size_t(size));
}

std::wstring DocumentName(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The progress window of a print job: a small dialog over the host's window with the page being printed
// and a Cancel button, made from a template in memory. Its controls, in dialog units.
constexpr WORD kProgressTextId = 100;
constexpr short kProgressWidth = 200;
constexpr short kProgressHeight = 58;
constexpr short kProgressButtonWidth = 50;
constexpr short kProgressButtonHeight = 14;
// Messages dispatched at most between two pages: a window that never validates its paint would keep the
// queue full for ever.
constexpr int kMaxMessagesPerPump = 1000;

// The job running now, found by the abort procedure, which GDI calls with the device context only. The
// host calls the plug-in on its UI thread alone, and a viewer prints one job at a time.
struct PrintProgress {
    HWND window = nullptr;
    bool cancelled = false;
};
PrintProgress* g_printing = nullptr;
PrintWork g_printWork;

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: return TRUE;
        case WM_COMMAND:
            // Only Cancel (its button, Esc or Enter on the default button) ends the job.
            if (LOWORD(wp) == IDCANCEL && g_printing) {
                g_printing->cancelled = true;
                EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
            }
            return TRUE;
        case WM_CLOSE:
            if (g_printing) g_printing->cancelled = true;
            return TRUE;
        default: return FALSE;
    }
}

// Appends to a dialog template in memory: words, a text as UTF-16 with its terminator, and the padding
// that puts the next item on a DWORD boundary.
void AppendWords(std::vector<WORD>& out, std::initializer_list<WORD> words) { out.insert(out.end(), words); }
void AppendText(std::vector<WORD>& out, const wchar_t* text) {
    for (; *text; ++text) out.push_back(WORD(*text));
    out.push_back(0);
}
void AlignToDword(std::vector<WORD>& out) {
    if (out.size() % 2) out.push_back(0);
}
void AppendItem(std::vector<WORD>& out, DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
                const wchar_t* text) {
    AlignToDword(out);
    DLGITEMTEMPLATE item = {};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    const WORD* words = reinterpret_cast<const WORD*>(&item);
    out.insert(out.end(), words, words + sizeof(item) / sizeof(WORD));
    AppendWords(out, {0xFFFF, classAtom});
    AppendText(out, text);
    out.push_back(0);  // no creation data
}

// The progress window, shown over the owner; null when it cannot be made (the job then runs without it).
HWND CreateProgressWindow(HWND owner, const std::wstring& title) {
    std::vector<WORD> words;
    DLGTEMPLATE dialog = {};
    dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    dialog.cdit = 2;
    dialog.cx = kProgressWidth;
    dialog.cy = kProgressHeight;
    const WORD* head = reinterpret_cast<const WORD*>(&dialog);
    words.insert(words.end(), head, head + sizeof(dialog) / sizeof(WORD));
    AppendWords(words, {0, 0});  // no menu, the standard dialog class
    AppendText(words, title.c_str());
    AppendWords(words, {8});
    AppendText(words, L"MS Shell Dlg");
    constexpr WORD kStaticAtom = 0x0082, kButtonAtom = 0x0080;
    AppendItem(words, SS_LEFT | SS_NOPREFIX, 10, 10, kProgressWidth - 20, 10, kProgressTextId, kStaticAtom, L"");
    AppendItem(words, BS_DEFPUSHBUTTON | WS_TABSTOP, (kProgressWidth - kProgressButtonWidth) / 2, 32,
               kProgressButtonWidth, kProgressButtonHeight, IDCANCEL, kButtonAtom, Localize(L"Abbrechen", L"Cancel"));
    HWND window = CreateDialogIndirectParamW(PluginInstance(), reinterpret_cast<const DLGTEMPLATE*>(words.data()),
                                             owner, ProgressDialogProc, 0);
    if (window) ShowWindow(window, SW_SHOW);
    return window;
}

// What the progress window says while the pages are laid out, before their count is known.
const wchar_t* PreparingText() { return Localize(L"Die Seiten werden vorbereitet", L"Preparing the pages"); }

// "Printing page n of N" in the interface language.
std::wstring ProgressText(size_t page, size_t pages) {
    std::wstring text = Localize(L"Seite %1 von %2 wird gedruckt", L"Printing page %1 of %2");
    const std::wstring values[2] = {std::to_wstring(page), std::to_wstring(pages)};
    for (int i = 0; i < 2; ++i) {
        const wchar_t mark[3] = {L'%', wchar_t(L'1' + i), 0};
        const size_t at = text.find(mark);
        if (at != std::wstring::npos) text.replace(at, 2, values[i]);
    }
    return text;
}

// Dispatches the messages waiting for the thread, so that the host repaints and the progress window
// answers; false once the job is cancelled. A quit message is put back for the host's own loop and ends
// the job.
bool PumpPrintMessages() {
    MSG msg;
    for (int n = 0; n < kMaxMessagesPerPump && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            if (g_printing) g_printing->cancelled = true;
            break;
        }
        if (g_printing && g_printing->window && IsDialogMessageW(g_printing->window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return !(g_printing && g_printing->cancelled);
}

// The job's abort procedure: GDI calls it while it spools, and a FALSE answer makes the next page call
// fail, after which the job is aborted.
BOOL CALLBACK AbortPrinting(HDC, int) { return PumpPrintMessages() ? TRUE : FALSE; }

// For the time of a job: the owner disabled as behind a modal window, the progress window over it, and
// the job known to the abort procedure. Undone in the order that gives the owner its activation back.
struct PrintSession {
    PrintProgress progress;
    HWND owner = nullptr;
    bool ownerWasEnabled = false;
    PrintSession(HWND ownerWindow, const std::wstring& title) : owner(ownerWindow) {
        g_printing = &progress;
        if (owner) ownerWasEnabled = !EnableWindow(owner, FALSE);
        progress.window = CreateProgressWindow(owner, title);
    }
    ~PrintSession() {
        if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
        if (progress.window) DestroyWindow(progress.window);
        g_printing = nullptr;
    }
    PrintSession(const PrintSession&) = delete;
    PrintSession& operator=(const PrintSession&) = delete;
    void Show(const std::wstring& text) {
        if (progress.window) SetDlgItemTextW(progress.window, kProgressTextId, text.c_str());
    }
};

// The messages of the thread are dispatched at most this often while the pages are laid out: a step of
// the layout takes far less, and each look at the queue is a call of the window server.
constexpr ULONGLONG kLayoutPumpMs = 10;

// The hook of the job's layout: the printed lines counted, and the thread's messages dispatched, with the
// viewer's own picture ceilings put back afterwards, since a layout of its window that a message makes
// starts them anew. False once the job is cancelled or the viewer closed.
struct PrintLayoutWatch {
    ViewerState* viewer;
    const Layout* layout;
    int64_t linesBefore;
    ULONGLONG lastPump = 0;
};

bool ContinuePrintLayout(void* context) {
    auto& watch = *static_cast<PrintLayoutWatch*>(context);
    g_printWork.linesLaidOut = watch.linesBefore + int64_t(watch.layout->lines.size());
    ++g_printWork.layoutSteps;
    const ULONGLONG now = GetTickCount64();
    if (now - watch.lastPump >= kLayoutPumpMs) {
        watch.lastPump = now;
        const LayoutDecodes decodes = watch.viewer->images.layoutDecodes;
        PumpPrintMessages();
        watch.viewer->images.layoutDecodes = decodes;
    }
    return !(g_printing && g_printing->cancelled) && !watch.viewer->closedWhilePrinting;
}

}  // namespace

void ChoosePrintMargins(const int viewerMargins[4], const RECT* hostMargins, int margins[4]) {
    if (viewerMargins[0] >= 0) {
        std::copy(viewerMargins, viewerMargins + 4, margins);
    } else if (hostMargins) {
        margins[0] = hostMargins->left;
        margins[1] = hostMargins->top;
        margins[2] = hostMargins->right;
        margins[3] = hostMargins->bottom;
    } else {
        std::fill(margins, margins + 4, kDefaultPrintMargin);
    }
    if (std::any_of(margins, margins + 4, [](int m) { return m < 0 || m > kMaxPrintMargin; })) {
        std::fill(margins, margins + 4, kDefaultPrintMargin);
    }
}

RECT PrintableRect(const int margins[4], int dpiX, int dpiY, int width, int height, int offsetX, int offsetY) {
    RECT r;
    r.left = std::max(0, MulDiv(margins[0], dpiX, 1000) - offsetX);
    r.top = std::max(0, MulDiv(margins[1], dpiY, 1000) - offsetY);
    r.right = std::min(width, width + offsetX - MulDiv(margins[2], dpiX, 1000));
    r.bottom = std::min(height, offsetY + height - MulDiv(margins[3], dpiY, 1000));
    if (r.right - r.left < dpiX || r.bottom - r.top < dpiY) r = RECT{0, 0, width, height};
    return r;
}

std::vector<std::pair<int, int>> CutPages(const ChunkedVector<LayoutLine>& lines, int contentHeight, int pageHeight) {
    std::vector<int> bottoms;
    bottoms.reserve(lines.size());
    for (const LayoutLine& line : lines) bottoms.push_back(line.bottom);
    std::sort(bottoms.begin(), bottoms.end());
    pageHeight = std::max(1, pageHeight);
    std::vector<std::pair<int, int>> pages;
    int start = 0;
    while (start < contentHeight || pages.empty()) {
        const long long limit = (long long)start + pageHeight;
        int end;
        if (limit >= contentHeight) {
            end = std::max(start, contentHeight);
        } else {
            // The largest bottom at most the limit; it must lie past the start to end this page.
            auto at = std::upper_bound(bottoms.begin(), bottoms.end(), int(limit));
            end = (at != bottoms.begin() && *(at - 1) > start) ? *(at - 1) : int(limit);
        }
        pages.emplace_back(start, end);
        if (end <= start) break;  // an empty layout: its one page is made
        start = end;
    }
    return pages;
}

const PrintWork& PrintWorkSoFar() { return g_printWork; }

int ViewerState::Print(const RECT* hostMargins) {
    // The host's window is disabled while a job runs; a second job from elsewhere is refused.
    if (g_printing) return 1;
    printing = true;
    int result = 1;
    try {
        result = PrintJob(hostMargins);
    } catch (...) {
        // Out of memory mid-job: the job was aborted on the way out, and the host is told it failed.
    }
    printing = false;
    if (closedWhilePrinting) delete this;  // its window went while the job pumped messages
    return result;
}

int ViewerState::PrintJob(const RECT* hostMargins) {
    PRINTDLGW defaults = {};
    defaults.lStructSize = sizeof(defaults);
    defaults.Flags = PD_RETURNDEFAULT;
    PrintDlgW(&defaults);
    GlobalMemory devMode{defaults.hDevMode}, devNames{defaults.hDevNames};
    if (devMode.handle) PresetPaperSize(devMode.handle, devNames.handle, paperSize);

    const HWND owner = mainWindow ? GetAncestor(mainWindow, GA_ROOT) : nullptr;
    PRINTDLGW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.hDevMode = devMode.handle;
    dialog.hDevNames = devNames.handle;
    dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
    dialog.nCopies = 1;
    const BOOL chosen = PrintDlgW(&dialog);
    // The dialog may have replaced both blocks; whichever it returned is freed here.
    devMode.handle = dialog.hDevMode;
    devNames.handle = dialog.hDevNames;
    {
        LockedGlobal<DEVMODEW> mode(devMode.handle);
        if (mode.data && (mode.data->dmFields & DM_PAPERSIZE) && mode.data->dmPaperSize > 0 &&
            mode.data->dmPaperSize != paperSize) {
            paperSize = mode.data->dmPaperSize;
            SaveSettings();
        }
    }
    if (!chosen) return 0;
    PrinterDC printer{dialog.hDC};
    if (!printer.dc) return 1;

    const int dpiX = GetDeviceCaps(printer.dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(printer.dc, LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0) return 1;
    int margins[4];
    ChoosePrintMargins(printMargins, hostMargins, margins);
    const RECT area =
        PrintableRect(margins, dpiX, dpiY, GetDeviceCaps(printer.dc, HORZRES), GetDeviceCaps(printer.dc, VERTRES),
                      GetDeviceCaps(printer.dc, PHYSICALOFFSETX), GetDeviceCaps(printer.dc, PHYSICALOFFSETY));

    // The progress window shows from the start: laying out a long document takes a while, during which
    // the thread's messages are dispatched through the layout's hook and Cancel ends the job.
    const std::wstring name = DocumentName(path);
    PrintSession session(owner, name);
    session.Show(PreparingText());

    RenderStyle style = BuildRenderStyle(*this, true);
    style.scale = dpiY / 96.0;
    style.fontPx = double(dpiY) * fontSize / 72.0;
    style.contentWidth = area.right - area.left;
    Layout printed;
    PrintLayoutWatch watch{this, &printed, g_printWork.linesLaidOut};
    style.progress.step = ContinuePrintLayout;
    style.progress.context = &watch;
    if (view == 1) {
        LayoutSource(printed, text, sourceLanguage, style);
    } else {
        // A printout shows every picture: its layout decodes all that the screen's left for later.
        images.BeginLayout(UINT64_MAX, UINT32_MAX);
        LayoutDocument(printed, document, style);
        images.BeginLayout();
    }
    g_printWork.linesLaidOut = watch.linesBefore + int64_t(printed.lines.size());
    // Cancelled while the pages were laid out: no job was started, nothing is printed.
    if (printed.cancelled || closedWhilePrinting) {
        ++g_printWork.layoutsCancelled;
        return 0;
    }

    SetAbortProc(printer.dc, AbortPrinting);
    DOCINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = name.c_str();
    if (StartDocW(printer.dc, &info) <= 0) return 1;
    printer.jobOpen = true;
    ++g_printWork.jobsStarted;

    const int footer = printPageNumbers ? dpiY * 3 / 10 : 0;
    const int bandBottom = int(area.bottom) - footer;
    const int pageHeight = std::max(dpiY, bandBottom - int(area.top));
    const auto pages = CutPages(printed.lines, printed.height, pageHeight);
    AutoDeleteObject<HFONT> footerFont(CreateFontW(-MulDiv(kFooterPoints, dpiY, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                                   FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFooterFace));
    const std::wstring total = std::to_wstring(pages.size());
    // A page the spooler refuses ends the job as Cancel does; the result tells the host which it was.
    int failure = 0;
    for (size_t i = 0; i < pages.size() && !failure; ++i) {
        session.Show(ProgressText(i + 1, pages.size()));
        // Closing the viewer meanwhile ends the job as Cancel does.
        if (!PumpPrintMessages() || closedWhilePrinting) {
            failure = SP_APPABORT;
            break;
        }
        const int started = StartPage(printer.dc);
        if (started <= 0) {
            failure = started < 0 ? started : SP_ERROR;
            break;
        }
        ++g_printWork.pagesStarted;
        const int length = pages[i].second - pages[i].first;
        const RECT clip = {area.left, area.top, area.right, area.top + length};
        const int saved = SaveDC(printer.dc);
        IntersectClipRect(printer.dc, clip.left, clip.top, clip.right, clip.bottom);
        // Runs that only touch the page's edges belong to the pages before and after it. The device clip
        // hides them on paper, but a PDF printer keeps clipped text, which would then read twice.
        RECT inner = clip;
        if (length > 2) {
            inner.top += 1;
            inner.bottom -= 1;
        }
        DrawPrintedDiagrams(printed, style, pages[i].first, pages[i].second);
        printed.Paint(printer.dc, area.left, area.top - pages[i].first, inner, 0, 0, -1, RGB(255, 255, 255));
        RestoreDC(printer.dc, saved);
        if (printPageNumbers) {
            const std::wstring number = std::to_wstring(i + 1) + L" / " + total;
            RECT band = {area.left, bandBottom, area.right, area.bottom};
            ScopedSelectObject font(printer.dc, footerFont);
            SetTextColor(printer.dc, kFooterColour);
            SetBkMode(printer.dc, TRANSPARENT);
            DrawTextW(printer.dc, number.c_str(), int(number.size()), &band,
                      DT_SINGLELINE | DT_CENTER | DT_BOTTOM | DT_NOPREFIX);
        }
        const int ended = EndPage(printer.dc);
        if (ended <= 0) failure = ended < 0 ? ended : SP_ERROR;
    }
    printer.jobOpen = false;
    if (failure) {
        AbortDoc(printer.dc);
        ++g_printWork.jobsAborted;
        // Cancelled here or in the spooler: nothing more to tell. Any other refusal is the printer's failure.
        return failure == SP_APPABORT || failure == SP_USERABORT ? 0 : 1;
    }
    EndDoc(printer.dc);
    return 0;
}
