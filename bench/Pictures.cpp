// Pictures: decoding a 4000 x 3000 JPEG and a 20000 x 20000 PNG (stored scaled to 4096 a side), and
// laying out a document with 200 pictures with a cold and a warm image cache. The images are made at the
// start with WIC's encoders into the temporary folder, so nothing large is kept in the tree.
#include <windows.h>

#include <psapi.h>
#include <wincodec.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "document/Document.h"
#include "common/ScopedWin.h"
#include "images/ImageCache.h"
#include "images/Picture.h"
#include "layout/BlockLayout.h"
#include "layout/Layout.h"

namespace {

constexpr int kPicturesInDocument = 200;
constexpr UINT kStripRows = 250;  // rows handed to the encoder at a time, so the source is never whole

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakMiB() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return double(counters.PeakWorkingSetSize) / 1048576.0;
}

std::wstring TempFile(const std::wstring& name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"kestrana-bench-" + name;
}

// Encodes a w x h picture of soft colour bands into a file, strip by strip.
bool WriteImage(const std::wstring& path, const GUID& container, UINT w, UINT h) {
    ComInitGuard com;
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.OutVoid())))
        return false;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    if (FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(container, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(w, h)))
        return false;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(frame->SetPixelFormat(&format))) return false;
    const UINT stride = (w * 3 + 3) & ~3u;
    std::vector<BYTE> strip(size_t(stride) * kStripRows);
    for (UINT y0 = 0; y0 < h; y0 += kStripRows) {
        const UINT rows = std::min(kStripRows, h - y0);
        for (UINT r = 0; r < rows; ++r)
            for (UINT x = 0; x < w; ++x) {
                BYTE* p = &strip[size_t(r) * stride + size_t(x) * 3];
                p[0] = BYTE(x * 255 / w);
                p[1] = BYTE((y0 + r) * 255 / h);
                p[2] = BYTE(((x / 64 + (y0 + r) / 64) & 1) ? 200 : 60);
            }
        if (FAILED(frame->WritePixels(rows, stride, stride * rows, strip.data()))) return false;
    }
    return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    bytes.resize(size_t(size.QuadPart));
    DWORD read = 0;
    ReadFile(h, &bytes[0], DWORD(bytes.size()), &read, nullptr);
    CloseHandle(h);
    return bytes;
}

void BenchDecode(const char* what, const std::wstring& path, int times) {
    const std::string bytes = ReadFileBytes(path);
    if (bytes.empty()) {
        std::printf("%-28s could not be made here\n", what);
        return;
    }
    auto start = std::chrono::steady_clock::now();
    bool ok = true;
    int pw = 0, ph = 0;
    for (int i = 0; i < times; ++i) {
        Picture p;
        ok = ok && p.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        pw = p.pixelWidth;
        ph = p.pixelHeight;
    }
    std::printf("%-28s %8.1f ms a decode, %.1f MiB file, %s %d x %d pixels, peak working set %.0f MiB\n", what,
                Seconds(start) * 1000 / times, double(bytes.size()) / 1048576.0, ok ? "stored" : "FAILED", pw, ph,
                PeakMiB());
}

void BenchLayout() {
    std::vector<std::wstring> files;
    for (int i = 0; i < kPicturesInDocument; ++i) {
        files.push_back(TempFile(L"picture-" + std::to_wstring(i) + L".png"));
        if (!WriteImage(files.back(), GUID_ContainerFormatPng, 400 + UINT(i % 5), 300)) {
            std::printf("layout with pictures: could not make the pictures\n");
            return;
        }
    }
    Document doc;
    for (int i = 0; i < kPicturesInDocument; ++i) {
        Block& p = doc.root.AppendChild(BlockKind::Paragraph);
        p.AddSpan(L"Picture " + std::to_wstring(i) + L": ", 0, -1);
        InlineSpan image;
        image.kind = SpanKind::Image;
        image.text = L"a picture";
        auto shown = std::make_shared<SpanImage>();
        shown->source = files[size_t(i)];
        image.image = std::move(shown);
        p.spans.push_back(image);
    }
    ImageCache cache;
    RenderStyle style;
    style.text = RGB(30, 30, 30);
    style.contentWidth = 900;
    style.images = &cache;
    for (const char* phase : {"cold cache", "warm cache", "warm cache"}) {
        Layout layout;
        auto start = std::chrono::steady_clock::now();
        LayoutDocument(layout, doc, style);
        size_t pictures = 0;
        for (const Run& run : layout.runs) pictures += run.kind == RunKind::Picture;
        std::printf("layout, %d pictures, %-10s %8.1f ms (%zu shown)\n", kPicturesInDocument, phase,
                    Seconds(start) * 1000, pictures);
    }
    for (const std::wstring& f : files) DeleteFileW(f.c_str());
}

}  // namespace

int main() {
    const std::wstring jpeg = TempFile(L"4000x3000.jpg");
    const std::wstring png = TempFile(L"20000x20000.png");
    auto start = std::chrono::steady_clock::now();
    const bool madeJpeg = WriteImage(jpeg, GUID_ContainerFormatJpeg, 4000, 3000);
    const bool madePng = WriteImage(png, GUID_ContainerFormatPng, 20000, 20000);
    std::printf("(images made in %.1f s%s)\n", Seconds(start), madeJpeg && madePng ? "" : ", not all of them");
    BenchDecode("JPEG 4000 x 3000", jpeg, 5);
    BenchDecode("PNG 20000 x 20000, scaled", png, 1);
    BenchLayout();
    DeleteFileW(jpeg.c_str());
    DeleteFileW(png.c_str());
    return 0;
}
