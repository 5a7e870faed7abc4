// Loading.cpp - loading a file into a viewer, laying the document or the source text out again, and
// fitting the scroll bars to the result.
#include "plugin/Loading.h"

#include <algorithm>
#include <climits>
#include <new>

#include "document/Gemtext.h"
#include "document/MarkdownDocument.h"
#include "document/Notebook.h"
#include "document/TextFile.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "plugin/ViewerStyle.h"

namespace {

// Reads of a document that ran out of memory are tried again this many times in all, each to a ceiling
// this many times lower, before the viewer shows no more than the ceiling's notice.
constexpr int kReadAttempts = 3;
constexpr size_t kReadCeilingDivisor = 4;

}  // namespace

DocKind DocKindOfPath(const std::wstring& path) {
    size_t dot = path.rfind(L'.');
    std::wstring extension = ToLowerCopy(dot == std::wstring::npos ? path : path.substr(dot + 1));
    if (extension == L"ipynb") return DocKind::Notebook;
    if (extension == L"gmi" || extension == L"gemini") return DocKind::Gemtext;
    return DocKind::Markdown;
}

const wchar_t* SourceLanguageOf(DocKind kind) {
    switch (kind) {
        case DocKind::Notebook:
            return L"json";
        case DocKind::Gemtext:
            return L"gemtext";
        default:
            return L"markdown";
    }
}

void SeedExpandedFlags(const Block& root, std::vector<char>& flags) {
    // An explicit stack: the tree's depth is the reader's business, not this walk's.
    std::vector<const Block*> pending{&root};
    while (!pending.empty()) {
        const Block* block = pending.back();
        pending.pop_back();
        if (block->kind == BlockKind::Details && block->id >= 0 && size_t(block->id) < flags.size())
            flags[size_t(block->id)] = char(block->header ? 1 : 0);
        for (auto child = block->children.rbegin(); child != block->children.rend(); ++child)
            pending.push_back(&*child);
    }
}

void ReadDocument(DocKind kind, const SharedText& text, Document& document) {
    size_t ceiling = kMaxDocumentBytes;
    for (int attempt = 0;; ++attempt) {
        try {
            document = Document();
            document.memoryCeiling = ceiling;
            switch (kind) {
                case DocKind::Notebook: ConvertNotebook(WideToUtf8(text), document); break;
                case DocKind::Gemtext: ParseGemtext(text, document); break;
                default: ParseMarkdownDocument(text, document); break;
            }
            return;
        } catch (const std::bad_alloc&) {
            document = Document();  // gives back what the read took, before anything else is tried
        }
        if (attempt == kReadAttempts - 1) {
            document.truncated = true;
            return;
        }
        ceiling /= kReadCeilingDivisor;
    }
}

bool ViewerState::LoadFile(const std::wstring& filePath) {
    // A print job reads the document and its text while it dispatches messages: they stay until it ends.
    if (printing) return false;
    std::wstring newText;
    std::wstring newEncoding;
    if (!ReadTextFile(filePath, newText, newEncoding)) return false;
    path = filePath;
    text = SharedText::Adopt(std::move(newText));
    encodingName = std::move(newEncoding);
    size_t slash = path.find_last_of(L"\\/");
    directory = slash == std::wstring::npos ? path : path.substr(0, slash);
    docKind = DocKindOfPath(path);
    sourceLanguage = SourceLanguageOf(docKind);

    ReadDocument(docKind, text, document);
    document.anchorIndex = HeadingAnchorIndex();  // only the reader gives headings their anchors
    expanded.assign(size_t(std::max(0, int(document.nextId))), 0);
    SeedExpandedFlags(document.root, expanded);
    images.CancelDownloads();  // the last document's pictures give way to this one's
    images.Clear();
    layout.diagrams.clear();  // the earlier document's diagram pictures are freed before this one's are drawn

    pressedLinkId = -1;
    hoverLinkId = -1;
    statusLink.clear();
    SetTooltipText(std::wstring());
    selAnchor = caret = 0;
    textCursorMode = false;
    if (docWindow) KillTimer(docWindow, kCaretBlinkTimer);
    scrollX = scrollY = 0;
    Relayout(false);
    RepaintMain();
    return true;
}

namespace {

// The top of the first line whose text starts at or after the offset; the content height when none does.
int TopOfLineFrom(const Layout& layout, int offset) {
    for (const LayoutLine& line : layout.lines)
        if (line.textStart >= offset) return line.top;
    return layout.height;
}

// Layouts beside the vertical scroll bar up to this many client heights are tried at the full width.
constexpr long long kFullWidthTrialWindows = 2;

bool VerticalBarShown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) != 0; }

}  // namespace

bool MayFitWithoutBar(long long extent, long long clientHeight) {
    return extent <= kFullWidthTrialWindows * clientHeight;
}

void ViewerState::Relayout(bool keepPosition) {
    if (!docWindow) return;
    const ULONGLONG start = GetTickCount64();
    ++relayouts;
    picturesArrived = false;
    // The layouts at both widths below are one layout to the user: they share one decoding ceiling.
    images.BeginLayout();
    bool anchored = false;
    int anchorOffset = 0;
    int distance = 0;
    if (keepPosition && !layout.lines.empty() && scrollY > 0) {
        anchorOffset = layout.HitTestText(0, scrollY);
        distance = scrollY - TopOfLineFrom(layout, anchorOffset);
        anchored = true;
    }
    RenderStyle style = BuildRenderStyle(*this, false);
    auto layOut = [&](int width) {
        style.contentWidth = width;
        if (view == 1)
            LayoutSource(layout, text, sourceLanguage, style);
        else
            LayoutDocument(layout, document, style);
        laidOutWidth = width;
        if (anchored) scrollY = TopOfLineFrom(layout, anchorOffset) + std::max(0, distance);
    };
    if (view == 0 || wrap) {
        // The content widths with the vertical scroll bar shown and without it. The first layout leaves
        // room for the bar: a document taller than the window then shows it without a second layout at
        // the narrower width (on a long file that second layout doubled the time to the first paint).
        const RECT client = DocClientRect();
        const int bar = GetSystemMetrics(SM_CXVSCROLL);
        // A shown bar takes its width off the client area.
        const int fullWidth = int(client.right) + (VerticalBarShown(docWindow) ? bar : 0);
        const int withBar = std::max(100, fullWidth - bar - 2 * SideMargin());
        const int withoutBar = std::max(100, fullWidth - 2 * SideMargin());
        const long long clientHeight = client.bottom;
        auto extent = [&] { return (long long)layout.height + 2LL * TopMargin(); };
        layOut(withBar);
        // A document that fits, or may fit at the full width, is laid out there without the bar; one that
        // turns out not to fit there after all (pictures grow with the width) gets its room for the bar back.
        if (MayFitWithoutBar(extent(), clientHeight)) {
            layOut(withoutBar);
            if (extent() > clientHeight) layOut(withBar);
        }
    } else {
        layOut(style.contentWidth);
    }
    UpdateScrollBars();
    RepaintDocument();
    if (mainWindow) InvalidateRect(mainWindow, &statusBarRect, FALSE);
    lastLayoutEnd = GetTickCount64();
    lastLayoutTicks = lastLayoutEnd - start;
    // Pictures past this layout's decoding are decoded by the next, soon after.
    picturesDeferred = images.layoutDecodes.deferred;
    if (picturesDeferred && !pictureTimerSet && mainWindow)
        pictureTimerSet = SetTimer(mainWindow, kPictureLayoutTimer,
                                   UINT(std::max(kDeferredPictureLayoutMs, lastLayoutTicks)), nullptr) != 0;
}

void ViewerState::UpdateScrollBars() {
    if (!docWindow) return;
    RECT client = DocClientRect();
    const int top = TopMargin();
    const int side = SideMargin();
    // 64-bit sums: a huge layout must not wrap into a negative extent.
    auto clampToInt = [](long long v) { return int(std::min<long long>(v, INT_MAX)); };
    const int extentY = clampToInt((long long)layout.height + 2LL * top);
    const int extentX = clampToInt((long long)layout.width + 2LL * side);
    scrollY = std::max(0, std::min(scrollY, extentY - int(client.bottom)));

    inScrollInfo = true;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = extentY - 1;
    info.nPage = UINT(std::max(0, int(client.bottom)));
    info.nPos = scrollY;
    SetScrollInfo(docWindow, SB_VERT, &info, TRUE);
    // Showing or hiding the vertical bar has just changed the client width: a layout made for the width
    // without the bar would otherwise get a needless horizontal bar as the vertical one goes.
    client = DocClientRect();
    scrollX = std::max(0, std::min(scrollX, extentX - int(client.right)));
    info.nMax = extentX - 1;
    info.nPage = UINT(std::max(0, int(client.right)));
    info.nPos = scrollX;
    SetScrollInfo(docWindow, SB_HORZ, &info, TRUE);
    inScrollInfo = false;
}
