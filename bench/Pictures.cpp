// Pictures: decoding a 4000 x 3000 JPEG, an 8000 x 6000 PNG (stored scaled to 4096 a side; through the
// decoder and through the streaming decoder alone) and a 9000 x 9000 PNG (past the decode bound: streamed),
// and laying out a document with 200 pictures with a cold and a warm image cache. Then the hostile
// pictures, each in a process of its own so that its peak working set is its own: files whose headers
// claim frames no screen can use or whose decoding would cost far more than they show, a real 25200 x
// 33300 PNG (past the streaming decoder's work: refused), and documents of many pictures
// (100 distinct 4096 x 4096 PNGs, 300 data URIs of one, 64 spellings of one path, a hundred varied files),
// each with its time, the pictures shown, their pixels and the peak. The images are made with WIC's
// encoders (the 25200 x 33300 one by the tests' own) into the temporary folder, so nothing large is kept
// in the tree.
// Last, the documents whose decoding one layout bounds, each in a process of its own beside the same
// document without its pictures: a 108-megapixel photograph, 100 distinct 16000 x 1000 progressive JPEGs
// and a table of 100 x 100 distinct 4 x 4 picture files, with the first layout (what the viewer shows at
// once), every layout until the last picture is decoded, and the peak. The photographs are libjpeg's
// (cjpeg) where scripts/bench.sh could make them (KESTRANA_BENCH_JPEGS names their folder), else a WIC
// baseline and flat stand-ins made here.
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
#include "document/MarkdownDocument.h"
#include "images/ImageCache.h"
#include "images/ImageFixtures.h"
#include "images/JpegFixtures.h"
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

// And files whose decoding would cost far more than they show: data that inflate on past the rows, frames
// past the streaming decoder's work, JPEGs of many scans, an animation of many large frames.
std::vector<HostileFile> HostileFiles() {
    using namespace fixtures;
    std::string rows;
    for (int y = 0; y < 100; ++y) rows += '\0' + std::string(400, '\x60');
    const std::string zero(1, '\0');
    return {
        {"bmp-1073741825x1", Bmp(1073741825, 1)},
        {"jpeg-64250x64250", Jpeg(64250, 64250)},
        {"png-25200x33300", Png(25200, 33300)},
        {"bmp-131168x4096", Bmp(131168, 4096, 5000)},
        {"png1-65535x65535", Png(65535, 65535, 1, 0)},
        {"gif-65535x65535", Gif(10, 10, 65535, 65535)},
        {"ico-png-65535", Ico(0, 0, Png(65535, 65535))},
        {"tiff-100000x60000", Tiff(100000, 60000)},
        {"png-100x100-inflating-8GiB", PngOf(100, 100, 8, 6, ZlibRuns(rows, 4, uint64_t(8) << 30))},
        {"png-interlaced-inflating-1GiB", PngOf(100, 100, 8, 6, ZlibRuns(zero, 1, uint64_t(1) << 30), "", 1u << 20, 1)},
        {"png-1x2^30-grey", PngOf(1, 1u << 30, 8, 0, ZlibRuns(zero, 1, uint64_t(2) << 30))},
        {"png-32768x32768-rgba16", PngOf(32768, 32768, 16, 6, ZlibRuns(zero, 1, (uint64_t(32768) * 8 + 1) * 32768))},
        {"jpeg-4000x4000-20000-scans", ProgressiveJpeg(4000, 4000, 20000)},
        {"jpeg-4000x4000-500-scans", ProgressiveJpeg(4000, 4000, 500)},
        {"jpeg-4000x4000-100-scans", ProgressiveJpeg(4000, 4000, 100)},
        {"jpeg-4000x4000-10-scans", ProgressiveJpeg(4000, 4000, 10)},
        {"gif-1000x1000-300-frames", AnimatedGif(1000, 1000, 300)}};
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

// A photograph libjpeg made for this run (scripts/bench.sh), or empty.
std::wstring BenchJpeg(const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"KESTRANA_BENCH_JPEGS");
    if (!folder || !*folder) return std::wstring();
    const std::wstring path = std::wstring(folder) + L"\\" + name;
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : path;
}

// Lays a Markdown document out as the viewer does: a first layout, then one after another while pictures
// were left past a layout's decoding ceilings.
void MeasureLayouts(const char* what, const std::wstring& markdown, const std::wstring& folder) {
    Document doc;
    ParseMarkdownDocument(markdown, doc);
    ImageCache cache;
    RenderStyle style;
    style.text = RGB(30, 30, 30);
    style.contentWidth = 900;
    style.images = &cache;
    style.baseDirectory = folder;
    auto start = std::chrono::steady_clock::now();
    double first = 0;
    int layouts = 0;
    size_t pictures = 0;
    do {
        cache.BeginLayout();
        Layout layout;
        LayoutDocument(layout, doc, style);
        if (++layouts == 1) first = Seconds(start);
        pictures = 0;
        for (const Run& run : layout.runs) pictures += run.kind == RunKind::Picture;
    } while (cache.layoutDecodes.deferred && layouts < 100000);
    std::printf("%-34s first layout %6.3f s, all %d layouts %7.3f s, %zu pictures shown, %.0f MiB of pixels, peak %.0f MiB\n",
                what, first, layouts, Seconds(start), pictures, double(cache.pixelBytes) / 1048576.0, PeakMiB());
}

// The documents whose decoding the layouts bound; with `text`, the same without pictures.
int RunBoundedCase(const std::string& name) {
    const bool text = name.size() > 5 && name.compare(name.size() - 5, 5, "-text") == 0;
    const std::string base = text ? name.substr(0, name.size() - 5) : name;
    const std::wstring folder = TempFile(L"bounded");
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::wstring> made;
    std::wstring markdown;
    const char* what = "";
    if (base == "photo-108") {
        // The decode alone, its time and peak, then the document of it.
        std::wstring photo = BenchJpeg(L"photo108.jpg");
        if (photo.empty()) {
            photo = folder + L"\\photo108.jpg";
            made.push_back(photo);
            if (!text) WriteImage(photo, GUID_ContainerFormatJpeg, 12000, 9000);
        }
        if (!text) BenchDecode("JPEG 12000 x 9000 (108 MP)", photo, 1);
        markdown = L"A photograph.\n\n" + (text ? std::wstring(L"No picture here.") : L"![photo](" + photo + L")") + L"\n";
        what = text ? "108 MP photo's text alone" : "108 MP photo in a document";
    } else if (base == "wide-100") {
        std::wstring wide = BenchJpeg(L"wide.jpg");
        if (wide.empty()) {
            wide = folder + L"\\wide-flat.jpg";
            made.push_back(wide);
            WriteBytes(wide, fixtures::FlatJpeg(16000, 1000, fixtures::JpegColour::YCbCr, true));
        }
        for (int i = 0; i < 100; ++i) {
            const std::wstring copy = folder + L"\\wide-" + std::to_wstring(i) + L".jpg";
            if (!text) {
                CopyFileW(wide.c_str(), copy.c_str(), FALSE);
                made.push_back(copy);
            }
            markdown += L"Wide picture " + std::to_wstring(i) + L" below.\n\n" +
                        (text ? L"No picture " + std::to_wstring(i) : L"![wide](" + copy + L")") + L"\n\n";
        }
        what = text ? "100 wide JPEGs' text alone" : "100 wide 16000 x 1000 JPEGs";
    } else if (base == "table-100x100") {
        markdown = L"A table of pictures.\n\n|";
        for (int c = 0; c < 100; ++c) markdown += L" " + std::to_wstring(c) + L" |";
        markdown += L"\n|";
        for (int c = 0; c < 100; ++c) markdown += L"---|";
        markdown += L"\n";
        for (int r = 0; r < 100; ++r) {
            markdown += L"|";
            for (int c = 0; c < 100; ++c) {
                const std::wstring file = L"t" + std::to_wstring(r * 100 + c) + L".png";
                if (!text) {
                    made.push_back(folder + L"\\" + file);
                    WriteBytes(made.back(), fixtures::SolidPng(4, 4, uint8_t(r), uint8_t(c), 99));
                }
                markdown += L" " + (text ? L"x" + std::to_wstring(c) : L"![](" + file + L")") + L" |";
            }
            markdown += L"\n";
        }
        what = text ? "100 x 100 table's text alone" : "100 x 100 table of 4 x 4 files";
    } else {
        return 1;
    }
    MeasureLayouts(what, markdown, folder);
    for (const std::wstring& f : made) DeleteFileW(f.c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}

// One hostile case, in this process alone.
int RunCase(const std::string& name) {
    if (name.compare(0, 5, "photo") == 0 || name.compare(0, 4, "wide") == 0 || name.compare(0, 5, "table") == 0)
        return RunBoundedCase(name);
    if (name.compare(0, 5, "file:") == 0) {
        for (const HostileFile& f : HostileFiles())
            if (name.substr(5) == f.name) {
                // Twice: the first decode also loads the platform's codecs, where it reaches them.
                double seconds[2] = {};
                bool ok = false;
                for (double& taken : seconds) {
                    auto start = std::chrono::steady_clock::now();
                    Picture p;
                    ok = p.Decode(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size());
                    taken = Seconds(start);
                }
                std::printf("%-34s %8.3f s (first %.3f s), %9zu-byte file, %s, peak %.0f MiB\n", f.name, seconds[1],
                            seconds[0], f.bytes.size(), ok ? "DECODED" : "refused", PeakMiB());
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
                    "PNG 25200 x 33300, past the work", Seconds(start), double(bytes.size()) / 1048576.0,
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
    const std::wstring png = TempFile(L"9000x9000.png");
    auto start = std::chrono::steady_clock::now();
    const bool madeJpeg = WriteImage(jpeg, GUID_ContainerFormatJpeg, 4000, 3000);
    const bool madePhoto = WriteImage(photo, GUID_ContainerFormatPng, 8000, 6000);
    const bool madePng = WriteImage(png, GUID_ContainerFormatPng, 9000, 9000);
    std::printf("(images made in %.1f s%s)\n", Seconds(start),
                madeJpeg && madePhoto && madePng ? "" : ", not all of them");
    BenchDecode("JPEG 4000 x 3000", jpeg, 5);
    BenchDecode("PNG 8000 x 6000, scaled", photo, 1);
    BenchStreamed("PNG 8000 x 6000, streamed", photo);
    BenchDecode("PNG 9000 x 9000, streamed", png, 1);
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
    std::printf("documents whose decoding each layout bounds, each in its own process beside its text alone:\n");
    std::fflush(stdout);
    for (const char* name : {"photo-108", "photo-108-text", "wide-100", "wide-100-text", "table-100x100",
                             "table-100x100-text"})
        RunInOwnProcess(name);
    return 0;
}
