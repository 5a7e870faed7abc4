// Pictures: decoding a 4000 x 3000 JPEG, an 8000 x 6000 PNG (stored scaled to 4096 a side; through the
// platform and through the streaming decoder) and a 20000 x 20000 PNG (past the decode bound: streamed),
// and laying out a document with 200 pictures with a cold and a warm image cache. Then the hostile
// pictures, each in a process of its own so that its peak working set is its own: files whose headers
// claim frames no screen can use, a real 25200 x 33300 PNG (streamed), and documents of many pictures
// (100 distinct 4096 x 4096 PNGs, 300 data URIs of one, 64 spellings of one path, a hundred varied files),
// each with its time, the pictures shown, their pixels and the peak. The images are made with WIC's
// encoders (the 25200 x 33300 one by the tests' own) into the temporary folder, so nothing large is kept
// in the tree.
#include <windows.h>

#include <psapi.h>
#include <wincodec.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "common/ScopedWin.h"
#include "document/Document.h"
#include "images/ImageCache.h"
#include "images/ImageFixtures.h"
#include "images/Picture.h"
#include "images/PngStream.h"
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

// The same file through the streaming decoder alone, to compare it with the platform's.
void BenchStreamed(const char* what, const std::wstring& path) {
    const std::string bytes = ReadFileBytes(path);
    if (bytes.empty()) return;
    auto start = std::chrono::steady_clock::now();
    StreamedPng png;
    const bool ok = DecodePngStreamed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), png);
    std::printf("%-28s %8.1f ms a decode, %.1f MiB file, %s %u x %u pixels, peak working set %.0f MiB\n", what,
                Seconds(start) * 1000, double(bytes.size()) / 1048576.0, ok ? "stored" : "FAILED", png.storedWidth,
                png.storedHeight, PeakMiB());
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
        auto shown = MakeSharedRecord<SpanImage>();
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

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(h);
    return ok;
}

std::wstring Base64(const std::string& bytes) {
    const std::string text = fixtures::Base64(bytes);
    return std::wstring(text.begin(), text.end());
}

// The hostile files, made from their headers (ImageFixtures.h): what the decoder would be asked for.
struct HostileFile {
    const char* name;
    std::string bytes;
};

std::vector<HostileFile> HostileFiles() {
    using namespace fixtures;
    return {{"bmp-1073741825x1", Bmp(1073741825, 1)},        {"jpeg-64250x64250", Jpeg(64250, 64250)},
            {"png-25200x33300", Png(25200, 33300)},          {"bmp-131168x4096", Bmp(131168, 4096, 5000)},
            {"png1-65535x65535", Png(65535, 65535, 1, 0)},   {"gif-65535x65535", Gif(10, 10, 65535, 65535)},
            {"ico-png-65535", Ico(0, 0, Png(65535, 65535))}, {"tiff-100000x60000", Tiff(100000, 60000)}};
}

void AddPicture(Document& doc, const std::wstring& source) {
    Block& p = doc.root.AppendChild(BlockKind::Paragraph);
    InlineSpan image;
    image.kind = SpanKind::Image;
    image.text = L"a picture";
    auto shown = MakeSharedRecord<SpanImage>();
    shown->source = source;
    image.image = std::move(shown);
    p.spans.push_back(image);
}

// Lays the document out once with a fresh cache, as a viewer does when it opens the file.
void MeasureDocument(const char* what, const Document& doc) {
    ImageCache cache;
    RenderStyle style;
    style.text = RGB(30, 30, 30);
    style.contentWidth = 900;
    style.images = &cache;
    Layout layout;
    auto start = std::chrono::steady_clock::now();
    LayoutDocument(layout, doc, style);
    size_t pictures = 0;
    for (const Run& run : layout.runs) pictures += run.kind == RunKind::Picture;
    std::printf("%-34s %8.1f s, %zu pictures shown, %zu cached keys, %.0f MiB of pixels (budget %.0f), peak %.0f MiB\n",
                what, Seconds(start), pictures, cache.pictures.size(), double(cache.pixelBytes) / 1048576.0,
                double(kPicturePixelBytes) / 1048576.0, PeakMiB());
}

// One hostile case, in this process alone.
int RunCase(const std::string& name) {
    if (name.compare(0, 5, "file:") == 0) {
        for (const HostileFile& f : HostileFiles())
            if (name.substr(5) == f.name) {
                auto start = std::chrono::steady_clock::now();
                Picture p;
                const bool ok = p.Decode(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size());
                std::printf("%-34s %8.3f s, %zu-byte file, %s, peak %.0f MiB\n", f.name, Seconds(start), f.bytes.size(),
                            ok ? "DECODED" : "refused", PeakMiB());
                return 0;
            }
        return 1;
    }
    if (name == "png-25200x33300") {
        const std::string bytes = ReadFileBytes(TempFile(L"25200x33300.png"));
        const double readMiB = PeakMiB();
        auto start = std::chrono::steady_clock::now();
        Picture p;
        const bool ok = p.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::printf("%-34s %8.3f s, %.1f MiB file, %s %d x %d, peak %.0f MiB (%.0f MiB with the file read)\n",
                    "PNG 25200 x 33300, streamed", Seconds(start), double(bytes.size()) / 1048576.0,
                    ok ? "stored" : "FAILED", p.pixelWidth, p.pixelHeight, PeakMiB(), readMiB);
        return 0;
    }
    const std::wstring big = TempFile(L"4096.png");
    if (!WriteImage(big, GUID_ContainerFormatPng, 4096, 4096)) return 1;
    Document doc;
    if (name == "100-distinct") {
        for (int i = 0; i < 100; ++i) {
            const std::wstring copy = TempFile(L"4096-" + std::to_wstring(i) + L".png");
            CopyFileW(big.c_str(), copy.c_str(), FALSE);
            AddPicture(doc, copy);
        }
        MeasureDocument("100 distinct 4096 x 4096 PNGs", doc);
        for (int i = 0; i < 100; ++i) DeleteFileW(TempFile(L"4096-" + std::to_wstring(i) + L".png").c_str());
    } else if (name == "300-data-uris") {
        const std::wstring uri = L"data:image/png;base64," + Base64(ReadFileBytes(big));
        // Each URI differs in a parameter, so that each is a key of its own, as distinct pictures would be.
        for (int i = 0; i < 300; ++i) AddPicture(doc, L"data:image/png;n=" + std::to_wstring(i) + uri.substr(14));
        MeasureDocument("300 data URIs of 4096 x 4096", doc);
    } else if (name == "64-spellings") {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        const std::wstring base = dir;
        for (int i = 0; i < 64; ++i) {
            std::wstring name = L"kestrana-bench-4096.png";
            for (size_t k = 0; k < name.size() && k < 6; ++k)
                if (i & (1 << k)) name[k] = wchar_t(towupper(name[k]));
            AddPicture(doc, (i % 2 ? L"file:///" + base : base) + name);
        }
        MeasureDocument("64 spellings of one 4096 x 4096", doc);
    } else if (name == "100-varied") {
        const char* fixtures[] = {"palette.png",   "deep16.png",   "interlaced.png",  "image.bmp",    "image.tif",
                                  "image.ico",     "animated.gif", "progressive.jpg", "exif.jpg",     "cmyk.jpg",
                                  "truncated.png", "corrupt.png",  "corrupt.jpg",     "wide-4097.png"};
        const char* root = std::getenv("KESTRANA_TEST_DATA");
        const std::string folder = std::string(root ? root : "tests/data") + "/images/";
        const std::wstring photo = TempFile(L"photo.jpg");
        WriteImage(photo, GUID_ContainerFormatJpeg, 6000, 4000);
        std::vector<HostileFile> hostile = HostileFiles();
        auto hostilePath = [](const HostileFile& f) {
            return TempFile(std::wstring(f.name, f.name + std::strlen(f.name)));
        };
        for (const HostileFile& f : hostile) WriteBytes(hostilePath(f), f.bytes);
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 0) {
                AddPicture(doc, i % 20 ? photo : big);
            } else if (i % 10 < 3) {
                const HostileFile& f = hostile[size_t(i) % hostile.size()];
                AddPicture(doc, hostilePath(f));
            } else {
                const std::string file = folder + fixtures[size_t(i) % (sizeof fixtures / sizeof *fixtures)];
                std::wstring path(file.begin(), file.end());
                if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
                // Each fixture several times, under its own key: one query per copy.
                AddPicture(doc, path + L"?" + std::to_wstring(i));
            }
        }
        MeasureDocument("100 varied pictures", doc);
        DeleteFileW(photo.c_str());
        for (const HostileFile& f : hostile) DeleteFileW(hostilePath(f).c_str());
    } else {
        return 1;
    }
    DeleteFileW(big.c_str());
    return 0;
}

// Runs this program again for one case and waits for it.
void RunInOwnProcess(const std::string& name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + std::wstring(name.begin(), name.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("%s: could not be started\n", name.c_str());
        return;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return RunCase(argv[1]);
    const std::wstring jpeg = TempFile(L"4000x3000.jpg");
    const std::wstring photo = TempFile(L"8000x6000.png");
    const std::wstring png = TempFile(L"20000x20000.png");
    auto start = std::chrono::steady_clock::now();
    const bool madeJpeg = WriteImage(jpeg, GUID_ContainerFormatJpeg, 4000, 3000);
    const bool madePhoto = WriteImage(photo, GUID_ContainerFormatPng, 8000, 6000);
    const bool madePng = WriteImage(png, GUID_ContainerFormatPng, 20000, 20000);
    std::printf("(images made in %.1f s%s)\n", Seconds(start),
                madeJpeg && madePhoto && madePng ? "" : ", not all of them");
    BenchDecode("JPEG 4000 x 3000", jpeg, 5);
    BenchDecode("PNG 8000 x 6000, scaled", photo, 1);
    BenchStreamed("PNG 8000 x 6000, streamed", photo);
    BenchDecode("PNG 20000 x 20000, streamed", png, 1);
    BenchLayout();
    DeleteFileW(jpeg.c_str());
    DeleteFileW(photo.c_str());
    DeleteFileW(png.c_str());
    std::printf("hostile pictures, each in its own process:\n");
    std::fflush(stdout);
    for (const HostileFile& f : HostileFiles()) RunInOwnProcess(std::string("file:") + f.name);
    // Made here, decoded in a process of its own so that its peak is the decode's.
    const std::wstring tall = TempFile(L"25200x33300.png");
    WriteBytes(tall, fixtures::LargePatternPng(25200, 33300, 2100));
    RunInOwnProcess("png-25200x33300");
    DeleteFileW(tall.c_str());
    for (const char* name : {"64-spellings", "100-distinct", "300-data-uris", "100-varied"}) RunInOwnProcess(name);
    return 0;
}
