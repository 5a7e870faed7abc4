#include "layout/Pictures.h"

#include <string>

#include "images/ImageCache.h"

std::shared_ptr<Picture> ResolveImage(LayoutPass& pass, const InlineSpan& span) {
    ImageCache* cache = pass.style.images;
    if (!cache) return nullptr;
    if (span.imageBytes) {
        // The buffer's address identifies it: notebook outputs share one buffer per picture.
        std::wstring key = L"mem:" + std::to_wstring(reinterpret_cast<uintptr_t>(span.imageBytes.get()));
        return cache->LoadBytes(key, *span.imageBytes);
    }
    // Files, data URIs and web addresses are resolved once the link-target helpers (percent decoding and
    // embedded Base64) are available to the layout; until then they show their placeholder.
    return nullptr;
}
