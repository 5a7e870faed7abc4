// Print.cpp - ViewerState::Print: the printer's settings with the chosen paper size, the print dialog, the
// layout at the printer's resolution and the pages with their numbers.
#include "plugin/Print.h"

#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <string>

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
    ~PrinterDC() {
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

int ViewerState::Print(const RECT* hostMargins) {
    PRINTDLGW defaults = {};
    defaults.lStructSize = sizeof(defaults);
    defaults.Flags = PD_RETURNDEFAULT;
    PrintDlgW(&defaults);
    GlobalMemory devMode{defaults.hDevMode}, devNames{defaults.hDevNames};
    if (devMode.handle) PresetPaperSize(devMode.handle, devNames.handle, paperSize);

    PRINTDLGW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = mainWindow ? GetAncestor(mainWindow, GA_ROOT) : nullptr;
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

    RenderStyle style = BuildRenderStyle(*this, true);
    style.scale = dpiY / 96.0;
    style.fontPx = double(dpiY) * fontSize / 72.0;
    style.contentWidth = area.right - area.left;
    Layout printed;
    if (view == 1) {
        LayoutSource(printed, text, sourceLanguage, style);
    } else {
        // A printout shows every picture: its layout decodes all that the screen's left for later.
        images.BeginLayout(UINT64_MAX, UINT32_MAX);
        LayoutDocument(printed, document, style);
        images.BeginLayout();
    }

    const std::wstring name = DocumentName(path);
    DOCINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = name.c_str();
    if (StartDocW(printer.dc, &info) <= 0) return 1;

    const int footer = printPageNumbers ? dpiY * 3 / 10 : 0;
    const int bandBottom = int(area.bottom) - footer;
    const int pageHeight = std::max(dpiY, bandBottom - int(area.top));
    const auto pages = CutPages(printed.lines, printed.height, pageHeight);
    AutoDeleteObject<HFONT> footerFont(CreateFontW(-MulDiv(kFooterPoints, dpiY, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                                   FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFooterFace));
    const std::wstring total = std::to_wstring(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        if (StartPage(printer.dc) <= 0) break;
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
        if (EndPage(printer.dc) <= 0) break;
    }
    EndDoc(printer.dc);
    return 0;
}
