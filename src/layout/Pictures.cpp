#include "layout/Pictures.h"

#include <string>

#include "document/Anchors.h"
#include "images/ImageCache.h"

namespace {

// GetFullPathNameW's buffer: long enough for any path the viewer opens without the \\?\ prefix.
constexpr DWORD kFullPathBuffer = 520;

bool StartsWithFolded(const std::wstring& s, const wchar_t* prefix) {
    const std::wstring p(prefix);
    return s.size() >= p.size() && ToLowerCopy(s.substr(0, p.size())) == p;
}

std::shared_ptr<Picture> ResolveDataUri(ImageCache& cache, const std::wstring& source) {
    const size_t comma = source.find(L',');
    if (comma == std::wstring::npos) return nullptr;
    const size_t base64 = source.find(L";base64");
    if (base64 == std::wstring::npos || base64 > comma) return nullptr;
    // A data URI of a big picture is decoded only the first time: later layouts find it under its key.
    auto cached = cache.pictures.find(source);
    if (cached != cache.pictures.end()) return cached->second;
    std::string bytes;
    if (!DecodeEmbeddedBase64(source.substr(comma + 1), bytes)) return nullptr;
    return cache.LoadBytes(source, bytes);
}

std::wstring LocalPath(const std::wstring& source, const std::wstring& baseDirectory) {
    std::wstring path = source;
    if (StartsWithFolded(path, L"file:///")) path.erase(0, 8);
    const size_t cut = path.find_first_of(L"?#");
    if (cut != std::wstring::npos) path.erase(cut);
    path = PercentDecode(path);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.empty()) return path;
    if (!((path.size() > 1 && path[1] == L':') || path.compare(0, 2, L"\\\\") == 0)) {
        if (path[0] == L'\\') path.erase(0, 1);
        path = baseDirectory + L"\\" + path;
    }
    wchar_t full[kFullPathBuffer];
    const DWORD length = GetFullPathNameW(path.c_str(), kFullPathBuffer, full, nullptr);
    if (length > 0 && length < kFullPathBuffer) path.assign(full, length);
    return path;
}

}  // namespace

std::shared_ptr<Picture> ResolveImage(LayoutPass& pass, const InlineSpan& span) {
    ImageCache* cache = pass.style.images;
    if (!cache) return nullptr;
    if (span.imageBytes) {
        // The buffer's address identifies it: notebook outputs share one buffer per picture.
        std::wstring key = L"mem:" + std::to_wstring(reinterpret_cast<uintptr_t>(span.imageBytes.get()));
        return cache->LoadBytes(key, *span.imageBytes);
    }
    const std::wstring& source = span.source;
    if (source.empty()) return nullptr;
    if (source.compare(0, 5, L"data:") == 0) return ResolveDataUri(*cache, source);
    if (source.find(L"://") != std::wstring::npos && !StartsWithFolded(source, L"file:///")) {
        // Web pictures arrive through the downloader, which is not part of the layout yet: until then an
        // https address shows its placeholder like any address that may not be fetched.
        return nullptr;
    }
    const std::wstring path = LocalPath(source, pass.style.baseDirectory);
    if (path.empty()) return nullptr;
    return cache->LoadFile(path);
}
