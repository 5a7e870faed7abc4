// RenderDocument - lays a document file out as the preview does and writes the painted page to a PNG, so
// that a layout can be looked at without the host.
//
//   RenderDocument <document or .mmd diagram> <out.png> [--width px] [--zoom percent] [--dark] [--source] [--open]
//
// The reader is chosen by the file's extension as the viewer does (IPYNB: notebook, GMI and GEMINI:
// Gemtext, anything else: Markdown); a diagram file (MMD) is shown alone, as a document holding nothing
// but one mermaid block. --open opens every details and front matter block; --source shows
// the source view instead of the preview.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "appearance/Color.h"
#include "document/Document.h"
#include "document/Gemtext.h"
#include "document/MarkdownDocument.h"
#include "document/Notebook.h"
#include "document/TextFile.h"
#include "images/ImageCache.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/Layout.h"

namespace {

// The tallest page the tool paints; a longer document is cut off at this height.
constexpr int kMaxPageHeight = 30000;

// Room around the document on every side, as the viewer leaves beside it.
constexpr int kMargin = 28;

// The page is painted and encoded a band of rows at a time, as the window paints only what it shows, so a
// wide page at a high zoom needs no bitmap of its whole size: a band holds at most this many bytes.
constexpr int64_t kMaxBandBytes = 32 * 1024 * 1024;

template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// A white-or-black 32-bit top-down DIB section in a memory DC.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    int width = 0;
    int height = 0;

    bool Create(int w, int h) {
        width = w;
        height = h;
        dc = CreateCompatibleDC(nullptr);
        if (!dc) return false;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap) return false;
        previous = SelectObject(dc, bitmap);
        return true;
    }
    ~Canvas() {
        if (previous) SelectObject(dc, previous);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
};

// Writes a PNG of width x height whose rows are painted band by band into the canvas, which is as wide as
// the page; paint(top, rows) fills the canvas's first rows with the page's rows from top on.
HRESULT WritePng(const std::wstring& path, int width, int height, Canvas& canvas,
                 const std::function<void(int top, int rows)>& paint) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return hr;
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(&stream))) return hr;
    if (FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) return hr;
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder))) return hr;
    if (FAILED(hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache))) return hr;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(hr = encoder->CreateNewFrame(&frame, nullptr))) return hr;
    if (FAILED(hr = frame->Initialize(nullptr))) return hr;
    if (FAILED(hr = frame->SetSize(UINT(width), UINT(height)))) return hr;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    if (FAILED(hr = frame->SetPixelFormat(&format))) return hr;
    const UINT stride = UINT(width) * 4;
    for (int top = 0; top < height; top += canvas.height) {
        const int rows = std::min(canvas.height, height - top);
        paint(top, rows);
        GdiFlush();
        if (FAILED(hr = frame->WritePixels(UINT(rows), stride, stride * UINT(rows), static_cast<BYTE*>(canvas.bits))))
            return hr;
    }
    if (FAILED(hr = frame->Commit())) return hr;
    return encoder->Commit();
}

COLORREF Hex(unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The viewer's document palettes, with the page, text and accent colours of a default Windows set-up.
RenderStyle MakeStyle(bool dark, int zoom, int width) {
    RenderStyle s;
    COLORREF page = dark ? Hex(0x191919) : Hex(0xFFFFFF);
    COLORREF fore = dark ? Hex(0xFFFFFF) : Hex(0x1F2328);
    s.background = page;
    s.text = dark ? BlendColor(page, fore, 0.88) : fore;
    s.mutedText = dark ? Hex(0x9198A1) : Hex(0x59636E);
    s.codeText = dark ? Hex(0xE6EDF3) : Hex(0x1F2328);
    s.markBackground = dark ? Hex(0x5C4D12) : Hex(0xFFF2A8);
    s.keywordColor = dark ? Hex(0xFF7B72) : Hex(0xCF222E);
    s.stringColor = dark ? Hex(0xA5D6FF) : Hex(0x0A3069);
    s.commentColor = dark ? Hex(0x8B949E) : Hex(0x6E7781);
    s.numberColor = dark ? Hex(0x79C0FF) : Hex(0x0550AE);
    s.typeColor = dark ? Hex(0xD2A8FF) : Hex(0x8250DF);
    s.tagColor = dark ? Hex(0x7EE787) : Hex(0x116329);
    s.attributeColor = s.numberColor;
    s.headingColor = s.numberColor;
    s.emphasisColor = s.text;
    s.insertedColor = s.tagColor;
    s.deletedColor = dark ? Hex(0xFFA198) : Hex(0x82071E);
    const unsigned alerts[2][5] = {{0x0969DA, 0x1A7F37, 0x8250DF, 0x9A6700, 0xD1242F},
                                   {0x4493F8, 0x3FB950, 0xAB7DF8, 0xD29922, 0xF85149}};
    for (int i = 0; i < 5; ++i) s.alertColors[i + 1] = Hex(alerts[dark ? 1 : 0][i]);
    s.codeBackground = BlendColor(page, fore, dark ? 0.07 : 0.04);
    s.border = BlendColor(page, fore, dark ? 0.2 : 0.14);
    s.headerFill = BlendColor(page, fore, dark ? 0.09 : 0.05);
    s.quoteBar = BlendColor(page, fore, dark ? 0.3 : 0.2);
    s.stripeFill = BlendColor(page, fore, dark ? 0.04 : 0.025);
    s.inlineCodeText = s.keywordColor;
    s.link = dark ? Hex(0x4CC2FF) : Hex(0x005FB8);
    s.scale = zoom / 100.0;
    s.fontPx = 96.0 * 14 / 72 * zoom / 100.0;
    s.contentWidth = width - 2 * kMargin;
    return s;
}

std::wstring Extension(const std::wstring& path) {
    size_t dot = path.find_last_of(L'.');
    size_t slash = path.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"";
    return ToLowerCopy(path.substr(dot + 1));
}

void MarkAllOpen(const Block& block, std::vector<char>& expanded) {
    if ((block.kind == BlockKind::Details || block.kind == BlockKind::FrontMatter) && block.id >= 0) {
        if (expanded.size() <= size_t(block.id)) expanded.resize(size_t(block.id) + 1, 0);
        expanded[size_t(block.id)] = 1;
    }
    for (const Block& child : block.children) MarkAllOpen(child, expanded);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: RenderDocument <document> <out.png> [--width px] [--zoom percent] [--dark] [--source] "
                 "[--open]\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    const std::wstring input = argv[1];
    const std::wstring output = argv[2];
    int width = 900;
    int zoom = 100;
    bool dark = false;
    bool source = false;
    bool open = false;
    for (int i = 3; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--width" && i + 1 < argc) {
            width = std::clamp(_wtoi(argv[++i]), 200, 8000);
        } else if (arg == L"--zoom" && i + 1 < argc) {
            zoom = std::clamp(_wtoi(argv[++i]), 10, 500);
        } else if (arg == L"--dark") {
            dark = true;
        } else if (arg == L"--source") {
            source = true;
        } else if (arg == L"--open") {
            open = true;
        } else {
            return Usage();
        }
    }

    std::wstring text;
    std::wstring encoding;
    if (!ReadTextFile(input, text, encoding)) {
        std::fwprintf(stderr, L"cannot read %ls\n", input.c_str());
        return 1;
    }
    const std::wstring extension = Extension(input);
    Document document;
    std::wstring sourceLanguage;
    if (extension == L"ipynb") {
        ConvertNotebook(WideToUtf8(text), document);
        sourceLanguage = L"json";
    } else if (extension == L"mmd") {
        Block diagram{BlockKind::CodeBlock};
        diagram.SetLanguage(L"mermaid");
        diagram.text = text;
        document.root.children.push_back(std::move(diagram));
        sourceLanguage = L"mermaid";
    } else if (extension == L"gmi" || extension == L"gemini") {
        ParseGemtext(text, document);
        sourceLanguage = L"gemtext";
    } else {
        ParseMarkdownDocument(text, document);
        sourceLanguage = L"markdown";
    }

    RenderStyle style = MakeStyle(dark, zoom, width);
    if (open) MarkAllOpen(document.root, style.expanded);
    // Pictures are found beside the document, as the viewer finds them; web pictures stay off.
    ImageCache images;
    images.BeginLayout(UINT64_MAX, UINT32_MAX);  // one picture of the whole page: every picture decodes
    style.images = &images;
    wchar_t full[MAX_PATH];
    const DWORD fullLength = GetFullPathNameW(input.c_str(), MAX_PATH, full, nullptr);
    const std::wstring path = fullLength > 0 && fullLength < MAX_PATH ? std::wstring(full, fullLength) : input;
    const size_t slash = path.find_last_of(L"\\/");
    style.baseDirectory = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
    Layout layout;
    if (source)
        LayoutSource(layout, text, sourceLanguage, style);
    else
        LayoutDocument(layout, document, style);

    const int pageWidth = std::max(width, layout.width + 2 * kMargin);
    const int height = std::min(kMaxPageHeight, layout.height + 2 * kMargin);
    const int bandRows = int(std::clamp<int64_t>(kMaxBandBytes / (4 * int64_t(pageWidth)), 1, height));
    Canvas canvas;
    if (!canvas.Create(pageWidth, bandRows)) {
        std::fprintf(stderr, "cannot make a bitmap\n");
        return 1;
    }
    ComScope com;
    HRESULT hr = WritePng(output, pageWidth, height, canvas, [&](int top, int rows) {
        RECT band = {0, 0, pageWidth, rows};
        SetDCBrushColor(canvas.dc, style.background);
        FillRect(canvas.dc, &band, HBRUSH(GetStockObject(DC_BRUSH)));
        layout.Paint(canvas.dc, kMargin, kMargin - top, band, 0, 0, -1, style.link);
    });
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot write the PNG (0x%08lX)\n", static_cast<unsigned long>(hr));
        return 1;
    }
    std::printf("%d x %d, %d lines, %lld words\n", pageWidth, height, int(layout.lines.size()),
                static_cast<long long>(layout.wordCount));
    return 0;
}
