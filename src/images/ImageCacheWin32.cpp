#include "images/ImageCache.h"

#include <algorithm>

#include "common/ScopedWin.h"
#include "images/ImageHeader.h"
#include "images/JpegDecode.h"
#include "images/PngStream.h"

namespace {

// Files above this are refused before anything is read: no picture the viewer shows needs more, and the
// whole file is held in memory while it decodes.
constexpr LONGLONG kMaxImageFileBytes = 134217728;

// A file is first read this far; one that ends within it (most pictures of a document) is read whole by
// that one call, without asking the system for its size: each call costs a round trip under wine.
constexpr DWORD kFirstReadBytes = 65536;

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    AutoCloseHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) return false;
    bytes.resize(kFirstReadBytes);
    DWORD read = 0;
    if (!ReadFile(file.handle, &bytes[0], kFirstReadBytes, &read, nullptr)) return false;
    if (read < kFirstReadBytes) {
        bytes.resize(read);
        return read > 0;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < kFirstReadBytes || size.QuadPart > kMaxImageFileBytes)
        return false;
    const DWORD rest = DWORD(size.QuadPart - kFirstReadBytes);
    bytes.resize(size_t(size.QuadPart));
    read = 0;
    return rest == 0 ||
           (ReadFile(file.handle, &bytes[kFirstReadBytes], rest, &read, nullptr) && read == rest);
}

// True when a layout that has done `decodes` may go on with work of `pixels` more; the first decode of a
// layout always may. Past a ceiling, the layout decodes nothing more.
bool MayDecode(LayoutDecodes& decodes, uint64_t pixels) {
    if (decodes.deferred) return false;
    if (decodes.pixels > 0 && (pixels > decodes.maxPixels || decodes.pixels > decodes.maxPixels - pixels)) {
        decodes.deferred = true;
        return false;
    }
    decodes.pixels += std::max<uint64_t>(1, pixels);
    return true;
}

bool MayOpenFile(LayoutDecodes& decodes) {
    if (decodes.deferred) return false;
    if (decodes.files >= decodes.maxFiles) {
        decodes.deferred = true;
        return false;
    }
    ++decodes.files;
    return true;
}

std::shared_ptr<Picture> DecodeOrEmpty(const std::string& bytes, uint64_t maxPixelBytes) {
    auto picture = std::make_shared<Picture>();
    if (!picture->Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), maxPixelBytes)) return nullptr;
    return picture;
}

// Keys of embedded bytes, data URIs and web addresses; every other key is the path of a local file.
bool IsFilePathKey(const std::wstring& key) {
    return key.compare(0, 4, L"mem:") != 0 && key.compare(0, 5, L"data:") != 0 &&
           key.find(L"://") == std::wstring::npos;
}

bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the name proper begins: after "\\?\" when a drive letter follows, which names the same file.
size_t PathStart(const std::wstring& path) {
    if (path.size() >= 6 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && path[2] == L'?' &&
        IsPathSeparator(path[3]) && path[5] == L':')
        return 4;
    return 0;
}

// One unit of a path as the file system compares it: separators alike, letters in upper case (the simple
// mapping the file systems' case tables follow).
wchar_t FoldPathUnit(wchar_t c) {
    if (c == L'/') return L'\\';
    if (c < 0x80) return c >= L'a' && c <= L'z' ? wchar_t(c - 32) : c;
    return wchar_t(LOWORD(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR(c))))));
}

bool PathLess(const std::wstring& a, const std::wstring& b) {
    size_t i = PathStart(a), j = PathStart(b);
    while (i < a.size() && j < b.size()) {
        const wchar_t ca = FoldPathUnit(a[i]), cb = FoldPathUnit(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
        if (ca == L'\\') {
            while (i < a.size() && IsPathSeparator(a[i])) ++i;
            while (j < b.size() && IsPathSeparator(b[j])) ++j;
        }
    }
    return i == a.size() && j < b.size();
}

}  // namespace

bool PictureKeyLess::operator()(const std::wstring& a, const std::wstring& b) const {
    const bool pathA = IsFilePathKey(a), pathB = IsFilePathKey(b);
    if (pathA != pathB) return pathB;
    return pathA ? PathLess(a, b) : a < b;
}

ImageCache::~ImageCache() {
    // A download that finishes after the viewer is gone must find no window to post to.
    if (shared) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->notifyWindow = nullptr;
    }
    if (shared) CancelDownloads();
    shared.reset();
    Clear();
}

void ImageCache::Clear() {
    pictures.clear();
    pixelBytes = 0;
}

void ImageCache::BeginLayout(uint64_t maxPixels, uint32_t maxFiles) {
    layoutDecodes = LayoutDecodes();
    layoutDecodes.maxPixels = maxPixels;
    layoutDecodes.maxFiles = maxFiles;
}

uint64_t DecodedPixels(const uint8_t* bytes, size_t count) {
    // What the decoders refuse from the header costs about its bytes.
    const uint64_t refused = 1 + count / 64;
    const ImageHeader header = ReadImageHeader(bytes, count);
    if (header.format == ImageFormat::Ico && header.pngBytes > 0)
        return DecodedPixels(bytes + header.pngOffset, header.pngBytes);
    if (header.format == ImageFormat::Unknown) return count;
    if (header.format == ImageFormat::Jpeg) {
        JpegPlan plan;
        if (PlanJpeg(bytes, count, UINT64_MAX, plan)) return plan.work + plan.dataBytes * kDataByteWork;
        if (plan.readable || header.scans > kMaxJpegScans || header.scanBlocks > kMaxJpegScanBlocks) return refused;
    }
    const uint64_t frame = uint64_t(header.width) * header.height;
    if (header.format == ImageFormat::Png && count > 25) {
        // Streamed when the streaming decoder's work allows, and given to the platform only within its bound.
        const uint64_t work = StreamedPngWork(header.width, header.height, bytes[24], bytes[25]);
        if (work <= kMaxStreamedWork) return std::max<uint64_t>(1, work / kPixelWork);
    }
    return DecodeFitsBound(header.width, header.height, header.bytesPerPixel) ? frame : refused;
}

std::shared_ptr<Picture> ImageCache::Store(const std::wstring& key, std::shared_ptr<Picture> picture) {
    if (picture) {
        const uint64_t bytes = picture->pixels.size();
        if (bytes > BudgetLeft())
            picture = nullptr;
        else
            pixelBytes += bytes;
    }
    pictures[key] = picture;
    return picture;
}

std::shared_ptr<Picture> ImageCache::LoadFile(const std::wstring& path) {
    auto found = pictures.find(path);
    if (found != pictures.end()) return found->second;
    if (!MayOpenFile(layoutDecodes)) return nullptr;
    std::string bytes;
    std::shared_ptr<Picture> picture;
    if (ReadWholeFile(path, bytes)) {
        if (!MayDecode(layoutDecodes, DecodedPixels(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())))
            return nullptr;
        picture = DecodeOrEmpty(bytes, BudgetLeft());
    }
    return Store(path, std::move(picture));
}

std::shared_ptr<Picture> ImageCache::LoadBytes(const std::wstring& key, const std::string& bytes) {
    auto found = pictures.find(key);
    if (found != pictures.end()) return found->second;
    if (!MayDecode(layoutDecodes, DecodedPixels(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())))
        return nullptr;
    return Store(key, DecodeOrEmpty(bytes, BudgetLeft()));
}
