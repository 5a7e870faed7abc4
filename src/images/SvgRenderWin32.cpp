// The Windows side of SVG rendering: Direct2D draws the document on a Direct3D 11 device made for each
// call, then the passes draw what it leaves out (embedded SVG images, texts) from the string work of
// Svg.cpp, with DirectWrite for the texts.
#include <windows.h>

#include <d3d11.h>
#include <dwrite.h>
#include <shlwapi.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "common/ScopedWin.h"
#include "images/Direct2dExtras.h"
#include "images/Picture.h"
#include "images/Svg.h"
#include "images/SvgRenderWin32.h"

namespace {

using D2D1CreateFactoryFn = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);
using DWriteCreateFactoryFn = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);

// Direct3D, Direct2D and DirectWrite are loaded at the first SVG, not with the plug-in, and only from the
// system folder; they stay loaded for the rest of the process.
struct SvgLibraries {
    PFN_D3D11_CREATE_DEVICE createDevice = nullptr;
    D2D1CreateFactoryFn createFactory = nullptr;
    DWriteCreateFactoryFn createWriteFactory = nullptr;
};

template <typename Fn>
Fn SystemProc(const wchar_t* dll, const char* name) {
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

const SvgLibraries& Libraries() {
    static const SvgLibraries libraries = [] {
        SvgLibraries l;
        l.createDevice = SystemProc<PFN_D3D11_CREATE_DEVICE>(L"d3d11.dll", "D3D11CreateDevice");
        l.createFactory = SystemProc<D2D1CreateFactoryFn>(L"d2d1.dll", "D2D1CreateFactory");
        l.createWriteFactory = SystemProc<DWriteCreateFactoryFn>(L"dwrite.dll", "DWriteCreateFactory");
        return l;
    }();
    return libraries;
}

// Set once a device context has been seen without SVG document support (before Windows 10 1703): the
// answer cannot change within the process, and every further try would build a device for nothing.
std::atomic<bool> svgDocumentsMissing{false};

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty() || text.size() > size_t(INT_MAX)) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], n);
    return wide;
}

D2D1_COLOR_F ToColor(const SvgColor& c) { return D2D1_COLOR_F{c.r, c.g, c.b, c.a}; }

D2D1_BITMAP_PROPERTIES1 BitmapProperties(D2D1_BITMAP_OPTIONS options) {
    D2D1_BITMAP_PROPERTIES1 p = {};
    p.pixelFormat.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    p.pixelFormat.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    p.dpiX = 96;
    p.dpiY = 96;
    p.bitmapOptions = options;
    return p;
}

// A text laid out on one line in Verdana: its layout, its width with trailing blanks, its first baseline.
struct TextLine {
    ComRef<IDWriteTextLayout> layout;
    float width = 0;
    float baseline = 0;
};

bool LayOutText(IDWriteFactory* factory, const std::string& utf8, double fontSize, TextLine& line) {
    const std::wstring text = Utf8ToWide(utf8);
    if (text.empty()) return false;
    ComRef<IDWriteTextFormat> format;
    if (FAILED(factory->CreateTextFormat(L"Verdana", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, float(fontSize), L"en-us", format.Out())))
        return false;
    if (FAILED(factory->CreateTextLayout(text.data(), UINT32(text.size()), format.p, 4096.0f, 1024.0f,
                                         line.layout.Out())))
        return false;
    line.layout->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    DWRITE_TEXT_METRICS metrics = {};
    if (FAILED(line.layout->GetMetrics(&metrics))) return false;
    line.width = metrics.widthIncludingTrailingWhitespace;
    UINT32 lineCount = 0;
    line.layout->GetLineMetrics(nullptr, 0, &lineCount);
    if (lineCount == 0) return false;
    std::vector<DWRITE_LINE_METRICS> lines(lineCount);
    if (FAILED(line.layout->GetLineMetrics(lines.data(), lineCount, &lineCount))) return false;
    line.baseline = lines[0].baseline;
    return true;
}

bool MakeBrush(ID2D1DeviceContext* context, const std::string& fill, double opacity, ComRef<ID2D1SolidColorBrush>& brush) {
    const D2D1_COLOR_F color = ToColor(ParseSvgColor(fill, float(opacity)));
    return SUCCEEDED(context->CreateSolidColorBrush(&color, nullptr, brush.Out()));
}

bool RenderSvgAt(const uint8_t* bytes, uint64_t count, int depth, size_t& imagesLeft, std::vector<uint8_t>& pixels,
                 int32_t& pixelWidth, int32_t& pixelHeight, int32_t& width, int32_t& height);

// Embedded SVG images given as Base64 data URIs, each rendered by a nested render into its own box.
void DrawSvgEmbeddedImages(ID2D1DeviceContext* context, const std::string& svg, int depth, size_t& imagesLeft) {
    if (depth + 1 >= kMaxSvgImageDepth) return;
    for (const SvgImage& image : FindSvgImages(svg)) {
        if (imagesLeft == 0) return;
        --imagesLeft;
        std::vector<uint8_t> px;
        int32_t pw = 0, ph = 0, w = 0, h = 0;
        if (!RenderSvgAt(reinterpret_cast<const uint8_t*>(image.document.data()), image.document.size(), depth + 1,
                         imagesLeft, px, pw, ph, w, h))
            continue;
        ComRef<ID2D1Bitmap1> bitmap;
        const D2D1_BITMAP_PROPERTIES1 props = BitmapProperties(D2D1_BITMAP_OPTIONS_NONE);
        if (FAILED(context->CreateBitmap(D2D1_SIZE_U{UINT32(pw), UINT32(ph)}, px.data(), UINT32(pw) * 4, &props,
                                         bitmap.Out())))
            continue;
        const D2D1_RECT_F box = {float(image.x), float(image.y), float(image.x + image.width),
                                 float(image.y + image.height)};
        context->DrawBitmap(bitmap.p, &box, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    }
}

// Texts with plain content, as badges write them: scaled, stretched to their textLength, maybe centred.
void DrawSvgBadgeText(ID2D1DeviceContext* context, const std::string& svg) {
    const auto create = Libraries().createWriteFactory;
    ComRef<IDWriteFactory> factory;
    if (!create || FAILED(create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(factory.Out()))))
        return;
    context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    for (const SvgBadgeText& t : FindSvgBadgeTexts(svg)) {
        TextLine line;
        if (!LayOutText(factory.p, t.text, t.fontSize, line)) continue;
        ComRef<ID2D1SolidColorBrush> brush;
        if (!MakeBrush(context, t.fill, t.opacity, brush)) continue;
        const bool stretched = t.stretchWidth != 0;
        const float k = stretched && line.width > 0 ? float(t.stretchWidth / line.width) : 1.0f;
        float ox = float(t.originX);
        if (t.centred) ox -= (stretched ? float(t.stretchWidth) : line.width) / 2;
        const float oy = float(t.originY) - line.baseline;
        // The stretch happens in SVG units, about the text's left edge, before the document's own transform.
        D2D1_MATRIX_3X2_F m;
        context->GetTransform(&m);
        const float shift = ox * (1 - k);
        const D2D1_MATRIX_3X2_F stretch = {k * m._11, k * m._12, m._21, m._22, shift * m._11 + m._31,
                                           shift * m._12 + m._32};
        context->SetTransform(&stretch);
        context->DrawTextLayout(D2D1_POINT_2F{ox, oy}, line.layout.p, brush.p, D2D1_DRAW_TEXT_OPTIONS_NONE);
        context->SetTransform(&m);
    }
}

// Texts held in a tspan: drawn at the tspan's position, shifted by an enclosing translate group.
void DrawSvgTspanText(ID2D1DeviceContext* context, const std::string& svg) {
    const auto create = Libraries().createWriteFactory;
    ComRef<IDWriteFactory> factory;
    if (!create || FAILED(create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(factory.Out()))))
        return;
    context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    for (const SvgTspanText& t : FindSvgTspanTexts(svg)) {
        TextLine line;
        if (!LayOutText(factory.p, t.text, t.fontSize, line)) continue;
        ComRef<ID2D1SolidColorBrush> brush;
        if (!MakeBrush(context, t.fill, t.opacity, brush)) continue;
        context->DrawTextLayout(D2D1_POINT_2F{float(t.x), float(t.y) - line.baseline}, line.layout.p, brush.p,
                                D2D1_DRAW_TEXT_OPTIONS_NONE);
    }
}

// What one render draws on: a device context on a Direct3D 11 device of its own, a target bitmap and a
// bitmap to read the pixels back from.
struct SvgCanvas {
    ComRef<ID3D11Device> device;
    ComRef<ID2D1Factory1> factory;
    ComRef<ID2D1Device> d2dDevice;
    ComRef<ID2D1DeviceContext> context;
    ComRef<ID2D1Bitmap1> target;
    ComRef<ID2D1Bitmap1> readBack;
    UINT32 pixelWidth = 0, pixelHeight = 0;
};

// The device (hardware first, WARP when there is none) and its Direct2D device context.
bool MakeDevice(SvgCanvas& canvas) {
    const SvgLibraries& libs = Libraries();
    if (!libs.createDevice || !libs.createFactory) return false;
    if (FAILED(libs.createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                 0, D3D11_SDK_VERSION, canvas.device.Out(), nullptr, nullptr)) &&
        FAILED(libs.createDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                                 D3D11_SDK_VERSION, canvas.device.Out(), nullptr, nullptr)))
        return false;
    ComRef<IDXGIDevice> dxgi;
    if (FAILED(canvas.device->QueryInterface(__uuidof(IDXGIDevice), dxgi.OutVoid()))) return false;
    if (FAILED(libs.createFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                  canvas.factory.OutVoid())))
        return false;
    if (FAILED(canvas.factory->CreateDevice(dxgi.p, canvas.d2dDevice.Out()))) return false;
    return SUCCEEDED(canvas.d2dDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, canvas.context.Out()));
}

// Twice the root's size in pixels, cleared to transparent, drawing in user units (a scale of 2).
bool BeginCanvas(SvgCanvas& canvas, double width, double height) {
    canvas.pixelWidth = UINT32(std::ceil(width * 2));
    canvas.pixelHeight = UINT32(std::ceil(height * 2));
    const D2D1_SIZE_U size = {canvas.pixelWidth, canvas.pixelHeight};
    const D2D1_BITMAP_PROPERTIES1 targetProps = BitmapProperties(D2D1_BITMAP_OPTIONS_TARGET);
    const D2D1_BITMAP_PROPERTIES1 readProps =
        BitmapProperties(D2D1_BITMAP_OPTIONS(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW));
    if (FAILED(canvas.context->CreateBitmap(size, nullptr, 0, &targetProps, canvas.target.Out())) ||
        FAILED(canvas.context->CreateBitmap(size, nullptr, 0, &readProps, canvas.readBack.Out())))
        return false;
    canvas.context->SetTarget(canvas.target.p);
    canvas.context->BeginDraw();
    const D2D1_COLOR_F transparent = {0, 0, 0, 0};
    canvas.context->Clear(&transparent);
    const D2D1_MATRIX_3X2_F doubled = {2, 0, 0, 2, 0, 0};
    canvas.context->SetTransform(&doubled);
    return true;
}

// Ends the drawing and copies the pixels out, row by row at the mapped pitch.
bool EndCanvas(SvgCanvas& canvas, std::vector<uint8_t>& pixels) {
    const HRESULT drawn = canvas.context->EndDraw(nullptr, nullptr);
    canvas.context->SetTarget(nullptr);
    if (FAILED(drawn)) return false;
    if (FAILED(canvas.readBack->CopyFromBitmap(nullptr, canvas.target.p, nullptr))) return false;
    D2D1_MAPPED_RECT mapped = {};
    if (FAILED(canvas.readBack->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return false;
    const size_t rowBytes = size_t(canvas.pixelWidth) * 4;
    pixels.resize(rowBytes * canvas.pixelHeight);
    for (UINT32 row = 0; row < canvas.pixelHeight; ++row)
        std::memcpy(&pixels[row * rowBytes], mapped.bits + size_t(row) * mapped.pitch, rowBytes);
    canvas.readBack->Unmap();
    return true;
}

// What Direct2D's SVG documents leave out, in this order: embedded SVG images, badge texts, tspan texts.
void DrawSvgPasses(ID2D1DeviceContext* context, const std::string& svg, int depth, size_t& imagesLeft) {
    DrawSvgEmbeddedImages(context, svg, depth, imagesLeft);
    DrawSvgBadgeText(context, svg);
    DrawSvgTspanText(context, svg);
}

bool RenderSvgAt(const uint8_t* bytes, uint64_t count, int depth, size_t& imagesLeft, std::vector<uint8_t>& pixels,
                 int32_t& pixelWidth, int32_t& pixelHeight, int32_t& width, int32_t& height) {
    if (count > kMaxSvgBytes || !LooksLikeSvg(bytes, size_t(count))) return false;
    const std::string svg(reinterpret_cast<const char*>(bytes), size_t(count));
    // The root's size decides before any device is made, so a file that cannot be shown costs nothing.
    double w = 0, h = 0;
    if (!ReadSvgRootSize(svg, w, h)) return false;
    if (svgDocumentsMissing) return false;
    ComInitGuard com;
    SvgCanvas canvas;
    if (!MakeDevice(canvas)) return false;
    ComRef<ID2D1DeviceContext5> context5;
    if (FAILED(canvas.context->QueryInterface(kIidD2D1DeviceContext5, context5.OutVoid()))) {
        svgDocumentsMissing = true;
        return false;
    }
    ComRef<IStream> stream;
    stream.p = SHCreateMemStream(bytes, UINT(count));
    if (!stream) return false;
    ComRef<ID2D1SvgDocument> document;
    if (FAILED(context5->CreateSvgDocument(stream.p, D2D1_SIZE_F{300, 150}, document.Out()))) return false;
    if (FAILED(document->SetViewportSize(D2D1_SIZE_F{float(w), float(h)}))) return false;
    if (!BeginCanvas(canvas, w, h)) return false;
    context5->DrawSvgDocument(document.p);
    DrawSvgPasses(canvas.context.p, svg, depth, imagesLeft);
    if (!EndCanvas(canvas, pixels)) return false;
    pixelWidth = int32_t(canvas.pixelWidth);
    pixelHeight = int32_t(canvas.pixelHeight);
    width = int32_t(std::ceil(w));
    height = int32_t(std::ceil(h));
    return true;
}

}  // namespace

bool RenderSvg(const uint8_t* bytes, uint64_t count, std::vector<uint8_t>& pixels, int32_t& pixelWidth,
               int32_t& pixelHeight, int32_t& width, int32_t& height) {
    size_t imagesLeft = kMaxSvgImages;
    return RenderSvgAt(bytes, count, 0, imagesLeft, pixels, pixelWidth, pixelHeight, width, height);
}

bool RenderSvgPassesOnly(const std::string& svg, std::vector<uint8_t>& pixels, int32_t& pixelWidth,
                         int32_t& pixelHeight) {
    double w = 0, h = 0;
    if (!ReadSvgRootSize(svg, w, h)) return false;
    ComInitGuard com;
    SvgCanvas canvas;
    if (!MakeDevice(canvas) || !BeginCanvas(canvas, w, h)) return false;
    size_t imagesLeft = kMaxSvgImages;
    DrawSvgPasses(canvas.context.p, svg, 0, imagesLeft);
    if (!EndCanvas(canvas, pixels)) return false;
    pixelWidth = int32_t(canvas.pixelWidth);
    pixelHeight = int32_t(canvas.pixelHeight);
    return true;
}
