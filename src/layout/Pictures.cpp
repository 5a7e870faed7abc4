#include "layout/Pictures.h"

#include <string>

#include "document/Anchors.h"
#include "document/Document.h"
#include "images/ImageCache.h"
#include "images/ImageSource.h"
#include "layout/LayoutInternal.h"

namespace {

// GetFullPathNameW's buffer: long enough for any path the viewer opens without the \\?\ prefix.
constexpr DWORD kFullPathBuffer = 520;

bool StartsWithFolded(const std::wstring& s, const wchar_t* prefix) {
    const std::wstring p(prefix);
    return s.size() >= p.size() && ToLowerCopy(s.substr(0, p.size())) == p;
}

std::shared_ptr<Picture> ResolveDataUri(ImageCache& cache, const std::wstring& source, const std::wstring& base64) {
    // A data URI of a big picture is decoded only the first time: later layouts find it under its key.
    auto cached = cache.pictures.find(source);
    if (cached != cache.pictures.end()) return cached->second;
    if (cache.layoutDecodes.deferred) return nullptr;  // left for a later layout, unread
    std::string bytes;
    if (!DecodeEmbeddedBase64(base64, bytes)) return nullptr;
    return cache.LoadBytes(source, bytes);
}

// A web picture is asked of the downloader once per document: what it hands back, the picture or the
// failure, is kept among the document's pictures under the address, so the same address is never fetched
// again while the document stays loaded, however many other pictures the downloader finishes meanwhile.
std::shared_ptr<Picture> ResolveWebPicture(ImageCache& cache, const std::wstring& url) {
    auto cached = cache.pictures.find(url);
    if (cached != cache.pictures.end()) return cached->second;
    bool finished = false;
    std::shared_ptr<Picture> picture = cache.RequestDownload(url, &finished);
    // A finished picture is charged to the document's budget like any other.
    if (finished) picture = cache.Store(url, std::move(picture));
    return picture;
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[kFullPathBuffer];
    const DWORD length = GetFullPathNameW(path.c_str(), kFullPathBuffer, full, nullptr);
    if (length > 0 && length < kFullPathBuffer) return std::wstring(full, length);
    return path;
}

}  // namespace

namespace {

std::shared_ptr<Picture> ResolvePicture(LayoutPass& pass, ImageCache* cache, const InlineSpan& span) {
    const SpanImage& shown = span.Image();
    if (shown.imageBytes) {
        // The buffer's address identifies it: notebook outputs share one buffer per picture.
        std::wstring key = L"mem:" + std::to_wstring(reinterpret_cast<uintptr_t>(shown.imageBytes.get()));
        return cache->LoadBytes(key, *shown.imageBytes);
    }
    const ImageSourceRef ref = ClassifyImageSource(shown.source, pass.style.baseDirectory);
    switch (ref.kind) {
        case ImageSourceKind::None:
            return nullptr;
        case ImageSourceKind::DataUri:
            return ResolveDataUri(*cache, shown.source, ref.text);
        case ImageSourceKind::Web:
            if (!pass.style.webImages || !StartsWithFolded(ref.text, L"https://")) return nullptr;
            return ResolveWebPicture(*cache, ref.text);
        case ImageSourceKind::File: {
            const std::wstring path = FullPath(ref.text);
            // Opening a file on another machine offers it the user's credentials, and a device is no
            // picture: neither is opened, whatever the web pictures switch says (that one fetches https).
            const std::wstring& base = pass.style.baseDirectory;
            if (IsDevicePath(ref.text) || IsDevicePath(path) || PathNamesOtherHost(ref.text, base) ||
                PathNamesOtherHost(path, base))
                return nullptr;
            return cache->LoadFile(path);
        }
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<Picture> ResolveImage(LayoutPass& pass, const InlineSpan& span) {
    ImageCache* cache = pass.style.images;
    if (!cache) return nullptr;
    const LayoutDecodes before = cache->layoutDecodes;
    std::shared_ptr<Picture> picture = ResolvePicture(pass, cache, span);
    // A decoded picture or an opened file is a step of the layout's own: the next waits for the hook's answer.
    if (cache->layoutDecodes.pixels != before.pixels || cache->layoutDecodes.files != before.files)
        ContinueLayout(pass.layout, true);
    return picture;
}
